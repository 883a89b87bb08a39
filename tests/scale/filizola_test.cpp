// Filizola replies and the weighing that asks again while unstable.
#include <gtest/gtest.h>

#include "fake_clock.h"
#include "base/errors.h"
#include "fake_serial_line.h"
#include "scale/balanca.h"
#include "scale/drivers/balanca_filizola.h"

namespace qb::scale {
namespace {

using qb::test::FakeClock;
using qb::test::FakeSerialLine;

TEST(FilizolaTest, InterpretsTheReplyTable) {
    TBalanca balanca;
    TBalancaFilizola driver(&balanca);
    const std::pair<std::string, double> cases[] = {
        {"\x02"
         "01500\x03",
         1.5},
        {"\x02"
         "1.500\x03",
         1.5},
        {"\x02"
         "1,500\r",
         1.5},
        {"\x02"
         " 0.250 \x03",
         0.25},
        {"02000", 2},
        {"\x02"
         "IIIII\x03",
         -1},
        {"\x02"
         "NNNNN\x03",
         -2},
        {"\x02"
         "SSSSS\x03",
         -10},
        {"\x02"
         "\x03",
         0},
        {"", 0},
        {"\x02"
         "001500123456\x03",
         1.5},  // a long frame: its first six digits are grams
        {"\x02"
         "ABC\x03",
         0},
        {"x\x02"
         "01500\x03\x02"
         "9\x03",
         1.5},  // only the first STX counts
        {"\x02"
         "-0.250\x03",
         -0.25},
        {"\x02"
         "01500\r\x03",
         1.5},  // ETX ends the text even after a CR (which is trimmed)
        {"\x02"
         "01500",
         1.5},
    };
    for (const auto& [reply, expected] : cases)
        EXPECT_DOUBLE_EQ(driver.InterpretarRepostaPeso(reply), expected) << reply;
}

class FilizolaCycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        line = &FakeSerialLine::Reset();
        line->clock = &clock;
        balanca.Device().SetPortFactoryForTesting(&FakeSerialLine::CreatePort);
        balanca.SetModelo(balFilizola);
        balanca.SetPorta("COM1");
    }
    FakeClock clock;
    TBalanca balanca{&clock};
    FakeSerialLine* line = nullptr;
};

TEST_F(FilizolaCycleTest, AsksAgainWhileUnstableUntilAStableWeightComes) {
    int enq = 0;
    line->responder = [&](const std::string& sent) -> std::string {
        if (sent != "\x05") return "";
        return ++enq <= 3 ? "\x02"
                            "IIIII\x03"
                          : "\x02"
                            "01234\x03";
    };
    EXPECT_DOUBLE_EQ(balanca.LePeso(5000), 1.234);
    EXPECT_EQ(line->Written(), std::string(4, '\x05'));
    EXPECT_EQ(line->Purges(), 1 + 4);  // on opening, then before every request
    EXPECT_EQ(clock.ElapsedMs(), 4 * 200);
}

TEST_F(FilizolaCycleTest, StaysUnstableUntilTheTimeOutThenGivesMinusOne) {
    line->responder = [](const std::string&) {
        return std::string(
            "\x02"
            "IIIII\x03");
    };
    EXPECT_DOUBLE_EQ(balanca.LePeso(1000), -1);
    EXPECT_EQ(line->Writes().size(), 5u);  // one request per 200 ms pause within the second
    EXPECT_GE(clock.ElapsedMs(), 1000);
}

TEST_F(FilizolaCycleTest, SilenceGivesMinusNineAfterOneRequest) {
    EXPECT_DOUBLE_EQ(balanca.LePeso(3000), -9);
    EXPECT_EQ(line->Writes().size(), 1u);
    EXPECT_EQ(clock.ElapsedMs(), 200 + 2800);  // the pause, then a read of the time left
    EXPECT_EQ(balanca.UltimaResposta(), "");
}

TEST_F(FilizolaCycleTest, ATimeOutOfZeroSendsNothing) {
    EXPECT_DOUBLE_EQ(balanca.LePeso(0), -1);
    EXPECT_EQ(line->Writes().size(), 0u);
}

}  // namespace
}  // namespace qb::scale
