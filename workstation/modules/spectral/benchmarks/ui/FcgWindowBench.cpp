// Speed of the FCG module on a 16-second 12-lead recording (beats at 75
// bpm) with the parameter file, as a long recording's analysis leaves it:
// opening the module from its command to the first paint of its frame
// (target under 100 ms) and each of its report pages from the case's files
// into a PDF (target under 100 ms). The window benchmark needs a display
// (xvfb-run); without one it is skipped.
#include "platform/tests/TempFolder.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/modules/common/benchmarks/support/ModuleBenchHarness.h"
#include "workstation/modules/spectral/CCalcFcg.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace {

constexpr const char* kCaseId = "0000001";

struct FcgCase {
    TempFolder root;
    std::string folder;
    bool ok = false;
};

const FcgCase& SharedCase()
{
    static const std::unique_ptr<FcgCase> c = [] {
        auto made = std::make_unique<FcgCase>();
        made->folder = made->root.Path() + "/" + kCaseId;
        std::filesystem::create_directories(made->folder);
        synth::Options options;
        options.channels = 12;
        options.duration_ms = 16400;
        options.beats = synth::RegularBeats(300, 800, options.duration_ms - 300);
        options.noise_uV = 10.0;
        made->ok = synth::WriteCase(synth::Generate(options), made->folder) &&
                   CCalcFcg(12, MakeCasePaths(made->folder)).WriteParamHeader(FcgParamHeader::Defaults());
        return made;
    }();
    return *c;
}

void BM_OpenFcgToFirstPaint(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    const FcgCase& stored = SharedCase();
    if (!stored.ok) {
        state.SkipWithError("the case could not be written");
        return;
    }
    if (!StartBenchWxOrSkip(state, "fcg_bench"))
        return;
    ModuleBenchWorkstation workstation(stored.folder);
    TimeOpenToFirstPaint(state, workstation, 40181);
}
BENCHMARK(BM_OpenFcgToFirstPaint)->Unit(benchmark::kMillisecond);

void PageToPdf(benchmark::State& state, const std::string& kind)
{
    const FcgCase& stored = SharedCase();
    CasePageJob page(kind, stored.folder, 12);
    if (!stored.ok || !page.Drawn()) {
        state.SkipWithError("no page or case");
        return;
    }
    TimeReportPdf(state, page.job, stored.root.Path() + "/bench.pdf");
}

void BM_FcgPageAToPdf(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    PageToPdf(state, "fcg-a");
}
BENCHMARK(BM_FcgPageAToPdf)->Unit(benchmark::kMillisecond);

void BM_FcgPageBToPdf(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    PageToPdf(state, "fcg-b");
}
BENCHMARK(BM_FcgPageBToPdf)->Unit(benchmark::kMillisecond);

} // namespace
