/*
 * Converts sample blocks by a plain copy where the host's byte order matches the file's, else
 * value by value; count is in samples, not bytes, and the two buffers must not overlap.
 */
#include "workstation/analysis/LittleEndian.h"

#include <bit>

namespace le {

void DecodeSamples(const uint8_t* bytes, int16_t* samples, size_t count)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(samples, bytes, count * 2);
    } else {
        for (size_t i = 0; i < count; ++i)
            samples[i] = GetI16(bytes, 2 * i);
    }
}

void EncodeSamples(const int16_t* samples, uint8_t* bytes, size_t count)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, samples, count * 2);
    } else {
        for (size_t i = 0; i < count; ++i)
            PutI16(bytes, 2 * i, samples[i]);
    }
}

} // namespace le
