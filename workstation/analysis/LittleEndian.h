// Little-endian field access at explicit byte offsets. Every record of the
// analysis files is read and written through these, never by copying a
// struct, so the files read the same on any compiler and host.
#pragma once

#include <cstdint>
#include <cstring>

namespace le {

inline void PutU8(uint8_t* p, size_t off, uint8_t v) { p[off] = v; }
inline uint8_t GetU8(const uint8_t* p, size_t off) { return p[off]; }

inline void PutI16(uint8_t* p, size_t off, int16_t v)
{
    const auto u = static_cast<uint16_t>(v);
    p[off] = static_cast<uint8_t>(u & 0xFF);
    p[off + 1] = static_cast<uint8_t>(u >> 8);
}

inline int16_t GetI16(const uint8_t* p, size_t off)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[off] | (p[off + 1] << 8)));
}

inline void PutI32(uint8_t* p, size_t off, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[off + i] = static_cast<uint8_t>(u >> (8 * i));
}

inline int32_t GetI32(const uint8_t* p, size_t off)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[off + i]) << (8 * i);
    return static_cast<int32_t>(u);
}

inline void PutF64(uint8_t* p, size_t off, double v)
{
    uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    for (int i = 0; i < 8; ++i) p[off + i] = static_cast<uint8_t>(u >> (8 * i));
}

inline double GetF64(const uint8_t* p, size_t off)
{
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(p[off + i]) << (8 * i);
    double v = 0;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// Interleaved int16 sample buffers are stored little-endian too; these
// convert whole blocks between file bytes and host values.
void DecodeSamples(const uint8_t* bytes, int16_t* samples, size_t count);
void EncodeSamples(const int16_t* samples, uint8_t* bytes, size_t count);

}  // namespace le
