// The console's control events (Ctrl+C, Ctrl+Break, the console closing),
// which the system already delivers on a thread of its own, and the end event
// of this process (end_event_win32.h), set by a newer copy of the program.
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/end_request.h"
#include "platform/win32/end_event_win32.h"
#include "platform/win32/wide_text.h"

namespace qb::platform {

namespace {

std::atomic<std::function<void()>*> gOnEnd{nullptr};

BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            if (std::function<void()>* onEnd = gOnEnd.load()) {
                (*onEnd)();
                // the system ends the process once this returns from a close
                // event: give the orderly end its time (the process exiting
                // ends this wait too)
                if (event == CTRL_CLOSE_EVENT) Sleep(5000);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

struct EndRequestWatcher::State {
    std::function<void()> onEnd;
    win32::UniqueHandle endEvent;   // set by a newer copy
    win32::UniqueHandle stopEvent;  // set when the watcher goes
    std::thread thread;

    void Watch() {
        const HANDLE both[] = {endEvent.get(), stopEvent.get()};
        // auto-reset: one call per request
        while (WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0) onEnd();
    }
};

EndRequestWatcher::EndRequestWatcher(std::function<void()> onEnd) : state_(std::make_unique<State>()) {
    state_->onEnd = std::move(onEnd);
    // the default access list: this user and the system only
    state_->endEvent.reset(CreateEventW(nullptr, FALSE, FALSE, win32::EndEventName(GetCurrentProcessId()).c_str()));
    state_->stopEvent.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!state_->endEvent.valid() || !state_->stopEvent.valid()) throw std::runtime_error("CreateEvent failed");
    state_->thread = std::thread([state = state_.get()] { state->Watch(); });
    gOnEnd = &state_->onEnd;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

EndRequestWatcher::~EndRequestWatcher() {
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    gOnEnd = nullptr;
    SetEvent(state_->stopEvent.get());
    state_->thread.join();
}

}  // namespace qb::platform
