// Speed of the HRV and HRT modules on a stored 12-lead case whose beat file
// holds 30 minutes of sinus rhythm with a ventricular premature beat every
// 90 beats: opening each module (document, frame, panes, first paint)
// under 100 ms, and each module's page to PDF under 100 ms. The window
// benchmarks need a display (e.g. xvfb-run); without one they are skipped.
#include "workstation/modules/common/benchmarks/support/ModuleBenchHarness.h"
#include "workstation/modules/variability/tests/support/BeatFiles.h"
#include "workstation/review/benchmarks/AnalysedCase.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The analysed case with 30 minutes of beats in place of its own.
struct ThirtyMinuteCase {
    AnalysedCase stored;
    std::string folder;

    ThirtyMinuteCase()
    {
        if (!stored.ok)
            return;
        folder = std::filesystem::path(stored.paths.hrv).parent_path().string();
        const std::vector<beatfiles::Beat> beats = beatfiles::RecordingWithPrematureBeats(1800);
        beatfiles::WriteBeats(stored.paths.beats[kWilsonLeads], beats);
        beatfiles::WriteSummary(stored.paths.summary[kWilsonLeads], static_cast<int>(beats.size()));
    }
};

void OpenToFirstPaint(benchmark::State& state, int command)
{
    if (!StartBenchWxOrSkip(state, "variability_bench"))
        return;
    ThirtyMinuteCase c;
    if (c.folder.empty()) {
        state.SkipWithError("the case could not be analysed");
        return;
    }
    ModuleBenchWorkstation workstation(c.folder);
    TimeOpenToFirstPaint(state, workstation, command);
}

void BM_OpenHrvToFirstPaint(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    OpenToFirstPaint(state, 40184);
}
BENCHMARK(BM_OpenHrvToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_OpenHrtToFirstPaint(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    OpenToFirstPaint(state, 40186);
}
BENCHMARK(BM_OpenHrtToFirstPaint)->Unit(benchmark::kMillisecond);

// The module's page from the case's files into a PDF, as report_case
// writes it.
void PageToPdf(benchmark::State& state, const std::string& kind)
{
    ThirtyMinuteCase c;
    CasePageJob page(kind, c.folder, 12);
    if (c.folder.empty() || !page.Drawn()) {
        state.SkipWithError("no page or case");
        return;
    }
    page.ReadCaseRecord();
    TimeReportPdf(state, page.job, c.folder + "/bench.pdf");
}

void BM_HrvPageToPdf(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    PageToPdf(state, "hrv");
}
BENCHMARK(BM_HrvPageToPdf)->Unit(benchmark::kMillisecond);

void BM_HrtPageToPdf(benchmark::State& state)
{
    state.counters["mark_ms"] = 100;
    PageToPdf(state, "hrt");
}
BENCHMARK(BM_HrtPageToPdf)->Unit(benchmark::kMillisecond);

} // namespace
