#pragma once
// Local date-time with millisecond resolution, the program's one time type.
#include <chrono>

namespace qb {

using Milliseconds = std::chrono::milliseconds;
// A local (wall-clock) date and time; no time zone attached.
using DateTime = std::chrono::local_time<Milliseconds>;

}  // namespace qb
