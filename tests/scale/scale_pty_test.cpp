// Weighings end to end: the component on a real pseudo-terminal, the scale
// simulated by the scale simulator.
#include <gtest/gtest.h>

#include <chrono>

#include "scale/balanca.h"
#include "sim_client.h"
#include "error_of.h"

namespace qb::scale {
namespace {

using qb::test::ScaleSimulator;

using qb::test::ErrorOf;

// True while another opener cannot have the port.
bool PortBusy(const std::string& path) {
    // Any exception from Ativar counts as busy, so a path that does not exist would read as busy
    // too. The tests pass the path of a simulator that is still alive, which leaves another opener
    // as the reason for a failure.
    platform::TSerialDevice probe;
    probe.SetPorta(path);
    try {
        probe.Ativar();
    } catch (const std::exception&) {
        return true;
    }
    return false;
}

TEST(ScalePtyTest, FilizolaStableWeightWithOneRequestAndThePortClosedAfter) {
    ScaleSimulator sim("Filizola", {"--weight", "1.234"});
    TBalanca balanca;
    balanca.SetModelo(balFilizola);
    balanca.SetPorta(sim.Path());
    // Counted because the expectations inside the handler would pass unnoticed if it were never
    // called.
    int eventos = 0;
    balanca.SetOnLePeso([&](double peso, const std::string& resposta) {
        ++eventos;
        EXPECT_DOUBLE_EQ(peso, 1.234);
        // The handler gets the whole frame, STX and ETX included, and the digits "01234" divided
        // by 1000 give 1.234. The literal is in two pieces because a hex escape takes all the hex
        // digits that follow it, so "\x0201234" would be one escape.
        EXPECT_EQ(resposta,
                  "\x02"
                  "01234\x03");
        EXPECT_TRUE(PortBusy(sim.Path()));  // open during the weighing
    });
    EXPECT_DOUBLE_EQ(balanca.LePeso(2000), 1.234);
    EXPECT_EQ(eventos, 1);
    EXPECT_EQ(sim.Count(), 1);
    // LePeso found the component inactive, so it opened the port for this weighing and closed it
    // again before returning.
    EXPECT_FALSE(balanca.Ativo());
    EXPECT_FALSE(PortBusy(sim.Path()));
}

TEST(ScalePtyTest, FilizolaAsksAgainOnEachUnstableReply) {
    ScaleSimulator sim("Filizola", {"--weight", "0.75"});
    sim.Set("unstable 3");
    TBalanca balanca;
    balanca.SetModelo(balFilizola);
    balanca.SetPorta(sim.Path());
    EXPECT_DOUBLE_EQ(balanca.LePeso(5000), 0.75);
    // Three unstable replies and then the weight: 3 + 1 = 4 requests inside a single LePeso call.
    EXPECT_EQ(sim.Count(), 4);
}

TEST(ScalePtyTest, SilentScaleGivesMinusNineAfterTheTimeOut) {
    ScaleSimulator sim("Toledo");
    sim.Set("silent");
    TBalanca balanca;
    balanca.SetModelo(balToledo);
    balanca.SetPorta(sim.Path());
    // Starts at 0, which is not a result this test expects, so the check for -9 also proves that
    // the handler ran.
    double eventoPeso = 0;
    balanca.SetOnLePeso([&](double peso, const std::string&) { eventoPeso = peso; });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_DOUBLE_EQ(balanca.LePeso(400), -9);
    const auto waited = std::chrono::steady_clock::now() - start;
    // 200 ms is the pause between the request and the read, 400 ms the time-out passed to LePeso.
    // This is a lower bound only, because on a real clock the wait can last longer.
    EXPECT_GE(waited, std::chrono::milliseconds(200 + 400));  // it did wait for the reply
    EXPECT_DOUBLE_EQ(eventoPeso, -9);
    EXPECT_EQ(sim.Count(), 1);
}

TEST(ScalePtyTest, AnActiveScaleKeepsThePortAcrossWeighings) {
    ScaleSimulator sim("Filizola", {"--weight", "2"});
    TBalanca balanca;
    balanca.SetModelo(balFilizola);
    balanca.SetPorta(sim.Path());
    // With the component already active, LePeso uses the open port and leaves it open. It takes
    // Desativar to free it.
    balanca.Ativar();
    EXPECT_DOUBLE_EQ(balanca.LePeso(2000), 2);
    EXPECT_TRUE(PortBusy(sim.Path()));
    sim.Set("weight 3.5");
    EXPECT_DOUBLE_EQ(balanca.LePeso(2000), 3.5);
    balanca.Desativar();
    EXPECT_FALSE(PortBusy(sim.Path()));
}

TEST(ScalePtyTest, MissingPortFailsWithItsName) {
    TBalanca balanca;
    balanca.SetModelo(balFilizola);
    balanca.SetPorta("/dev/ttyUSB97");
    bool evento = false;
    balanca.SetOnLePeso([&](double, const std::string&) { evento = true; });
    // A port that cannot be opened reaches the caller as an exception, not as a negative weight
    // code, and the handler is not called.
    EXPECT_EQ(ErrorOf([&] { balanca.LePeso(1000); }), "Porta /dev/ttyUSB97 não encontrada");
    EXPECT_FALSE(evento);
    EXPECT_FALSE(balanca.Ativo());
}

TEST(ScalePtyTest, StatusRepliesBecomeTheirCodes) {
    struct Case {
        const char* simModel;
        TBalancaModelo modelo;
        const char* command;
        double expected;
    };
    const Case cases[] = {
        {"Filizola", balFilizola, "negative", -2}, {"Filizola", balFilizola, "overweight", -10},
        {"Toledo", balToledo, "negative", -2},     {"Toledo", balToledo, "overweight", -10},
        {"Toledo", balToledo, "unstable 5", -1},  // one request, no second try
    };
    for (const Case& c : cases) {
        // A new simulator and a new component for each case, so the count of one request belongs
        // to this case alone and no state carries over.
        ScaleSimulator sim(c.simModel);
        sim.Set(c.command);
        TBalanca balanca;
        balanca.SetModelo(c.modelo);
        balanca.SetPorta(sim.Path());
        EXPECT_DOUBLE_EQ(balanca.LePeso(1000), c.expected) << c.simModel << " " << c.command;
        EXPECT_EQ(sim.Count(), 1);
    }
}

TEST(ScalePtyTest, ToledoReadsEachVariantAndKeepsTwoDecimals) {
    // The component is told only balToledo; the layout has to be recognised from the reply itself.
    for (const char* variant : {"ToledoA", "ToledoB", "ToledoC", "ToledoP03", "ToledoEth"}) {
        ScaleSimulator sim(variant, {"--weight", "1.5"});
        TBalanca balanca;
        balanca.SetModelo(balToledo);
        balanca.SetPorta(sim.Path());
        balanca.Ativar();
        EXPECT_DOUBLE_EQ(balanca.LePeso(1000), 1.5) << variant;
        sim.Set("weight 12.34");
        EXPECT_DOUBLE_EQ(balanca.LePeso(1000), 12.34) << variant;
    }
    // A P03 scale switched to two decimals: the driver follows, and keeps
    // dividing by 100 when a later frame of another layout comes.
    ScaleSimulator sim("ToledoP03", {"--weight", "1.5"});
    sim.Set("decimals 2");
    TBalanca balanca;
    balanca.SetModelo(balToledo);
    balanca.SetPorta(sim.Path());
    balanca.Ativar();
    EXPECT_DOUBLE_EQ(balanca.LePeso(1000), 1.5);
    // "00150" divided by 100 is 1.5. Had the driver gone back to its usual 1000, the same digits
    // would give 0.15.
    EXPECT_DOUBLE_EQ(balanca.InterpretarRepostaPeso("\x02"
                                                    "00150\x03"),
                     1.5);
}

TEST(ScalePtyTest, AReplySplitWithinThePauseIsReadWhole) {
    ScaleSimulator sim("Filizola", {"--weight", "1.5"});
    // The pause before the read has to be long enough for all the pieces to arrive, otherwise the
    // parser would get a frame without its end.
    sim.Set("split 30");
    TBalanca balanca;
    balanca.SetModelo(balFilizola);
    balanca.SetPorta(sim.Path());
    EXPECT_DOUBLE_EQ(balanca.LePeso(2000), 1.5);
}

}  // namespace
}  // namespace qb::scale
