// Packet carts over the simulator: start and stop exchanges, the read
// thread and its ring, lead-off and overload slots, garbage on the line,
// resync, a silent and a dead link, and the wireless recorders' fill.

#include "workstation/cartlink/tests/LinkFixture.h"

#include <algorithm>
#include <atomic>

using namespace cartsim;

namespace linktest {
namespace {

// Checks the threaded path of CUsbCom: a simulated cart streams, the read thread fills the ring,
// and GetData hands out batches of slots. The cart is created with its stream held at frame 0,
// then the link is opened, started and given its read thread, and only then are frames released.
// The simulator's signal is a ramp, so FrameOf can turn a delivered sample back into its frame
// number, which shows lost, repeated or reordered frames. Faults are set up as injected packets, a
// paused stream or a pulled plug, and Collect gathers what the consumer sees.
int Clamp(int x, int lo, int hi)
{
    return std::min(std::max(x, lo), hi);
}

// The ramp signal's frame index from its first value (37 is invertible mod 4096).
int64_t FrameOf(int x0)
{
    static const int inverse = [] {
        for (int i = 1; i < 4096; ++i)
            if ((37 * i) % 4096 == 1)
                return i;
        return 0;
    }();
    // Undoes x0 = (100 + 37 * k) mod 4096. The inverse of 37 is 2989, so 137 gives 37 * 2989 mod
    // 4096 = 1. Adding 4096 keeps the difference positive for values below 100. The result repeats
    // after 4096 frames, so tests that compare frame numbers have to stay below that.
    return static_cast<int64_t>(((x0 - 100 + 4096) % 4096) * inverse % 4096);
}

// What a run of GetData calls gave: slots and kinds run in parallel, while results has one entry
// per call, including calls without data.
struct Delivered {
    std::vector<SAMPLE_SLOT> slots;
    std::vector<int> kinds;
    std::vector<int> results;
    // Keeps real sample slots only: lead-off, pace, overload and status slots are left out by
    // kind, and generated filler by its fill mark.
    std::vector<int64_t> frames() const
    {
        std::vector<int64_t> out;
        for (size_t i = 0; i < slots.size(); ++i)
            if ((kinds[i] == 0xA0 || kinds[i] == 0xA1) && slots[i].fill == 0)
                out.push_back(FrameOf(slots[i].samples[0]));
        return out;
    }
};

class RingTest : public LinkFixture {
protected:
    // The cart is listed but sends nothing yet; the frame count is only stored for StartReading.
    // With several carts, the count of the last one holds.
    CCartSimulator& Cart(int type, const char* date, int64_t frames, int fps = 0)
    {
        PacketCartConfig config;
        config.type = type;
        config.firmwareDate = date;
        auto side = std::make_unique<CPacketCartSide>(config);
        StreamPlan plan;
        plan.framesPerSecond = fps;
        plan.frameLimit = 0;
        side->SetPlan(plan);
        CCartSimulator& sim = AddCart(std::move(side));
        m_frames = frames;
        host.m_devices.Add({sim.PortPath(), 230400, type == 7 ? 7 : 5, type == 7 ? "TAVROC" : "TAVROB", date});
        return sim;
    }

    void SetModel(int index, const std::string& model)
    {
        // The list is rebuilt in its old order, so device indexes stay valid. The model has to be
        // changed before StartSample picks the device.
        std::vector<DEVICE_INFO> all = host.m_devices.Snapshot();
        all[static_cast<size_t>(index)].modelName = model;
        host.m_devices.Clear();
        for (auto& d : all)
            host.m_devices.Add(d);
    }

    // Reads batches until `until` holds or the time runs out.
    Delivered Collect(CUsbCom& com, const std::function<bool(const Delivered&)>& until,
                      std::chrono::milliseconds limit = 8000ms)
    {
        Delivered d;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!until(d) && std::chrono::steady_clock::now() < deadline) {
            SAMPLE_SLOT slots[10];
            int kinds[10];
            const int r = com.GetData(slots, kinds);
            d.results.push_back(r);
            if (r == -1)
                break;
            // Result 1 fills all ten slots and 2 only the first eight. With other results the
            // arrays hold nothing to keep.
            const int n = r == 1 ? 10 : (r == 2 ? 8 : 0);
            for (int i = 0; i < n; ++i) {
                d.slots.push_back(slots[i]);
                d.kinds.push_back(kinds[i]);
            }
        }
        return d;
    }

    static size_t SampleCount(const Delivered& d) { return d.frames().size(); }

    // Opens the cart, starts its stream and the read thread, then lets the
    // cart send its frames.
    void Begin(CUsbCom& com, CCartSimulator& sim)
    {
        // A fatal assertion leaves only this helper, not the test, so callers wrap Begin in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(com.StartSample(0, 0), 1);
        ASSERT_EQ(com.StartCart(), 1);
        StartReading(com, sim);
    }
    // Starts the read thread, then lets the cart send its frames.
    void StartReading(CUsbCom& com, CCartSimulator& sim, int64_t frames = -2)
    {
        ASSERT_EQ(com.StartReadThread(), 1);
        // The default -2 stands for the count given to Cart, so that 0 remains usable as a real
        // limit.
        Stream(sim, frames == -2 ? m_frames : frames);
    }
    static void Stream(CCartSimulator& sim, int64_t frames)
    {
        // The limit is a total since the stream began, not an addition: 1500 after 999 releases
        // 501 more frames.
        sim.With<CPacketCartSide>([frames](CPacketCartSide& s) {
            StreamPlan plan;
            plan.framesPerSecond = 0;
            plan.frameLimit = frames;
            s.SetPlan(plan);
        });
    }

    int64_t m_frames = 0;
};

TEST_F(RingTest, StartStreamDecodeStopAndClose)
{
    host.casePace = "1";
    CCartSimulator& sim = Cart(7, "20160601", 999);
    CUsbCom com(host);
    host.m_wilsonLeadCode = 3;
    ASSERT_EQ(com.StartSample(0, 0), 1);
    EXPECT_EQ(host.m_deviceModel, "TAVROC");
    EXPECT_EQ(host.m_curDevice, 0);
    EXPECT_EQ(host.m_oldFirmware, 0);
    ASSERT_EQ(com.StartCart(), 1);
    sim.With<CPacketCartSide>([](CPacketCartSide& s) {
        EXPECT_EQ(s.startByte, 3) << "a pacemaker patient starts with 90 03";
        EXPECT_EQ(s.filterModes, std::vector<int> {1});
    });
    StartReading(com, sim);

    // The first second is buffered: 999 frames give nothing.
    Delivered early = Collect(
        com, [](const Delivered&) { return false; }, 300ms);
    EXPECT_TRUE(early.slots.empty());
    Stream(sim, 1500);
    Delivered d = Collect(com, [](const Delivered& x) { return SampleCount(x) >= 1500; });
    // The frames held back in the first second are delivered too, so the count starts at frame 0.
    ASSERT_EQ(SampleCount(d), 1500u);

    std::vector<RawFrame> sent;
    sim.With<CPacketCartSide>([&](CPacketCartSide& s) { sent = s.SentFrames(); });
    for (size_t k = 0; k < 1500; ++k) {
        const int* x = sent[k].data();
        const SAMPLE_SLOT& slot = d.slots[k];
        EXPECT_EQ(d.kinds[k], 0xA1);
        const int I = x[0], II = x[1];
        // The cart sends two limb leads and the link derives four more around the zero level 2048.
        // With I = 2100 and II = 2200 the six values are 2100, 2200, 2148, 1946, 2024 and 2174.
        // The halves use integer division, so the expected values must be computed in the same
        // form.
        const int expected[6] = {I,
                                 II,
                                 Clamp(II - I + 2048, 0, 4096),
                                 Clamp(4096 - (I + II) / 2, 0, 4096),
                                 Clamp(I - (II - 2048) / 2, 0, 4096),
                                 Clamp(II - (I - 2048) / 2, 0, 4096)};
        for (int c = 0; c < 6; ++c)
            ASSERT_EQ(slot.samples[c], expected[c]) << "frame " << k << " channel " << c;
        // The twelve remaining channels are passed through, moved up four places to make room for
        // the derived leads.
        for (int c = 0; c < 12; ++c)
            ASSERT_EQ(slot.samples[6 + c], x[2 + c]) << "frame " << k;
    }

    EXPECT_EQ(com.StopSample(), 1);
    EXPECT_FALSE(com.IsSampling());
    sim.With<CPacketCartSide>([](CPacketCartSide& s) {
        EXPECT_GE(s.stopCount, 2) << "stop at open, stop at the end";
        EXPECT_FALSE(s.Streaming());
    });
    EXPECT_EQ(com.ClosePort(), 1);
    EXPECT_FALSE(com.IsPortOpen());
}

TEST_F(RingTest, OldFirmwareGetsNoFilterCommandAndNoPacemakerStartsWith01)
{
    CCartSimulator& sim = Cart(5, "20160331", 0);
    host.casePace = "0";
    CUsbCom com(host);
    ASSERT_EQ(com.StartSample(0, 0), 1);
    // The date 20160331 counts as old firmware, while 20160601 in the test above does not.
    EXPECT_EQ(host.m_oldFirmware, 1);
    ASSERT_EQ(com.StartCart(), 1);
    sim.With<CPacketCartSide>([](CPacketCartSide& s) {
        EXPECT_EQ(s.startByte, 1);
        EXPECT_TRUE(s.filterModes.empty());
    });
    com.ClosePort();
}

// Without an acknowledgement the start fails with a message, but unlike the legacy recorder a
// packet cart keeps its place in the list.
TEST_F(RingTest, StartFailsWhenTheCartDoesNotAcknowledge)
{
    PacketCartConfig config;
    config.acknowledgeStart = false;
    CCartSimulator& sim = AddCart(std::make_unique<CPacketCartSide>(config));
    host.m_devices.Add({sim.PortPath(), 230400, 5, "TAVROB", "20160601"});
    CUsbCom com(host);
    ASSERT_EQ(com.StartSample(0, 0), 1);
    EXPECT_EQ(com.StartCart(), 0);
    EXPECT_FALSE(com.IsSampling());
    EXPECT_EQ(Messages(), std::vector<std::string> {"IDS_STR_COMMFALED"});
    EXPECT_EQ(host.m_devices.Count(), 1) << "the cart stays listed";
}

TEST_F(RingTest, DeviceChoiceFollowsDeviceTypeAndDropsPortsThatDoNotOpen)
{
    // This path does not exist and stands first, so it is tried and dropped. That moves the
    // 18-channel cart from index 2 to 1.
    host.m_devices.Add({(folder / "dev" / "gone").string(), 230400, 7, "TAVROC", "20160601"});
    Cart(5, "20160601", 0);
    CCartSimulator& eighteen = Cart(7, "20160601", 0);
    host.m_wilsonLeadCode = 3; // 18 leads: only an 18-channel cart will do
    {
        // Each block has its own link object, destroyed before the next block opens a port of the
        // same carts.
        CUsbCom com(host);
        ASSERT_EQ(com.StartSample(0, 0), 1);
        EXPECT_EQ(host.m_devices.Count(), 2) << "the port that did not open left the list";
        EXPECT_EQ(host.m_curDevice, 1);
        DEVICE_INFO used;
        ASSERT_TRUE(host.m_devices.At(host.m_curDevice, used));
        EXPECT_EQ(used.portName, eighteen.PortPath());
    }
    host.settings.DeviceType = 1; // the 12-channel family only
    host.m_wilsonLeadCode = 1;
    {
        CUsbCom com(host);
        ASSERT_EQ(com.StartSample(0, 0), 1);
        EXPECT_EQ(host.m_deviceModel, "TAVROB");
    }
    host.settings.DeviceType = 2;
    // Index 1 is the 18-channel cart, so only the 12-channel one is left and device type 2 finds
    // no match.
    host.m_devices.RemoveAt(1);
    {
        CUsbCom com(host);
        EXPECT_EQ(com.StartSample(0, 0), 0) << "no 18-channel cart left";
        EXPECT_EQ(Messages().back(), "IDS_TXT_189");
        // A port search has to be over before the fixture's simulators and folders go away.
        EXPECT_TRUE(host.WaitForPortSearch(30000));
    }
}

TEST_F(RingTest, LeadOffOverloadPaceAndStatusSlots)
{
    CCartSimulator& sim = Cart(5, "20160601", 1300);
    sim.With<CPacketCartSide>([](CPacketCartSide& s) {
        s.InjectAt(1100, PacketB0(0x00, 0x01)); // V1 off
        s.InjectAt(1101, PacketB4(0x1234));
        s.InjectAt(1102, PacketB1(5));
        s.InjectAt(1103, PacketB2(3));
        s.InjectAt(1104, PacketB0(0x00, 0x00)); // back on
    });
    CUsbCom com(host);
    ASSERT_NO_FATAL_FAILURE(Begin(com, sim));
    Delivered d = Collect(com, [](const Delivered& x) { return x.slots.size() >= 1300; });
    ASSERT_GE(d.slots.size(), 1300u);
    // An injected packet takes a slot of its own ahead of its frame, so each one shifts the later
    // frames by one: slot 1100 is the lead-off word, 1101 is frame 1100, 1102 is the overload, and
    // so on to frame 1104 in slot 1109.
    std::vector<int> kinds(d.kinds.begin() + 1100, d.kinds.begin() + 1110);
    std::vector<int> expected = {0xB0, 0xA0, 0xB4, 0xA0, 0xB1, 0xA0, 0xB2, 0xA0, 0xB0, 0xA0};
    EXPECT_EQ(kinds, expected);
    // Bit 0 of the second payload byte lands at bit 2 of the word, behind the two limb bits.
    EXPECT_EQ(d.slots[1100].leadOff, 0x04);
    EXPECT_EQ(d.slots[1101].samples[6], 2048) << "V1 masked while off";
    EXPECT_NE(d.slots[1099].samples[6], 2048);
    EXPECT_EQ(d.slots[1102].overload, 0x1234);
    EXPECT_EQ(d.slots[1104].pace, 5);
    EXPECT_EQ(d.slots[1106].status, 3);
    EXPECT_NE(d.slots[1109].samples[6], 2048) << "V1 back";
    EXPECT_EQ(com.CurrentOverload(), 0x1234);
    EXPECT_EQ(com.CurrentLeadOff(), 0);
    com.ClosePort();
}

TEST_F(RingTest, GarbageAndCutPacketsCostNoGoodPacket)
{
    CCartSimulator& sim = Cart(5, "20160601", 1400);
    sim.With<CPacketCartSide>([](CPacketCartSide& s) {
        s.InjectAt(1050, {0x11, 0x13, 0x7F, 0x00, 0x55}); // noise with bit 7 clear
        s.InjectAt(1100, {0xA1, 0x11, 0x22});             // a packet cut short
        s.InjectAt(1150, {0xB1, 0x7F});                   // pace byte out of range
        s.InjectAt(1200, {0xC3, 0xFF, 0x99});             // unknown bytes with bit 7 set
        s.InjectAt(1250, {0xB0, 0x01});                   // lead-off packet cut short
    });
    CUsbCom com(host);
    ASSERT_NO_FATAL_FAILURE(Begin(com, sim));
    // The reader has to find its place again at the very next packet: 1400 frames in unbroken
    // order mean that only the damaged bytes were dropped.
    Delivered d = Collect(com, [](const Delivered& x) { return SampleCount(x) >= 1400; });
    std::vector<int64_t> frames = d.frames();
    ASSERT_EQ(frames.size(), 1400u);
    for (size_t k = 0; k < frames.size(); ++k)
        ASSERT_EQ(frames[k], static_cast<int64_t>(k));
    EXPECT_EQ(std::count(d.kinds.begin(), d.kinds.end(), 0xB1), 0);
    EXPECT_EQ(std::count(d.kinds.begin(), d.kinds.end(), 0xB0), 0);
    com.ClosePort();
}

// After a communication error the consumer waits (no data, no lost link),
// then carries on one second behind the newest frame, never going back.
TEST_F(RingTest, ResyncAfterAnErrorReportSkipsAheadInOrder)
{
    CCartSimulator& sim = Cart(5, "20160601", 3000);
    sim.With<CPacketCartSide>([](CPacketCartSide& s) { s.InjectAt(1500, PacketB5()); });
    CUsbCom com(host);
    ASSERT_NO_FATAL_FAILURE(Begin(com, sim));
    Delivered d = Collect(com, [](const Delivered& x) {
        auto f = x.frames();
        return !f.empty() && f.back() == 2999;
    });
    std::vector<int64_t> frames = d.frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), 2999);
    EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
    EXPECT_EQ(std::adjacent_find(frames.begin(), frames.end()), frames.end()) << "no frame twice";
    // Frames from 1500 on all come; what lay between the consumer and the
    // error report is skipped.
    EXPECT_NE(std::find(frames.begin(), frames.end(), 1500), frames.end());
    EXPECT_EQ(std::count(d.results.begin(), d.results.end(), -1), 0);
    com.ClosePort();
}

TEST_F(RingTest, ResyncAfterACutLine)
{
    CCartSimulator& sim = Cart(5, "20160601", 2500);
    CUsbCom com(host);
    // The small second limit makes a short pause start a resync; the large first one keeps GetData
    // from giving up with -1 meanwhile.
    com.SetSilenceLimits(1000, 20);
    ASSERT_NO_FATAL_FAILURE(Begin(com, sim));
    // The consumer runs until the line has stayed cut past the idle limit.
    Delivered first = Collect(com, [&](const Delivered&) { return com.IsLinkLost(); });
    ASSERT_TRUE(com.IsLinkLost());
    EXPECT_EQ(std::count(first.results.begin(), first.results.end(), -1), 0);
    // The cart comes back, streaming in real time from frame 2500 on.
    sim.With<CPacketCartSide>([](CPacketCartSide& s) {
        StreamPlan plan;
        plan.framesPerSecond = 1000;
        s.SetPlan(plan);
    });
    // The resync needs about 1000 frames after 2500, so reaching 3700 shows that normal delivery
    // has resumed. It also stays below 4096, where FrameOf would repeat.
    Delivered rest = Collect(com, [](const Delivered& x) {
        auto f = x.frames();
        return !f.empty() && f.back() >= 3700;
    });
    std::vector<int64_t> frames = first.frames();
    auto more = rest.frames();
    // Both stretches are joined so that the order check also covers the seam at the cut.
    frames.insert(frames.end(), more.begin(), more.end());
    ASSERT_FALSE(more.empty());
    EXPECT_GE(frames.back(), 3700);
    EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
    EXPECT_EQ(std::adjacent_find(frames.begin(), frames.end()), frames.end());
    EXPECT_FALSE(com.IsLinkLost());
    EXPECT_EQ(std::count(rest.results.begin(), rest.results.end(), -1), 0);
    com.ClosePort();
}

TEST_F(RingTest, ASilentLinkEndsTheRecording)
{
    CCartSimulator& sim = Cart(5, "20160601", 1200);
    CUsbCom com(host);
    // The limits are the other way round from the cut-line test: silence ends the recording before
    // a resync can begin.
    com.SetSilenceLimits(30, 1000);
    ASSERT_NO_FATAL_FAILURE(Begin(com, sim));
    Delivered d = Collect(com, [](const Delivered& x) { return !x.results.empty() && x.results.back() == -1; });
    ASSERT_FALSE(d.results.empty());
    EXPECT_EQ(d.results.back(), -1);
    com.ClosePort();
}

TEST_F(RingTest, APulledPlugEndsTheRecordingAtOnceAndSkipsTheStopCommand)
{
    CCartSimulator& sim = Cart(5, "20160601", 1200);
    CUsbCom com(host);
    ASSERT_NO_FATAL_FAILURE(Begin(com, sim));
    ASSERT_TRUE(WaitFor([&] { return sim.Received().size() > 0; }));
    // Waits for the first delivered slots, so the plug is pulled from a running recording.
    Collect(com, [](const Delivered& x) { return !x.slots.empty(); });
    sim.Unplug();
    Delivered d = Collect(
        com, [](const Delivered& x) { return !x.results.empty() && x.results.back() == -1; }, 3000ms);
    ASSERT_FALSE(d.results.empty());
    EXPECT_EQ(d.results.back(), -1);
    // The end comes from the read error, not from silence. Stopping and closing must still succeed
    // with the device gone.
    EXPECT_TRUE(com.ReadFailed());
    EXPECT_EQ(com.StopSample(), 1);
    EXPECT_EQ(com.ClosePort(), 1);
}

TEST_F(RingTest, AWirelessRecorderFillsGapsWithTheTestTriangle)
{
    CCartSimulator& sim = Cart(5, "20160601", 1200);
    // The model name alone turns this cart into a wireless recorder for the link.
    SetModel(0, "NORVANEM2GW");
    CUsbCom com(host);
    // With a wireless recorder, passing the short first limit brings filler slots instead of -1.
    com.SetSilenceLimits(20, 1000);
    ASSERT_EQ(com.StartSample(0, 0), 1);
    EXPECT_EQ(com.Model(), "NORVANEM2GW");
    ASSERT_EQ(com.StartCart(), 1);
    StartReading(com, sim);
    Delivered d = Collect(com, [](const Delivered& x) {
        return std::count_if(x.slots.begin(), x.slots.end(), [](const SAMPLE_SLOT& s) { return s.fill == 1; }) >= 400;
    });
    std::vector<int> triangle;
    for (size_t i = 0; i < d.slots.size(); ++i)
        if (d.slots[i].fill == 1)
            triangle.push_back(d.slots[i].samples[6]);
    ASSERT_GE(triangle.size(), 400u);
    // The triangle moves 4 units per slot: up 200 by slot 50, down to 200 below the middle at slot
    // 150, and back at 2048 after 200 slots.
    EXPECT_EQ(triangle[0], 2048);
    EXPECT_EQ(triangle[50], 2248);
    EXPECT_EQ(triangle[150], 1848);
    EXPECT_EQ(triangle[200], 2048);
    EXPECT_EQ(std::count(d.results.begin(), d.results.end(), -1), 0);

    // When the recorder is back, the started triangle is finished first.
    Stream(sim, 3000);
    Delivered back = Collect(com, [](const Delivered& x) { return SampleCount(x) >= 100; });
    size_t fills = 0;
    for (size_t i = 0; i < back.slots.size() && back.slots[i].fill == 1; ++i)
        ++fills;
    // Filler may only stop at the end of a 200-slot period, where the triangle is back at 2048. If
    // 430 slots came before the return, 170 more must lead the new batch.
    EXPECT_EQ((triangle.size() + fills) % 200, 0u);
    com.ClosePort();
}

} // namespace
} // namespace linktest
