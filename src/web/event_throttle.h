#pragma once
// Lets one event through per interval and counts those held back meanwhile:
// for log lines and saves that a client could otherwise repeat at will.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "app/system_clock.h"

namespace qb::web {

inline constexpr std::chrono::minutes kOncePerMinute{1};

class EventThrottle {
public:
    explicit EventThrottle(std::chrono::steady_clock::duration interval = kOncePerMinute) : interval_(interval) {}

    // True when this event goes through (the first one, or one an interval
    // after the last that went); heldBack then holds how many were held back
    // since that one. Time from the default clock; any thread.
    bool Pass(std::uint64_t& heldBack) {
        const auto now = DefaultClock().SteadyNow();
        std::lock_guard lock(lock_);
        if (last_ && now - *last_ < interval_) {
            ++heldBack_;
            return false;
        }
        last_ = now;
        heldBack = heldBack_;
        heldBack_ = 0;
        return true;
    }

private:
    const std::chrono::steady_clock::duration interval_;
    std::mutex lock_;
    std::optional<std::chrono::steady_clock::time_point> last_;
    std::uint64_t heldBack_ = 0;
};

}  // namespace qb::web
