// Every model end to end: the scale component on the simulator's
// pseudo-terminal, with real pauses, reads and line settings.
#include <gtest/gtest.h>

#include <string>

#include "drivers/driver_test_support.h"
#include "scale/balanca.h"
#include "sim_client.h"

namespace qb::scale {
namespace {

using qb::test::ScaleSimulator;

// What each model reads for a stable 1.5 kg on the platter in this program.
// Not a weight by design: the generic driver (Nenhum, Generica) and Marte read
// through the PosIni/PosFim window, which nothing sets (0); the Toledo 9091
// family reports the grams of a frame that is not the documented continuous
// frame as they come (1500).
double Esperado(TBalancaModelo modelo) {
    switch (modelo) {
        case balNenhum:
        case balGenerica:
        case balMarte:
            return 0;
        case balToledo9091_8530_8540:
            return 1500;
        default:
            return 1.5;
    }
}

std::string NomeNoSimulador(TBalancaModelo modelo) {
    return modelo == balNenhum ? "Generica" : std::string(kModelNames[modelo]);
}

class EveryModel : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { SetRegionalForTesting(test::RegionalWith('.')); }
    void TearDown() override { ResetRegionalForTesting(); }
};

TEST_P(EveryModel, ReadsTheStableWeightTheSimulatorServes) {
    const auto modelo = static_cast<TBalancaModelo>(GetParam());
    ScaleSimulator sim(NomeNoSimulador(modelo), {"--weight", "1.5"});
    TBalanca balanca;
    balanca.SetModelo(modelo);
    balanca.SetPorta(sim.Path());
    EXPECT_DOUBLE_EQ(balanca.LePeso(1000), Esperado(modelo))
        << "reply: " << ::testing::PrintToString(balanca.UltimaResposta());
    EXPECT_FALSE(balanca.Ativo());
}

INSTANTIATE_TEST_SUITE_P(AllModels, EveryModel, ::testing::Range(0, kModelCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kModelNames[info.param]);
                         });

class Pty : public test::DriverTest {};

TEST_F(Pty, ToledoFiveLinesEvenWhenTheyArriveInPieces) {
    for (auto modelo : {balToledo2180, balToledoTi420}) {
        SCOPED_TRACE(kModelNames[modelo]);
        ScaleSimulator sim(std::string(kModelNames[modelo]), {"--weight", "2.25"});
        sim.Set("split 60");  // each reply in two writes: lines are put together
        TBalanca balanca;
        balanca.SetModelo(modelo);
        balanca.SetPorta(sim.Path());
        EXPECT_DOUBLE_EQ(balanca.LePeso(1000), 2.25);
        sim.Set("unstable 1");
        EXPECT_DOUBLE_EQ(balanca.LePeso(1000), -1);  // one request, no second try
        EXPECT_EQ(sim.Count(), 2);
    }
}

TEST_F(Pty, LucasTecFourLines) {
    ScaleSimulator sim("LucasTec", {"--weight", "3.5"});
    TBalanca balanca;
    balanca.SetModelo(balLucasTec);
    balanca.SetPorta(sim.Path());
    EXPECT_DOUBLE_EQ(balanca.LePeso(1000), 3.5);
    sim.Set("negative");
    EXPECT_DOUBLE_EQ(balanca.LePeso(1000), -2);
    sim.Set("silent");
    EXPECT_DOUBLE_EQ(balanca.LePeso(300), -9);
    EXPECT_EQ(balanca.UltimaResposta(), "Communication error 9997: Timeout during operation");
}

TEST_F(Pty, LibratekListensPastMovingFramesWithoutAsking) {
    ScaleSimulator sim("Libratek", {"--weight", "1.25", "--interval", "50"});
    sim.Set("unstable 4");
    TBalanca balanca;
    balanca.SetModelo(balLibratek);
    balanca.SetPosIni(7);  // the window of an ST frame
    balanca.SetPosFim(9);
    balanca.SetPorta(sim.Path());
    EXPECT_DOUBLE_EQ(balanca.LePeso(3000), 1.25) << ::testing::PrintToString(balanca.UltimaResposta());
    sim.Set("negative");
    EXPECT_DOUBLE_EQ(balanca.LePeso(300), -2);  // read again and again until the deadline
}

TEST_F(Pty, LiderListensUntilTheWeightSettles) {
    ScaleSimulator sim("Lider", {"--weight", "0.75", "--interval", "50"});
    sim.Set("unstable 3");
    TBalanca balanca;
    balanca.SetModelo(balLider);
    balanca.SetPorta(sim.Path());
    EXPECT_DOUBLE_EQ(balanca.LePeso(3000), 0.75);
}

TEST_F(Pty, WeighTruTestReadsWhatIsWaitingAndAsksAgainWhileMoving) {
    ScaleSimulator sim("WeighTRUTest", {"--weight", "12.5"});
    sim.Set("unstable 2");
    TBalanca balanca;
    balanca.SetModelo(balWeighTRUTest);
    balanca.SetPorta(sim.Path());
    EXPECT_DOUBLE_EQ(balanca.LePeso(5000), 12.5);
    EXPECT_EQ(sim.Count(), 3);
    EXPECT_EQ(balanca.UltimaResposta(), "[12.500]");
    EXPECT_EQ(Regional().decimalSeparator, '.');
}

}  // namespace
}  // namespace qb::scale
