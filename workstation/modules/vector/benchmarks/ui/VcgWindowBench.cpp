// Speed of the VCG module on a 10-second Frank-lead case: opening it
// (document, frame, form, first paint) under 100 ms, one playback frame (a
// tick with the loop pane and the strip repainted) under 16 ms, and each
// page into a PDF under 100 ms. Needs a display (e.g. xvfb-run); without one
// the window benchmarks are skipped.
#include "workstation/modules/common/ModuleOpening.h"
#include "workstation/modules/common/benchmarks/support/ModuleBenchHarness.h"
#include "workstation/modules/vector/tests/AnalysedFrankCase.h"
#include "workstation/modules/vector/ui/CVcgDoc.h"
#include "workstation/modules/vector/ui/CVcgForm.h"
#include "workstation/modules/vector/ui/CVcgLoopPane.h"
#include "workstation/modules/vector/ui/CVcgView.h"
#include "workstation/modules/vector/ui/CVcgWavePane.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/docmdi.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <filesystem>
#include <memory>

namespace {

constexpr const char* kProgram = "vcg_bench";

// The toolkit lays windows out on its own clock: a real event loop for ms.
void RunLoopFor(int ms)
{
    wxEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
    timer.StartOnce(ms);
    loop.Run();
}

// Paints a pane into a picture of its size, as its paint handler does.
template <typename Pane>
void PaintInto(Pane* pane)
{
    const wxSize size = pane->GetClientSize();
    if (size.x <= 0 || size.y <= 0)
        return;
    wxBitmap picture(size.x, size.y);
    wxMemoryDC dc(picture);
    pane->Render(dc);
}

const vcgtest::AnalysedFrankCase& SharedCase()
{
    static const std::unique_ptr<vcgtest::AnalysedFrankCase> c = [] {
        auto made = std::make_unique<vcgtest::AnalysedFrankCase>();
        vcgtest::MakeAnalysedFrankCase(*made, 10000);
        return made;
    }();
    return *c;
}

// The module's windows in a parent frame of 1024 x 768 on the shared case.
struct Workstation : ModuleBenchWorkstation {
    Workstation() : ModuleBenchWorkstation(SharedCase().folder.Path()) {}
    // The frame lives to the program's end: a frame destroyed while the
    // toolkit still sends it events would outlive its document manager.
    void CloseModule()
    {
        manager->CloseDocuments(true);
        wxTheApp->ProcessPendingEvents();
    }
    CVcgForm* Form() const
    {
        wxView* view = manager->GetCurrentView();
        auto* vcg = dynamic_cast<CVcgView*>(view);
        return vcg != nullptr ? vcg->Form() : nullptr;
    }
};

Workstation& SharedWorkstation()
{
    static Workstation* shared = new Workstation;
    return *shared;
}

void BM_OpenVcgToFirstPaint(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    if (!StartBenchWx(kProgram) || !SharedCase().ok) {
        state.SkipWithError("no display or no case");
        return;
    }
    Workstation& w = SharedWorkstation();
    w.CloseModule();
    for (auto _ : state) {
        if (OpenModule(*w.host, w.host->registry, kFirstModuleCommandNumber + kModuleVcg) != ModuleOpenResult::Opened) {
            state.SkipWithError("the module did not open");
            break;
        }
        // The first paint once the toolkit has placed the windows.
        state.PauseTiming();
        RunLoopFor(200);
        CVcgForm* form = w.Form();
        state.ResumeTiming();
        if (form != nullptr)
            PaintInto(form->LoopPane(0));
        state.PauseTiming();
        w.manager->CloseDocuments(true);
        wxTheApp->ProcessPendingEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenVcgToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_PlaybackFrame(benchmark::State& state)
{
    state.counters["mark_ms"] = 16;
    if (!StartBenchWx(kProgram) || !SharedCase().ok) {
        state.SkipWithError("no display or no case");
        return;
    }
    Workstation& w = SharedWorkstation();
    w.CloseModule();
    OpenModule(*w.host, w.host->registry, kFirstModuleCommandNumber + kModuleVcg);
    CVcgForm* form = w.Form();
    if (form == nullptr) {
        state.SkipWithError("the module did not open");
        return;
    }
    form->SelectTab(1);
    form->SetTear(0); // the most steps per frame
    RunLoopFor(300);
    form->OnPlay();
    // The panes' paints, into pictures of their size (a frame on screen is
    // these two pictures copied).
    CVcgLoopPane* loops = form->LoopPane(1);
    CVcgWavePane* strip = form->WavePane();
    if (loops->GetClientSize().y <= 0 || strip->GetClientSize().y <= 0) {
        state.SkipWithError("the panes were not laid out");
        return;
    }
    wxBitmap loopPicture(loops->GetClientSize().x, loops->GetClientSize().y);
    wxBitmap stripPicture(strip->GetClientSize().x, strip->GetClientSize().y);
    for (auto _ : state) {
        if (!form->Playback().Animating()) {
            state.PauseTiming();
            form->OnStop();
            form->OnPlay();
            state.ResumeTiming();
        }
        // Late in the beat: the frame draws everything played so far.
        form->OnTick();
        {
            wxMemoryDC dc(loopPicture);
            loops->Render(dc);
        }
        {
            wxMemoryDC dc(stripPicture);
            strip->Render(dc);
        }
    }
    form->OnRedraw();
}
BENCHMARK(BM_PlaybackFrame)->Unit(benchmark::kMillisecond);

// A page of the window's report into a PDF.
void PageToPdf(benchmark::State& state, int part)
{
    if (!StartBenchWx(kProgram) || !SharedCase().ok) {
        state.SkipWithError("no display or no case");
        return;
    }
    Workstation& w = SharedWorkstation();
    w.CloseModule();
    OpenModule(*w.host, w.host->registry, kFirstModuleCommandNumber + kModuleVcg);
    CVcgForm* form = w.Form();
    if (form == nullptr) {
        state.SkipWithError("the module did not open");
        return;
    }
    form->SetReportPart(part);
    ModuleReportJob job;
    std::string error;
    if (!form->MakeReportJob(job, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    job.pageCount = 1; // one page a run
    TimeReportPdf(state, job, w.host->archiveFolder + "/vcg-bench.pdf");
}

void BM_WholeReportToPdf(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    PageToPdf(state, 0);
}
BENCHMARK(BM_WholeReportToPdf)->Unit(benchmark::kMillisecond);

void BM_PlanePageToPdf(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    PageToPdf(state, 1);
}
BENCHMARK(BM_PlanePageToPdf)->Unit(benchmark::kMillisecond);

// The quick print's page from the case's files (report_case vcg).
void BM_CasePageToPdf(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    const vcgtest::AnalysedFrankCase& c = SharedCase();
    CasePageJob page("vcg", c.folder.Path(), 3);
    if (!c.ok || !page.Drawn()) {
        state.SkipWithError("no page or case");
        return;
    }
    TimeReportPdf(state, page.job,
                  std::filesystem::path(c.folder.Path()).parent_path().string() + "/vcg-case-bench.pdf");
}
BENCHMARK(BM_CasePageToPdf)->Unit(benchmark::kMillisecond);

} // namespace
