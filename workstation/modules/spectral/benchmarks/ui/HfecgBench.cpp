// Speed of the HFECG module on a stored, analysed 10-second 12-lead case:
// opening it (document, frame, form, six panes and the strip, first paint)
// under 100 ms, and its page to PDF under 100 ms. The window benchmark
// needs a display (e.g. xvfb-run); without one it is skipped.
#include "platform/tests/TempFolder.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/modules/common/benchmarks/support/ModuleBenchHarness.h"
#include "workstation/modules/spectral/CCalcHFE.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

// Case "0000001" in an archive folder: 10 s of 12 synthetic leads, analysed,
// with an empty HFECG result.
class StoredCase {
public:
    StoredCase()
    {
        synth::Options o;
        o.channels = 12;
        o.duration_ms = 10000;
        o.beats = synth::RegularBeats(400, 800, o.duration_ms - 300);
        o.noise_uV = 15.0;
        folder = m_archive.Path() + "/0000001";
        std::filesystem::create_directories(folder);
        synth::WriteCase(synth::Generate(o), folder);
        const CasePaths paths = MakeCasePaths(folder);
        LeadSystemAnalysis r;
        ok = ReanalyseLeadSystem(paths, 0, 12, AnalysisSettings {}, nullptr, r) &&
             CCalcHFE(12, {}, paths).Calculate() == 1;
    }
    std::string folder;
    bool ok = false;

private:
    TempFolder m_archive;
};

void BM_OpenHfecgToFirstPaint(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    if (!StartBenchWxOrSkip(state, "hfecg_bench"))
        return;
    StoredCase stored;
    if (!stored.ok) {
        state.SkipWithError("the case could not be analysed");
        return;
    }
    // The first paint of the module's frame, panes and strip included.
    ModuleBenchWorkstation workstation(stored.folder);
    TimeOpenToFirstPaint(state, workstation, 40182);
}
BENCHMARK(BM_OpenHfecgToFirstPaint)->Unit(benchmark::kMillisecond);

// The HFCG page from the case's files into a PDF, as report_case writes it;
// 12 leads one page, range(0) the lead count.
void BM_HfcgPageToPdf(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    StoredCase stored;
    CasePageJob page("hfcg", stored.folder, 12);
    if (!stored.ok || !page.Drawn()) {
        state.SkipWithError("no page or case");
        return;
    }
    page.job.pageCount = page.drawer->pages(page.source);
    TimeReportPdf(state, page.job, stored.folder + "/bench.pdf");
}
BENCHMARK(BM_HfcgPageToPdf)->Unit(benchmark::kMillisecond);

} // namespace
