#pragma once
// The local time zone.
#include <cstdint>

namespace qb::platform {

// Offset of local time from UTC, in seconds, at the given UTC instant.
std::int64_t UtcOffsetSeconds(std::int64_t unixSeconds);

}  // namespace qb::platform
