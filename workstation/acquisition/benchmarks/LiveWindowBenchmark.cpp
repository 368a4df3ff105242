// The live window's work per frame at 18 channels: decoding the packet,
// the raw files, the real-time analysis and the painter's step (every tenth
// frame at 25 mm/s), against the 1 ms a frame lasts (target under 100 µs);
// and a repaint of the whole wave area (target under 10 ms).

#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/tests/TempFolder.h"
#include "workstation/acquisition/CDrawWave.h"
#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/cartlink/CollectSession.h"
#include "workstation/cartlink/FrameStep.h"
#include "workstation/cartlink/LiveWaveAnalysis.h"
#include "workstation/cartlink/UsbCom.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1000;
constexpr int kHeight = 860;

// Passes the draw calls on to the painter and ignores all notifications, so no window is needed.
// It keeps a reference, so the painter has to outlive it.
class PainterSink : public ISampleSink {
public:
    explicit PainterSink(CDrawWave& draw) : m_draw(draw) {}
    void PostSampleNotify(int, uint16_t, int32_t) override {}
    void PostSampleFull(int32_t) override {}
    void PostSampleFailure(const std::string&) override {}
    void OnWarmingUp() override {}
    void OnFirstOutput() override {}
    void DrawBlock(const int16_t* ring, int channels, int64_t displayed, int beat, const int* marks) override
    {
        // Format 4 matches the background drawn in BM_LiveFrame18; the two have to be changed
        // together.
        m_draw.DrawStep(ring, channels, displayed, marks, 4, true, beat != 0);
    }

private:
    CDrawWave& m_draw;
};

void BM_LiveFrame18(benchmark::State& state)
{
    // The target of 100 µs in milliseconds, reported beside the measured time.
    state.counters["mark_ms"] = 0.1;
    // Declared first and so destroyed last, after the session and the analysis that work with
    // paths inside this folder.
    TempFolder temp;
    const fs::path folder = temp.Path();
    const CasePaths paths = MakeCasePaths(folder.string());
    CDrawWave draw;
    draw.Create(0, 0, kWidth, kHeight, PainterSettings());
    draw.DrawWilsonBackground(4, 18);
    PainterSink sink(draw);
    CCartLinkHost host;
    CUsbCom link(host);
    AnalysisSettings settings;
    auto factory = MakeLiveWaveAnalyzeFactory(paths, settings);
    CCollectSession session(host, link, sink, factory);
    session.m_nLeads = 18;
    session.SetPaths(RawPartPathsOf(paths, 0));
    session.CreateSampleFiles();
    auto analysis = factory();
    analysis->BeginAnalysis(0, 18, 0, 0, 1, 1, 1, 10, 0, 1);
    CFrameStep step(session, *analysis, true);
    int16_t wave[CUsbCom::kTestWaveLength];
    // Static keeps the whole set of packets off the stack.
    static uint8_t packets[CUsbCom::kTestWaveLength][CUsbCom::kTestPacketBytes];
    CUsbCom::BuildTestSignal(wave, packets);
    int k = 0;
    for (auto _ : state) {
        // The test signal repeats from its first packet once all kTestWaveLength packets have been
        // used.
        uint8_t* packet = packets[k++ % CUsbCom::kTestWaveLength];
        packet[0] = 0xA1;
        int16_t frame[18];
        CUsbCom::DecodeFrame(packet, PacketLayout::Channels18, false, 0, true, frame);
        step.SetMarker(0);
        if (!step.Step(frame, 0, 0, 0))
            state.SkipWithError("raw files could not be appended");
    }
    state.SetItemsProcessed(state.iterations());
}
// At 1 ms a frame, 60000 iterations stand for one minute of recording. The fixed count also bounds
// how much is appended to the raw files.
BENCHMARK(BM_LiveFrame18)->Iterations(60000)->Unit(benchmark::kMicrosecond);

// Times the painter's step alone, without decoding, files or analysis. The argument is the display
// format and goes to both the background and the step, so that they agree.
void BM_PainterStep18(benchmark::State& state)
{
    CDrawWave draw;
    draw.Create(0, 0, kWidth, kHeight, PainterSettings());
    draw.DrawWilsonBackground(static_cast<int>(state.range(0)), 18);
    std::vector<int16_t> ring(static_cast<size_t>(CDrawWave::kRingFrames * 18));
    // A sawtooth between 2048 and 2447 that differs from sample to sample: index 1 gives 2085,
    // index 11 wraps round to 2055.
    for (size_t i = 0; i < ring.size(); ++i)
        ring[i] = static_cast<int16_t>(2048 + (i * 37) % 400);
    int64_t n = 30;
    for (auto _ : state) {
        draw.DrawStep(ring.data(), 18, n, nullptr, static_cast<int>(state.range(0)), true, false);
        // Ten new frames a step, as at 25 mm/s. The ring itself is not refilled; only the count
        // moves on, and it passes kRingFrames after 98 steps.
        n += 10;
    }
}
BENCHMARK(BM_PainterStep18)->Arg(0)->Arg(4)->Arg(12)->Unit(benchmark::kMicrosecond);

// Times the full background at the size the other benchmarks use. Create stays outside the loop,
// so setting up the painter is not counted.
void BM_RepaintWaveArea18(benchmark::State& state)
{
    state.counters["mark_ms"] = 10;
    CDrawWave draw;
    PainterSettings settings;
    settings.SmpBkNetPlan = 1; // the light plan draws the most grid
    draw.Create(0, 0, kWidth, kHeight, settings);
    for (auto _ : state)
        draw.DrawWilsonBackground(4, 18);
}
BENCHMARK(BM_RepaintWaveArea18)->Unit(benchmark::kMillisecond);

} // namespace
