// The link's packet decoders: pure functions of the packet bytes, the part,
// the lead-off word in force and the firmware's gain switch.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "cartproto/SamplePairs.h"
#include "cartproto/SevenBit.h"
#include "workstation/cartlink/UsbCom.h"

namespace {

using cartproto::NibbleOrder;

// Centre of the 12-bit sample range and the zero line of every Wilson channel: a masked channel is
// set to it, not to 0.
constexpr int kMid = 2048;

inline int Clamp(int x, int low, int high)
{
    return std::min(std::max(x, low), high);
}

// Keep is the index of the one channel left alone; -1 matches no index, so every channel is
// masked.
void MaskAll(int16_t* out, int channels, int keep)
{
    for (int c = 0; c < channels; ++c)
        if (c != keep)
            out[c] = kMid;
}

// Frank X, Y, Z from the electrodes I, E, C, A, M, H (x[2] to x[7]).
void FrankLeads(const int* x, int out[3])
{
    // The weights of X and of Z each sum to zero, so the common offset of 2048 cancels. Y uses H
    // with weight 1 and M with 0.345, and 1341.44 is the missing 0.655 * 2048. With all electrodes
    // at 2048, all three results are 0: Frank output is centred on 0, not on kMid.
    const double I = x[2], E = x[3], C = x[4], A = x[5], M = x[6], H = x[7];
    out[0] = static_cast<int>(std::trunc(0.61 * A + 0.171 * C - 0.781 * I));
    out[1] = static_cast<int>(std::trunc(0.345 * M + 1341.44 - H));
    out[2] = -static_cast<int>(std::trunc(0.133 * A + 0.736 * M - 0.264 * I - 0.374 * E - 0.231 * C));
}

} // namespace

int CUsbCom::PacketLength(uint8_t header)
{
    // Lengths count the header byte: A1 is 1 + 2 high-bit bytes + 12 data + 2 high-bit bytes + 9
    // data = 26. DecodeFrame does no length check of its own, so the caller must hold the whole
    // packet first.
    switch (header) {
    case 0xA0:
        return 15;
    case 0xA1:
        return 26;
    case 0xA2:
        return 20;
    case 0xB0:
        return 3;
    case 0xB3:
        return 4;
    case 0xB4:
        return 3;
    case 0xB1:
        return 2;
    case 0xB2:
        return 2;
    case 0xB5:
        return 7;
    case 0xF5:
        return 2;
    default:
        return 0;
    }
}

void CUsbCom::DeriveLimbLeads(const int* x, int chestValues, int low, int high, int16_t* out)
{
    const int I = Clamp(x[0], low, high);
    const int II = Clamp(x[1], low, high);
    out[0] = static_cast<int16_t>(I);
    out[1] = static_cast<int16_t>(II);
    out[2] = static_cast<int16_t>(Clamp(II - I + kMid, low, high));
    out[3] = static_cast<int16_t>(Clamp(4096 - (I + II) / 2, low, high));
    out[4] = static_cast<int16_t>(Clamp(I - (II - kMid) / 2, low, high));
    out[5] = static_cast<int16_t>(Clamp(II - (I - kMid) / 2, low, high));
    for (int k = 0; k < chestValues; ++k)
        out[6 + k] = static_cast<int16_t>(Clamp(x[2 + k], low, high));
}

void CUsbCom::DecodeFrame(const uint8_t* packet, PacketLayout layout, bool frank, int32_t leadOff, bool gainSwitch,
                          int16_t out[18])
{
    std::memset(out, 0, 18 * sizeof(int16_t));
    uint8_t data[21] = {};
    cartproto::RestoreHighBits(packet + 1, packet + 3, 12, cartproto::kGroup, data);
    if (layout == PacketLayout::Channels18)
        cartproto::RestoreHighBits(packet + 15, packet + 17, 9, cartproto::kGroup, data + 12);
    const int values = layout == PacketLayout::Channels12 ? 8 : 14;
    int x[14];
    cartproto::UnpackPairs(data, static_cast<size_t>(values), NibbleOrder::FirstHigh, x);

    int low = 0, high = 4096;
    // Newer firmware needs a stretch by 1.1 about the centre, so 2148 becomes 2158. The limits
    // widen with it to 2200 either side of kMid, and samples may then be negative or exceed 4096.
    if (gainSwitch) {
        for (int i = 0; i < values; ++i)
            x[i] = static_cast<int>(std::trunc((x[i] - kMid) * 440 / 400.0 + kMid));
        low = -152;
        high = 4248;
    }

    if (frank) {
        const int c1 = Clamp(x[1], low, high);
        const int c2 = Clamp(x[1] - x[0] + kMid, low, high);
        const int k = (c1 + c2 - high) / 3;
        for (int i = 2; i < 8; ++i)
            x[i] = Clamp(x[i] - k, low, high);
        int xyz[3];
        FrankLeads(x, xyz);
        // A lead-off in bits 0 to 9 leaves X, Y and Z at the zeros set on entry, which is their
        // centre line. Bits 10 to 15 belong to the six extra chest channels, which the Frank leads
        // do not use.
        if ((leadOff & 0x3FF) == 0)
            for (int i = 0; i < 3; ++i)
                out[i] = static_cast<int16_t>(xyz[i]);
        return;
    }

    const int channels = values == 8 ? 12 : 18;
    DeriveLimbLeads(x, values - 2, low, high, out);
    if (leadOff == 0)
        return;
    // Masking comes after the derivation, so a masked channel holds exactly kMid. Bit 9 blanks
    // everything and bit 8 keeps only lead I; either one decides alone, and the lower bits are
    // then not looked at.
    if (leadOff & 0x200) {
        MaskAll(out, channels, -1);
    } else if (leadOff & 0x100) {
        MaskAll(out, channels, 0);
    } else {
        if (leadOff & 0x1)
            MaskAll(out, channels, -1);
        if (leadOff & 0x2)
            MaskAll(out, channels, 1);
        // Bits 2 to 7 map to the chest channels out[6] to out[11]: a word of 0x14 blanks out[6]
        // and out[8].
        for (int b = 2; b <= 7; ++b)
            if (leadOff & (1 << b))
                out[6 + b - 2] = kMid;
        if (channels == 18)
            for (int b = 10; b <= 15; ++b)
                if (leadOff & (1 << b))
                    out[12 + b - 10] = kMid;
    }
}

int CUsbCom::DecodeLegacyFrame(const uint8_t* packet, bool frank, int32_t leadOff, LINK_FRAME& out)
{
    const uint8_t header = packet[0];
    const uint8_t* p = packet + 1;
    int16_t ch[12] = {};
    uint8_t pace = 0, sequence = 0;
    double gain;

    if (header == 0x01) {
        // A rejected packet returns before out is touched, so the caller's frame keeps its old
        // content.
        if (!cartproto::AllFlaggedBytes(p, 16))
            return 0;
        uint8_t data[14];
        cartproto::RestoreFlaggedBits(p, p + 2, 14, data);
        int r[8];
        cartproto::UnpackPairs(data, 8, NibbleOrder::FirstHigh, r);
        pace = data[12];
        sequence = data[13];
        if (frank) {
            std::memset(out.samples, 0, sizeof out.samples);
            // Frank values are centred on 0, so they are scaled without an offset: 100 becomes
            // 122.
            if ((leadOff & 0x1FF) == 0) {
                int xyz[3];
                FrankLeads(r, xyz);
                for (int i = 0; i < 3; ++i)
                    out.samples[i] = static_cast<int16_t>(std::trunc(xyz[i] * 0.11 / 0.09));
            }
            out.pace = pace;
            out.sequence = sequence;
            return 1;
        }
        const int II = Clamp(4096 - r[0], 0, 4096);
        const int III = Clamp(4096 - r[1], 0, 4096);
        const int I = Clamp(II - III + kMid, 0, 4096);
        ch[0] = static_cast<int16_t>(I);
        ch[1] = static_cast<int16_t>(II);
        ch[2] = static_cast<int16_t>(III);
        for (int k = 0; k < 6; ++k)
            ch[6 + k] = static_cast<int16_t>(Clamp(r[2 + k] + (II + III - 4096) / 3, 0, 4096));
        gain = 0.11;
    } else if (header == 0xE0 || header == 0xE1) {
        uint8_t data[12];
        cartproto::RestoreHighBits(p, p + 2, 12, 6, data);
        int v[8];
        cartproto::UnpackPairs(data, 8, NibbleOrder::FirstLow, v);
        const int II = v[0];
        // E0 carries II and III, E1 carries II and I; the absent one is calculated. Neither has
        // pace or sequence bytes, so both stay 0.
        const int I = header == 0xE0 ? Clamp(II - v[1] + kMid, 0, 4096) : v[1];
        const int III = header == 0xE0 ? v[1] : Clamp(II - I + kMid, 0, 4096);
        ch[0] = static_cast<int16_t>(I);
        ch[1] = static_cast<int16_t>(II);
        ch[2] = static_cast<int16_t>(III);
        for (int k = 0; k < 6; ++k)
            ch[6 + k] = static_cast<int16_t>(v[2 + k]);
        gain = 0.1;
    } else {
        return 0;
    }

    {
        const int I = ch[0], II = ch[1];
        ch[3] = static_cast<int16_t>(Clamp(4096 - (I + II) / 2, 0, 4096));
        ch[4] = static_cast<int16_t>(Clamp(I - (II - kMid) / 2, 0, 4096));
        ch[5] = static_cast<int16_t>(Clamp(II - (I - kMid) / 2, 0, 4096));
    }
    // This extra 1.1 brings the sync-stream cart's 0.1 up to the legacy recorder's 0.11, so both
    // end on the same scale: 2148 becomes 2158 here and 2170 below, as it does for the recorder in
    // one step.
    if (header != 0x01) {
        for (int c = 0; c < 12; ++c)
            ch[c] =
                static_cast<int16_t>(std::trunc(static_cast<float>(ch[c] - kMid) * 1.1f + static_cast<float>(kMid)));
    }
    for (int c = 0; c < 12; ++c)
        ch[c] = static_cast<int16_t>(Clamp(static_cast<int>(std::trunc((ch[c] - kMid) * gain / 0.09 + kMid)), 0, 4096));

    if (header == 0x01 && leadOff != 0) {
        if ((leadOff & 0x1) || (leadOff & 0x1FE) == 0x1FE) {
            MaskAll(ch, 12, -1);
        } else {
            // The two passes add up: bit 1 keeps only III, bit 2 only II, and with both set
            // nothing survives, since the first pass has already blanked II.
            if (leadOff & 0x2)
                MaskAll(ch, 12, 2);
            if (leadOff & 0x4)
                MaskAll(ch, 12, 1);
            for (int b = 3; b <= 8; ++b)
                if (leadOff & (1 << b))
                    ch[6 + b - 3] = kMid;
        }
    } else if (header == 0xE0 && leadOff != 0) {
        if (leadOff & 0x200) {
            MaskAll(ch, 12, -1);
        } else if (leadOff & 0x1) {
            MaskAll(ch, 12, 0);
        } else {
            if (leadOff & 0x2)
                MaskAll(ch, 12, -1);
            if (leadOff & 0x4)
                MaskAll(ch, 12, 1);
            for (int b = 3; b <= 8; ++b)
                if (leadOff & (1 << b))
                    ch[6 + b - 3] = kMid;
        }
    }

    std::memset(out.samples, 0, sizeof out.samples);
    std::memcpy(out.samples, ch, sizeof ch);
    out.pace = pace;
    out.sequence = sequence;
    return 1;
}

int32_t CUsbCom::DecodeLeadOffWord(const uint8_t* packet)
{
    const bool extended = packet[0] == 0xB3;
    const int p0 = packet[1], p1 = packet[2], p2 = extended ? packet[3] : 0;
    // Bits 0 and 1 stay in place, the chest bits go to 2 to 7, the third limb bit to 8 and the
    // extra chest bits of B3 to 10 to 15. Bit 9 is not in the packet.
    int32_t w = (p0 & 0x1) | (p0 & 0x2) | ((p1 & 0x3F) << 2) | (((p0 >> 2) & 1) << 8);
    if (extended)
        w |= (p2 & 0x3F) << 10;
    const bool chestAllOff = (w & 0xFC) == 0xFC && (!extended || (w & 0xFC00) == 0xFC00);
    const int limbBits = (w & 0x1) + ((w >> 1) & 1) + ((w >> 8) & 1);
    // With every chest electrode and at least two limb bits off, all limb bits and bit 9 are set.
    // Payload 05 3F gives 0x1FD, raised to 0x3FF; without bit 9, DecodeFrame would still show lead
    // I.
    if (chestAllOff && limbBits >= 2)
        w |= 0x303;
    return w;
}

int32_t CUsbCom::DecodeOverloadWord(const uint8_t* packet)
{
    return cartproto::Join14(packet[2], packet[1]); // low seven bits first
}

int32_t CUsbCom::DecodeSyncLeadOff(const uint8_t* payload)
{
    const int p0 = payload[0], p1 = payload[1];
    // Bits 0 and 1 of the second byte swap places. Payload 41 02 gives 0x0D: bits 0, 2 and 3.
    return ((p1 >> 1) & 1) | ((p1 & 1) << 1) | (((p0 >> 6) & 1) << 2) | ((p0 & 0x3F) << 3) | (((p1 >> 2) & 1) << 9);
}

int32_t CUsbCom::DecodeLegacyLeadOff(const uint8_t* payload)
{
    uint8_t p[2];
    cartproto::RestoreFlaggedBits(payload, payload + 1, 2, p);
    // Bit 0 overrides all others, as DecodeLegacyFrame then blanks every channel anyway. Otherwise
    // the first byte moves up one place, so FF becomes 0x1FE, which blanks everything too.
    return (p[1] & 1) ? 1 : (p[0] << 1);
}

void CUsbCom::BuildTestSignal(int16_t wave[kTestWaveLength], uint8_t packets[kTestWaveLength][kTestPacketBytes])
{
    // The wave is a triangle rising to 2248 at 50, falling to 1848 at 150 and ending on 2044 at
    // 199, so that it repeats without a jump. The mirrored quarters read earlier entries, so the
    // loops must run in this order.
    for (int i = 0; i <= 50; ++i)
        wave[i] = static_cast<int16_t>(kMid + 4 * i);
    for (int i = 51; i <= 100; ++i)
        wave[i] = wave[100 - i];
    for (int i = 101; i <= 150; ++i)
        wave[i] = static_cast<int16_t>(kMid - 4 * (i - 100));
    for (int i = 151; i < kTestWaveLength; ++i)
        wave[i] = wave[300 - i];
    for (int i = 0; i < kTestWaveLength; ++i) {
        // Every value of the packet is the wave's sample, in the A1 layout.
        int values[14];
        std::fill(std::begin(values), std::end(values), static_cast<int>(wave[i]));
        const std::vector<uint8_t> data = cartproto::PackPairs(values, 14, NibbleOrder::FirstHigh);
        uint8_t* p = packets[i];
        std::memset(p, 0, kTestPacketBytes);
        p[0] = 0xA0;
        // Blocks: 7 + 5 data bytes behind p[1], p[2]; 7 + 2 behind p[15], p[16].
        cartproto::SplitHighBits(data.data(), 12, cartproto::kGroup, p + 1, p + 3);
        cartproto::SplitHighBits(data.data() + 12, 9, cartproto::kGroup, p + 15, p + 17);
    }
}
