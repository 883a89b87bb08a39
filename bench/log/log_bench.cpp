// One log line appended to a day file that already holds 0, 10,000 and
// 100,000 lines. The line's cost should not grow with the file. A message
// line is written without waiting for the disk; an error line is flushed to
// it (the second argument: 0 message, 1 error). Every line differs from the
// one before (a repeated line is held back, which BM_RepeatedLine measures).
// The day's file stays open between lines: "CPU" is the cost of a line to
// the program, "Time" includes the wait for the disk.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "app/system_clock.h"
#include "app/log.h"
#include "app/sessao.h"

namespace {

class FixedClock final : public qb::IClock {
public:
    qb::DateTime Now() const override {
        using namespace std::chrono;
        return qb::DateTime(local_days(year(2024) / 3 / 10).time_since_epoch() + hours(10));
    }
    std::chrono::steady_clock::time_point SteadyNow() const override { return std::chrono::steady_clock::now(); }
    void Sleep(qb::Milliseconds) override {}
};

void BM_LogLine(benchmark::State& state) {
    std::random_device rd;
    const auto dir = std::filesystem::temp_directory_path() / ("qb-bench-log-" + std::to_string(rd()));
    std::filesystem::create_directories(dir / "Logs");
    FixedClock clock;
    qb::SetDefaultClock(&clock);
    qb::TLogTxt::SetBaseDirForTesting((dir / "").string());
    qb::Sessao.Identificador = "bench";
    {
        std::ofstream day(qb::TLogTxt::FileNameFor(2024, 3, 10), std::ios::binary);
        const std::string line = "bench - 10/03/2024 10:00:00.000 - APP DEBUG   - peso lido 1,234 kg na balança\r\n";
        for (long i = 0; i < state.range(0); ++i) day << line;
    }
    const bool error = state.range(1) != 0;
    const qb::TLogMessage level = error ? qb::lmApplicationError : qb::lmApplicationMessage;
    long n = 0;
    for (auto _ : state)
        qb::TLogTxt::Log("QuembaBalanca TfrmPrincipal.LerPeso - Peso: 1,234 #" + std::to_string(++n), level);
    state.SetLabel(std::to_string(state.range(0)) + " lines before, " + (error ? "error (flushed)" : "message"));
    state.SetItemsProcessed(state.iterations());

    qb::SetDefaultClock(nullptr);
    qb::TLogTxt::SetBaseDirForTesting("");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LogLine)->ArgsProduct({{0, 10000, 100000}, {0, 1}})->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same error line again and again (a client hammering a missing scale
// port): held back after the first, nothing written.
void BM_RepeatedLine(benchmark::State& state) {
    std::random_device rd;
    const auto dir = std::filesystem::temp_directory_path() / ("qb-bench-log-" + std::to_string(rd()));
    FixedClock clock;
    qb::SetDefaultClock(&clock);
    qb::TLogTxt::SetBaseDirForTesting((dir / "").string());
    qb::Sessao.Identificador = "bench";
    for (auto _ : state)
        qb::TLogTxt::Log("Exception (TfrmPrincipal.LerPeso). Message: porta COM3 não encontrada",
                         qb::lmApplicationError);
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes_written"] = double(std::filesystem::file_size(qb::TLogTxt::FileNameFor(2024, 3, 10)));
    qb::SetDefaultClock(nullptr);
    qb::TLogTxt::SetBaseDirForTesting("");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RepeatedLine)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
