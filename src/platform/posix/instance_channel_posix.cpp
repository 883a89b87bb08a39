// The instance channel as a local stream socket in the abstract namespace
// (Linux): no file to leave behind when a copy is killed, gone with the
// process. Anyone may bind any abstract name, so both ends check that the
// other one is a process of this user.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

#include "platform/instance_channel.h"

namespace qb::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How long one end waits for the other's bytes.
constexpr auto kPeerPatience = std::chrono::seconds(5);

// The length travels with the address because an abstract name is told by its length, not by a
// closing zero: passing the full structure size would make the unused zero bytes part of the name.
struct Address {
    sockaddr_un addr{};
    socklen_t length = 0;
};

Address AbstractAddress(const std::string& name) {
    // per user: another account's copy is not ours to hand anything to
    const std::string text = name + "." + std::to_string(geteuid());
    Address a;
    a.addr.sun_family = AF_UNIX;
    // A longer text is cut, one byte being kept for the leading zero. Both ends build the address
    // here, so they cut alike and still meet.
    const std::size_t n = std::min(text.size(), sizeof(a.addr.sun_path) - 1);
    std::memcpy(a.addr.sun_path + 1, text.data(), n);  // sun_path[0] == 0: abstract
    // With "qb.1000" n is 7, so the length is the offset of sun_path plus 1 for the leading zero
    // plus 7.
    a.length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
    return a;
}

// The kernel supplies the peer's credentials, so the answer rests on nothing the peer sends. A
// failed query counts as a stranger.
bool PeerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

// Reads until the peer's end of stream, up to max bytes, within the patience.
bool ReadAll(int fd, std::string& text, std::size_t max) {
    // One deadline for the whole text: a peer that sends a byte now and then cannot stretch the
    // wait.
    const auto deadline = Clock::now() + kPeerPatience;
    char buffer[1024];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buffer, std::size_t(n));
        // Reaching max counts as success without waiting for the end of stream; whatever runs past
        // it is cut off.
        if (text.size() >= max) {
            text.resize(max);
            return true;
        }
    }
}

bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a peer that has gone into an error here; without it SIGPIPE would end
        // the process by default. A short send goes on from where it stopped.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += std::size_t(n);
    }
    return true;
}

constexpr const char* kReceived = "ok\n";

}  // namespace

// Open fills the descriptors and the handler before it starts the thread, and the destructor
// closes them only after the join, so Serve uses them without a lock.
struct InstanceChannel::State {
    int listener = -1;
    int stopPipe[2] = {-1, -1};
    Handler onArgument;
    std::thread thread;

    void Serve() {
        for (;;) {
            pollfd p[2] = {{listener, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            if (poll(p, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Looked at before the listener, so a stop wins over clients still waiting.
            if (p[1].revents != 0) return;
            const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string argument;
            // The order matters: the user is checked before a byte is read, and the reply goes out
            // only once the argument is in.
            const bool received =
                PeerIsThisUser(client) && ReadAll(client, argument, kInstanceArgumentMax) && SendAll(client, kReceived);
            // Closing gives the other end the end of stream its ReadAll waits for. It comes before
            // the handler, so a slow handler does not hold the sender up.
            close(client);
            // Runs on the channel's own thread; the next client is accepted only after it returns.
            if (received) onArgument(argument);
        }
    }
};

InstanceChannel::InstanceChannel() : state_(std::make_unique<State>()) {}

InstanceChannel::~InstanceChannel() {
    // Joinable only after a successful Open. The byte in the pipe wakes the poll that has no time
    // limit.
    if (state_->thread.joinable()) {
        const char stop = 'S';
        [[maybe_unused]] const ssize_t n = write(state_->stopPipe[1], &stop, 1);
        state_->thread.join();
    }
    for (int fd : {state_->listener, state_->stopPipe[0], state_->stopPipe[1]})
        if (fd >= 0) close(fd);
}

bool InstanceChannel::Open(const std::string& name, Handler onArgument, std::string& error) {
    if (state_->listener >= 0) {
        error = "canal já aberto";
        return false;
    }
    const Address a = AbstractAddress(name);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The name being taken shows up here as a failed bind. The listener is stored only after all
    // four calls succeed, so a failed Open leaves it at -1.
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.length) != 0 || listen(fd, 16) != 0 ||
        pipe2(state_->stopPipe, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    state_->listener = fd;
    state_->onArgument = std::move(onArgument);
    state_->thread = std::thread([state = state_.get()] { state->Serve(); });
    return true;
}

bool HandToRunningInstance(const std::string& name, const std::string& argument) {
    const Address a = AbstractAddress(name);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    std::string reply;
    // Shutting down the sending side ends the server's ReadAll while the reply can still come
    // back. True means the argument was received, not that the handler has finished with it.
    const bool handed = connect(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.length) == 0 && PeerIsThisUser(fd) &&
                        SendAll(fd, argument.substr(0, kInstanceArgumentMax)) && shutdown(fd, SHUT_WR) == 0 &&
                        ReadAll(fd, reply, 16) && reply == kReceived;
    close(fd);
    return handed;
}

}  // namespace qb::platform
