#pragma once
// Every pause, deadline and date of the program goes through a clock, so that
// tests can drive day rollovers, timer rules and reading cycles without waiting.
// The real clock is the application core's (app/system_clock.h).
#include <chrono>

#include "base/datetime.h"

namespace qb {

class IClock {
public:
    virtual ~IClock() = default;
    // Current local date and time.
    virtual DateTime Now() const = 0;
    // Monotonic time for deadlines.
    virtual std::chrono::steady_clock::time_point SteadyNow() const = 0;
    // Blocks the calling thread (a fake clock just advances).
    virtual void Sleep(Milliseconds duration) = 0;
};

}  // namespace qb
