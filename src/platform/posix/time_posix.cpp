/*
 * Takes the offset from UTC, in seconds east, from localtime_r; a failed conversion gives 0.
 */
#include <ctime>

#include "platform/local_time.h"

namespace qb::platform {

std::int64_t UtcOffsetSeconds(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

}  // namespace qb::platform
