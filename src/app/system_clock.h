#pragma once
// The real clock and the clock of code that has no clock handed to it. They
// live with the application core (clock.cpp): telling local time needs the
// platform's time zone, which the clock interface (base/clock.h) sits below.
#include "base/clock.h"

namespace qb {

// The real clock.
IClock& SystemClock();

// The clock used by code that has no clock handed to it (log, settings,
// start-up). Defaults to SystemClock(); tests may swap it.
IClock& DefaultClock();
void SetDefaultClock(IClock* clock);  // nullptr restores the system clock

}  // namespace qb
