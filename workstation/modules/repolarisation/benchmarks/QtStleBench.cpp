// Speed of the QT-dispersion and ST-level modules: opening each on a
// stored, analysed 10-second 12-lead case (document, frame, form, first
// paint) under 100 ms, each page to PDF under 100 ms, and the ST-level
// trend of a 5-minute recording repainted under 16 ms. The window
// benchmarks need a display (e.g. xvfb-run); without one they are skipped.
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/CaseReadState.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/modules/common/benchmarks/support/ModuleBenchHarness.h"
#include "workstation/modules/repolarisation/ui/CSTLEWaveView.h"

#include <benchmark/benchmark.h>

#include <memory>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>

namespace {

constexpr const char* kProgram = "qtst_bench";

void BM_OpenQtToFirstPaint(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    TimeOpenAnalysedCase(state, kProgram, 40183);
}
BENCHMARK(BM_OpenQtToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_OpenStleToFirstPaint(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    TimeOpenAnalysedCase(state, kProgram, 40185);
}
BENCHMARK(BM_OpenStleToFirstPaint)->Unit(benchmark::kMillisecond);

// Each module's page from the case's files into a PDF, as report_case
// writes it.
void BM_QtdPageToPdf(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    TimeAnalysedCasePageToPdf(state, "qtd");
}
BENCHMARK(BM_QtdPageToPdf)->Unit(benchmark::kMillisecond);

void BM_StlePageToPdf(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    TimeAnalysedCasePageToPdf(state, "stle");
}
BENCHMARK(BM_StlePageToPdf)->Unit(benchmark::kMillisecond);

// The trend pane of a 5-minute 12-lead recording, as wide as the module
// shows it at 1024 x 768, painted again.
void BM_StleTrendRepaintOfFiveMinutes(benchmark::State& state)
{
    state.counters["mark_ms"] = 16;
    if (!StartBenchWxOrSkip(state, kProgram))
        return;
    TempFolder folder;
    synth::Options o;
    o.channels = 12;
    o.duration_ms = 300000;
    o.beats = synth::RegularBeats(400, 800, o.duration_ms - 300);
    o.noise_uV = 15.0;
    synth::WriteCase(synth::Generate(o), folder.Path());
    const CasePaths paths = MakeCasePaths(folder.Path());
    LeadSystemAnalysis analysis;
    if (!ReanalyseLeadSystem(paths, 0, 12, AnalysisSettings {}, nullptr, analysis)) {
        state.SkipWithError("the recording could not be analysed");
        return;
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(730, 620));
    auto* trend = new CSTLEWaveView(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(trend, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Layout();
    trend->SetLeadWindow(12, 6, 0);
    auto read = std::make_shared<CCaseReadState>();
    if (!read->Open(folder.Path())) {
        state.SkipWithError("the recording could not be read");
        frame->Destroy();
        return;
    }
    trend->Load(read, 12);
    wxTheApp->ProcessPendingEvents();
    // The paint handler's drawing, into a buffer as large as the pane.
    wxBitmap buffer(trend->GetClientSize());
    for (auto _ : state) {
        wxMemoryDC dc(buffer);
        trend->Draw(dc);
    }
    state.counters["beats"] = trend->BeatCount();
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_StleTrendRepaintOfFiveMinutes)->Unit(benchmark::kMillisecond);

} // namespace
