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
        : fStartMs(start.time_since_epoch().count()), fNowMs(start.time_since_epoch().count()) {}

    DateTime Now() const override { return DateTime(Milliseconds(fNowMs.load())); }
    std::chrono::steady_clock::time_point SteadyNow() const override {
        return std::chrono::steady_clock::time_point(Milliseconds(fNowMs.load()));
    }
    void Sleep(Milliseconds duration) override {
        if (duration.count() > 0) Advance(duration);
        sleeps.fetch_add(1);
    }
    void Advance(Milliseconds duration) { fNowMs.fetch_add(duration.count()); }
    void Set(DateTime now) { fNowMs.store(now.time_since_epoch().count()); }
    long long ElapsedMs() const { return fNowMs.load() - fStartMs; }

    std::atomic<int> sleeps{0};

private:
    const long long fStartMs;
    std::atomic<long long> fNowMs;
};

}  // namespace qb::test
