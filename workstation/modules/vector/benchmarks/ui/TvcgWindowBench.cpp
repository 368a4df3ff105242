// Speed of the TVCG module on an analysed 10-second Frank-lead case:
// opening the module (document, frame, form, panes, first paint) under
// 100 ms, the window's page and the case's page to PDF under 100 ms each,
// and one paint of the loop pane. The window benchmarks need a display
// (e.g. xvfb-run); without one they are skipped.
#include "workstation/modules/common/ModuleOpening.h"
#include "workstation/modules/common/benchmarks/support/ModuleBenchHarness.h"
#include "workstation/modules/vector/tests/AnalysedFrankCase.h"
#include "workstation/modules/vector/ui/CTvcgCircle.h"
#include "workstation/modules/vector/ui/CTvcgDoc.h"
#include "workstation/modules/vector/ui/CTvcgFormView.h"
#include "workstation/modules/vector/ui/CTvcgModuleView.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/docmdi.h>
#include <wx/frame.h>

#include <string>

namespace {

constexpr const char* kProgram = "tvcg_bench";
constexpr int kTvcgCommand = 40195;

// A Frank case in a case folder.
struct TvcgBenchCase {
    vcgtest::AnalysedFrankCase frank;
    TvcgBenchCase() { vcgtest::MakeAnalysedFrankCase(frank); }
};

// The workstation on the case, its host of three leads.
struct TvcgWorkstation : ModuleBenchWorkstation {
    explicit TvcgWorkstation(const TvcgBenchCase& stored) : ModuleBenchWorkstation(stored.frank.folder.Path())
    {
        host->leads = 3;
    }
};

void BM_TvcgOpenToFirstPaint(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    if (!StartBenchWxOrSkip(state, kProgram))
        return;
    TvcgBenchCase stored;
    if (!stored.frank.ok) {
        state.SkipWithError("the case could not be analysed");
        return;
    }
    TvcgWorkstation workstation(stored);
    TimeOpenToFirstPaint(state, workstation, kTvcgCommand);
}
BENCHMARK(BM_TvcgOpenToFirstPaint)->Unit(benchmark::kMillisecond);

// The page the window prints: the form's job into a PDF.
void BM_TvcgWindowPageToPdf(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    if (!StartBenchWxOrSkip(state, kProgram))
        return;
    TvcgBenchCase stored;
    TvcgWorkstation workstation(stored);
    TestModuleHost& host = *workstation.host;
    CTvcgFormView* form = nullptr;
    if (stored.frank.ok && OpenModule(host, host.registry, kTvcgCommand) == ModuleOpenResult::Opened)
        for (wxDocument* doc : workstation.manager->GetDocumentsVector())
            if (auto* view = dynamic_cast<CTvcgModuleView*>(doc->GetFirstView()))
                form = view->Form();
    ModuleReportJob job;
    std::string error;
    if (form == nullptr || !form->MakeReportJob(job, error))
        state.SkipWithError("no window or page");
    else
        TimeReportPdf(state, job, stored.frank.folder / "bench.pdf");
}
BENCHMARK(BM_TvcgWindowPageToPdf)->Unit(benchmark::kMillisecond);

// report_case tvcg: the case's page from its files into a PDF.
void BM_TvcgCasePageToPdf(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    TvcgBenchCase stored;
    CasePageJob page("tvcg", stored.frank.folder.Path(), 3);
    if (!stored.frank.ok || !page.Drawn()) {
        state.SkipWithError("no page or case");
        return;
    }
    page.job.leadCount = 3;
    TimeReportPdf(state, page.job, stored.frank.folder / "bench.pdf");
}
BENCHMARK(BM_TvcgCasePageToPdf)->Unit(benchmark::kMillisecond);

// One paint of the loop pane's three planes (a new current beat).
void BM_TvcgLoopPanePaint(benchmark::State& state)
{
    if (!StartBenchWxOrSkip(state, kProgram))
        return;
    TvcgBenchCase stored;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(300, 700));
    auto* loops = new CTvcgCircle(frame);
    loops->SetFiles(stored.frank.paths.filtered[kFrankLeads], stored.frank.paths.beats[kFrankLeads]);
    loops->currentBeat = [] { return 3; };
    wxBitmap bitmap(220, 660, 24);
    for (auto _ : state) {
        wxMemoryDC dc(bitmap);
        loops->DrawPlanes(dc, bitmap.GetSize());
    }
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_TvcgLoopPanePaint)->Unit(benchmark::kMillisecond);

} // namespace
