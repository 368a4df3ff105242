/*
 * Converts between board bytes and frame records for two protocols, and maps electrode status bits
 * to the lead-off word. Because bit 7 is reserved for frame starts, the high bits of the data
 * bytes travel in separate bytes that the unpackers merge back. The two stream decoders collect
 * bytes and call the unpackers once a frame is confirmed. The 1298 decoder also remembers the
 * latest status and overload words and stamps them on arriving data frames.
 */
#include "cart/acquisition/BoardFrames.h"

uint16_t LeadWordFromBits(unsigned bits)
{
    // Board bit order to the word's order: V1..V6 fill bits 5..0, I goes to
    // bit 9, II and LL keep 7 and 8; RL (bit 6) only by the all-off rule.
    uint16_t word = 0;
    // The chest bits are mirrored: bit 0 goes to bit 5 and bit 5 to bit 0. For example, bits 0x41
    // give 0x20 from this loop and 0x200 below, so 0x220.
    for (int k = 0; k < 6; ++k) {
        if (bits & (1u << k))
            word |= uint16_t(1u << (5 - k));
    }
    if (bits & 0x40)
        word |= 0x200;
    word |= uint16_t(bits & 0x180);
    return word;
}

uint16_t LegacyLeadWord(uint8_t a, uint8_t b)
{
    // RL has no place in the 9-bit value, so it is added afterwards: a = 0x80 with b = 3 gives
    // 0x180 | 0x40 = 0x1C0.
    return uint16_t(LeadWordFromBits(a | unsigned(b & 1) << 8) | ((b & 2) ? 0x40 : 0));
}

void DecodeChannels(const RawFrame& frame, bool is1298, int channels[8])
{
    for (int k = 0; k < 4; ++k) {
        // One byte holds the top four bits of two channels, and the boards order them oppositely.
        // Bytes 0x21, 0x34, 0x56 give 0x134 and 0x256 on the legacy board, but 0x234 and 0x156 on
        // the 1298.
        const uint8_t nibbles = frame.data[3 * k];
        const int low = nibbles & 0x0F;
        const int high = nibbles >> 4;
        channels[2 * k] = frame.data[3 * k + 1] + 256 * (is1298 ? high : low);
        channels[2 * k + 1] = frame.data[3 * k + 2] + 256 * (is1298 ? low : high);
    }
}

void EncodeChannels(const int channels[8], bool is1298, RawFrame& frame)
{
    for (int k = 0; k < 4; ++k) {
        // Values outside 0..4095 wrap instead of clamping: 4096 becomes 0 and -1 becomes 4095.
        const int a = channels[2 * k] & 0xFFF;
        const int b = channels[2 * k + 1] & 0xFFF;
        const int nibA = a >> 8;
        const int nibB = b >> 8;
        frame.data[3 * k] = uint8_t(is1298 ? (nibA << 4 | nibB) : (nibB << 4 | nibA));
        frame.data[3 * k + 1] = uint8_t(a & 0xFF);
        frame.data[3 * k + 2] = uint8_t(b & 0xFF);
    }
}

int UnpackFrameOld(const uint8_t* frame, RawFrame& record, LeadStatus& status)
{
    // The check comes before any write, so a rejected frame leaves record and status as they were.
    for (int i = 1; i < kLegacyFrameBytes; ++i) {
        if (frame[i] & 0x80)
            return 0;
    }
    status.a = uint8_t((frame[2] & 0x7F) | ((frame[0] & 0x01) << 7));
    status.b = frame[3];
    for (int i = 0; i < 12; ++i) {
        // Byte 0 shares its bits: 0 is the top bit of status A, 1 is pace, and 2..6 are the high
        // bits of data 0..4. Byte 1 carries those of data 5..11.
        const int highBit = i < 5 ? (frame[0] >> (2 + i)) & 1 : (frame[1] >> (i - 5)) & 1;
        record.data[i] = uint8_t(frame[4 + i] | (highBit << 7));
    }
    record.pace = uint8_t((frame[0] >> 1) & 1);
    record.spare = 0;
    record.leadoff = 0;
    record.over = 0;
    return 1;
}

void PackFrameOld(const RawFrame& record, const LeadStatus& status, uint8_t* frame)
{
    frame[0] = uint8_t(0x80 | (status.a >> 7) | ((record.pace ? 1 : 0) << 1));
    frame[1] = 0;
    for (int i = 0; i < 12; ++i) {
        const int highBit = record.data[i] >> 7;
        if (i < 5)
            frame[0] |= uint8_t(highBit << (2 + i));
        else
            frame[1] |= uint8_t(highBit << (i - 5));
        frame[4 + i] = record.data[i] & 0x7F;
    }
    frame[2] = status.a & 0x7F;
    frame[3] = status.b & 0x7F;
}

int UnpackFrame1298(const uint8_t* payload, RawFrame& record)
{
    for (int i = 0; i < k1298DataPayload; ++i) {
        if (payload[i] & 0x80)
            return 0;
    }
    for (int i = 0; i < 12; ++i) {
        const int highBit = i < 7 ? (payload[0] >> i) & 1 : (payload[1] >> (i - 7)) & 1;
        record.data[i] = uint8_t(payload[2 + i] | (highBit << 7));
    }
    return 1;
}

void PackFrame1298(const RawFrame& record, uint8_t* frame15)
{
    frame15[0] = 0xA0;
    frame15[1] = 0;
    frame15[2] = 0;
    for (int i = 0; i < 12; ++i) {
        const int highBit = record.data[i] >> 7;
        if (i < 7)
            frame15[1] |= uint8_t(highBit << i);
        else
            frame15[2] |= uint8_t(highBit << (i - 7));
        frame15[3 + i] = record.data[i] & 0x7F;
    }
}

void Decode1298LeadStatus(uint8_t b1, uint8_t b2, bool isAds131, LeadStatus& status, uint16_t& leadoff)
{
    const int limbs = b1 & 7;
    const bool twoLimbs = limbs == 3 || limbs == 5 || limbs == 6 || limbs == 7;
    // Values 3, 5, 6 and 7 have at least two of the three limb bits set. Together with all six
    // chest bits they count as everything off; for the ADS131 the RL bit stays clear, hence 0x3BF.
    if (twoLimbs && (b2 & 0x3F) == 0x3F) {
        status.a = 0xFF;
        status.b = isAds131 ? 1 : 3;
        leadoff = isAds131 ? 0x3BF : 0x3FF;
        return;
    }
    // The limb bits are scattered: b1 bit 1 goes to A bit 6, bit 0 to A bit 7 and bit 2 to B. So
    // b1 = 5, b2 = 1 gives A = 0x81, B = 1 and word 0x1A0.
    status.a = uint8_t((b2 & 0x3F) | ((b1 & 2) << 5) | ((b1 & 1) << 7));
    status.b = uint8_t((b1 >> 2) & 1);
    leadoff = LeadWordFromBits(status.a | (unsigned(status.b) << 8));
}

void Decode1298Overload(uint8_t b1, uint8_t b2, const LeadStatus& status, uint8_t& overByte, uint16_t& over)
{
    uint8_t o = uint8_t(((b1 >> 2) & 0x1F) | ((b2 & 1) << 5) | ((b1 & 3) << 6));
    // With any limb electrode off the whole overload result is cleared; past this point only chest
    // bits need masking.
    if ((status.a & 0xC0) || status.b) {
        overByte = 0;
        over = 0;
        return;
    }
    o &= uint8_t(~(status.a & 0x3F));
    overByte = o;
    over = LeadWordFromBits(o);
}

bool CLegacyDecoder::Feed(uint8_t byte, RawFrame& record, LeadStatus& status)
{
    bool complete = false;
    if (byte & 0x80) {
        // A full frame is delivered only when the next start byte arrives, so the newest one stays
        // pending until then. A start byte after fewer than 16 bytes discards the fragment.
        if (m_count == kLegacyFrameBytes) {
            complete = UnpackFrameOld(m_frame, record, status) == 1;
            if (!complete)
                ++m_dropped;
        } else if (m_count > 0) {
            ++m_dropped;
        }
        m_frame[0] = byte;
        m_count = 1;
        return complete;
    }
    if (m_count == 0)
        return false;
    if (m_count == kLegacyFrameBytes) {
        // The byte after a frame must start the next one.
        ++m_dropped;
        m_count = 0;
        return false;
    }
    m_frame[m_count++] = byte;
    return false;
}

namespace {

int PayloadBytes(uint8_t type)
{
    if (type >= 0xA0 && type <= 0xAF)
        return k1298DataPayload;
    switch (type) {
    case 0xB0:
    case 0xB4:
        return 2;
    case 0xB1:
    case 0xEE:
    case 0xF5:
        return 1;
    default:
        return -1;
    }
}

} // namespace

void C1298Decoder::Feed(uint8_t byte, std::vector<RawFrame>& out)
{
    if (byte & 0x80) {
        // A confirmed frame is completed before the new type overwrites m_type. Otherwise an
        // unfinished payload or an unknown type counts as one dropped frame.
        if (m_waitTrailer)
            Complete(out);
        else if (m_need >= 0 || (m_type != 0 && PayloadBytes(m_type) < 0))
            ++m_dropped;
        m_waitTrailer = false;
        m_type = byte;
        m_need = PayloadBytes(byte);
        m_have = 0;
        return;
    }
    if (m_waitTrailer) {
        ++m_dropped;
        m_waitTrailer = false;
        m_need = -1;
        m_type = 0;
        return;
    }
    if (m_need < 0)
        return;
    m_payload[m_have++] = byte;
    if (m_have < m_need)
        return;
    if (m_type == 0xEE || m_type == 0xF5) {
        // Events and acknowledgements carry no trailer.
        Complete(out);
        m_need = -1;
        m_type = 0;
    } else {
        m_waitTrailer = true;
    }
}

void C1298Decoder::Complete(std::vector<RawFrame>& out)
{
    const uint8_t type = m_type;
    m_need = -1;
    if (type >= 0xA0 && type <= 0xAF) {
        RawFrame record;
        if (UnpackFrame1298(m_payload, record) != 1) {
            ++m_dropped;
            return;
        }
        record.leadoff = m_leadoff;
        record.over = m_over;
        record.pace = 0;
        // Frame n goes to slot n % 8 and releases frame n - 7, so the first output comes with the
        // eighth frame. Status words are stamped on arrival, not on release.
        m_delay[m_dataFrames % 8] = record;
        if (m_dataFrames >= 7)
            out.push_back(m_delay[(m_dataFrames - 7) % 8]);
        ++m_dataFrames;
        return;
    }
    switch (type) {
    case 0xB1:
        // The payload counts back from the newest frame: with 10 frames received, 2 marks frame 7
        // counted from 0. The second test rejects a reference to before the first frame.
        if (m_payload[0] < 8 && m_dataFrames > m_payload[0])
            m_delay[(m_dataFrames - m_payload[0] - 1) % 8].pace = 1;
        break;
    case 0xB0:
        Decode1298LeadStatus(m_payload[0], m_payload[1], m_isAds131, m_status, m_leadoff);
        break;
    case 0xB4:
        Decode1298Overload(m_payload[0], m_payload[1], m_status, m_overByte, m_over);
        break;
    case 0xEE:
        m_lastEvent = m_payload[0];
        break;
    default:
        break;
    }
}

int BoardFeatureLevel(int major, int minor, int patch)
{
    // Packing two decimal digits per part makes versions comparable as numbers, provided minor and
    // patch stay below 100: 17.2.5 becomes 170205, level 1.
    const long version = major * 10000L + minor * 100L + patch;
    if (version < 160401)
        return 0;
    if (version <= 190710)
        return 1;
    return 2;
}
