// Decoding a packet and the acquisition thread's frame step, at 18 channels.
// The live stream brings 1000 frames a second; the target is well under a
// millisecond per frame (20 µs), leaving the rest of the time to the
// analysis and the painter.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/tests/TempFolder.h"
#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/cartlink/CollectSession.h"
#include "workstation/cartlink/FrameStep.h"
#include "workstation/cartlink/UsbCom.h"

namespace {

namespace fs = std::filesystem;

// An 18-channel sample packet whose values change from frame to frame.
void MakePacket(int k, uint8_t packet[26])
{
    int16_t wave[CUsbCom::kTestWaveLength];
    static uint8_t packets[CUsbCom::kTestWaveLength][CUsbCom::kTestPacketBytes];
    // The test signal is built on the first call only and kept for the later ones; the wave itself
    // is not used here.
    static bool built = false;
    if (!built) {
        CUsbCom::BuildTestSignal(wave, packets);
        built = true;
    }
    std::copy(packets[k % CUsbCom::kTestWaveLength], packets[k % CUsbCom::kTestWaveLength] + 26, packet);
    // Overwrites the first byte, so that it is the same in every packet.
    packet[0] = 0xA1;
}

// Leaves the samples as they are and does next to no work, so that the benchmark times the frame
// step and not an analysis.
class PassThrough : public IWaveAnalyze {
public:
    void BeginAnalysis(int, int, int, int, int, int, int, int, int, int) override {}
    // Keeps the warm-up of the interface: call 2999 returns 0, call 3000 returns 1 and counts the
    // first output, so outputs stay 2999 behind frames.
    int AnalyseSample(int16_t*, int) override { return ++m_frames >= 3000 ? (++m_outputs, 1) : 0; }
    void GetHeartRate(int& bpm) override { bpm = 60; }
    int64_t Frames() const override { return m_frames; }
    int64_t Outputs() const override { return m_outputs; }
    // One beat per 1000 frames, which at 1000 frames a second agrees with the rate of 60 above.
    int BeatCount() const override { return static_cast<int>(m_frames / 1000); }
    int BeatPosition(int entry) const override { return entry * 1000 + 500; }

private:
    int64_t m_frames = 0, m_outputs = 0;
};

// Drops each notice and drawing call, so that no receiver's time is measured.
class NullSink : public ISampleSink {
public:
    void PostSampleNotify(int, uint16_t, int32_t) override {}
    void PostSampleFull(int32_t) override {}
    void PostSampleFailure(const std::string&) override {}
    void OnWarmingUp() override {}
    void OnFirstOutput() override {}
    void DrawBlock(const int16_t*, int, int64_t, int, const int*) override {}
};

void BM_DecodeFrame18(benchmark::State& state)
{
    // The target of 20 µs in milliseconds, reported beside the result; the run does not fail when
    // it is missed.
    state.counters["mark_ms"] = 0.02;
    uint8_t packets[64][26];
    // Built before the timed loop. The step of 3 spreads the 64 packets over wave positions 0 to
    // 189.
    for (int k = 0; k < 64; ++k)
        MakePacket(k * 3, packets[k]);
    int16_t out[18];
    int k = 0;
    for (auto _ : state) {
        // The mask wraps 63 back to 0, which works because 64 is a power of two.
        CUsbCom::DecodeFrame(packets[k++ & 63], PacketLayout::Channels18, false, 0x0004, true, out);
        // Keeps the compiler from removing a decode whose result is not used otherwise.
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DecodeFrame18);

void BM_DecodeAndFrameStep18(benchmark::State& state)
{
    state.counters["mark_ms"] = 0.02;
    TempFolder temp;
    const fs::path folder = temp.Path();
    CCartLinkHost host;
    CUsbCom link(host);
    NullSink sink;
    PassThrough analysis;
    // The factory serves the session's constructor; the step below works on the local analysis
    // object instead.
    CCollectSession session(host, link, sink, [] { return std::make_unique<PassThrough>(); });
    // The lead count and the paths are set before the files are created and the step is built on
    // the session.
    session.m_nLeads = 18;
    session.SetPaths({(folder / "ecg.kdx").string(), (folder / "tmpecg.kdx").string(), (folder / "pmsW.kdx").string(),
                      (folder / "LostW.kdx").string(), (folder / "OverW.kdx").string()});
    session.CreateSampleFiles();
    CFrameStep step(session, analysis, true);
    uint8_t packets[64][26];
    for (int k = 0; k < 64; ++k)
        MakePacket(k * 3, packets[k]);
    int k = 0;
    for (auto _ : state) {
        int16_t frame[18];
        CUsbCom::DecodeFrame(packets[k++ & 63], PacketLayout::Channels18, false, 0, true, frame);
        step.SetMarker(0);
        if (!step.Step(frame, 0, 0, 0))
            state.SkipWithError("raw files could not be appended");
    }
    state.SetItemsProcessed(state.iterations());
}
// The fixed count limits how far the raw files grow: 200,000 frames are 200 seconds of recording,
// of which the 2999 warm-up frames are about 1.5 percent.
BENCHMARK(BM_DecodeAndFrameStep18)->Iterations(200000);

} // namespace
