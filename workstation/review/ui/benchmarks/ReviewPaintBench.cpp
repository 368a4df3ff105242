// Speed of the 12-lead review's wave pane: a full repaint at 1920 x 1080
// under 16 ms. Needs a display (e.g. xvfb-run); without one it is skipped.
#include "workstation/review/benchmarks/AnalysedCase.h"
#include "workstation/review/ui/CWaveView.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace {

void BM_RepaintWavePane1920x1080(benchmark::State& state)
{
    state.counters["mark_ms"] = 16;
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
