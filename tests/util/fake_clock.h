#pragma once
// The one clock for tests: time moves only when the code under test sleeps or
// the test moves it, so reading cycles with 200 ms pauses run instantly and
// day changes and timer rules need no waiting. Safe to read and move from
// several threads (a scale worker sleeps on it while a test reads it).
#include <atomic>

#include "base/clock.h"

namespace qb::test {

class FakeClock final : public IClock {
public:
    // 2026-01-05 09:00:00 local, an ordinary Monday, unless told otherwise.
    FakeClock() : FakeClock(DateTime(Milliseconds(1767603600000LL))) {}
    explicit FakeClock(DateTime start)
        : startMs_(start.time_since_epoch().count()), nowMs_(start.time_since_epoch().count()) {}

    DateTime Now() const override { return DateTime(Milliseconds(nowMs_.load())); }
    std::chrono::steady_clock::time_point SteadyNow() const override {
        return std::chrono::steady_clock::time_point(Milliseconds(nowMs_.load()));
    }
    void Sleep(Milliseconds duration) override {
        if (duration.count() > 0) Advance(duration);
        sleeps.fetch_add(1);
    }
    void Advance(Milliseconds duration) { nowMs_.fetch_add(duration.count()); }
    void Set(DateTime now) { nowMs_.store(now.time_since_epoch().count()); }
    long long ElapsedMs() const { return nowMs_.load() - startMs_; }

    std::atomic<int> sleeps{0};

private:
    const long long startMs_;
    std::atomic<long long> nowMs_;
};

}  // namespace qb::test
