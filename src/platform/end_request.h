#pragma once
// The system's request to end the program: SIGTERM and SIGINT on POSIX (a
// logout, a service manager, Ctrl+C, a newer copy of the program), on Windows
// the console's control events and the end event of the process that a newer
// copy sets (AskProcessToEnd). While a watcher lives, such a request no longer kills the process:
// it calls the watcher's callback instead, so the program can end the orderly
// way.
#include <functional>
#include <memory>

namespace qb::platform {

class EndRequestWatcher {
public:
    // onEnd runs on a thread of the watcher's own, once per request; it must
    // not block. Only one watcher may live at a time.
    explicit EndRequestWatcher(std::function<void()> onEnd);
    ~EndRequestWatcher();  // restores the system's default handling
    EndRequestWatcher(const EndRequestWatcher&) = delete;
    EndRequestWatcher& operator=(const EndRequestWatcher&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qb::platform
