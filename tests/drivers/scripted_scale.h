#pragma once
// A scale behind a fake serial port, for reading cycles without waiting. Unlike
// the plain fake line it keeps the order of purges and writes (some scales are
// asked without a purge, Marte with two) and it can stream: a scale that sends
// the same frame for ever, each frame taking its time on the fake clock, so
// the listening loops meet their deadline. A wait shorter than a frame's time
// ends empty-handed.
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drivers/driver_test_support.h"
#include "fake_clock.h"
#include "platform/serial_port.h"
#include "scale/balanca.h"

namespace qb::scale::testing {

struct ScriptedScale {
    std::vector<std::string> events;  // "purge" and "write:<bytes>", in order
    std::string waiting;              // received, not yet read
    std::deque<std::string> arriving;  // frames still to come, one per wait
    std::string repeat;               // sent again whenever nothing else comes (a streaming scale)
    Milliseconds frameInterval{100};  // time a streamed frame takes to come
    std::function<std::string(const std::string&)> answer;  // the reply to a write, there at once
    testutil::FakeClock* clock = nullptr;

    static ScriptedScale& Current() {
        static ScriptedScale scale;
        return scale;
    }
    static void Reset(testutil::FakeClock* clock) {
        Current() = ScriptedScale{};
        Current().clock = clock;
    }
    std::vector<std::string> Writes() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind("write:", 0) == 0) out.push_back(e.substr(6));
        return out;
    }
};

class ScriptedPort : public platform::ISerialPort {
public:
    void Open(const platform::SerialLineSettings&) override {}
    void Configure(const platform::SerialLineSettings&) override {}
    void Close() noexcept override {}
    void Purge() override {
        S().waiting.clear();
        S().events.push_back("purge");
    }
    int Write(const char* data, int size, int) override {
        const std::string bytes(data, static_cast<size_t>(size));
        S().events.push_back("write:" + bytes);
        if (S().answer) S().waiting += S().answer(bytes);
        return size;
    }
    int BytesWaiting() override { return static_cast<int>(S().waiting.size()); }
    bool WaitForBytes(int timeoutMs) override {
        if (S().waiting.empty() && timeoutMs < S().frameInterval.count() &&
            (!S().arriving.empty() || !S().repeat.empty())) {
            Tick(Milliseconds(timeoutMs));  // the wait ends before the next frame is through
            return false;
        }
        if (S().waiting.empty() && !S().arriving.empty()) {
            S().waiting = S().arriving.front();
            S().arriving.pop_front();
            Tick(S().frameInterval);
        } else if (S().waiting.empty() && !S().repeat.empty()) {
            S().waiting = S().repeat;
            Tick(S().frameInterval);
        } else if (S().waiting.empty()) {
            Tick(Milliseconds(timeoutMs));  // a wait that sees nothing uses up its time
        }
        return !S().waiting.empty();
    }
    std::string Read(int maxBytes) override {
        std::string out = S().waiting.substr(0, static_cast<size_t>(maxBytes));
        S().waiting.erase(0, out.size());
        return out;
    }

    static std::unique_ptr<platform::ISerialPort> Make(const std::string&) { return std::make_unique<ScriptedPort>(); }

private:
    static ScriptedScale& S() { return ScriptedScale::Current(); }
    static void Tick(Milliseconds d) {
        if (S().clock) S().clock->Advance(d);
    }
};

// A scale component on the scripted port, with a fake clock.
class ScriptedScaleTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ScriptedScale::Reset(&clock);
        scale = std::make_unique<TBalanca>(&clock);
        scale->Device().SetPortFactoryForTesting(&ScriptedPort::Make);
    }

    testutil::FakeClock clock;
    std::unique_ptr<TBalanca> scale;
};

}  // namespace qb::scale::testing
