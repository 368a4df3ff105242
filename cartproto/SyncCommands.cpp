/*
 * Builds and reads the byte layouts of the case-data header, the live frame and the status packet.
 * The functions are stateless and write into the caller's buffers or return a vector. Live samples
 * go through OffsetBinary, are packed in pairs into 12 raw bytes, and then pass through the 7-bit
 * split; ParseLiveFrame runs the same steps backwards.
 */
#include "cartproto/SyncCommands.h"

#include <algorithm>

#include "cartproto/SevenBit.h"

namespace cartproto::sync {

const uint8_t kHandshakeKey[kHandshakeBytes] = {0x54, 0x41, 0x56, 0x52, 0x4F, 0x41, 0x2D, 0x53,
                                                0x59, 0x4E, 0x43, 0x2D, 0x4C, 0x49, 0x4E, 0x4B};

std::vector<uint8_t> CaseDataHeader(uint32_t size)
{
    // A size of 300 gives 88 40 00 02 2C, since 300 = 2 * 128 + 44.
    return {kCaseData, static_cast<uint8_t>(0x40 | ((size >> 21) & 0x3F)), DataByte(static_cast<int>(size >> 14)),
            DataByte(static_cast<int>(size >> 7)), DataByte(static_cast<int>(size))};
}

bool ParseCaseDataHeader(const uint8_t header[4], uint32_t& size, bool& deflated)
{
    uint32_t bits = 0;
    if (!JoinDataBytes(header, 4, bits))
        return false;
    // Bit 6 of the first byte lands on bit 27 of the joined number, just above the 27 size bits,
    // so the mask removes the mark.
    size = bits & kMaxCaseDataBytes;
    deflated = (bits >> 27) != 0;
    return true;
}

namespace {

// The eight leads of a live frame: II, III, V1..V6.
constexpr int kLiveLeads[8] = {1, 2, 6, 7, 8, 9, 10, 11};

unsigned OffsetBinary(int16_t sample)
{
    // Clamping comes first because the mask alone would wrap: 3000 is held at 2047 and becomes
    // 4095, while 0 becomes 2048.
    const int held = std::clamp<int>(sample, kLiveSampleMin, kLiveSampleMax);
    return static_cast<unsigned>(held + 2048) & 0xFFF;
}

} // namespace

void BuildLiveFrame(const int16_t frame[12], bool paced, uint8_t out[kLiveFrameBytes])
{
    unsigned s[8];
    for (int i = 0; i < 8; ++i)
        s[i] = OffsetBinary(frame[kLiveLeads[i]]);
    uint8_t raw[12];
    for (int pair = 0; pair < 4; ++pair) {
        const unsigned a = s[2 * pair], b = s[2 * pair + 1];
        // The second value of the pair goes in the high nibble. Samples 0 and -1 become 0x800 and
        // 0x7FF, so the three bytes are 78 00 FF.
        raw[3 * pair] = static_cast<uint8_t>(((b >> 8) << 4) | (a >> 8));
        raw[3 * pair + 1] = static_cast<uint8_t>(a & 0xFF);
        raw[3 * pair + 2] = static_cast<uint8_t>(b & 0xFF);
    }
    out[0] = paced ? 0xF0 : 0xE0;
    // Both high-bit bytes precede all the parts, so each half of six is split separately: out[1]
    // covers out[3..8], out[2] covers out[9..14].
    SplitHighBits(raw, 6, 6, &out[1], &out[3]);
    SplitHighBits(raw + 6, 6, 6, &out[2], &out[9]);
}

bool ParseLiveFrame(const uint8_t in[kLiveFrameBytes], int16_t samples[8], bool& paced)
{
    if (in[0] != 0xE0 && in[0] != 0xF0)
        return false;
    paced = in[0] == 0xF0;
    uint8_t raw[12];
    RestoreHighBits(&in[1], &in[3], 6, 6, raw);
    RestoreHighBits(&in[2], &in[9], 6, 6, raw + 6);
    for (int pair = 0; pair < 4; ++pair) {
        const unsigned a = ((raw[3 * pair] & 0x0F) << 8) | raw[3 * pair + 1];
        const unsigned b = ((raw[3 * pair] >> 4) << 8) | raw[3 * pair + 2];
        samples[2 * pair] = static_cast<int16_t>(static_cast<int>(a) - 2048);
        samples[2 * pair + 1] = static_cast<int16_t>(static_cast<int>(b) - 2048);
    }
    return true;
}

void BuildStatusPacket(uint8_t leadOffA, uint8_t leadOffB, int filterState, uint8_t out[kStatusBytes])
{
    out[0] = 0xA0;
    out[1] = DataByte(leadOffA);
    // Bit 0 is bit 7 of leadOffA, bits 1-2 come from leadOffB and bits 4-6 from filterState; bit 7
    // stays clear. Inputs 0x81, 2 and 5 give 0x55.
    out[2] = static_cast<uint8_t>((leadOffA >> 7) | ((leadOffB & 3) << 1) | ((filterState & 7) << 4));
}

} // namespace cartproto::sync
