// Speed of the 12-lead review against its targets:
// - opening a stored 10-second 12-lead case (files read, model built, the
//   first screen's samples and beats loaded) under 50 ms;
// - a full repaint of the wave pane at 1920 x 1080 under 16 ms (run under
//   a display, e.g. xvfb-run; without one it is skipped).
#include "platform/tests/TempFolder.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/review/ReviewModel.h"
#include "workstation/review/WaveViewModel.h"
#include "workstation/review/ui/CWaveView.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace {

// A stored, analysed 10-second 12-lead case.
class AnalysedCase {
public:
    AnalysedCase()
    {
        synth::Options o;
        o.channels = 12;
        o.duration_ms = 10000;
        o.beats = synth::RegularBeats(400, 800, o.duration_ms - 300);
        o.noise_uV = 15.0;
        synth::WriteCase(synth::Generate(o), m_folder.Path());
        paths = MakeCasePaths(m_folder.Path());
        LeadSystemAnalysis r;
        ok = ReanalyseLeadSystem(paths, 0, 12, AnalysisSettings {}, nullptr, r);
        if (!ok)
            return;
        CWaveDiagnose diagnose(paths);
        diagnose.Init(0, 12);
        QrsShapes shapes;
        std::string text;
        diagnose.MakeConclusion(r.averageBeat.data(), r.leadPoints.data(), r.leadMeasures.data(), r.global, shapes,
                                text);
        ok = SaveDiagnosisFile(paths.diagnose[0], r.averageBeat.data(), 1000, 12, r.meanRR_ms, r.leadMeasures.data(),
                               r.global, r.leadPoints.data(), shapes, text, InterpretationSettings {}) == 1;
    }
    CasePaths paths;
    bool ok = false;

private:
    TempFolder m_folder;
};

void BM_OpenTenSecondCase(benchmark::State& state)
{
    AnalysedCase stored;
    if (!stored.ok) {
        state.SkipWithError("the case could not be analysed");
        return;
    }
    for (auto _ : state) {
        CReviewModel model;
        model.Open(stored.paths, 12, ReviewSettings {});
        wave::BeatWindow beats;
        const uint64_t length = 10000ULL * 24;
        wave::UpdateBeatWindow(stored.paths.beats[0], length, 12, 0, 1920, wave::MsPerPixel(1), beats);
        const auto block = wave::ReadBlock(stored.paths.filtered[0], stored.paths.pace[0], 12, 0, 19200, 0);
        benchmark::DoNotOptimize(block.frames);
        benchmark::DoNotOptimize(model.m_global.m_nHR);
    }
}
BENCHMARK(BM_OpenTenSecondCase)->Unit(benchmark::kMillisecond);

void BM_RepaintWavePane1920x1080(benchmark::State& state)
{
    static bool started = false;
    if (!started) {
        wxApp::SetInstance(new wxApp());
        static char name[] = "review_bench";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        started = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }
    if (!started) {
        state.SkipWithError("no display");
        return;
    }
    AnalysedCase stored;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1920, 1080));
    auto* view = new CWaveView(frame);
    view->SetSize(1920, 1080);
    view->Setup(stored.paths, 12, std::string(), 1);
    wxBitmap buffer(1920, 1080, 24);
    for (auto _ : state) {
        wxMemoryDC dc(buffer);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        view->DrawAll(dc, wxSize(1920, 1080));
    }
    frame->Destroy();
}
BENCHMARK(BM_RepaintWavePane1920x1080)->Unit(benchmark::kMillisecond);

} // namespace
