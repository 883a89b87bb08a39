#pragma once
// A clock for tests: time moves only when the code under test sleeps or the
// test advances it, so reading cycles with 200 ms pauses run instantly.
#include <atomic>

#include "app/clock.h"

namespace qb::testutil {

class FakeClock final : public IClock {
public:
    DateTime Now() const override { return DateTime(Milliseconds(fStart + fElapsedMs.load())); }
    std::chrono::steady_clock::time_point SteadyNow() const override {
        return std::chrono::steady_clock::time_point(Milliseconds(fElapsedMs.load()));
    }
    void Sleep(Milliseconds duration) override {
        if (duration.count() > 0) Advance(duration);
        sleeps.fetch_add(1);
    }
    void Advance(Milliseconds duration) { fElapsedMs.fetch_add(duration.count()); }
    long long ElapsedMs() const { return fElapsedMs.load(); }

    std::atomic<int> sleeps{0};

private:
    // 2026-01-05 09:00:00 local, an ordinary Monday
    static constexpr long long fStart = 1767603600000LL;
    std::atomic<long long> fElapsedMs{0};
};

}  // namespace qb::testutil
