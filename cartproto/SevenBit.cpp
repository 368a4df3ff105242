/*
 * Moves eight-bit data through a line that reserves bit 7 for framing. SplitHighBits and
 * RestoreHighBits do the bit work on separate buffers; PackSevenBit and UnpackSevenBit wrap them
 * for a block with its high-bit bytes in front. The flagged functions handle the inverted form. No
 * state is kept between calls.
 */
#include "cartproto/SevenBit.h"

namespace cartproto {

bool AllDataBytes(const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!IsDataByte(bytes[i]))
            return false;
    return true;
}

bool JoinDataBytes(const uint8_t* bytes, size_t count, uint32_t& value)
{
    // Four bytes give 28 bits, which fit uint32_t. On refusal value keeps what it had. Bytes 01 02
    // give (1 << 7) | 2 = 130.
    if (count == 0 || count > 4 || !AllDataBytes(bytes, count))
        return false;
    uint32_t joined = 0;
    for (size_t i = 0; i < count; ++i)
        joined = (joined << 7) | bytes[i];
    value = joined;
    return true;
}

void RestoreHighBits(const uint8_t* highBits, const uint8_t* lowParts, size_t count, size_t group, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i) {
        // With group 7, part 9 takes bit 2 of highBits[1].
        const int bit = (highBits[i / group] >> (i % group)) & 1;
        out[i] = static_cast<uint8_t>(lowParts[i] | (bit << 7));
    }
}

void SplitHighBits(const uint8_t* data, size_t count, size_t group, uint8_t* highBits, uint8_t* lowParts)
{
    // The loop below only sets bits, so old contents must be cleared first.
    for (size_t k = 0; k < HighBitBytes(count, group); ++k)
        highBits[k] = 0;
    for (size_t i = 0; i < count; ++i) {
        if (IsCommandByte(data[i]))
            highBits[i / group] = static_cast<uint8_t>(highBits[i / group] | (1 << (i % group)));
        lowParts[i] = DataByte(data[i]);
    }
}

bool UnpackSevenBit(const uint8_t* block, size_t count, uint8_t* out, size_t group)
{
    // Checking the whole block before the first write is what leaves out untouched on refusal.
    if (!AllDataBytes(block, PackedSize(count, group)))
        return false;
    RestoreHighBits(block, block + HighBitBytes(count, group), count, group, out);
    return true;
}

std::vector<uint8_t> PackSevenBit(const uint8_t* data, size_t count, size_t group)
{
    std::vector<uint8_t> block(PackedSize(count, group));
    SplitHighBits(data, count, group, block.data(), block.data() + HighBitBytes(count, group));
    return block;
}

bool AllFlaggedBytes(const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (IsDataByte(bytes[i]))
            return false;
    return true;
}

void RestoreFlaggedBits(const uint8_t* flags, const uint8_t* bytes, size_t count, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i) {
        // Flag bits run downwards, unlike the high-bit bytes: byte 0 uses bit 6, byte 6 uses bit
        // 0.
        const bool keep = (flags[i / kGroup] >> (6 - i % kGroup)) & 1;
        out[i] = keep ? bytes[i] : DataByte(bytes[i]);
    }
}

std::vector<uint8_t> PackFlagged(const uint8_t* data, size_t count)
{
    const size_t flagBytes = HighBitBytes(count);
    // The fill gives the flag bytes their bit 7 even when no flag is set.
    std::vector<uint8_t> out(flagBytes + count, 0x80);
    for (size_t i = 0; i < count; ++i) {
        if (IsCommandByte(data[i]))
            out[i / kGroup] = static_cast<uint8_t>(out[i / kGroup] | (1 << (6 - i % kGroup)));
        out[flagBytes + i] = static_cast<uint8_t>(data[i] | 0x80);
    }
    return out;
}

} // namespace cartproto
