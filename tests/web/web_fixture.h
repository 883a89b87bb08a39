#pragma once
// Shared pieces of the endpoint tests: the real weighing service over the
// fake scale line, and a fixture with its own settings folder and a running
// server.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "fake_clock.h"
#include "fake_serial_line.h"
#include "app/system_clock.h"
#include "scale/weighing_service.h"
#include "web/weight_server.h"

namespace qb::test {
using namespace qb::web;

// A Filizola frame (STX, five digits of grams, ETX) for a weight, or the
// status letters for its codes; "" (silence) for -9.
std::string FilizolaReply(double peso);

// The real weighing service, its scale a Filizola on "COM5" over the fake
// scale line, with a time-out of 1 s on "screen".
class ServiceScale {
public:
    ServiceScale();
    ~ServiceScale();

    scale::WeighingService& Service() { return service_; }

    // What the scale answers from now on (one call per weight request).
    void SetReading(std::function<double()> reading);
    void SetReadDelay(std::chrono::milliseconds delay);
    // Opening the port fails with this message.
    void FailOpen(const std::string& message);
    // A real serial port (the simulator's pseudo-terminal) in place of the
    // fake line, with this time-out on "screen"; before the first request.
    void UseRealPort(const std::string& path, const std::string& timeOutSeconds = "3");

    // Holds the scale with a job of its own until Release: weighings pile up.
    void Hold();
    void Release();

    int Activations() const { return FakeSerialLine::Current().opens; }
    int Readings() const { return FakeSerialLine::Current().Requests(); }
    bool Overlapped() const { return FakeSerialLine::Current().overlapped; }

private:
    scale::WeighingService service_;
    std::mutex holdLock_;
    std::condition_variable released_;
    bool held_ = false;
};

// A fake clock as the default clock (the one the endpoint's once-a-minute
// rules read) while it exists.
class DefaultFakeClock {
public:
    DefaultFakeClock() { SetDefaultClock(&clock_); }
    ~DefaultFakeClock() { SetDefaultClock(nullptr); }
    DefaultFakeClock(const DefaultFakeClock&) = delete;
    DefaultFakeClock& operator=(const DefaultFakeClock&) = delete;
    void Advance(std::chrono::milliseconds duration) { clock_.Advance(duration); }

private:
    FakeClock clock_;
};

// Polls the condition until it holds or the time-out passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A temporary program folder (settings file and logs) and a server on a free
// loopback port.
class WebTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void StartServer(StoreIdRule rule = {});
    int Port() const { return server_->BoundPort(); }
    std::string SettingsText() const;
    std::string LogText() const;
    // Store ids written to the settings file so far (their log lines).
    int IdStoreWrites() const;

    std::string dir_;  // with trailing '/'
    std::unique_ptr<ServiceScale> scale_;
    std::unique_ptr<WeightServer> server_;
};

}  // namespace qb::test
