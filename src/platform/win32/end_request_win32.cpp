// The console's control events (Ctrl+C, Ctrl+Break, the console closing). The
// system already calls the handler on a thread of its own.
#include <windows.h>

#include <atomic>

#include "platform/end_request.h"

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

struct TEndRequestWatcher::State {
    std::function<void()> onEnd;
};

TEndRequestWatcher::TEndRequestWatcher(std::function<void()> onEnd) : d(std::make_unique<State>()) {
    d->onEnd = std::move(onEnd);
    gOnEnd = &d->onEnd;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

TEndRequestWatcher::~TEndRequestWatcher() {
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    gOnEnd = nullptr;
}

}  // namespace qb::platform
