// The sampling thread's per-frame work at 12 leads on one core: the filter
// stages, the live beat detector, the review and live rings and the display
// step. It must keep up with the board's 400 (legacy) or 1000 (1298 board)
// frames a second with a wide margin.
#include "cart/acquisition/BoardFrames.h"
#include "cart/acquisition/LiveSampleRing.h"
#include "cart/acquisition/SampleThread.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

// Builds the input once, a beat every 0.8 s: 320 frames at 400 a second, 800 at 1000. The 8000
// frames the caller asks for are 25 or 10 whole beats, so replaying them from the start gives no
// jump in the signal.
std::vector<RawFrame> SyntheticFrames(bool is1298, int count)
{
    std::vector<RawFrame> frames;
    for (int n = 0; n < count; ++n) {
        const double t = std::fmod(n / (is1298 ? 1000.0 : 400.0), 0.8);
        const double mv =
            1.2 * std::exp(-std::pow((t - 0.25) / 0.01, 2)) + 0.3 * std::exp(-std::pow((t - 0.5) / 0.05, 2));
        int channels[8];
        // Offsets the signal to the middle of the 12-bit range and gives each channel its own
        // gain. The largest value is about 2048 + 400 * 1.2 * 1.2 = 2624, well below 4095.
        for (int c = 0; c < 8; ++c)
            channels[c] = 2048 + int(400 * mv * (0.5 + 0.1 * c));
        RawFrame frame;
        EncodeChannels(channels, is1298, frame);
        frames.push_back(frame);
    }
    return frames;
}

void Pipeline(benchmark::State& state, int boardKind)
{
    const std::string folder = std::filesystem::temp_directory_path().string() + "/cartacq-bench/";
    std::filesystem::create_directories(folder);
    auto sampler = std::make_unique<CSampleThread>();
    AcquisitionOptions options;
    options.boardKind = boardKind;
    options.reviewFolder = folder;
    options.ecgac = 1;
    options.ecgemg = 1;
    options.lowpassfilter = 2;
    sampler->Reset(options);
    g_nFilterSwitch = 7;
    g_LiveSampleRing.Start();
    // Made before the timed loop, so that synthesis and encoding don't count as per-frame work.
    const std::vector<RawFrame> frames = SyntheticFrames(boardKind == 1, 8000);
    size_t i = 0;
    DisplayEntry entry;
    for (auto _ : state) {
        sampler->ProcessRaw(frames[i], 0, 0);
        // Empties the display queue after each frame, as a drawing thread would, so entries don't
        // pile up over the run.
        while (sampler->Display().Pop(entry))
            benchmark::DoNotOptimize(entry);
        i = (i + 1) % frames.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    const double rate = boardKind == 1 ? 1000.0 : 400.0;
    state.counters["board_frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Seconds of signal handled per second of measured time: 500000 iterations in one second at
    // 1000 frames a second give a margin of 500, and 1 would be just keeping up.
    state.counters["real_time_margin"] =
        benchmark::Counter(double(state.iterations()) / rate, benchmark::Counter::kIsRate);
    g_LiveSampleRing.bStreaming = 0;
    std::filesystem::remove_all(folder);
}

void BM_LegacyPipeline(benchmark::State& state)
{
    Pipeline(state, 0);
}

void BM_Board1298Pipeline(benchmark::State& state)
{
    Pipeline(state, 1);
}

BENCHMARK(BM_LegacyPipeline)->MinTime(2.0);
BENCHMARK(BM_Board1298Pipeline)->MinTime(2.0);

} // namespace
