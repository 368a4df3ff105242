#pragma once
// 12-bit sample values on the cart's serial line: two values in three bytes.
// The first byte holds bits 8-11 of both values, the second the low eight
// bits of the first value, the third those of the second.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cartproto {

enum class NibbleOrder {
    FirstHigh, // the first value's bits 8-11 in the high nibble (packet carts, legacy recorder)
    FirstLow,  // in the low nibble (sync-stream cart, downloaded 12-channel packets)
};

// Unpacks `values` values (an even count) from values / 2 three-byte groups.
void UnpackPairs(const uint8_t* bytes, size_t values, NibbleOrder order, int* out);
// Results: the three-byte groups of `count` values (an odd last value is
// dropped); each value's low 12 bits are kept.
std::vector<uint8_t> PackPairs(const int* values, size_t count, NibbleOrder order);

} // namespace cartproto
