// The HRV and HRT calculations on made-up cases, as a module or the batch
// reanalysis runs them: reading the beat file, computing, no file written.
// Targets: HRV of a 5-minute recording (about 400 beats) under 20 ms, of a
// 30-minute one under 100 ms; HRT of a 30-minute recording under 10 ms.

#include "workstation/modules/variability/CCalcHRT.h"
#include "workstation/modules/variability/CCalcHRV.h"
#include "workstation/modules/variability/HrtResultFile.h"
#include "workstation/modules/variability/tests/support/BeatFiles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<beatfiles::Case> MakeCase(double seconds)
{
    auto c = std::make_unique<beatfiles::Case>();
    c->Write(beatfiles::RecordingWithPrematureBeats(seconds));
    return c;
}

void BM_Hrv(benchmark::State& state)
{
    state.counters["mark_ms"] = (state.range(0) <= 300 ? 20 : 100);
    const auto c = MakeCase(static_cast<double>(state.range(0)));
    for (auto _ : state) {
        CCalcHRV calc(12, c->paths);
        calc.Calculate();
        benchmark::DoNotOptimize(calc.GetNNCount());
    }
    CCalcHRV calc(12, c->paths);
    calc.Calculate();
    state.counters["beats"] = calc.GetBeatCount();
}
BENCHMARK(BM_Hrv)->Arg(300)->Arg(1800)->Unit(benchmark::kMillisecond);

void BM_Hrt(benchmark::State& state)
{
    state.counters["mark_ms"] = 10;
    const auto c = MakeCase(static_cast<double>(state.range(0)));
    for (auto _ : state) {
        CCalcHRT calc(12, c->paths);
        HrtFileContents contents;
        benchmark::DoNotOptimize(ComputeHrtFile(calc, contents));
    }
    CCalcHRT calc(12, c->paths);
    state.counters["events"] = calc.GetEventCount();
}
BENCHMARK(BM_Hrt)->Arg(300)->Arg(1800)->Unit(benchmark::kMillisecond);

} // namespace
