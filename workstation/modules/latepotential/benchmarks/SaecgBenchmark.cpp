// The SAECG calculation on a made-up Frank-lead recording of 300 beats
// (4 minutes at 800 ms), as the module runs it after every change of the
// selection or the filter, and as the quick print runs it.
// Targets: averaging and filtering 300 beats under 50 ms; the page's data
// (the same calculation, the selection read from vlp.kdx, the spectral maps)
// within the 100 ms a page may take.

#include "workstation/modules/latepotential/CVlpAnalysis.h"
#include "workstation/modules/latepotential/SaecgCaseResults.h"
#include "workstation/modules/latepotential/tests/support/FrankCase.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<saecgtest::FrankCase> MakeCase()
{
    auto c = std::make_unique<saecgtest::FrankCase>();
    saecgtest::FrankCaseOptions o;
    o.duration_ms = 241000; // beats every 800 ms from 0.5 s: 300
    o.noise_uV = 10;
    o.tailMagnitude_uV = 20;
    saecgtest::MakeFrankCase(*c, o);
    return c;
}

const saecgtest::FrankCase& SharedCase()
{
    static const std::unique_ptr<saecgtest::FrankCase> c = MakeCase();
    return *c;
}

void BM_AverageAndFilter(benchmark::State& state)
{
    state.counters["mark_ms"] = 50;
    const saecgtest::FrankCase& c = SharedCase();
    if (!c.ok) {
        state.SkipWithError("case not analysed");
        return;
    }
    CVlpAnalysis vlp(3, c.paths);
    vlp.LoadSelection();
    vlp.m_beatFlags.assign(vlp.m_beatFlags.size(), 1);
    for (auto _ : state) {
        vlp.RunAnalysis();
        benchmark::DoNotOptimize(vlp.m_dFiltMag[300]);
    }
    state.counters["beats_averaged"] = vlp.BeatsAveraged();
}
BENCHMARK(BM_AverageAndFilter)->Unit(benchmark::kMillisecond);

void BM_PageData(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    const saecgtest::FrankCase& c = SharedCase();
    if (!c.ok) {
        state.SkipWithError("case not analysed");
        return;
    }
    for (auto _ : state) {
        const SaecgPageData page = ComputeSaecgPage(c.paths, false);
        benchmark::DoNotOptimize(page.spectra.data());
    }
}
BENCHMARK(BM_PageData)->Unit(benchmark::kMillisecond);

} // namespace
