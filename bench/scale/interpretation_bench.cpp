// Nanoseconds per reply of each model's interpretation, through the driver
// registry. The reply of each model is the scale simulator's frame for a
// stable 1.5 kg, so a model gets its own reply as soon as the simulator
// knows it; until then it is timed on a Filizola-style frame.
#include <benchmark/benchmark.h>

#include <string>

#include "model_frames.h"
#include "scale/balanca.h"
#include "scale/driver_registry.h"

namespace {

using namespace qb::scale;

std::string RepresentativeReply(int modelo) {
    qb::sim::Reading r;
    r.kg = 1.5;
    if (const auto* frames = qb::sim::FindModelFrames(kModelNames[modelo])) return frames->frame(r);
    return "\x02"
           "01500\x03";
}

void BM_Interpretation(benchmark::State& state) {
    const int modelo = static_cast<int>(state.range(0));
    TBalanca balanca;
    auto driver = CriarDriver(modelo, &balanca);
    const std::string reply = RepresentativeReply(modelo);
    for (auto _ : state) {
        double peso = driver->InterpretarRepostaPeso(reply);
        benchmark::DoNotOptimize(peso);
    }
    state.SetLabel(std::string(kModelNames[modelo]) +
                   (qb::sim::FindModelFrames(kModelNames[modelo]) ? "" : " (generic frame)"));
}

BENCHMARK(BM_Interpretation)->DenseRange(0, kModelCount - 1);

}  // namespace

BENCHMARK_MAIN();
