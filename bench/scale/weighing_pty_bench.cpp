// One complete Filizola weighing over the simulator's pseudo-terminal, against
// the protocol's floor: the 200 ms pause plus the request and the reply frame
// at the line speed (the simulator paces its bytes at 9600 baud). The frame
// normally arrives within the pause, so "over_pause_ms" (median - 200 ms) is
// the time the program itself adds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "scale/balanca.h"
#include "sim_client.h"

namespace {

using namespace qb::scale;

constexpr int kBaud = 9600;
constexpr double kRequestBytes = 1;  // ENQ
constexpr double kFrameBytes = 7;    // STX, five digits, ETX

void BM_FilizolaLePesoOverPty(benchmark::State& state) {
    qb::test::ScaleSimulator sim("Filizola", {"--weight", "1.5", "--baud", std::to_string(kBaud)});
    TBalanca balanca;
    balanca.SetModelo(balFilizola);
    balanca.SetPorta(sim.Path());
    std::vector<double> samplesMs;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double peso = balanca.LePeso(2000);
        const auto end = std::chrono::steady_clock::now();
        if (peso != 1.5) state.SkipWithError("wrong weight");
        samplesMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    std::sort(samplesMs.begin(), samplesMs.end());
    const double median = samplesMs.empty() ? 0 : samplesMs[samplesMs.size() / 2];
    const double floorMs = 200 + (kRequestBytes + kFrameBytes) * 10 * 1000 / kBaud;
    state.counters["median_ms"] = median;
    state.counters["floor_ms"] = floorMs;
    state.counters["over_floor_ms"] = median - floorMs;
    state.counters["ratio"] = median / floorMs;
    state.counters["over_pause_ms"] = median - 200;
}

BENCHMARK(BM_FilizolaLePesoOverPty)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
