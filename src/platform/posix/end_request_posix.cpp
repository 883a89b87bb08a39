// SIGTERM and SIGINT through a self-pipe: the handler only writes one byte,
// a thread of the watcher reads it and calls back outside signal context.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <thread>

#include "platform/end_request.h"

namespace qb::platform {

namespace {

constexpr char kEndRequested = 'E';
constexpr char kStopWatching = 'S';

std::atomic<int> gWriteEnd{-1};

void OnEndSignal(int) {
    const int saved = errno;
    const int fd = gWriteEnd.load();
    if (fd >= 0) {
        const char byte = kEndRequested;
        [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

struct EndRequestWatcher::State {
    std::function<void()> onEnd;
    int pipeFds[2] = {-1, -1};
    struct sigaction previousTerm {};
    struct sigaction previousInt {};
    std::thread thread;

    void Watch() {
        for (;;) {
            char byte = 0;
            const ssize_t n = read(pipeFds[0], &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || byte == kStopWatching) return;
            onEnd();
        }
    }
};

EndRequestWatcher::EndRequestWatcher(std::function<void()> onEnd) : state_(std::make_unique<State>()) {
    state_->onEnd = std::move(onEnd);
    if (pipe2(state_->pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    // a full pipe already holds a request: the handler must never block
    fcntl(state_->pipeFds[1], F_SETFL, O_NONBLOCK);
    gWriteEnd = state_->pipeFds[1];
    state_->thread = std::thread([state = state_.get()] { state->Watch(); });

    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &state_->previousTerm);
    sigaction(SIGINT, &action, &state_->previousInt);
}

EndRequestWatcher::~EndRequestWatcher() {
    sigaction(SIGTERM, &state_->previousTerm, nullptr);
    sigaction(SIGINT, &state_->previousInt, nullptr);
    gWriteEnd = -1;
    const char byte = kStopWatching;
    // blocking write is fine here: the pipe is drained by the watcher thread
    fcntl(state_->pipeFds[1], F_SETFL, 0);
    [[maybe_unused]] const ssize_t n = write(state_->pipeFds[1], &byte, 1);
    state_->thread.join();
    close(state_->pipeFds[0]);
    close(state_->pipeFds[1]);
}

}  // namespace qb::platform
