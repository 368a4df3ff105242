// Speed of the analysis engine against its targets:
// - re-analysis of a stored 10-second 12-lead case, raw file to
//   measurements, at least 200 times faster than real time (50 ms);
// - the live per-frame step at 18 channels well under 100 us;
// - re-analysis of a 30-minute 12-lead recording, whose time the mains
//   filter (20th order) dominated: the filter alone at least 3 times
//   faster than the plain direct form it replaced (41 ns per 12-lead
//   sample before, on the machine of the first measurement).
#include "workstation/analysis/CWaveAnalyze.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/CDynFilter.h"
#include "workstation/analysis/FilterCoefficients.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "platform/tests/TempFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

synth::Recording Recording(int channels, int duration_ms)
{
    synth::Options o;
    o.channels = channels;
    o.duration_ms = duration_ms;
    o.beats = synth::RegularBeats(400, 800, duration_ms - 300);
    o.noise_uV = 15.0;
    o.wander_mV = 0.3;
    o.mains_mV = 0.1;
    return synth::Generate(o);
}

// Re-analyses a stored 12-lead case of `duration_ms`, raw file to
// measurements, as often as the benchmark asks.
void ReanalyseCase(benchmark::State& state, int duration_ms)
{
    TempFolder folder;
    synth::WriteCase(Recording(12, duration_ms), folder.Path());
    const CasePaths paths = MakeCasePaths(folder.Path());
    LeadSystemAnalysis result;
    for (auto _ : state) {
        const bool ok = ReanalyseLeadSystem(paths, 0, 12, AnalysisSettings {}, nullptr, result);
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("re-analysis failed");
    }
    state.counters["times_real_time"] =
        benchmark::Counter(duration_ms / 1000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ReanalyseTenSecondCase(benchmark::State& state)
{
    state.counters["mark_ms"] = 50;
    ReanalyseCase(state, 10000);
}
BENCHMARK(BM_ReanalyseTenSecondCase)->Unit(benchmark::kMillisecond);

void BM_ReanalyseThirtyMinuteCase(benchmark::State& state)
{
    ReanalyseCase(state, 30 * 60 * 1000);
}
BENCHMARK(BM_ReanalyseThirtyMinuteCase)->Unit(benchmark::kMillisecond)->Iterations(2);

// The mains filter over one minute of 12 leads, one sample per call as the
// analysis stream feeds it (state.range(0) == 1), or whole blocks as the
// beat segments do; in 256-bit registers (state.range(1) == 1) where the
// processor has them, else in SSE2's 128-bit ones.
void BM_MainsFilterOneMinute(benchmark::State& state)
{
    const synth::Recording rec = Recording(12, 60000);
    const int frames = rec.SampleCount();
    const int block = static_cast<int>(state.range(0));
    const int wide = static_cast<int>(state.range(1));
    std::vector<int16_t> out(rec.samples.size());
    const FilterCoefficientSet& set = PowerCoefficients50Hz();
    for (auto _ : state) {
        CDynFilter filter;
        filter.SetChannels(12);
        filter.EnableIIR(1);
        if (filter.UseWideRegisters(wide) != wide && wide) {
            state.SkipWithError("no AVX2 on this processor");
            return;
        }
        filter.SetCoefficients(set.count, set.a, set.b);
        for (int i = 0; i < frames; i += block) {
            const int n = std::min(block, frames - i);
            filter.Filter(&rec.samples[static_cast<size_t>(i) * 12], &out[static_cast<size_t>(i) * 12], n);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * frames);
    // Samples per nanosecond, inverted: nanoseconds per 12-lead sample.
    state.counters["ns_per_sample"] =
        benchmark::Counter(1e-9 * static_cast<double>(frames) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MainsFilterOneMinute)->ArgsProduct({{1, 1000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_LiveStep18Channels(benchmark::State& state)
{
    state.counters["p999_frame_us_max"] = 100;
    TempFolder folder;
    const synth::Recording rec = Recording(18, 20000);
    const int frames = rec.SampleCount();
    std::vector<int16_t> frame(18);
    double worst_us = 0.0;
    int64_t total = 0;
    std::vector<double> times_us;
    times_us.reserve(static_cast<size_t>(frames));
    for (auto _ : state) {
        state.PauseTiming();
        CWaveAnalyze wa(MakeCasePaths(folder.Path()));
        wa.BeginAnalysis(0, 18, 0, 0, 1, 1, 1, 10, 1, 1);
        state.ResumeTiming();
        for (int i = 0; i < frames; ++i) {
            std::copy_n(&rec.samples[static_cast<size_t>(i) * 18], 18, frame.begin());
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(wa.AnalyseSample(frame.data(), rec.pace[i]));
            const double us =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            worst_us = std::max(worst_us, us);
            if (times_us.size() < static_cast<size_t>(frames))
                times_us.push_back(us);
        }
        total += frames;
    }
    state.SetItemsProcessed(total);
    state.counters["us_per_frame"] =
        benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The worst frame includes the scheduler's interruptions; the 99.9th
    // percentile of one recording shows the step's own worst case.
    state.counters["worst_frame_us"] = worst_us;
    std::sort(times_us.begin(), times_us.end());
    if (!times_us.empty())
        state.counters["p999_frame_us"] = times_us[times_us.size() * 999 / 1000];
}
BENCHMARK(BM_LiveStep18Channels)->Unit(benchmark::kMillisecond);

} // namespace
