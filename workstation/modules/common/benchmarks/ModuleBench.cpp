// Speed of the modules' common ground on a stored, analysed 10-second
// 12-lead case: opening a module (document, frame, form, first paint)
// under 100 ms, and a module page to PDF under 100 ms. The window
// benchmark needs a display (e.g. xvfb-run); without one it is skipped.
#include "workstation/modules/common/benchmarks/support/ModuleBenchHarness.h"

#include <benchmark/benchmark.h>

namespace {

void BM_OpenModuleToFirstPaint(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    TimeOpenAnalysedCase(state, "module_bench", 40188);
}
BENCHMARK(BM_OpenModuleToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_PacemakerPageToPdf(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    TimeAnalysedCasePageToPdf(state, "pmecg");
}
BENCHMARK(BM_PacemakerPageToPdf)->Unit(benchmark::kMillisecond);

void BM_TwaPageToPdf(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    TimeAnalysedCasePageToPdf(state, "twa");
}
BENCHMARK(BM_TwaPageToPdf)->Unit(benchmark::kMillisecond);

} // namespace
