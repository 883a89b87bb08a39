// Offset of local time from UTC, by the time-zone rules of the machine.
#include <windows.h>

#include "platform/local_time.h"

namespace qb::platform {
namespace {

// 100-ns ticks between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDifference = 116444736000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;

std::int64_t ToTicks(const FILETIME& ft) {
    return (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

}  // namespace

std::int64_t UtcOffsetSeconds(std::int64_t unixSeconds) {
    const std::int64_t ticks = unixSeconds * kTicksPerSecond + kEpochDifference;
    if (ticks < 0) return 0;
    FILETIME utcFile{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    FILETIME localFile{};
    // The active zone with its daylight-saving rule. (The Ex form with
    // per-year rules would fit old dates better, but Wine lacks it, and the
    // program only converts the present.)
    if (!FileTimeToSystemTime(&utcFile, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
        !SystemTimeToFileTime(&local, &localFile)) {
        return 0;
    }
    return (ToTicks(localFile) - ticks) / kTicksPerSecond;
}

}  // namespace qb::platform
