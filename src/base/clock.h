#pragma once
// Every pause, deadline and date of the program goes through a clock, so that
// tests can drive day rollovers, timer rules and reading cycles without waiting.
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

// The real clock. Defined with the application core (app/clock.cpp): telling
// local time needs the platform's time zone, which this layer sits below.
IClock& SystemClock();

// The clock used by code that has no clock handed to it (log, settings,
// start-up). Defaults to SystemClock(); tests may swap it.
IClock& DefaultClock();
void SetDefaultClock(IClock* clock);  // nullptr restores the system clock

}  // namespace qb
