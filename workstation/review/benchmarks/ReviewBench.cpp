// Speed of the 12-lead review against its targets:
// - opening a stored 10-second 12-lead case (files read, model built, the
//   first screen's samples and beats loaded) under 50 ms.
#include "workstation/review/benchmarks/AnalysedCase.h"
#include "workstation/review/ReviewModel.h"
#include "workstation/review/WaveViewModel.h"

#include <benchmark/benchmark.h>

namespace {

void BM_OpenTenSecondCase(benchmark::State& state)
{
    state.counters["mark_ms"] = 50;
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
        const CCaseFileSet& files = *model.WaveFiles();
        wave::UpdateBeatWindow(files, stored.paths.beats[0], length, 12, 0, 1920, wave::MsPerPixel(1), beats);
        const auto block = wave::ReadBlock(files, stored.paths.filtered[0], stored.paths.pace[0], 12, 0, 19200, 0);
        benchmark::DoNotOptimize(block.frames);
        benchmark::DoNotOptimize(model.m_global.m_nHR);
    }
}
BENCHMARK(BM_OpenTenSecondCase)->Unit(benchmark::kMillisecond);

} // namespace
