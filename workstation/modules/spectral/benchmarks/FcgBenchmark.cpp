// The FCG calculation on a made-up 10-second 12-lead recording (regular
// beats at 75 bpm), as the module runs it when it opens: the averaged
// spectra, fundamental and scores, then the 8192-point full spectra and the
// curves of the lead pair; and page B's data, which does the same from the
// case's files.
// Target: the module's whole calculation under 20 ms.

#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/modules/spectral/CCalcFcg.h"
#include "workstation/modules/spectral/FcgPages.h"
#include "platform/tests/TempFolder.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct FcgCase {
    TempFolder folder;
    CasePaths paths;
    bool ok = false;
};

std::unique_ptr<FcgCase> MakeCase()
{
    auto c = std::make_unique<FcgCase>();
    c->paths = MakeCasePaths(c->folder.Path());
    synth::Options options;
    options.channels = 12;
    options.duration_ms = 10000;
    options.beats = synth::RegularBeats(300, 800, options.duration_ms);
    options.noise_uV = 10.0;
    c->ok = synth::WriteCase(synth::Generate(options), c->folder.Path()) &&
            CCalcFcg(12, c->paths).WriteParamHeader(FcgParamHeader::Defaults());
    return c;
}

// The case every benchmark runs on; null (the run marked failed) when it
// could not be written.
const FcgCase* SharedCase(benchmark::State& state)
{
    static const std::unique_ptr<FcgCase> c = MakeCase();
    if (c->ok)
        return c.get();
    state.SkipWithError("case not written");
    return nullptr;
}

// The analysis and the cross spectrum, over every lead's spectra or (as the
// window computes when it opens) the pair's full spectra only.
void AnalyseToCrossSpectrum(benchmark::State& state, bool pairOnly)
{
    const FcgCase* c = SharedCase(state);
    if (!c)
        return;
    for (auto _ : state) {
        CCalcFcg fcg(12, c->paths);
        fcg.Analyse();
        if (pairOnly)
            fcg.LoadPairSpectra();
        else
            fcg.LoadSpectra();
        fcg.CalcCrossSpectrum();
        benchmark::DoNotOptimize(fcg.m_fCoherence[20]);
    }
}

void BM_FcgModule(benchmark::State& state)
{
    state.counters["mark_ms"] = 20;
    AnalyseToCrossSpectrum(state, false);
}
BENCHMARK(BM_FcgModule)->Unit(benchmark::kMillisecond);

void BM_FcgModuleOpening(benchmark::State& state)
{
    state.counters["mark_ms"] = 20;
    AnalyseToCrossSpectrum(state, true);
}
BENCHMARK(BM_FcgModuleOpening)->Unit(benchmark::kMillisecond);

void BM_FcgPageB(benchmark::State& state)
{
    const FcgCase* c = SharedCase(state);
    if (!c)
        return;
    for (auto _ : state) {
        const FcgPageData page = ComputeFcgPage(c->paths, 12, true);
        benchmark::DoNotOptimize(page.phase.data());
    }
}
BENCHMARK(BM_FcgPageB)->Unit(benchmark::kMillisecond);

} // namespace
