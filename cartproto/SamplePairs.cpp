/*
 * Converts between 12-bit values and a packed form of three bytes per pair: one byte with both
 * upper nibbles, then the two low bytes. Both directions must use the same nibble order, or the
 * upper nibbles of each pair change places.
 */
#include "cartproto/SamplePairs.h"

namespace cartproto {

// An odd last value is not written to out.
void UnpackPairs(const uint8_t* bytes, size_t values, NibbleOrder order, int* out)
{
    const bool firstHigh = order == NibbleOrder::FirstHigh;
    for (size_t q = 0; q < values / 2; ++q) {
        const uint8_t nibbles = bytes[3 * q];
        const int high = nibbles >> 4, low = nibbles & 0x0F;
        out[2 * q] = ((firstHigh ? high : low) << 8) | bytes[3 * q + 1];
        out[2 * q + 1] = ((firstHigh ? low : high) << 8) | bytes[3 * q + 2];
    }
}

std::vector<uint8_t> PackPairs(const int* values, size_t count, NibbleOrder order)
{
    std::vector<uint8_t> out;
    out.reserve(count / 2 * 3);
    for (size_t i = 0; i + 1 < count; i += 2) {
        // Keeps the low 12 bits, so 0x1005 is packed as 0x005.
        const int first = values[i] & 0xFFF, second = values[i + 1] & 0xFFF;
        const int firstNibble = first >> 8, secondNibble = second >> 8;
        // With FirstHigh, 0x123 and 0x456 become 0x14, 0x23, 0x56; otherwise the first byte is
        // 0x41.
        out.push_back(static_cast<uint8_t>(order == NibbleOrder::FirstHigh ? (firstNibble << 4) | secondNibble
                                                                           : (secondNibble << 4) | firstNibble));
        out.push_back(static_cast<uint8_t>(first & 0xFF));
        out.push_back(static_cast<uint8_t>(second & 0xFF));
    }
    return out;
}

} // namespace cartproto
