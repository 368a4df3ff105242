// The legacy recorder, the sync-stream cart and the demo playback: one
// packet at a time through ReadPacket.

#include "workstation/cartlink/tests/LinkFixture.h"

#include <algorithm>
#include <cmath>

using namespace cartsim;

namespace linktest {
namespace {

// Runs CUsbCom through StartSample, StartCart and single ReadPacket calls against simulated carts
// or demo files. The cart tests compare the decoded frames with what the simulator reports as
// sent, so the stream is held back or delayed until the link has started. ReadFrames sorts the
// results: 17 is a frame, 5 a lead-off word, and -1, -3 or 0 ends the reading. The demo tests
// write their own sample files into the fixture's folder and check order, wrapping, pacing and
// refusal.
class PacketReaderTest : public LinkFixture {
protected:
    // Reads until `frames` frames came; lead-off words are kept apart.
    int ReadFrames(CUsbCom& com, int frames, std::vector<LINK_FRAME>& out, std::vector<int32_t>* leadOffs = nullptr,
                   int32_t current = 0)
    {
        int last = 0;
        // The guard bounds the calls, so a link that keeps giving other results cannot hang the
        // test: for 300 frames it stops after 1300 reads. Callers see the shortfall in the size of
        // out.
        for (int guard = 0; static_cast<int>(out.size()) < frames && guard < frames * 4 + 100; ++guard) {
            LINK_FRAME f {};
            int32_t leadOff = -1;
            // The word in current is passed on as given and not updated from the lead-off words
            // read here. The tests leave it at 0, so frames after a lead-off packet still equal
            // the plain decode without masking.
            last = com.ReadPacket(f, leadOff, current);
            if (last == 17)
                out.push_back(f);
            if (last == 5 && leadOffs)
                leadOffs->push_back(leadOff);
            if (last == -1 || last == -3 || last == 0)
                break;
        }
        return last;
    }
};

TEST_F(PacketReaderTest, LegacyRecorderStartsStreamsAndStops)
{
    LegacyRecorderConfig config;
    config.pace = [](int64_t k) { return static_cast<uint8_t>(k == 5 ? 1 : 0); };
    auto side = std::make_unique<CLegacyRecorderSide>(config);
    StreamPlan plan;
    plan.framesPerSecond = 0;
    plan.frameLimit = 0;
    side->SetPlan(plan);
    // The lead-off packet goes out ahead of frame 100 and must come back as the single word 0x08
    // without costing a frame.
    side->InjectAt(100, Packet02(0x04, 0x00, 0x00));
    CCartSimulator& sim = AddCart(std::move(side));
    host.m_devices.Add({sim.PortPath(), 960000, 0, "NORVANEM1", ""});
    CUsbCom com(host);
    ASSERT_EQ(com.StartSample(0, 0), 1);
    EXPECT_EQ(host.m_deviceModel, "NORVANEM1");
    ASSERT_EQ(com.StartCart(), 1);
    // The recorder streams a moment after its reply; StartCart purges behind
    // the reply, so the frames come once it has returned.
    plan.frameLimit = 300;
    sim.With<CLegacyRecorderSide>([&](CLegacyRecorderSide& s) { s.SetPlan(plan); });

    std::vector<LINK_FRAME> frames;
    std::vector<int32_t> leadOffs;
    ReadFrames(com, 300, frames, &leadOffs);
    ASSERT_EQ(frames.size(), 300u);
    EXPECT_EQ(leadOffs, std::vector<int32_t> {0x08});
    std::vector<RawFrame> sent;
    sim.With<CLegacyRecorderSide>([&](CLegacyRecorderSide& s) { sent = s.SentFrames(); });
    for (size_t k = 0; k < 300; ++k) {
        LINK_FRAME expected {};
        // The expected samples come from the static decoder, fed with a packet rebuilt from the
        // raw values sent. The sequence byte wraps: frame 256 carries 0 and frame 299 carries 43.
        const Bytes packet = Packet01(sent[k].data(), k == 5 ? 1 : 0, static_cast<uint8_t>(k));
        ASSERT_EQ(CUsbCom::DecodeLegacyFrame(packet.data(), false, 0, expected), 1);
        ASSERT_TRUE(std::equal(frames[k].samples, frames[k].samples + 12, expected.samples)) << k;
        EXPECT_EQ(frames[k].pace, k == 5 ? 1 : 0);
        EXPECT_EQ(frames[k].sequence, k & 0xFF);
    }
    EXPECT_EQ(com.SendBaseFilter(1), 1);
    EXPECT_EQ(com.StopSample(), 1);
    // The simulator may handle the stop command after StopSample has returned, so the count is
    // polled instead of read once.
    EXPECT_TRUE(WaitFor([&] {
        int stops = 0;
        sim.With<CLegacyRecorderSide>([&](CLegacyRecorderSide& s) { stops = s.stopCount; });
        return stops >= 2; // 'B' at open and at stop
    }));
    sim.With<CLegacyRecorderSide>([](CLegacyRecorderSide& s) { EXPECT_EQ(s.baseFilterCommands, Bytes {0x43}); });
    com.ClosePort();
}

// A start reply one byte short of 17 and a full reply that refuses the start give different
// messages, but both take the recorder off the device list and leave no current device.
TEST_F(PacketReaderTest, LegacyRecorderThatAnswersBadlyLeavesTheList)
{
    struct Case {
        int replyBytes;
        uint8_t accepted;
        const char* message;
    } cases[] = {{16, 1, "IDS_STR_COMMFALED"}, {17, 0, "IDS_TXT_1022"}};
    for (const Case& c : cases) {
        LegacyRecorderConfig config;
        config.startReplyBytes = c.replyBytes;
        config.startAccepted = c.accepted;
        CCartSimulator& sim = AddCart(std::make_unique<CLegacyRecorderSide>(config));
        host.m_devices.Clear();
        host.m_devices.Add({sim.PortPath(), 960000, 0, "NORVANEM1", ""});
        CUsbCom com(host);
        ASSERT_EQ(com.StartSample(0, 0), 1);
        EXPECT_EQ(com.StartCart(), 0);
        EXPECT_EQ(host.m_devices.Count(), 0);
        EXPECT_EQ(host.m_curDevice, -1);
        EXPECT_EQ(Messages().back(), c.message);
    }
}

TEST_F(PacketReaderTest, SyncStreamCartRateFramesLeadOffAndItsOwnStop)
{
    SyncStreamConfig config;
    config.realRate_Hz = 500;
    auto side = std::make_unique<CSyncStreamCartSide>(config);
    StreamPlan plan;
    plan.framesPerSecond = 0;
    plan.frameLimit = 200;
    plan.startDelay_ms = 30;
    side->SetPlan(plan);
    side->InjectAt(50, PacketSyncLeadOff(0x01, 0x00));
    CCartSimulator& sim = AddCart(std::move(side));
    host.m_devices.Add({sim.PortPath(), 115200, 9, "TAVROY", ""});
    CUsbCom com(host);
    ASSERT_EQ(com.StartSample(0, 0), 1);
    EXPECT_EQ(com.RealRate(), 500);
    ASSERT_EQ(com.StartCart(), 1);
    std::vector<LINK_FRAME> frames;
    std::vector<int32_t> leadOffs;
    ReadFrames(com, 200, frames, &leadOffs);
    ASSERT_EQ(frames.size(), 200u);
    EXPECT_EQ(leadOffs, std::vector<int32_t> {0x08});
    std::vector<RawFrame> sent;
    sim.With<CSyncStreamCartSide>([&](CSyncStreamCartSide& s) { sent = s.SentFrames(); });
    for (size_t k = 0; k < 200; ++k) {
        LINK_FRAME expected {};
        // The 200 frames match the 200 packets one for one: ReadPacket hands on the cart's 500 per
        // second without converting the rate.
        ASSERT_EQ(CUsbCom::DecodeLegacyFrame(PacketE0(sent[k].data()).data(), false, 0, expected), 1);
        ASSERT_TRUE(std::equal(frames[k].samples, frames[k].samples + 12, expected.samples)) << k;
    }
    sim.With<CSyncStreamCartSide>([](CSyncStreamCartSide& s) { s.StopByCart(); });
    LINK_FRAME f {};
    int32_t w = 0;
    int result = 0;
    // Packets sent before the cart's stop may still be waiting, so up to 20 reads are allowed
    // before -3 has to show.
    for (int i = 0; i < 20 && result != -3; ++i)
        result = com.ReadPacket(f, w, 0);
    EXPECT_EQ(result, -3);
    com.ClosePort();
}

TEST_F(PacketReaderTest, SyncStreamCartRefusesAFrankPart)
{
    CCartSimulator& sim = AddCart(std::make_unique<CSyncStreamCartSide>());
    host.m_devices.Add({sim.PortPath(), 115200, 9, "TAVROY", ""});
    CUsbCom com(host);
    // The first argument 1 asks for a Frank part. StartSample itself refuses it, and the port must
    // not stay open afterwards.
    EXPECT_EQ(com.StartSample(1, 0), 0);
    EXPECT_EQ(Messages(), std::vector<std::string> {"IDS_NOTSUPPORT"});
    EXPECT_FALSE(com.IsPortOpen());
}

TEST_F(PacketReaderTest, ReadPacketOnAClosedLinkReturnsZeroWithoutAMessage)
{
    CUsbCom com(host);
    LINK_FRAME f {};
    int32_t w = 0;
    EXPECT_EQ(com.ReadPacket(f, w, 0), 0);
    EXPECT_TRUE(Messages().empty()) << "the acquisition thread reports it, not the link";
}

TEST_F(PacketReaderTest, APulledPlugIsAReadError)
{
    auto side = std::make_unique<CLegacyRecorderSide>();
    CCartSimulator& sim = AddCart(std::move(side));
    host.m_devices.Add({sim.PortPath(), 960000, 0, "NORVANEM1", ""});
    CUsbCom com(host);
    ASSERT_EQ(com.StartSample(0, 0), 1);
    ASSERT_EQ(com.StartCart(), 1);
    sim.Unplug();
    LINK_FRAME f {};
    int32_t w = 0;
    EXPECT_EQ(com.ReadPacket(f, w, 0), -1);
    EXPECT_TRUE(com.ReadFailed());
}

// --- Demo playback -----------------------------------------------------------

class DemoTest : public LinkFixture {
protected:
    // Writes raw 16-bit samples without a header, all channels of one frame before the next frame.
    // The extra byte makes the length odd, so the file no longer holds a whole number of samples.
    void WriteDemo(const std::string& name, const std::vector<int16_t>& samples, bool extraByte = false)
    {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
        if (extraByte)
            out.put('\x7f');
    }
};

TEST_F(DemoTest, PlaysTheFileFrameByFrameAndWraps)
{
    host.m_wilsonLeadCode = 2; // 15 leads: Demo15.ecg
    std::vector<int16_t> samples;
    // Each value names its place: frame 3, channel 14 holds 3014, so a shifted channel or a wrong
    // wrap shows at once.
    for (int frame = 0; frame < 4; ++frame)
        for (int c = 0; c < 15; ++c)
            samples.push_back(static_cast<int16_t>(1000 * frame + c));
    WriteDemo("Demo15.ecg", samples, true); // an odd byte at the end is ignored
    CUsbCom com(host);
    ASSERT_EQ(com.StartSample(0, 1), 1);
    ASSERT_EQ(com.StartCart(), 1);
    EXPECT_EQ(com.DemoChannels(), 15);
    for (int i = 0; i < 10; ++i) {
        LINK_FRAME f {};
        // Starts at a value that ReadPacket must overwrite, since a demo frame reports lead-off
        // word 0.
        int32_t w = 99;
        ASSERT_EQ(com.ReadPacket(f, w, 0), 17);
        // The fifth read (i = 4) is back at frame 0 of the file. The sequence does not restart
        // with it: it counts reads from 1, so that read carries 5.
        EXPECT_EQ(f.samples[0], 1000 * (i % 4));
        EXPECT_EQ(f.samples[14], 1000 * (i % 4) + 14);
        EXPECT_EQ(f.samples[15], 0);
        EXPECT_EQ(f.pace, 0);
        EXPECT_EQ(f.sequence, (i + 1) % 250);
        EXPECT_EQ(w, 0);
    }
    EXPECT_EQ(com.StopSample(), 1);
    EXPECT_EQ(com.ClosePort(), 1);
}

TEST_F(DemoTest, PlaybackIsPacedByTheTimer)
{
    WriteDemo("Demo.vcg", std::vector<int16_t>(3 * 50, 7));
    CUsbCom com(host);
    ASSERT_EQ(com.StartSample(1, 1), 1);
    ASSERT_EQ(com.StartCart(), 1);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 300; ++i) {
        LINK_FRAME f {};
        int32_t w = 0;
        ASSERT_EQ(com.ReadPacket(f, w, 0), 17);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // One frame per 1 ms tick; a missed tick costs at most 2 ms.
    EXPECT_GE(elapsed, 250ms);
    // If all 300 ticks cost the full 2 ms, playback would take 600 ms; the rest is room for a
    // loaded machine.
    EXPECT_LT(elapsed, 2000ms);
    com.ClosePort();
}

TEST_F(DemoTest, MissingOrTooShortDemoFilesAreRefused)
{
    CUsbCom com(host);
    EXPECT_EQ(com.StartSample(0, 1), 0);
    WriteDemo("Demo12.ecg", std::vector<int16_t>(11, 1), true); // 23 bytes: less than one frame
    EXPECT_EQ(com.StartSample(0, 1), 0);
    EXPECT_EQ(Messages(), (std::vector<std::string> {"IDS_OPENDEMO_ERROR", "IDS_OPENDEMO_ERROR"}));
    EXPECT_FALSE(com.IsPortOpen());
    WriteDemo("Demo12.ecg", std::vector<int16_t>(12, 1));
    // Twelve samples make 24 bytes, exactly one frame, and that is enough. The same link object
    // can still start after two refusals.
    EXPECT_EQ(com.StartSample(0, 1), 1);
}

} // namespace
} // namespace linktest
