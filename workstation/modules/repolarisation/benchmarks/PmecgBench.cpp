// Speed of the pacemaker ECG module on a stored, analysed 10-second 12-lead
// case with a pacemaker pulse ahead of every beat. Targets: opening the
// module from its command to the first paint under 100 ms (with the saved
// classification, and classifying first), and its page to PDF under 100 ms
// (the registry's page as report_case and the quick print draw it, and the
// window's own page). The window benchmark needs a display (xvfb-run);
// without one it is skipped.
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/common/benchmarks/support/ModuleBenchHarness.h"
#include "workstation/modules/repolarisation/PacingClassFile.h"
#include "workstation/reportpages/EcgPageData.h"
#include "workstation/reportpages/PmecgPages.h"
#include "workstation/review/benchmarks/AnalysedCase.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;

// The analysed case with a pulse 20 ms ahead of every beat.
class PacedCase {
public:
    PacedCase()
    {
        ok = stored.ok;
        if (!ok)
            return;
        folder = fs::path(stored.paths.hrv).parent_path().string();
        std::vector<int32_t> references;
        ok = ReadBeatReferences(stored.paths.beats[kWilsonLeads], 10, references) && !references.empty();
        const uintmax_t raw = fs::file_size(stored.paths.raw[kWilsonLeads]);
        const int offset = raw == fs::file_size(stored.paths.filtered[kWilsonLeads]) ? 0 : 1109;
        std::string marks(raw / 24, '\0');
        for (int32_t r : references)
            if (r - 20 + offset >= 0 && static_cast<size_t>(r - 20 + offset) < marks.size())
                marks[static_cast<size_t>(r - 20 + offset)] = 1;
        std::ofstream(stored.paths.pace[kWilsonLeads], std::ios::binary) << marks;
    }
    AnalysedCase stored;
    std::string folder;
    bool ok = false;
};

// Argument 0: the saved classification is current; 1: it is made first.
void BM_PmecgOpenToFirstPaint(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    if (!StartBenchWxOrSkip(state, "pmecg_bench"))
        return;
    PacedCase paced;
    if (!paced.ok) {
        state.SkipWithError("the case could not be analysed");
        return;
    }
    ModuleBenchWorkstation workstation(paced.folder);
    workstation.host->info.CasePace = "1";
    std::function<void()> dropClassification;
    if (state.range(0) != 0)
        dropClassification = [&paced] { fs::remove(paced.stored.paths.paceClass); };
    TimeOpenToFirstPaint(state, workstation, 40187, dropClassification);
}
BENCHMARK(BM_PmecgOpenToFirstPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

ModuleReportJob PmecgJob(const CModuleRegistry& registry, const std::string& caseFolder)
{
    ModuleReportJob job;
    job.module = registry.FindById("pmecg");
    job.info = ReadFolderCaseInfo(caseFolder);
    job.info.CasePace = "1";
    return job;
}

// The registry's page (report_case pmecg, the quick print).
void BM_PmecgPageToPdf(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    PacedCase paced;
    CasePageJob page("pmecg", paced.folder, 12);
    if (!paced.ok || !page.Drawn()) {
        state.SkipWithError("no page or case");
        return;
    }
    page.ReadCaseRecord();
    page.source.context.currentCase.CasePace = "1";
    page.job.info.CasePace = "1";
    const std::string pdf = paced.folder + "/bench.pdf";
    TimeReportPdf(state, page.job, pdf);
    state.counters["bytes"] = static_cast<double>(fs::file_size(pdf));
}
BENCHMARK(BM_PmecgPageToPdf)->Unit(benchmark::kMillisecond);

// The window's own page: what the window shows, read and drawn per report.
void BM_PmecgWindowPageToPdf(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    PacedCase paced;
    CModuleRegistry registry;
    RegisterModuleEntries(registry);
    if (!paced.ok) {
        state.SkipWithError("no case");
        return;
    }
    ModuleReportJob job = PmecgJob(registry, paced.folder);
    PmecgPageView view;
    view.hasRatios = true;
    view.ratios = {0.5, 0, 0, 0.25, 0, 0, 0, 0.25};
    PrintContext context = PrintContextFromStore();
    context.currentCase = job.info;
    const std::string pdf = paced.folder + "/window.pdf";
    std::string error;
    for (auto _ : state) {
        auto page = std::make_shared<PmecgPage>();
        if (!LoadPmecgPage(paced.folder, 12, view, context, *page, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        job.drawPage = [page](CReportDC& dc, const ReportRect& rect, int) {
            DrawPmecgPage(dc, rect, *page);
            return true;
        };
        if (!WriteModuleReportPdf(job, pdf, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(pdf));
}
BENCHMARK(BM_PmecgWindowPageToPdf)->Unit(benchmark::kMillisecond);

} // namespace
