// Speed of the SAECG windows and page on a made-up Frank-lead recording of
// 300 beats: opening the module (document, frame, form, the case's
// calculation and the first paint) under 100 ms, each pane's repaint under
// 16 ms, and the page to PDF under 100 ms. The window benchmarks need a
// display (e.g. xvfb-run); without one they are skipped.
#include "workstation/modules/common/ModuleOpening.h"
#include "workstation/modules/common/benchmarks/support/ModuleBenchHarness.h"
#include "workstation/modules/latepotential/tests/support/FrankCase.h"
#include "workstation/modules/latepotential/ui/CVLPFormView.h"
#include "workstation/modules/latepotential/ui/CVLPView.h"
#include "workstation/modules/latepotential/ui/SaecgPanes.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/docview.h>
#include <wx/utils.h>

#include <algorithm>
#include <memory>

namespace {

constexpr const char* kProgram = "saecg_bench";

// Lets the toolkit lay out and show what was made.
void Settle()
{
    for (int i = 0; i < 20; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
}

const saecgtest::FrankCase& SharedCase()
{
    static const std::unique_ptr<saecgtest::FrankCase> c = [] {
        auto made = std::make_unique<saecgtest::FrankCase>();
        saecgtest::FrankCaseOptions o;
        o.duration_ms = 241000; // 300 beats
        o.noise_uV = 10;
        o.tailMagnitude_uV = 20;
        saecgtest::MakeFrankCase(*made, o);
        return made;
    }();
    return *c;
}

// A host on the shared case with a document manager and a main frame, one
// for every benchmark.
struct Workstation : ModuleBenchWorkstation {
    Workstation() : ModuleBenchWorkstation(SharedCase().folder.Path()) {}
    // Kept for the program's life: a main frame destroyed between
    // benchmarks would still ask its manager for views while it goes.
    CVLPView* View() const
    {
        wxView* view = manager->GetCurrentView();
        return dynamic_cast<CVLPView*>(view);
    }
};

Workstation& SharedWorkstation()
{
    static Workstation* ws = new Workstation;
    return *ws;
}

void BM_OpenSaecgToFirstPaint(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    if (!StartBenchWxOrSkip(state, kProgram))
        return;
    if (!SharedCase().ok) {
        state.SkipWithError("the case could not be analysed");
        return;
    }
    TimeOpenToFirstPaint(state, SharedWorkstation(), 40193);
}
BENCHMARK(BM_OpenSaecgToFirstPaint)->Unit(benchmark::kMillisecond);

// One repaint of a pane, as a drag or a change asks for it.
void PaneRepaint(benchmark::State& state, int mode, int pane)
{
    if (!StartBenchWxOrSkip(state, kProgram))
        return;
    if (!SharedCase().ok) {
        state.SkipWithError("the case could not be analysed");
        return;
    }
    Workstation& ws = SharedWorkstation();
    if (OpenModule(*ws.host, ws.host->registry, 40193) != ModuleOpenResult::Opened || ws.View() == nullptr) {
        state.SkipWithError("the module did not open");
        return;
    }
    CVLPFormView* form = ws.View()->Form();
    Settle();
    form->SetMode(mode);
    Settle();
    wxWindow* panes[4] = {form->TrendPane(), form->WavePane(), form->LeadPane(), form->SpectrumPane()};
    const wxSize size = panes[pane]->GetClientSize();
    wxBitmap bitmap(std::max(size.x, 1), std::max(size.y, 1));
    wxMemoryDC dc(bitmap);
    // What the paint handler draws, into a bitmap of the pane's size.
    const auto draw = [&] {
        switch (pane) {
        case 0:
            form->TrendPane()->Draw(dc);
            break;
        case 1:
            form->WavePane()->Draw(dc);
            break;
        case 2:
            form->LeadPane()->Draw(dc);
            break;
        default:
            form->SpectrumPane()->Draw(dc);
        }
    };
    draw();
    for (auto _ : state)
        draw();
    state.counters["width"] = size.x;
    state.counters["height"] = size.y;
    ws.manager->CloseDocuments(true);
    Settle();
}

void BM_RepaintRrTrend(benchmark::State& state)
{
    state.counters["mark_ms"] = 16;
    PaneRepaint(state, CVLPFormView::kOverview, 0);
}
BENCHMARK(BM_RepaintRrTrend)->Unit(benchmark::kMillisecond);

void BM_RepaintRecordingStrip(benchmark::State& state)
{
    state.counters["mark_ms"] = 16;
    PaneRepaint(state, CVLPFormView::kOverview, 1);
}
BENCHMARK(BM_RepaintRecordingStrip)->Unit(benchmark::kMillisecond);

void BM_RepaintAveragedLeads(benchmark::State& state)
{
    state.counters["mark_ms"] = 16;
    PaneRepaint(state, CVLPFormView::kTimeDomain, 2);
}
BENCHMARK(BM_RepaintAveragedLeads)->Unit(benchmark::kMillisecond);

void BM_RepaintTimeDomain(benchmark::State& state)
{
    state.counters["mark_ms"] = 16;
    PaneRepaint(state, CVLPFormView::kTimeDomain, 3);
}
BENCHMARK(BM_RepaintTimeDomain)->Unit(benchmark::kMillisecond);

void BM_RepaintFrequencyDomain(benchmark::State& state)
{
    state.counters["mark_ms"] = 16;
    PaneRepaint(state, CVLPFormView::kFrequencyDomain, 3);
}
BENCHMARK(BM_RepaintFrequencyDomain)->Unit(benchmark::kMillisecond);

// The SAECG page from the case's files into a PDF, as report_case writes it.
void BM_SaecgPageToPdf(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    const saecgtest::FrankCase& c = SharedCase();
    CasePageJob page("saecg", c.folder.Path(), 3);
    if (!c.ok || !page.Drawn()) {
        state.SkipWithError("no page or case");
        return;
    }
    page.ReadCaseRecord();
    TimeReportPdf(state, page.job, page.source.caseFolder + "/bench.pdf");
}
BENCHMARK(BM_SaecgPageToPdf)->Unit(benchmark::kMillisecond);

} // namespace
