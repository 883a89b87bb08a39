// Time to detect each model on the simulator: the scale at a line setting of
// its own (the models spread over the common settings in turn, as in the
// detection tests), one detection each, wall-clock. Prints the table of model,
// line setting, finding and seconds, then the median and the worst.
//
//   bench_scale_detection [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "scale/balanca.h"
#include "scale/detection/scale_detector.h"
#include "sim_client.h"

namespace {

using namespace qb::scale;
using namespace qb::scale::detection;

std::string SimLine(const LineSetting& l) {
    const char parity = l.parity == qb::platform::TSerialParity::pEven ? 'E' : 'N';
    return std::to_string(l.baud) + "," + std::to_string(l.data) + "," + parity + ",1";
}

struct Row {
    std::string model, line, found;
    double seconds;
};
std::vector<Row> gRows;

void BM_Detect(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0));
    const LineSetting line = CommonLineSettings()[m % CommonLineSettings().size()];
    const std::string name(kModelNames[m]);
    qb::test::ScaleSimulator sim(name,
                                     {"--weight", "1.5", "--line", SimLine(line), "--interval", "100"});
    for (auto _ : state) {
        TBalanca balanca;
        const auto start = std::chrono::steady_clock::now();
        const DetectionResult r = DetectarBalanca(balanca, sim.Path());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string found = !r.found ? "nada"
                                     : std::string(kModelNames[r.model]) + " a " + r.line.Text() +
                                           (r.ambiguous ? " (ambíguo: " + std::to_string(r.weights.size()) + " pesos)" : "");
        gRows.push_back({std::string(kModelNames[m]), line.Text(), found, seconds});
        state.SetIterationTime(seconds);
        state.SetLabel(found);
        state.counters["found"] = r.found && r.line == line ? 1 : 0;
    }
}
BENCHMARK(BM_Detect)->DenseRange(1, kModelCount - 1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gRows.empty()) return 0;
    std::printf("\n| Modelo | Linha da balança | Achado | Segundos |\n|---|---|---|---|\n");
    std::vector<double> times;
    for (const Row& r : gRows) {
        std::printf("| %s | %s | %s | %.1f |\n", r.model.c_str(), r.line.c_str(), r.found.c_str(), r.seconds);
        times.push_back(r.seconds);
    }
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    std::printf("\n%zu detections: median %.1f s, worst %.1f s\n", n, median, times.back());
    return 0;
}
