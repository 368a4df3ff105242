// The acquisition threads end to end: a simulated cart streams, the thread
// writes the four raw files through a stand-in of the analysis engine and
// posts its notices.

#include "workstation/cartlink/tests/LinkFixture.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "workstation/cartlink/CollectSession.h"

using namespace cartsim;

namespace linktest {
namespace {

// Stands in for the analysis engine: passes frames through unchanged, warms
// up for 2999 frames and "detects" beats at scripted positions. It counts the
// frames it is given where the test can see them.
struct BeginArguments {
    // The part starts at -1 so that a run in which BeginAnalysis was never called cannot pass for
    // part 0.
    int part = -1, channels = 0, createFiles = 0;
};

// Session() hands out one of these from the factory that runs on the acquisition thread. Results
// go through references into the fixture (begun, analysed), so a test can read them without
// reaching the engine object, and the fixture has to outlive the session.
class FakeAnalysis : public IWaveAnalyze {
public:
    FakeAnalysis(std::vector<int> beats, BeginArguments& begun, std::atomic<int64_t>& analysed)
        : m_beatsAt(std::move(beats)), m_begun(begun), m_analysed(analysed)
    {}
    // Just the part, the channel count and the create-files flag are kept, since those are what
    // the tests check; the unnamed arguments are ignored.
    void BeginAnalysis(int part, int channels, int, int, int, int, int, int, int, int createFiles) override
    {
        m_begun = {part, channels, createFiles};
    }
    int AnalyseSample(int16_t*, int) override
    {
        ++m_frames;
        ++m_analysed;
        // The count is raised before this check, so call 3000 is the first to give an output and
        // outputs are frames minus 2999. After 13000 frames, for example, there are 10001 outputs.
        if (m_frames < 3000)
            return 0;
        ++m_outputs;
        return 1;
    }
    void GetHeartRate(int& bpm) override { bpm = 72; }
    int64_t Frames() const override { return m_frames; }
    int64_t Outputs() const override { return m_outputs; }
    // A scripted beat counts as found once the frame count reaches its position: with beats at 900
    // and 1700, the count is 1 at frame 1000 and 2 at frame 1700.
    int BeatCount() const override
    {
        return static_cast<int>(
            std::count_if(m_beatsAt.begin(), m_beatsAt.end(), [this](int p) { return p <= m_frames; }));
    }
    int BeatPosition(int entry) const override
    {
        int position = 0;
        const int count = BeatCount();
        // The positions behave like a ring of 40 entries: beat b sits in entry b % 40 and a later
        // beat replaces an earlier one, so with 41 beats found entry 0 gives beat 40. An entry not
        // filled yet gives 0.
        for (int b = 0; b < count; ++b)
            if (b % 40 == entry)
                position = m_beatsAt[static_cast<size_t>(b)];
        return position;
    }

private:
    // Must be in ascending order: BeatPosition takes the first BeatCount() elements as the beats
    // found so far, which holds only when no later element has a smaller position.
    std::vector<int> m_beatsAt;
    BeginArguments& m_begun;
    // Atomic because the acquisition thread raises it while the test thread polls it in WaitFor.
    std::atomic<int64_t>& m_analysed;
    int64_t m_frames = 0;
    int64_t m_outputs = 0;
};

// Collects what the session reports from its thread while the test polls from its own. The vectors
// are therefore guarded by the mutex and the plain counters are atomic; a new field needs one or
// the other.
class Sink : public ISampleSink {
public:
    struct Notice {
        int kind;
        uint16_t low;
        int32_t lParam;
    };
    void PostSampleNotify(int kind, uint16_t low, int32_t lParam) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        notices.push_back({kind, low, lParam});
    }
    void PostSampleFull(int32_t lParam) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        fulls.push_back(lParam);
    }
    void PostSampleFailure(const std::string& key) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        failures.push_back(key);
    }
    void OnWarmingUp() override { ++warming; }
    void OnFirstOutput() override { ++firstOutputs; }
    void DrawBlock(const int16_t*, int, int64_t, int beatMark, const int*) override
    {
        ++draws;
        // This adds up the marks instead of counting marked blocks, so a sum above zero shows that
        // at least one block was drawn with a beat.
        beatMarks += beatMark;
    }
    // Returns a copy taken under the lock, so a caller can index the result while the thread goes
    // on posting.
    std::vector<Notice> Of(int kind)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Notice> out;
        for (const Notice& n : notices)
            if (n.kind == kind)
                out.push_back(n);
        return out;
    }
    std::vector<std::string> Failures()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return failures;
    }

    std::mutex mutex;
    std::vector<Notice> notices;
    // Has no locked accessor; the strip test reads it directly, and does so after StopSampling.
    std::vector<int32_t> fulls;
    std::vector<std::string> failures;
    std::atomic<int> warming {0}, firstOutputs {0}, draws {0}, beatMarks {0};
};

class CollectTest : public LinkFixture {
protected:
    void SetUp() override
    {
        // The paths below are built from the base fixture's folder, so the base has to be set up
        // first.
        LinkFixture::SetUp();
        // The paths are those of part 0 for each test, including the Frank one, whose session has
        // part number 1 but is given these same files.
        paths = RawPartPathsOf(MakeCasePaths((folder / "Archive" / "C0001").string()), 0);
    }

    // `threadStarts` runs on the acquisition thread as it builds its analysis.
    std::unique_ptr<CCollectSession> Session(CUsbCom& link, int leads, std::vector<int> beats = {},
                                             std::function<void()> threadStarts = {})
    {
        // The beats and the hook are captured by value because the factory runs later, on the
        // acquisition thread, when the arguments of Session() are gone. The hook runs before the
        // analysis object exists, which lets a test hold the thread at that point.
        auto session = std::make_unique<CCollectSession>(host, link, sink, [this, beats, threadStarts] {
            if (threadStarts)
                threadStarts();
            return std::make_unique<FakeAnalysis>(beats, begun, analysed);
        });
        session->m_nLeads = leads;
        // Three leads means the Frank part, number 1; other lead counts record part 0. The
        // analysis receives this number in BeginAnalysis.
        session->m_nPart = leads == 3 ? 1 : 0;
        session->SetPaths(paths);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(session->CreateSampleFiles());
        return session;
    }

    // A cart that streams `frames` frames as fast as the line takes them.
    static StreamPlan Burst(int64_t frames)
    {
        StreamPlan plan;
        // A rate of 0 switches pacing off, so the frame limit alone decides how much is sent.
        // Burst(0) is thus a cart that has started but sends no frames.
        plan.framesPerSecond = 0;
        plan.frameLimit = frames;
        return plan;
    }
    // Lets a started cart stream its first `frames` frames. The tests let it
    // once StartSampling has returned: from then on every frame counts.
    static void Stream(CCartSimulator& sim, int64_t frames)
    {
        sim.With<CStreamingSide>([frames](CStreamingSide& s) { s.SetPlan(Burst(frames)); });
    }
    static int64_t FramesSent(CCartSimulator& sim)
    {
        int64_t sent = 0;
        sim.With<CStreamingSide>([&](CStreamingSide& s) { sent = s.FramesSent(); });
        return sent;
    }

    // A legacy recorder that accepts the start and streams nothing until Stream().
    CCartSimulator& Legacy(std::function<uint8_t(int64_t)> pace = {})
    {
        LegacyRecorderConfig config;
        config.pace = std::move(pace);
        auto side = std::make_unique<CLegacyRecorderSide>(config);
        // The empty plan is set before the cart is added, so no frame can leave before the test
        // calls Stream().
        side->SetPlan(Burst(0));
        CCartSimulator& sim = AddCart(std::move(side));
        // The device is entered in the list by hand, which lets the session start without running
        // a port search first.
        host.m_devices.Add({sim.PortPath(), 960000, 0, "NORVANEM1", ""});
        return sim;
    }

    // Results: the first of the legacy recorder's first `frames` frames that the
    // raw file does not hold as decoded from what the cart sent, -1 when none.
    int64_t FirstFrameNotAsSent(CCartSimulator& sim, size_t frames)
    {
        std::vector<RawFrame> sent;
        sim.With<CLegacyRecorderSide>([&](CLegacyRecorderSide& s) { sent = s.SentFrames(); });
        const std::vector<int16_t> raw = Words(paths.raw);
        for (size_t k = 0; k < frames; ++k) {
            LINK_FRAME expected {};
            // Frame k needs words k * 12 to k * 12 + 11, so a raw file that is too short counts as
            // a mismatch at the first frame it lacks. Checking 2000 frames needs 24000 words, or
            // 48000 bytes.
            if (k >= sent.size() || (k + 1) * 12 > raw.size())
                return static_cast<int64_t>(k);
            // Pace and sequence are encoded as 0 because only the samples are compared. The decode
            // below also uses no lead-off word and no Frank mode, so this helper suits 12-lead
            // runs with the electrodes on.
            const Bytes packet = Packet01(sent[k].data(), 0, 0);
            if (CUsbCom::DecodeLegacyFrame(packet.data(), false, 0, expected) != 1 ||
                !std::equal(expected.samples, expected.samples + 12, raw.begin() + static_cast<long>(k * 12)))
                return static_cast<int64_t>(k);
        }
        return -1;
    }

    Bytes Read(const std::string& path)
    {
        // A file that cannot be opened reads as empty, so a missing file shows up as a wrong size
        // or a mismatch in the caller and not as an error here.
        std::ifstream in(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::vector<int16_t> Words(const std::string& path)
    {
        Bytes b = Read(path);
        // An odd last byte would be dropped. The words are taken in the byte order of the machine
        // running the test.
        std::vector<int16_t> w(b.size() / 2);
        std::memcpy(w.data(), b.data(), w.size() * 2);
        return w;
    }

    RawPartPaths paths;
    Sink sink;
    BeginArguments begun;
    // Tests wait on this when they need the exact number of frames taken in. The file length
    // cannot tell them, as it moves by whole seconds: after 2500 frames it still stands at 2000.
    std::atomic<int64_t> analysed {0};
};

// Stopping after 2.5 seconds of frames leaves exactly 2 seconds in each file,
// the samples byte for byte as decoded; with no pacemaker the pace file holds
// zeros although the packets carry pace flags.
TEST_F(CollectTest, PartFilesComeFromTheCaseMemberTable)
{
    const CasePaths members = MakeCasePaths("/cases/C7");
    // Part 1 selects the vcg names and the F variants of the marker files, part 0 the ecg name.
    // Only path strings are compared.
    const RawPartPaths frank = RawPartPathsOf(members, 1);
    EXPECT_EQ(frank.raw, "/cases/C7/vcg.kdx");
    EXPECT_EQ(frank.analysis, "/cases/C7/tmpvcg.kdx");
    EXPECT_EQ(frank.pace, "/cases/C7/pmsF.kdx");
    EXPECT_EQ(frank.lost, "/cases/C7/LostF.kdx");
    EXPECT_EQ(frank.over, "/cases/C7/OverF.kdx");
    EXPECT_EQ(RawPartPathsOf(members, 0).raw, "/cases/C7/ecg.kdx");
}

TEST_F(CollectTest, LegacyRecorderFillsTheFourFilesByWholeSeconds)
{
    // Frames 0, 100, 200 and so on carry a pace flag, so the all-zero pace file checked below
    // shows that the case setting suppressed them.
    CCartSimulator& sim = Legacy([](int64_t k) { return static_cast<uint8_t>(k % 100 == 0); });
    host.casePace = "0";
    CUsbCom link(host);
    auto session = Session(link, 12);
    ASSERT_EQ(session->StartSampling(), 1);
    Stream(sim, 2500);
    // Waiting for the files to reach two seconds would stop too early. The last 500 frames must
    // have been taken in, or the test would not show that an unfinished second is left out.
    ASSERT_TRUE(WaitFor([&] { return analysed == 2500; }));
    session->StopSampling();
    EXPECT_EQ(begun.part, 0);
    EXPECT_EQ(begun.channels, 12);
    EXPECT_EQ(begun.createFiles, 1);
    // Two whole seconds are 2000 frames. Raw holds 12 channels of 2 bytes, 2000 * 24 = 48000; pace
    // holds one byte per frame, 2000; lost and over hold one 16-bit word per frame, 4000 each.
    EXPECT_EQ(fs::file_size(paths.raw), 48000u);
    EXPECT_EQ(fs::file_size(paths.pace), 2000u);
    EXPECT_EQ(fs::file_size(paths.lost), 4000u);
    EXPECT_EQ(fs::file_size(paths.over), 4000u);
    Bytes pace = Read(paths.pace), lost = Read(paths.lost), over = Read(paths.over);
    EXPECT_TRUE(std::all_of(pace.begin(), pace.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(lost.begin(), lost.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(over.begin(), over.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(FirstFrameNotAsSent(sim, 2000), -1);
    EXPECT_TRUE(fs::exists(paths.raw)) << "the files stay for the window to keep or discard";
    EXPECT_TRUE(sink.Failures().empty());
    EXPECT_EQ(sink.warming, 1);
    EXPECT_EQ(session->m_bDataArrived, 1);
}

// What the cart streams while the thread is still getting going belongs to
// the recording: once StartSampling has returned, nothing is thrown away.
TEST_F(CollectTest, FramesSentWhileTheThreadStartsAreRecorded)
{
    CCartSimulator& sim = Legacy();
    CUsbCom link(host);
    // The hook keeps the thread inside its start-up until the cart has sent the 1000 frames, so
    // they are on the line before there is an analysis to take them. Discarding pending input
    // after that point would make the test fail.
    auto session = Session(link, 12, {}, [&] {
        Stream(sim, 1000);
        WaitFor([&] { return FramesSent(sim) == 1000; });
    });
    ASSERT_EQ(session->StartSampling(), 1);
    ASSERT_TRUE(WaitFor([&] { return analysed == 1000; }));
    session->StopSampling();
    // 1000 frames of 12 channels and 2 bytes: not one of the early frames may be absent.
    EXPECT_EQ(fs::file_size(paths.raw), 24000u);
    EXPECT_EQ(FirstFrameNotAsSent(sim, 1000), -1);
}

TEST_F(CollectTest, APacemakerPatientKeepsThePaceFlags)
{
    CCartSimulator& sim = Legacy([](int64_t k) { return static_cast<uint8_t>(k % 100 == 7); });
    host.casePace = "1";
    CUsbCom link(host);
    auto session = Session(link, 12);
    ASSERT_EQ(session->StartSampling(), 1);
    Stream(sim, 1200);
    // The length is in bytes of the raw file: 2000 * 12 = 24000 is one second of 1000 frames with
    // 12 two-byte samples. The other 200 frames sent never fill a second, hence the 1000 pace
    // bytes below.
    ASSERT_TRUE(WaitFor([&] { return session->SampleFileLength() == 2000 * 12; }));
    session->StopSampling();
    Bytes pace = Read(paths.pace);
    ASSERT_EQ(pace.size(), 1000u);
    for (size_t k = 0; k < pace.size(); ++k)
        ASSERT_EQ(pace[k], k % 100 == 7 ? 1 : 0) << k;
}

TEST_F(CollectTest, LegacyLeadOffIsPostedAndItsEndSwitchesTheBaselineFilterOn)
{
    CCartSimulator& sim = Legacy();
    // The injections are set while the cart is still silent, so each one falls at its exact frame
    // once streaming begins.
    sim.With<CLegacyRecorderSide>([](CLegacyRecorderSide& s) {
        s.InjectAt(200, Packet02(0x04, 0x00, 0x00)); // V1 off
        s.InjectAt(300, Packet02(0x04, 0x00, 0x00)); // the same again: no new notice
        s.InjectAt(400, Packet02(0x00, 0x00, 0x00)); // all back
    });
    CUsbCom link(host);
    auto session = Session(link, 12);
    ASSERT_EQ(session->StartSampling(), 1);
    Stream(sim, 1500);
    // The wait accepts two or more and the size is checked after the stop, so an extra notice for
    // the repeated packet at frame 300 would be caught.
    ASSERT_TRUE(WaitFor([&] { return sink.Of(kNotifyLeadOff).size() >= 2; }));
    session->StopSampling();
    auto leadOff = sink.Of(kNotifyLeadOff);
    ASSERT_EQ(leadOff.size(), 2u);
    // The packet's 0x04 appears as 0x08 because the decoder moves the legacy word up one bit. The
    // 0x20000 bit accompanies both notices, including the one that reports the electrodes back on.
    EXPECT_EQ(leadOff[0].lParam, 0x08 | 0x20000);
    EXPECT_EQ(leadOff[1].lParam, 0x20000);
    // Polled even after the stop, because the command reaches the simulator over the line and may
    // be noted there later. The comparison wants exactly one command byte.
    ASSERT_TRUE(WaitFor([&] {
        bool on = false;
        sim.With<CLegacyRecorderSide>([&](CLegacyRecorderSide& s) { on = s.baseFilterCommands == Bytes {0x43}; });
        return on;
    }));
}

TEST_F(CollectTest, AFrankDemoWritesThreeChannelsAndZeroMarks)
{
    std::vector<int16_t> demo;
    for (int k = 0; k < 700; ++k)
        for (int c = 0; c < 3; ++c)
            demo.push_back(static_cast<int16_t>(k * 3 + c - 1000));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the session can open it.
    std::ofstream(folder / "Demo.vcg", std::ios::binary)
        .write(reinterpret_cast<const char*>(demo.data()), static_cast<std::streamsize>(demo.size() * 2));
    host.m_demo = 1;
    CUsbCom link(host);
    auto session = Session(link, 3);
    ASSERT_EQ(session->StartSampling(), 1);
    ASSERT_TRUE(WaitFor([&] { return session->SampleFileLength() >= 6000; }));
    session->StopSampling();
    // One second of Frank data: 1000 frames of 3 channels and 2 bytes make 6000 bytes of raw, with
    // 1000 bytes of pace and 2000 each of lost and over.
    EXPECT_EQ(fs::file_size(paths.raw), 6000u);
    EXPECT_EQ(fs::file_size(paths.pace), 1000u);
    EXPECT_EQ(fs::file_size(paths.lost), 2000u);
    EXPECT_EQ(fs::file_size(paths.over), 2000u);
    std::vector<int16_t> raw = Words(paths.raw);
    // The demo has 700 frames and the second needs 1000, so recorded frame 700 must be demo frame
    // 0 again: raw[2102] is 2 - 1000 = -998.
    for (size_t k = 0; k < 1000; ++k)
        ASSERT_EQ(raw[k * 3 + 2], static_cast<int16_t>((k % 700) * 3 + 2 - 1000)) << "the demo loops";
    EXPECT_EQ(host.m_oldFirmware, 0);
}

// A raw file that cannot be appended stops the part with a notice, and the
// four files stay in step.
TEST_F(CollectTest, AFailedAppendStopsThePartWithTheFilesInStep)
{
    CCartSimulator& sim = Legacy();
    CUsbCom link(host);
    auto session = Session(link, 12);
    ASSERT_EQ(session->StartSampling(), 1);
    Stream(sim, 1100);
    // One full second has to be on disk before the file is removed, so that the later failure has
    // a good state to fall back to. The other 100 frames are still waiting for their second to
    // fill.
    ASSERT_TRUE(WaitFor([&] { return session->SampleFileLength() == 24000; }));
    fs::remove(paths.lost); // someone deletes a file during the recording
    Stream(sim, 2500);
    ASSERT_TRUE(WaitFor([&] { return !sink.Failures().empty(); }));
    EXPECT_EQ(sink.Failures(), std::vector<std::string> {"IDS_STR_WRITEERROR"});
    session->StopSampling();
    // The raw file is back at one second, 1000 * 24 bytes, although further frames arrived. Pace
    // and over also stay at 1000 frames, so a frame index means the same moment in each remaining
    // file.
    EXPECT_EQ(fs::file_size(paths.raw), 24000u) << "the second that failed was taken back";
    EXPECT_EQ(fs::file_size(paths.pace), 1000u);
    // Appending must not create the file anew: a fresh one would start at the wrong second.
    EXPECT_FALSE(fs::exists(paths.lost));
    EXPECT_EQ(fs::file_size(paths.over), 2000u);
}

TEST_F(CollectTest, PacketCartMarksLeadOffOverloadAndPaceInTheFiles)
{
    PacketCartConfig config;
    config.firmwareDate = "20160601";
    auto side = std::make_unique<CPacketCartSide>(config);
    side->SetPlan(Burst(0));
    side->InjectAt(1100, PacketB0(0x00, 0x01)); // V1 off (0x04)
    side->InjectAt(1150, PacketB4(0x1FF));      // overload while an electrode is off: not posted
    side->InjectAt(1200, PacketB0(0x00, 0x00)); // back on
    side->InjectAt(1300, PacketB4(0x1FF));      // overload now posted, masked to 12 channels
    side->InjectAt(1400, PacketB1(3));          // a pace pulse marks the next frame
    side->InjectAt(1500, PacketB2(4));          // power index
    side->InjectAt(1600, PacketB0(0x01, 0x00)); // RA off: clears the overload report first
    CCartSimulator& sim = AddCart(std::move(side));
    host.m_devices.Add({sim.PortPath(), 230400, 5, "TAVROB", "20160601"});
    host.casePace = "0"; // a packet cart marks pace pulses whatever the case says
    CUsbCom link(host);
    auto session = Session(link, 12);
    ASSERT_EQ(session->StartSampling(), 1);
    ASSERT_TRUE(WaitFor([&] { return link.IsReading(); }));
    Stream(sim, 2100);
    // 48000 bytes are two seconds. The 2100 frames sent run past the last injection at 1600 and
    // leave 100 that are not written.
    ASSERT_TRUE(WaitFor([&] { return session->SampleFileLength() == 2 * 2000 * 12; }));
    session->StopSampling();

    Bytes pace = Read(paths.pace);
    std::vector<int16_t> lost = Words(paths.lost), over = Words(paths.over);
    ASSERT_EQ(pace.size(), 2000u);
    // Exactly one mark in 2000 frames: the pulse marks the frame that follows it and is then used
    // up.
    EXPECT_EQ(std::count(pace.begin(), pace.end(), 1), 1);
    EXPECT_EQ(pace[1400], 1);
    // An injected packet goes out ahead of the frame with its number, so the mark covers frames
    // 1100 to 1199 and is gone at 1200.
    EXPECT_EQ(lost[1099], 0);
    EXPECT_EQ(lost[1100], 0x04);
    EXPECT_EQ(lost[1199], 0x04);
    EXPECT_EQ(lost[1200], 0);
    EXPECT_EQ(lost[1600], 0x01);
    // The overload at 1150 is written to the file even though no notice is posted for it, because
    // V1 was off at the time. 0x1FF is stored as 0xFF.
    EXPECT_EQ(over[1150], 0xFF);
    EXPECT_EQ(over[1300], 0xFF);

    auto leadOff = sink.Of(kNotifyLeadOff);
    ASSERT_EQ(leadOff.size(), 3u);
    EXPECT_EQ(leadOff[0].lParam, 0x04);
    EXPECT_EQ(leadOff[1].lParam, 0);
    EXPECT_EQ(leadOff[2].lParam, 0x01);
    auto overload = sink.Of(kNotifyOverload);
    // One notice comes from the overload at 1300 and one from RA coming off at 1600. A third would
    // mean that the overload at 1150 had been posted too.
    ASSERT_EQ(overload.size(), 2u);
    EXPECT_EQ(overload[0].lParam, 0xFF);
    EXPECT_EQ(overload[1].lParam, 0) << "an electrode coming off clears the overload";
    auto power = sink.Of(kNotifyPower);
    ASSERT_EQ(power.size(), 1u);
    EXPECT_EQ(power[0].lParam, 4);
}

TEST_F(CollectTest, BeatsHeartRateSecondsAndTheStripSignal)
{
    std::vector<int> beats;
    for (int p = 900; p < 20000; p += 800)
        beats.push_back(p);
    CCartSimulator& sim = Legacy();
    CUsbCom link(host);
    auto session = Session(link, 12, beats);
    // Set before the start; it comes back as the 1 in the low word of the heart rate notices.
    session->m_bRecording = 1;
    session->m_nSpeed = 1;
    ASSERT_EQ(session->StartSampling(), 1);
    Stream(sim, 13500);
    ASSERT_TRUE(WaitFor([&] { return session->SampleFileLength() == 13 * 2000 * 12; }));
    session->StopSampling();
    // Thirteen seconds are written, one more than the strip needs, so a signal repeated for the
    // next second would show here.
    EXPECT_EQ(sink.fulls, std::vector<int32_t> {1}) << "once, at 12 seconds";
    auto seconds = sink.Of(kNotifySeconds);
    // Displayed frames are the outputs: 13500 - 2999 = 10501 at most and 10001 after 13 seconds,
    // which is ten whole seconds either way.
    ASSERT_EQ(seconds.size(), 10u); // displayed frames begin after the warm-up
    for (size_t s = 0; s < seconds.size(); ++s)
        EXPECT_EQ(seconds[s].lParam, static_cast<int32_t>(s + 1));
    auto beatNotices = sink.Of(kNotifyBeats);
    ASSERT_FALSE(beatNotices.empty());
    EXPECT_EQ(beatNotices[0].lParam >> 16, 3) << "the first one after the warm-up";
    auto rates = sink.Of(kNotifyHeartRate);
    ASSERT_FALSE(rates.empty());
    EXPECT_EQ(rates.back().low, 72);
    EXPECT_EQ(rates.back().lParam & 0xFFFF, 1) << "recording";
    EXPECT_EQ(sink.firstOutputs, 1);
    // One block is drawn for ten displayed frames; the integer division leaves out a last block
    // that is not full.
    EXPECT_EQ(sink.draws, static_cast<int>(session->m_nDisplayed / 10));
    EXPECT_GT(sink.beatMarks, 0);
}

TEST_F(CollectTest, ASyncStreamCartAt400HertzFillsAThousandFramesASecond)
{
    SyncStreamConfig config;
    config.realRate_Hz = 400;
    auto side = std::make_unique<CSyncStreamCartSide>(config);
    side->SetPlan(Burst(0));
    CCartSimulator& sim = AddCart(std::move(side));
    host.m_devices.Add({sim.PortPath(), 115200, 9, "TAVROY", ""});
    CUsbCom link(host);
    auto session = Session(link, 12);
    ASSERT_EQ(session->StartSampling(), 1);
    // The session reports the cart's own rate, while the files are still filled at 1000 frames a
    // second.
    EXPECT_EQ(session->RealRate(), 400);
    Stream(sim, 850);
    // 850 packets at 400 Hz last 2.125 seconds, enough for two full seconds of 24000 bytes each
    // but not for a third.
    ASSERT_TRUE(WaitFor([&] { return session->SampleFileLength() == 2 * 2000 * 12; }));
    // The cart ends the stream from its side. The session reports that under its own key, distinct
    // from the one for a read error.
    sim.With<CSyncStreamCartSide>([](CSyncStreamCartSide& s) { s.StopByCart(); });
    ASSERT_TRUE(WaitFor([&] { return !sink.Failures().empty(); }));
    EXPECT_EQ(sink.Failures(), std::vector<std::string> {"IDS_STOPSAMPLE"});
    session->StopSampling();
    EXPECT_FALSE(link.IsPortOpen());
    EXPECT_EQ(fs::file_size(paths.raw), 48000u); // 850 packets at 400 Hz: 2122 frames, 2 whole seconds
}

TEST_F(CollectTest, AReadErrorEndsThePartAndDropsTheCart)
{
    CCartSimulator& sim = Legacy();
    CUsbCom link(host);
    auto session = Session(link, 12);
    ASSERT_EQ(session->StartSampling(), 1);
    EXPECT_EQ(host.m_curDevice, 0);
    Stream(sim, 300);
    // Unplugging waits until data has arrived, so the error hits a running stream and not the
    // start-up.
    ASSERT_TRUE(WaitFor([&] { return session->m_bDataArrived == 1; }));
    sim.Unplug();
    ASSERT_TRUE(WaitFor([&] { return !sink.Failures().empty(); }));
    EXPECT_EQ(sink.Failures(), std::vector<std::string> {"IDS_STR_READERROR"});
    // The thread has to end without StopSampling, which is called afterwards and must cope with a
    // thread that is already finished.
    EXPECT_TRUE(WaitFor([&] { return !session->Running(); })) << "the thread ended by itself";
    session->StopSampling();
    // The lost cart is taken off the device list, and the current index goes from 0 to -1 so that
    // it does not point at an entry that is gone.
    EXPECT_EQ(host.m_devices.Count(), 0);
    EXPECT_EQ(host.m_curDevice, -1);
    EXPECT_FALSE(link.IsPortOpen());
}

} // namespace
} // namespace linktest
