// The link's packet decoders against packets built by the simulator's
// encoders, and the fixed cases of the protocol.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "workstation/cartlink/UsbCom.h"
#include "workstation/cartlink/tests/sim/CartPackets.h"

using namespace cartsim;

namespace {

// Both limits are inclusive. The upper one used in this file is 4096, one above the largest 12-bit
// value.
int Clamp(int x, int lo, int hi)
{
    return std::min(std::max(x, lo), hi);
}

// The Wilson channels as the protocol defines them from the raw values.
std::vector<int> ExpectedWilson(const int* x, int chest, int lo = 0, int hi = 4096)
{
    const int I = Clamp(x[0], lo, hi), II = Clamp(x[1], lo, hi);
    std::vector<int> out = {I,
                            II,
                            Clamp(II - I + 2048, lo, hi),
                            Clamp(4096 - (I + II) / 2, lo, hi),
                            Clamp(I - (II - 2048) / 2, lo, hi),
                            Clamp(II - (I - 2048) / 2, lo, hi)};
    for (int k = 0; k < chest; ++k)
        out.push_back(Clamp(x[2 + k], lo, hi));
    return out;
}

// Returns 18 channels whatever the layout. The buffer starts uninitialised, so the comparisons
// also rely on DecodeFrame filling the channels a layout does not carry. The order of the flags
// differs from DecodeFrame: here frank comes last.
std::vector<int> Decode(const Bytes& packet, PacketLayout layout, int32_t leadOff = 0, bool gainSwitch = false,
                        bool frank = false)
{
    int16_t out[18];
    CUsbCom::DecodeFrame(packet.data(), layout, frank, leadOff, gainSwitch, out);
    return std::vector<int>(out, out + 18);
}

TEST(Decoder, A0AndA1CarryTheirValuesAndDeriveTheLimbLeads)
{
    // The values include both ends of the 12-bit range and the pairs 127/128 and 255/256, where a
    // bit put into the wrong packet byte shows up.
    const int values[14] = {1000, 3000, 0, 4095, 128, 127, 2048, 255, 256, 3333, 17, 4000, 1, 2222};
    auto a0 = Decode(PacketA0(values), PacketLayout::Channels12);
    auto expected = ExpectedWilson(values, 6);
    // The 12-channel layout has to leave channels 12 to 17 at zero.
    expected.resize(18, 0);
    EXPECT_EQ(a0, expected);

    auto a1 = Decode(PacketA1(values), PacketLayout::Channels18);
    EXPECT_EQ(a1, ExpectedWilson(values, 12));
}

TEST(Decoder, A2UsesThe18ChannelLayoutWithZerosBehindItsTwelveBytes)
{
    const int values[8] = {2100, 2200, 10, 20, 30, 40, 50, 60};
    // The nonzero tail lies behind the bytes the layout uses. If the decoder read it, the last six
    // channels would not be zero.
    const uint8_t tail[5] = {9, 9, 9, 9, 9};
    auto a2 = Decode(PacketA2(values, tail), PacketLayout::Channels18Short);
    int full[14] = {2100, 2200, 10, 20, 30, 40, 50, 60, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(a2, ExpectedWilson(full, 12));
}

TEST(Decoder, FirmwareGainSwitchStretchesAroundMidScale)
{
    const int values[8] = {0, 4095, 2048, 2148, 0, 0, 0, 0};
    auto late = Decode(PacketA0(values), PacketLayout::Channels12, 0, true);
    // The stretch multiplies the distance from 2048 by 440 / 400, but stops 2200 counts from the
    // middle. An input of 0 would reach 2048 - 2252 = -204 and is held at -152; 4095 is held at
    // 4248 in the same way.
    EXPECT_EQ(late[0], -152);
    EXPECT_EQ(late[1], 4248);
    EXPECT_EQ(late[6], 2048);
    EXPECT_EQ(late[7], 2158); // trunc(100 * 440 / 400) = 110
    auto early = Decode(PacketA0(values), PacketLayout::Channels12, 0, false);
    EXPECT_EQ(early[0], 0);
    EXPECT_EQ(early[1], 4095);
}

TEST(Decoder, LeadOffMasksTheAffectedChannels)
{
    // The values run from 100 to 230, and the leads derived from them miss 2048 as well, so a
    // masked channel cannot be confused with one that kept its value.
    int values[14];
    for (int i = 0; i < 14; ++i)
        values[i] = 100 + 10 * i;
    const Bytes packet = PacketA1(values);
    const auto clean = Decode(packet, PacketLayout::Channels18);
    struct Case {
        int32_t word;
        std::vector<int> kept; // channels that keep their value
    } cases[] = {
        {0x100, {0}},                                                         // bit 8: all but I
        {0x200, {}},                                                          // bit 9: all
        {0x001, {}},                                                          // bit 0: all
        {0x002, {1}},                                                         // bit 1: all but II
        {0x004, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}}, // V1
        {0x8000, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}, // V9
    };
    for (const Case& c : cases) {
        auto got = Decode(packet, PacketLayout::Channels18, c.word);
        for (int ch = 0; ch < 18; ++ch) {
            const bool kept = std::find(c.kept.begin(), c.kept.end(), ch) != c.kept.end();
            // A masked channel reads mid-scale 2048, a flat line, and not 0. Each of the 18
            // channels is checked, so masking too many fails just as masking too few does.
            EXPECT_EQ(got[static_cast<size_t>(ch)], kept ? clean[static_cast<size_t>(ch)] : 2048)
                << "word " << c.word << " channel " << ch;
        }
    }
}

TEST(Decoder, FrankElectrodesBecomeXYZ)
{
    const int x[8] = {2000, 2100, 1500, 1800, 2500, 2600, 2200, 1900};
    auto got = Decode(PacketA0(x), PacketLayout::Channels12, 0, false, true);
    // k is the common part removed from each electrode: c1 = 2100, c2 = 2100 - 2000 + 2048 = 2148,
    // so k = 152 / 3 = 50 in whole numbers. Electrode M, for example, becomes 2200 - 50 = 2150.
    const int c1 = x[1], c2 = x[1] - x[0] + 2048, k = (c1 + c2 - 4096) / 3;
    const double I = x[2] - k, E = x[3] - k, C = x[4] - k, A = x[5] - k, M = x[6] - k, H = x[7] - k;
    EXPECT_EQ(got[0], static_cast<int>(std::trunc(0.61 * A + 0.171 * C - 0.781 * I)));
    // X, Y and Z are centred on 0. The weights of X and of Z add up to zero, so mid-scale cancels
    // there; in Y they do not, and 1341.44 = 2048 * (1 - 0.345) makes up for it. Here Y is 741.75
    // + 1341.44 - 1850 = 233.19, cut to 233.
    EXPECT_EQ(got[1], static_cast<int>(std::trunc(0.345 * M + 1341.44 - H)));
    EXPECT_EQ(got[2], -static_cast<int>(std::trunc(0.133 * A + 0.736 * M - 0.264 * I - 0.374 * E - 0.231 * C)));
    EXPECT_EQ(got[3], 0);
    // With an electrode off the Frank channels become 0, not 2048, because 0 is their middle.
    auto off = Decode(PacketA0(x), PacketLayout::Channels12, 0x200, false, true);
    EXPECT_EQ(off[0], 0);
    EXPECT_EQ(off[1], 0);
    EXPECT_EQ(off[2], 0);
}

TEST(Decoder, LeadOffAndOverloadWords)
{
    // The first payload byte gives bits 0, 1 and 8 of the word and the second the chest bits from
    // bit 2 up: 0x05 becomes 0x101, and 0x01 becomes 0x04.
    EXPECT_EQ(CUsbCom::DecodeLeadOffWord(PacketB0(0x05, 0x01).data()), 0x105); // P0 bits 0, 2; V1
    EXPECT_EQ(CUsbCom::DecodeLeadOffWord(PacketB0(0x02, 0x3F).data()), 0xFE);  // all chest, one limb bit
    // Every chest electrode and two limb bits: the whole limb set counts as off.
    EXPECT_EQ(CUsbCom::DecodeLeadOffWord(PacketB0(0x03, 0x3F).data()), 0x3FF);
    // The extra chest byte lands from bit 10 up, 0x1F << 10 = 0x7C00. As one extra electrode is
    // still on, the two limb bits stay as they are; in the next case the chest is entirely off and
    // the limb set is filled up.
    EXPECT_EQ(CUsbCom::DecodeLeadOffWord(PacketB3(0x03, 0x3F, 0x1F).data()), 0x7CFF); // one extra chest on
    EXPECT_EQ(CUsbCom::DecodeLeadOffWord(PacketB3(0x06, 0x3F, 0x3F).data()), 0xFFFF);
    EXPECT_EQ(CUsbCom::DecodeOverloadWord(PacketB4(0x3ABC).data()), 0x3ABC);
    const uint8_t sync[2] = {0x7F, 0x07};
    // The sync-stream cart has its own bit order. With its ten electrodes off the word is full,
    // and the low bit of the first byte alone becomes bit 3.
    EXPECT_EQ(CUsbCom::DecodeSyncLeadOff(sync), 0x3FF);
    const uint8_t syncV1[2] = {0x01, 0x00};
    EXPECT_EQ(CUsbCom::DecodeSyncLeadOff(syncV1), 0x08);
}

TEST(Decoder, LegacyRecorderPacket)
{
    const int r[8] = {2000, 2100, 1500, 1800, 2500, 2600, 2200, 1900};
    LINK_FRAME frame {};
    Bytes packet = Packet01(r, 1, 200);
    ASSERT_EQ(CUsbCom::DecodeLegacyFrame(packet.data(), false, 0, frame), 1);
    // The recorder's first two values are inverted: II = 4096 - 2000 = 2096, III = 4096 - 2100 =
    // 1996, and I = 2096 - 1996 + 2048 = 2148.
    const int II = 4096 - r[0], III = 4096 - r[1], I = II - III + 2048;
    std::vector<int> raw = {I, II, III, 4096 - (I + II) / 2, I - (II - 2048) / 2, II - (I - 2048) / 2};
    for (int k = 0; k < 6; ++k)
        raw.push_back(r[2 + k] + (II + III - 4096) / 3);
    for (size_t c = 0; c < 12; ++c)
        EXPECT_EQ(frame.samples[c], Clamp(static_cast<int>(std::trunc((raw[c] - 2048) * 0.11 / 0.09 + 2048)), 0, 4096))
            << c;
    EXPECT_EQ(frame.pace, 1);
    EXPECT_EQ(frame.sequence, 200);

    // A payload byte without bit 7 is no packet of the recorder.
    packet[5] &= 0x7F;
    // A marker value: it must survive the call, because a rejected packet may not touch the
    // caller's frame.
    frame.samples[0] = 77;
    EXPECT_EQ(CUsbCom::DecodeLegacyFrame(packet.data(), false, 0, frame), 0);
    EXPECT_EQ(frame.samples[0], 77);

    // Lead-off word 02: bit 0 of P2 says all off, else P1 moves up one bit.
    EXPECT_EQ(CUsbCom::DecodeLegacyLeadOff(Packet02(0x85, 0x00, 0x00).data() + 1), 0x85 << 1);
    // The + 1 steps over the packet's first byte. With bit 0 of P2 set, the 0x85 in P1 is
    // disregarded and the word is just 1.
    EXPECT_EQ(CUsbCom::DecodeLegacyLeadOff(Packet02(0x85, 0x01, 0x00).data() + 1), 1);
}

TEST(Decoder, LegacyMaskingAndFrank)
{
    const int r[8] = {2000, 2100, 1500, 1800, 2500, 2600, 2200, 1900};
    LINK_FRAME frame {};
    Bytes packet = Packet01(r, 0, 0);
    ASSERT_EQ(CUsbCom::DecodeLegacyFrame(packet.data(), false, 0x02, frame), 1); // bit 1: all but III
    // The same bit means different things in the two kinds of word: for DecodeFrame bit 1 keeps
    // II, channel 1; here it keeps III, channel 2.
    for (int c = 0; c < 12; ++c)
        if (c != 2) {
            EXPECT_EQ(frame.samples[c], 2048) << c;
        }
    EXPECT_NE(frame.samples[2], 2048);
    ASSERT_EQ(CUsbCom::DecodeLegacyFrame(packet.data(), true, 0, frame), 1);
    // Unlike the A0 decoding, the electrodes go in as sent, without taking off a common part
    // first.
    const double I = r[2], E = r[3], C = r[4], A = r[5], M = r[6], H = r[7];
    const int X = static_cast<int>(std::trunc(0.61 * A + 0.171 * C - 0.781 * I));
    const int Y = static_cast<int>(std::trunc(0.345 * M + 1341.44 - H));
    const int Z = -static_cast<int>(std::trunc(0.133 * A + 0.736 * M - 0.264 * I - 0.374 * E - 0.231 * C));
    // Truncation happens twice, once to get X and once after scaling. Scaling the untruncated sum
    // could differ by a count.
    EXPECT_EQ(frame.samples[0], static_cast<int>(std::trunc(X * 0.11 / 0.09)));
    EXPECT_EQ(frame.samples[1], static_cast<int>(std::trunc(Y * 0.11 / 0.09)));
    EXPECT_EQ(frame.samples[2], static_cast<int>(std::trunc(Z * 0.11 / 0.09)));
    ASSERT_EQ(CUsbCom::DecodeLegacyFrame(packet.data(), true, 0x100, frame), 1);
    EXPECT_EQ(frame.samples[0], 0);
}

TEST(Decoder, SyncStreamPackets)
{
    const int v[8] = {2300, 1900, 2000, 2010, 2020, 2030, 2040, 2050};
    // Two steps, each truncated: a stretch by 1.1 around mid-scale, then the scale 0.1 / 0.09. For
    // 2300 the first gives 2325, and the second 277 / 0.9 + 2048 = 2355.
    auto scaled = [](int x) {
        const int stretched = static_cast<int>(std::trunc(static_cast<float>(x - 2048) * 1.1f + 2048.0f));
        return Clamp(static_cast<int>(std::trunc((stretched - 2048) * 0.1 / 0.09 + 2048)), 0, 4096);
    };
    LINK_FRAME e0 {}, e1 {};
    ASSERT_EQ(CUsbCom::DecodeLegacyFrame(PacketE0(v).data(), false, 0, e0), 1);
    // The word with its ten lowest bits set would mask an E0 packet. The checks on e1 below expect
    // real values despite it.
    ASSERT_EQ(CUsbCom::DecodeLegacyFrame(PacketE1(v).data(), false, 0x3FF, e1), 1);
    // E0: II and III; E1: II and I. E1 is never masked.
    EXPECT_EQ(e0.samples[1], scaled(2300));
    EXPECT_EQ(e0.samples[2], scaled(1900));
    // The missing limb lead is derived from the raw values and scaled afterwards: 2300 - 1900 +
    // 2048 = 2448 goes into the scaling.
    EXPECT_EQ(e0.samples[0], scaled(2300 - 1900 + 2048));
    EXPECT_EQ(e1.samples[0], scaled(1900));
    EXPECT_EQ(e1.samples[2], scaled(2300 - 1900 + 2048));
    EXPECT_EQ(e0.samples[6], scaled(2000));
    EXPECT_EQ(e1.samples[11], scaled(2050));
    LINK_FRAME masked {};
    ASSERT_EQ(CUsbCom::DecodeLegacyFrame(PacketE0(v).data(), false, 0x001, masked), 1); // bit 0: all but I
    EXPECT_EQ(masked.samples[0], e0.samples[0]);
    EXPECT_EQ(masked.samples[1], 2048);
}

TEST(Decoder, TestSignalIsATriangleEncodedAsPackets)
{
    int16_t wave[CUsbCom::kTestWaveLength];
    uint8_t packets[CUsbCom::kTestWaveLength][CUsbCom::kTestPacketBytes];
    CUsbCom::BuildTestSignal(wave, packets);
    EXPECT_EQ(wave[0], 2048);
    EXPECT_EQ(wave[50], 2248);
    EXPECT_EQ(wave[100], 2048);
    EXPECT_EQ(wave[150], 1848);
    // The wave moves 4 counts a step between 1848 and 2248. Step 199 is one step below wave[0], so
    // a repeat after it continues without a jump.
    EXPECT_EQ(wave[199], 2044);
    for (int i = 0; i < CUsbCom::kTestWaveLength; ++i) {
        EXPECT_EQ(packets[i][0], 0xA0);
        int values[14];
        // The same value goes into each channel, so one wave value is enough to rebuild the
        // expected packet.
        std::fill(values, values + 14, wave[i]);
        Bytes a1 = PacketA1(values);
        // The comparison starts at byte 1 because the identifiers differ: the test packets begin
        // with 0xA0 but carry the body of an A1 packet.
        EXPECT_TRUE(std::equal(a1.begin() + 1, a1.end(), packets[i] + 1)) << i;
    }
}

} // namespace
