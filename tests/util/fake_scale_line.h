#pragma once
// A serial port that answers every weight request (ENQ) with a programmed
// reply, for driving the real scale component behind the window without a
// device. It also notices two openers at once.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/serial_port.h"

namespace qb::testutil {

struct FakeScaleLine {
    std::mutex mutex;
    std::string reply;            // sent back for each ENQ
    std::function<std::string()> replyFn;  // when set, made anew for each ENQ instead
    bool answers = true;          // false: the scale stays silent
    std::string openError;        // non-empty: opening fails with it
    int replyDelayMs = 0;         // real wait before the reply shows up
    std::string pending;
    std::atomic<int> requests{0};
    std::atomic<int> opens{0};
    std::atomic<int> openNow{0};
    std::atomic<bool> overlapped{false};

    void Reset();
    void SetReply(const std::string& bytes, bool answer = true);
};

// The one line all fake ports talk to.
FakeScaleLine& Line();

// Port factory for TSerialDevice::SetPortFactoryForTesting.
std::unique_ptr<platform::ISerialPort> MakeFakePort(const std::string& name);

}  // namespace qb::testutil
