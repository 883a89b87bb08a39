// Toledo reply variants, the two-decimal switch, the price command.
#include <gtest/gtest.h>

#include "fake_clock.h"
#include "base/errors.h"
#include "fake_serial_line.h"
#include "scale/balanca.h"
#include "scale/drivers/balanca_toledo.h"

namespace qb::scale {
namespace {

using qb::test::FakeClock;
using qb::test::FakeSerialLine;

const std::string STX = "\x02", ETX = "\x03", CR = "\r";

// Layout: STX, the status byte, two spaces, six weight digits, six zeros and CR, 17 bytes in all.
// The status stands before the weight here, and after it in VariantA.
std::string P03(char status, const std::string& weight) { return STX + status + "\x20\x20" + weight + "000000" + CR; }
std::string VariantA(const std::string& weight, char status) {
    return STX + " " + weight + status + std::string(12, ' ') + CR;
}
// With a six-digit weight this is 1 + 2 + 3 + 6 + 48 + 1 = 61 bytes, the ETX being the last one.
std::string Eth(const std::string& weight) { return STX + "02" + "   " + weight + std::string(48, ' ') + ETX; }

TEST(ToledoTest, InterpretsEachVariant) {
    struct Case {
        std::string reply;
        const char* protocolo;
        double expected;
    };
    // Digits without a separator are divided by 1000, so "01500" gives 1.5, while a text with a
    // point or comma is taken as it stands. When several frames arrive together the last one
    // counts: after "xyz", 01500 and 02000 the result is 2.
    const Case cases[] = {
        {STX + "01500" + ETX, "Protocolo B", 1.5},
        {STX + "1.500kg" + CR, "Protocolo C", 1.5},
        {"1,500kg" + CR, "Protocolo C", 1.5},
        {P03('\x20', "001500"), "Protocolo P03", 1.5},
        {VariantA("001500", '\x20'), "Protocolo A", 1.5},
        {Eth("001500"), "Protocolo Eth", 1.5},
        {STX + "+III,III" + ETX, "Protocolo B", -1},
        {STX + "-III,III" + ETX, "Protocolo B", -2},
        {STX + "+SSS,SSS" + ETX, "Protocolo B", -10},
        {STX + "-0.250" + ETX, "Protocolo B", -2},  // a signed weight below zero is negative
        {STX + "C" + ETX, "Protocolo B", -11},
        {STX + "E" + ETX, "Protocolo B", -12},
        {STX + ETX, "Protocolo B", 0},
        {"xyz" + STX + "01500" + ETX + STX + "02000" + ETX, "Protocolo B", 2},
        {"1.500kg", "Não Definido", 1.5},  // variant C without its CR
        {STX + "ABC" + ETX, "Protocolo B", 0},
    };
    for (const Case& c : cases) {
        // The driver keeps its divisor from one reply to the next, so each case starts with a new
        // one.
        TBalanca balanca;
        TBalancaToledo driver(&balanca);
        EXPECT_DOUBLE_EQ(driver.InterpretarRepostaPeso(c.reply), c.expected) << c.protocolo;
        EXPECT_EQ(driver.Protocolo(), c.protocolo);
        // The status byte 0x20 in the P03 and A replies has bit three clear, so the divisor must
        // still be 1000.
        EXPECT_EQ(driver.Decimais(), 1000);
    }
}

TEST(ToledoTest, StatusBitThreeSwitchesToTwoDecimalsForGood) {
    // 0x28 is 0x20 with bit three (0x08) set. Both layouts that carry a status byte are tried,
    // since it sits at a different place in each.
    for (const std::string& switching : {P03('\x28', "001500"), VariantA("001500", '\x28')}) {
        TBalanca balanca;
        TBalancaToledo driver(&balanca);
        EXPECT_DOUBLE_EQ(driver.InterpretarRepostaPeso(STX + "01500" + ETX), 1.5);
        // The switch already applies to the reply that brings it: 1500 / 100 = 15.
        EXPECT_DOUBLE_EQ(driver.InterpretarRepostaPeso(switching), 15);
        EXPECT_EQ(driver.Decimais(), 100);
        // later replies of any variant, even with the bit clear again
        EXPECT_DOUBLE_EQ(driver.InterpretarRepostaPeso(STX + "01500" + ETX), 15);
        EXPECT_DOUBLE_EQ(driver.InterpretarRepostaPeso(P03('\x20', "001500")), 15);
        EXPECT_DOUBLE_EQ(driver.InterpretarRepostaPeso(STX + "1.500kg" + CR), 1.5);  // a decimal point needs no divisor
    }
}

TEST(ToledoTest, EthReplyIsStoredFromItsStxUpToItsEtx) {
    FakeSerialLine& line = FakeSerialLine::Reset();
    FakeClock clock;
    TBalanca balanca(&clock);
    // CreatePort is passed without an instance, so the test reaches the port's far end through the
    // reference that Reset returned.
    balanca.Device().SetPortFactoryForTesting(&FakeSerialLine::CreatePort);
    balanca.SetModelo(balToledo);
    line.responder = [](const std::string&) { return Eth("001500"); };
    std::string resposta;
    balanca.SetOnLePeso([&](double, const std::string& r) { resposta = r; });
    EXPECT_DOUBLE_EQ(balanca.LePeso(1000), 1.5);
    // The first 60 of the 61 bytes: the STX is kept and the closing ETX is not.
    EXPECT_EQ(resposta, Eth("001500").substr(0, 60));
    EXPECT_EQ(balanca.UltimaResposta().size(), 60u);
}

TEST(ToledoTest, ModelChangeBringsBackThreeDecimals) {
    FakeSerialLine::Reset();
    TBalanca balanca;
    balanca.SetModelo(balToledo);
    balanca.InterpretarRepostaPeso(P03('\x28', "001500"));
    EXPECT_DOUBLE_EQ(balanca.InterpretarRepostaPeso(STX + "01500" + ETX), 15);
    // The two-decimal divisor lasts as long as the Toledo model stays chosen. Going to another
    // model and back drops it, so the same reply reads 15 before and 1.5 after.
    balanca.SetModelo(balFilizola);
    balanca.SetModelo(balToledo);
    EXPECT_DOUBLE_EQ(balanca.InterpretarRepostaPeso(STX + "01500" + ETX), 1.5);
}

TEST(ToledoTest, CorrectionRewritesStatusTextsAndDropsSigns) {
    // The status texts must be matched with their signs still on. If the signs went first,
    // "+III,III" and "-III,III" would both become "III,III", and unstable could not be told from
    // negative. Matching is case-sensitive: "+sss,sss" just loses its sign.
    const std::pair<const char*, const char*> cases[] = {
        {" +III,III ", "IIIII"},
        {"-III,III", "NNNNN"},
        {"+SSS,SSS", "SSSSS"},
        {"-0.250", "0.250"},
        {"+III,IIIx-III,III", "IIIIIxNNNNN"},
        {"", ""},
        {"+sss,sss", "sss,sss"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(TBalancaSelfCheckout::CorrigirRespostaPeso(in), out) << in;
}

class ToledoCycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        line = &FakeSerialLine::Reset();
        // The line and the component run on the same fake clock, so the elapsed times below can be
        // compared exactly and no real time passes.
        line->clock = &clock;
        balanca.Device().SetPortFactoryForTesting(&FakeSerialLine::CreatePort);
        balanca.SetModelo(balToledo);
    }
    // Declared before balanca, which is built with its address: members are destroyed in reverse
    // order, so the clock outlives its user.
    FakeClock clock;
    TBalanca balanca{&clock};
    FakeSerialLine* line = nullptr;
};

TEST_F(ToledoCycleTest, UnstableGivesMinusOneAtOnceWithOneRequest) {
    line->responder = [](const std::string&) { return STX + "+III,III" + ETX; };
    EXPECT_DOUBLE_EQ(balanca.LePeso(5000), -1);
    EXPECT_EQ(line->Writes().size(), 1u);
    // Only the pause after the request has passed; none of the 5000 ms time-out is spent on
    // another try.
    EXPECT_EQ(clock.ElapsedMs(), 200);
}

TEST_F(ToledoCycleTest, SilenceGivesMinusNineAfterThePauseAndTheTimeOut) {
    EXPECT_DOUBLE_EQ(balanca.LePeso(1500), -9);
    EXPECT_EQ(clock.ElapsedMs(), 200 + 1500);
}

TEST_F(ToledoCycleTest, PriceGoesAsSixDigitsOfCentsAndNeedsAnAck) {
    struct Case {
        Currency valor;  // four decimal places
        std::string digits;
    };
    // The values count ten-thousandths, so dividing by 100 gives cents: 123450 is 1234.5 cents,
    // rounded to 1235 and padded to "001235". The last one is 123456789 cents, nine digits, of
    // which the first six are sent.
    const Case cases[] = {
        {123450, "001235"},  // 12.345 rounds half away from zero
        {123449, "001234"},  // 12.3449
        {0, "000000"},
        {12345678900, "123456"},  // 1234567.89: cut to its first six digits
    };
    for (const Case& c : cases) {
        // Drops what the previous case wrote, so that Written holds this command alone.
        line->ForgetEvents();
        line->responder = [](const std::string&) { return std::string("\x06"); };
        EXPECT_TRUE(balanca.EnviarPrecoKg(c.valor, 1000));
        EXPECT_EQ(line->Written(), STX + c.digits + ETX);
    }
    // 0x15 is the ASCII NAK: a refusal is answered with false, not with an exception.
    line->responder = [](const std::string&) { return std::string("\x15"); };
    EXPECT_FALSE(balanca.EnviarPrecoKg(100, 1000));
    EXPECT_FALSE(balanca.Ativo());  // the component is left as it was found
    // Without a responder the line stays silent. LePeso turns silence into -9, but EnviarPrecoKg
    // lets the exception out, and the port must be closed on that path too.
    line->responder = nullptr;
    EXPECT_THROW(balanca.EnviarPrecoKg(100, 1000), Error);  // no reply: the read error passes
    EXPECT_FALSE(line->IsOpen());
}

}  // namespace
}  // namespace qb::scale
