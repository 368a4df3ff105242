// Speed of the analysis engine against its targets:
// - re-analysis of a stored 10-second 12-lead case, raw file to
//   measurements, at least 200 times faster than real time (50 ms);
// - the live per-frame step at 18 channels well under 100 us;
// - re-analysis of a 30-minute 12-lead recording, whose time the mains
//   filter (20th order) dominated: the filter alone at least 3 times
//   faster than the plain direct form it replaced (41 ns per 12-lead
//   sample before, on the machine of the first measurement);
// - re-analysis of real 12-lead recordings of 10 s, 1, 5 and 30 minutes
//   (the shared data set's recordings joined back to back), raw file to
//   case summary as reanalyse_case runs it: the cost per lead and recorded
//   minute (ms_per_lead_minute) stays flat with the length, and 30 minutes
//   take per lead no longer than a one-lead QRS detector of reference
//   (408 ms in all for 12 leads on the machine of issue 47, 691 ms before).
#include "workstation/analysis/CWaveAnalyze.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/CDynFilter.h"
#include "workstation/analysis/FilterCoefficients.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "platform/tests/TempFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The recordings of the shared data set (10 s, 12 leads, 1000 per second
// each) joined back to back and cut to `seconds`, as a raw ecg.kdx in
// `folder`. Results: false when the data set is not beside the checkout.
bool WriteJoinedRecording(const std::string& folder, int seconds)
{
    std::vector<char> joined;
    const std::filesystem::path dir = RECORDINGS_DIR;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (std::filesystem::is_regular_file(entry.path() / "ecg.kdx", ec))
            files.push_back(entry.path() / "ecg.kdx");
    std::sort(files.begin(), files.end());
    const size_t wanted = static_cast<size_t>(seconds) * 1000 * 12 * 2;
    for (size_t i = 0; !files.empty() && joined.size() < wanted && i < 100000; ++i) {
        std::ifstream in(files[i % files.size()], std::ios::binary);
        joined.insert(joined.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (joined.size() < wanted)
        return false;
    std::ofstream out(MakeCasePaths(folder).raw[0], std::ios::binary);
    out.write(joined.data(), static_cast<std::streamsize>(wanted));
    return static_cast<bool>(out);
}

// Processor time of the process so far, all threads, in ms.
double ProcessCpu_ms()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Re-analyses a real 12-lead recording of state.range(0) seconds from a
// folder that holds only the recording, as a first re-analysis of a case.
void BM_ReanalyseRealRecording(benchmark::State& state)
{
    const int seconds = static_cast<int>(state.range(0));
    if (seconds == 30 * 60)
        state.counters["mark_ms"] = 410;
    TempFolder folder;
    if (!WriteJoinedRecording(folder.Path(), seconds)) {
        state.SkipWithError("no recordings beside the checkout (shared/data/ludb-dev)");
        return;
    }
    const CasePaths paths = MakeCasePaths(folder.Path());
    LeadSystemAnalysis result;
    double total_ms = 0.0;
    double cpu_ms = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        for (const std::string* made : {&paths.pace[0], &paths.beats[0], &paths.summary[0]})
            std::filesystem::remove(*made, ec);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ProcessCpu_ms();
        const bool ok = ReanalyseLeadSystem(paths, 0, 12, AnalysisSettings {}, nullptr, result);
        cpu_ms += ProcessCpu_ms() - cpuStart;
        total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("re-analysis failed");
    }
    state.counters["beats"] = result.beatCount;
    // Processor time of all threads (the re-analysis runs two).
    state.counters["cpu_ms"] = cpu_ms / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["ms_per_lead_minute"] =
        total_ms / static_cast<double>(std::max<int64_t>(state.iterations(), 1)) / 12.0 / (seconds / 60.0);
}
BENCHMARK(BM_ReanalyseRealRecording)
    ->Arg(10)
    ->Arg(60)
    ->Arg(300)
    ->Arg(1800)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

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
