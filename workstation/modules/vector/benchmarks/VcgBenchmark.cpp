// The VCG loop parameters of a 10-s Frank-lead case, as the VCG window
// computes them when it opens and after every boundary the user moves, and
// as the VCG page gathers its data.
// Targets: the loop parameters of the case (read, smooth, measure) under
// 10 ms; a boundary move well inside that.

#include "workstation/modules/vector/CCalcVcgPara.h"
#include "workstation/modules/vector/CVcgBoundaryEditor.h"
#include "workstation/modules/vector/VcgCaseResults.h"
#include "workstation/modules/vector/tests/AnalysedFrankCase.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const vcgtest::AnalysedFrankCase& SharedCase()
{
    static const std::unique_ptr<vcgtest::AnalysedFrankCase> c = [] {
        auto made = std::make_unique<vcgtest::AnalysedFrankCase>();
        vcgtest::MakeAnalysedFrankCase(*made, 10000);
        return made;
    }();
    return *c;
}

void BM_LoopParameters(benchmark::State& state)
{
    state.counters["mark_ms"] = 10;
    const vcgtest::AnalysedFrankCase& c = SharedCase();
    if (!c.ok) {
        state.SkipWithError("case not analysed");
        return;
    }
    VCG_PARAM params;
    for (auto _ : state) {
        CCalcVcgPara calc(3, c.paths);
        calc.Calculate();
        calc.GetParams(&params);
        benchmark::DoNotOptimize(params.fQrsMax[0]);
    }
}
BENCHMARK(BM_LoopParameters)->Unit(benchmark::kMillisecond);

void BM_BoundaryMove(benchmark::State& state)
{
    state.counters["mark_ms"] = 10;
    const vcgtest::AnalysedFrankCase& c = SharedCase();
    CVcgBoundaryEditor editor(c.paths);
    if (!c.ok || !editor.Load()) {
        state.SkipWithError("case not analysed");
        return;
    }
    const int tOff = editor.GetBoundaries()[CCalcVcgPara::kTOff];
    int step = 0;
    for (auto _ : state) {
        editor.SetBoundary(CCalcVcgPara::kTOff, tOff - 1 - (step++ % 2));
        benchmark::DoNotOptimize(editor.Params().fTMax[0]);
    }
}
BENCHMARK(BM_BoundaryMove)->Unit(benchmark::kMillisecond);

void BM_PageData(benchmark::State& state)
{
    const vcgtest::AnalysedFrankCase& c = SharedCase();
    if (!c.ok) {
        state.SkipWithError("case not analysed");
        return;
    }
    for (auto _ : state) {
        const VcgPageData page = ComputeVcgPage(c.paths);
        benchmark::DoNotOptimize(page.x.data());
    }
}
BENCHMARK(BM_PageData)->Unit(benchmark::kMillisecond);

} // namespace
