// Time to detect each model on the simulator: the scale at a line setting of
// its own (the models spread over the common settings in turn, as in the
// detection tests), one detection each, wall-clock; then the frames the
// makers' manuals document (the simulator's ToledoContinuous and its
// siblings). Prints the table of model, line setting, finding, weight read
// and seconds, then the median, the worst and the number of ambiguous
// findings.
//
//   bench_scale_detection [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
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

std::string WeightText(double kg) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", kg);
    return buf;
}

struct Row {
    std::string model, line, found;
    double seconds;
    bool ambiguous;
};
std::vector<Row> gRows;

// The simulator's frames as the makers document them.
constexpr const char* kDocumented[] = {"ToledoContinuous", "Toledo9091Continuous",   "ToledoPrix",
                                       "LibratekSigned",   "LibratekWT3000IRSigned", "Digitron_ULStream",
                                       "MagellanStatus"};

void Detect(benchmark::State& state, const std::string& name, const LineSetting& line) {
    qb::test::ScaleSimulator sim(name, {"--weight", "1.5", "--line", SimLine(line), "--interval", "100"});
    for (auto _ : state) {
        TBalanca balanca;
        const auto start = std::chrono::steady_clock::now();
        const DetectionResult r = DetectarBalanca(balanca, sim.Path());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string found = !r.found ? "nada"
                                     : std::string(kModelNames[r.model]) + " a " + r.line.Text() +
                                           (r.ambiguous ? " (ambíguo: " + std::to_string(r.weights.size()) + " pesos)"
                                                        : ", peso " + WeightText(r.weight));
        gRows.push_back({name, line.Text(), found, seconds, r.ambiguous});
        state.SetIterationTime(seconds);
        state.SetLabel(found);
        state.counters["found"] = r.found && r.line == line ? 1 : 0;
    }
}
void BM_Detect(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0));
    Detect(state, std::string(kModelNames[m]), CommonLineSettings()[m % CommonLineSettings().size()]);
}
BENCHMARK(BM_Detect)->DenseRange(1, kModelCount - 1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_DetectDocumented(benchmark::State& state) {
    const auto i = static_cast<std::size_t>(state.range(0));
    Detect(state, kDocumented[i], CommonLineSettings()[i % CommonLineSettings().size()]);
}
BENCHMARK(BM_DetectDocumented)
    ->DenseRange(0, static_cast<int>(std::size(kDocumented)) - 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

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
    const auto ambiguous = std::count_if(gRows.begin(), gRows.end(), [](const Row& r) { return r.ambiguous; });
    std::printf("\n%zu detections: median %.1f s, worst %.1f s; %td ambiguous\n", n, median, times.back(), ambiguous);
    return 0;
}
