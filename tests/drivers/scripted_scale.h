#pragma once
// A scale component on the fake serial line with a fake clock, for reading
// cycles without waiting: the line keeps the order of purges and writes (some
// scales are asked without a purge, Marte with two) and it can stream a frame
// for ever, each frame taking its time on the fake clock, so the listening
// loops meet their deadline.
#include <memory>

#include "drivers/driver_test_support.h"
#include "fake_clock.h"
#include "fake_serial_line.h"
#include "scale/balanca.h"

namespace qb::test {
using namespace qb::scale;

class ScriptedScaleTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        FakeSerialLine::Reset().clock = &clock;
        scale = std::make_unique<TBalanca>(&clock);
        scale->Device().SetPortFactoryForTesting(&FakeSerialLine::CreatePort);
    }

    qb::test::FakeClock clock;
    std::unique_ptr<TBalanca> scale;
};

}  // namespace qb::test
