#pragma once
// A host on the loopback interface that takes TCP connections and says
// nothing: it counts them and either closes each at once or holds them until
// released (a host that accepts and never answers). POSIX only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qb::test {

class SilentHost {
public:
    enum class Mode { CloseAtOnce, Hold };

    explicit SilentHost(Mode mode) : mode_(mode) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&a), size) != 0 || listen(listener_, 16) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            throw std::runtime_error("no listening socket");
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Accept(); });
    }
    ~SilentHost() {
        shutdown(listener_, SHUT_RDWR);  // ends the accept loop
        thread_.join();
        close(listener_);
        Release();
    }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

    int Port() const { return port_; }
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
    int Connections() const { return connections_; }
    // Closes the held connections: their clients see the end of the stream.
    void Release() {
        std::lock_guard lock(lock_);
        for (int fd : held_) close(fd);
        held_.clear();
    }

private:
    void Accept() {
        for (int c; (c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            if (mode_ == Mode::CloseAtOnce) {
                close(c);
            } else {
                std::lock_guard lock(lock_);
                held_.push_back(c);
            }
            ++connections_;
        }
    }

    Mode mode_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::mutex lock_;
    std::vector<int> held_;
    std::thread thread_;
};

}  // namespace qb::test
