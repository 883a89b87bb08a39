// Every model on the simulator's pseudo-terminal: the exact bytes that reach
// the scale, and weighings that end in time whatever the scale sends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "drivers/driver_test_support.h"
#include "scale/balanca.h"
#include "sim_client.h"

namespace qb::scale {
namespace {

using qb::test::ScaleSimulator;

std::string NomeNoSimulador(TBalancaModelo modelo) {
    return modelo == balNenhum ? "Generica" : std::string(kModelNames[modelo]);
}

std::string ModelName(const ::testing::TestParamInfo<int>& info) { return std::string(kModelNames[info.param]); }

// The request of each model, byte for byte, as the scale must receive it.
std::string Pedido(TBalancaModelo modelo) {
    switch (modelo) {
        case balMagna:
            return "P";
        case balMagellan:
            return "W";
        case balMarte:
            return "\x05"
                   "D05";  // both writes, though a discard comes between them
        case balWeighTRUTest:
            return "{RW}";
        case balUranoUDC:
            return "\x04";
        case balLider:
        case balLibratek:
        case balPrecision:
        case balLenkeLK2500:
            return "";  // these scales send on their own
        default:
            return "\x05";
    }
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char buf[3];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

class EveryModelOnTheWire : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { SetRegionalForTesting(test::RegionalWith('.')); }
    void TearDown() override { ResetRegionalForTesting(); }
};

TEST_P(EveryModelOnTheWire, TheScaleReceivesTheWholeRequestInOrder) {
    const auto modelo = static_cast<TBalancaModelo>(GetParam());
    ScaleSimulator sim(NomeNoSimulador(modelo), {"--weight", "1.5"});
    TBalanca balanca;
    balanca.SetModelo(modelo);
    balanca.SetPorta(sim.Path());
    balanca.LePeso(1000);  // a stable weight: one request, also for the models that ask again
    EXPECT_EQ(sim.Command("received"), "received " + Hex(Pedido(modelo)));
}

INSTANTIATE_TEST_SUITE_P(AllModels, EveryModelOnTheWire, ::testing::Range(0, kModelCount), ModelName);

// The line-read models: nothing usable can arrive from these scales.
bool LeLinhas(TBalancaModelo modelo) {
    return modelo == balToledo2180 || modelo == balToledoTi420 || modelo == balLucasTec;
}

constexpr int kTimeOutMs = 500;
// What a weighing may take at most: the time-out, the protocol's pauses and
// a last read of at least a second. The guard below is more generous still:
// it only tells a bounded weighing from one that never ends.
constexpr std::chrono::milliseconds kGuard{kTimeOutMs + 3000};

// One weighing on its own thread; a weighing that outlives the guard ends the
// test program with a failure rather than hanging it.
double PesarComGuarda(TBalanca& balanca, const std::string& caso) {
    // the thread keeps the promise alive for as long as it runs
    auto resultado = std::make_shared<std::promise<double>>();
    auto futuro = resultado->get_future();
    std::thread([&balanca, resultado] { resultado->set_value(balanca.LePeso(kTimeOutMs)); }).detach();
    if (futuro.wait_for(kGuard) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: %s: the weighing did not end within %lld ms\n", caso.c_str(),
                     static_cast<long long>(kGuard.count()));
        std::fflush(stderr);
        std::_Exit(1);
    }
    return futuro.get();
}

class RunawayScale : public EveryModelOnTheWire {};

TEST_P(RunawayScale, StreamingWithoutEndOrTricklingStillEndsTheWeighing) {
    const auto modelo = static_cast<TBalancaModelo>(GetParam());
    for (const char* modo : {"stream", "trickle 100"}) {
        SCOPED_TRACE(modo);
        ScaleSimulator sim(NomeNoSimulador(modelo), {"--weight", "1.5"});
        sim.Set(modo);
        TBalanca balanca;
        balanca.SetModelo(modelo);
        balanca.SetPorta(sim.Path());
        const double peso = PesarComGuarda(balanca, std::string(kModelNames[modelo]) + " " + modo);
        if (LeLinhas(modelo)) {
            EXPECT_DOUBLE_EQ(peso, -9);
        }
        EXPECT_FALSE(balanca.Ativo());
    }
}

INSTANTIATE_TEST_SUITE_P(AllModels, RunawayScale, ::testing::Range(0, kModelCount), ModelName);

}  // namespace
}  // namespace qb::scale
