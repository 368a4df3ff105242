#pragma once
// Bytes on the cart's serial line.
//
// Rules of the byte layer:
// 1. Command and header bytes have bit 7 set; data bytes have it clear, so a
//    receiver finds the next command or header after a loss.
// 2. Data bytes that need eight bits travel as a block: the high-bit bytes
//    first, then the data bytes with bit 7 cleared. Bit i of high-bit byte k
//    is bit 7 of data byte group·k + i; the group is 7 (6 in the sync-stream
//    cart's E0 and E1 packets).
// 3. Numbers of 14 bits travel as two data bytes, the high seven bits first.
// 4. The legacy recorder inverts rule 1: its payload bytes all have bit 7
//    set, and flag bytes in front tell which data bytes really have it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cartproto {

constexpr size_t kGroup = 7;

// Results: true for a command or header byte (bit 7 set).
constexpr bool IsCommandByte(uint8_t byte)
{
    return (byte & 0x80) != 0;
}
// Results: true for a data byte (bit 7 clear).
constexpr bool IsDataByte(uint8_t byte)
{
    return (byte & 0x80) == 0;
}
// Results: the low seven bits of the value, as a data byte.
constexpr uint8_t DataByte(int value)
{
    return static_cast<uint8_t>(value & 0x7F);
}
// Results: true when every one of the `count` bytes is a data byte.
bool AllDataBytes(const uint8_t* bytes, size_t count);

// Results: the value of two data bytes, high seven bits first (0 .. 16383);
// bit 7 of either byte is ignored.
constexpr int Join14(uint8_t high7, uint8_t low7)
{
    return (DataByte(high7) << 7) | DataByte(low7);
}
// Results: true with `value` the number that `count` (1 .. 4) data bytes
// carry, seven bits each, the high bits first; false when a byte has bit 7
// set (rule 1): such a byte was not sent as part of a number, so the number
// is refused rather than taken with the bit dropped.
[[nodiscard]] bool JoinDataBytes(const uint8_t* bytes, size_t count, uint32_t& value);
// Results: true with `count` the length a block's length byte gives (0 ..
// 127); false when the byte has bit 7 set.
[[nodiscard]] constexpr bool BlockLength(uint8_t byte, size_t& count)
{
    if (!IsDataByte(byte))
        return false;
    count = byte;
    return true;
}
// Results: true when `bytes` make whole frames of `leads` 16-bit samples.
constexpr bool IsWholeFrames(int64_t bytes, int leads)
{
    return leads > 0 && bytes >= 0 && bytes % (2 * leads) == 0;
}

// Results: the two data bytes of the value's low 14 bits, high seven first.
constexpr void Split14(int value, uint8_t& high7, uint8_t& low7)
{
    high7 = DataByte(value >> 7);
    low7 = DataByte(value);
}

// Results: the high-bit bytes a block of `count` data bytes needs,
// ceil(count / group).
constexpr size_t HighBitBytes(size_t count, size_t group = kGroup)
{
    return (count + group - 1) / group;
}
// Results: the bytes a block of `count` data bytes takes on the line:
// count + ceil(count / group).
constexpr size_t PackedSize(size_t count, size_t group = kGroup)
{
    return count + HighBitBytes(count, group);
}

// Rebuilds `count` data bytes from their 7-bit parts and the high-bit bytes
// that cover them (which may stand apart from the parts): a part's own bit 7
// is kept, so a damaged part stays visible. `out` receives `count` bytes and
// may be `lowParts` itself.
void RestoreHighBits(const uint8_t* highBits, const uint8_t* lowParts, size_t count, size_t group, uint8_t* out);
// Splits `count` data bytes into HighBitBytes(count, group) high-bit bytes
// and `count` 7-bit parts.
void SplitHighBits(const uint8_t* data, size_t count, size_t group, uint8_t* highBits, uint8_t* lowParts);

// Unpacks a block (high-bit bytes first, then the parts) into `count` data
// bytes. Every byte of a block is a data byte (rule 1): one with bit 7 set
// was not sent as such, so the block is refused rather than taken with a
// wrong bit.
// Results: true with `count` bytes in out; false, out untouched, when a byte
// of the block's PackedSize(count, group) has bit 7 set.
[[nodiscard]] bool UnpackSevenBit(const uint8_t* block, size_t count, uint8_t* out, size_t group = kGroup);
// Results: the block of the `count` data bytes, PackedSize(count, group) bytes.
std::vector<uint8_t> PackSevenBit(const uint8_t* data, size_t count, size_t group = kGroup);

// --- The legacy recorder's inverted form (rule 4) --------------------------

// Results: true when every one of the `count` bytes has bit 7 set.
bool AllFlaggedBytes(const uint8_t* bytes, size_t count);
// Rebuilds `count` data bytes: data byte i keeps bit 7 of bytes[i] when bit
// 6 - (i mod 7) of flags[i / 7] is set and loses it otherwise.
void RestoreFlaggedBits(const uint8_t* flags, const uint8_t* bytes, size_t count, uint8_t* out);
// Results: the flag bytes (ceil(count / 7), bit 7 set) followed by the data
// bytes with bit 7 set.
std::vector<uint8_t> PackFlagged(const uint8_t* data, size_t count);

} // namespace cartproto
