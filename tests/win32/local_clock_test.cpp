// The program's clock against Windows' own local time. scripts/test-wine.sh
// runs the tests in Brazil's zone (UTC-3), so a wrong sign or a missing
// offset shows as hours of difference.
#include <gtest/gtest.h>

#include "app/system_clock.h"
#include "win_test_support.h"

namespace qb::test {
namespace {

using namespace std::chrono;

DateTime FromSystemTime(const SYSTEMTIME& t) {
    const local_days date{year{t.wYear} / month{t.wMonth} / day{t.wDay}};
    return date + hours{t.wHour} + minutes{t.wMinute} + seconds{t.wSecond} + milliseconds{t.wMilliseconds};
}

TEST(LocalClock, NowIsTheSystemsLocalTime) {
    SYSTEMTIME before;
    GetLocalTime(&before);
    const DateTime now = SystemClock().Now();
    SYSTEMTIME after;
    GetLocalTime(&after);
    EXPECT_GE(now, FromSystemTime(before) - seconds{1});
    EXPECT_LE(now, FromSystemTime(after) + seconds{1});
}

}  // namespace
}  // namespace qb::test
