// The link's limits driven just inside and just outside their bounds: the
// bit of every lead-off word on its own, the all-chest and all-lead masks
// one bit short, and the resync ending exactly at the 1000th frame after
// the error report.

#include "workstation/cartlink/tests/LinkFixture.h"

#include <algorithm>

using namespace cartsim;

namespace linktest {
namespace {

TEST(LinkLimits, SyncStreamLeadOffBitsOneAtATime)
{
    // Payload bytes P0, P1 and the word bit each sets.
    const struct {
        uint8_t p0;
        uint8_t p1;
        int32_t word;
    } table[] = {
        {0x40, 0x00, 1 << 2},                                                              // P0 bit 6
        {0x20, 0x00, 1 << 8},                                                              // P0 bit 5
        {0x01, 0x00, 1 << 3},                                                              // P0 bit 0
        {0x00, 0x01, 1 << 1}, {0x00, 0x02, 1 << 0}, {0x00, 0x04, 1 << 9}, {0x80, 0x00, 0}, // bit 7 is framing
    };
    for (const auto& row : table) {
        const uint8_t payload[2] = {row.p0, row.p1};
        EXPECT_EQ(CUsbCom::DecodeSyncLeadOff(payload), row.word) << int(row.p0) << " " << int(row.p1);
    }
}

TEST(LinkLimits, AllChestElectrodesOffNeedEveryChestBit)
{
    // Two limb bits and every chest bit: the whole limb set counts as off;
    // with any one chest bit missing the word stays as sent.
    EXPECT_EQ(CUsbCom::DecodeLeadOffWord(PacketB0(0x03, 0x3F).data()), 0x3FF);
    for (int missing = 0; missing < 6; ++missing) {
        const uint8_t p1 = static_cast<uint8_t>(0x3F & ~(1 << missing));
        EXPECT_EQ(CUsbCom::DecodeLeadOffWord(PacketB0(0x03, p1).data()), 0x03 | (p1 << 2)) << missing;
    }
    EXPECT_EQ(CUsbCom::DecodeLeadOffWord(PacketB3(0x03, 0x3F, 0x3F).data()), 0xFFFF);
    for (int missing = 0; missing < 6; ++missing) {
        const uint8_t p2 = static_cast<uint8_t>(0x3F & ~(1 << missing));
        EXPECT_EQ(CUsbCom::DecodeLeadOffWord(PacketB3(0x03, 0x3F, p2).data()), 0x03 | (0x3F << 2) | (p2 << 10))
            << missing;
    }
}

TEST(LinkLimits, LegacyWordMasksEveryChannelOnlyWithAllOfBits1To8)
{
    const int r[8] = {2000, 2100, 1500, 1800, 2500, 2600, 2200, 1900};
    const Bytes packet = Packet01(r, 0, 0);
    LINK_FRAME all {};
    ASSERT_EQ(CUsbCom::DecodeLegacyFrame(packet.data(), false, 0x1FE, all), 1);
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(all.samples[c], 2048) << c;
    // One limb bit short: bit 1 missing keeps II (bit 2 masks all but II),
    // bit 2 missing keeps III (bit 1 masks all but III).
    const struct {
        int32_t word;
        std::vector<int> kept;
    } table[] = {{0x1FC, {1}}, {0x1FA, {2}}, {0x004, {1}}};
    for (const auto& row : table) {
        LINK_FRAME frame {};
        ASSERT_EQ(CUsbCom::DecodeLegacyFrame(packet.data(), false, row.word, frame), 1);
        const int kept =
            static_cast<int>(std::count_if(frame.samples, frame.samples + 12, [](int16_t v) { return v != 2048; }));
        EXPECT_EQ(kept, static_cast<int>(row.kept.size())) << std::hex << row.word;
        for (int c : row.kept)
            EXPECT_NE(frame.samples[c], 2048) << std::hex << row.word << " channel " << c;
    }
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
    return static_cast<int64_t>(((x0 - 100 + 4096) % 4096) * inverse % 4096);
}

class ResyncTest : public LinkFixture {};

// An error report before frame 1500 starts a resync; the 999 frames after it
// leave it running, the 1000th ends it with the consumer one second (1000
// slots) behind the newest: the first frame it gets is 1500.
TEST_F(ResyncTest, EndsAtTheThousandthFrameAfterTheErrorReport)
{
    PacketCartConfig config;
    config.type = 5;
    config.firmwareDate = "20160601";
    auto side = std::make_unique<CPacketCartSide>(config);
    side->InjectAt(1500, PacketB5());
    StreamPlan hold;
    hold.frameLimit = 0;
    side->SetPlan(hold);
    CCartSimulator& sim = AddCart(std::move(side));
    host.m_devices.Add({sim.PortPath(), 230400, 5, "TAVROB", "20160601"});
    const auto stream = [&sim](int64_t total) {
        sim.With<CPacketCartSide>([total](CPacketCartSide& s) {
            StreamPlan plan;
            plan.framesPerSecond = 0;
            plan.frameLimit = total;
            s.SetPlan(plan);
        });
    };
    const auto sent = [&sim] {
        int64_t n = 0;
        sim.With<CPacketCartSide>([&n](CPacketCartSide& s) { n = s.FramesSent(); });
        return n;
    };

    CUsbCom com(host);
    com.SetSilenceLimits(1000000, 1000000); // no idle resync while the test waits
    ASSERT_EQ(com.StartSample(0, 0), 1);
    ASSERT_EQ(com.StartCart(), 1);
    ASSERT_EQ(com.StartReadThread(), 1);
    stream(1500 + 999);
    ASSERT_TRUE(WaitFor([&] { return sent() == 1500 + 999; }));
    std::this_thread::sleep_for(300ms); // the read thread takes the last of them
    EXPECT_TRUE(com.IsLinkLost()) << "the resync ended before its 1000th frame";

    stream(1500 + 1000);
    ASSERT_TRUE(WaitFor([&] { return !com.IsLinkLost(); })) << "the resync did not end at its 1000th frame";
    SAMPLE_SLOT slots[10];
    int kinds[10];
    int64_t first = -1;
    for (int tries = 0; tries < 200 && first < 0; ++tries) {
        const int r = com.GetData(slots, kinds);
        ASSERT_NE(r, -1);
        if (r != 1)
            continue;
        for (int i = 0; i < 10 && first < 0; ++i)
            if (kinds[i] == 0xA0)
                first = FrameOf(slots[i].samples[0]);
    }
    EXPECT_EQ(first, 1500);
    com.ClosePort();
}

} // namespace
} // namespace linktest
