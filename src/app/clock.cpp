/*
 * Supplies wall time, steady time and sleep behind one interface. DefaultClock hands out whichever
 * clock SetDefaultClock last stored and falls back to the real one; SystemClock bypasses that
 * choice.
 */
#include "app/system_clock.h"

#include <atomic>
#include <thread>

#include "platform/local_time.h"

namespace qb {
namespace {

class RealClock final : public IClock {
public:
    DateTime Now() const override {
        using namespace std::chrono;
        const auto utc = time_point_cast<milliseconds>(system_clock::now());
        const auto secs = duration_cast<seconds>(utc.time_since_epoch()).count();
        // The offset is looked up for this very instant, because it can change over the year.
        const auto offset = seconds(platform::UtcOffsetSeconds(secs));
        return DateTime(utc.time_since_epoch() + offset);
    }
    std::chrono::steady_clock::time_point SteadyNow() const override { return std::chrono::steady_clock::now(); }
    void Sleep(Milliseconds duration) override {
        if (duration.count() > 0) std::this_thread::sleep_for(duration);
    }
};

RealClock gRealClock;
std::atomic<IClock*> gDefaultClock{nullptr};

}  // namespace

IClock& SystemClock() { return gRealClock; }

IClock& DefaultClock() {
    IClock* c = gDefaultClock.load();
    return c != nullptr ? *c : gRealClock;
}

// Null brings the real clock back; only the pointer is kept, so the clock must outlive its use.
void SetDefaultClock(IClock* clock) { gDefaultClock.store(clock); }

}  // namespace qb
