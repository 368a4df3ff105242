// Little-endian field access at explicit byte offsets, for every file and
// record of the workstation that stores numbers little-endian: fields are
// read and written through these, never by copying a struct, so the files
// read the same on any compiler and host. The caller checks that offset and
// width lie inside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace le {

inline void PutU8(uint8_t* p, size_t off, uint8_t v)
{
    p[off] = v;
}
inline uint8_t GetU8(const uint8_t* p, size_t off)
{
    return p[off];
}

inline void PutU16(uint8_t* p, size_t off, uint16_t v)
{
    p[off] = static_cast<uint8_t>(v & 0xFF);
    p[off + 1] = static_cast<uint8_t>(v >> 8);
}

inline uint16_t GetU16(const uint8_t* p, size_t off)
{
    return static_cast<uint16_t>(p[off] | (p[off + 1] << 8));
}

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

inline void PutU32(uint8_t* p, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t GetU32(const uint8_t* p, size_t off)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(p[off + i]) << (8 * i);
    return u;
}

inline void PutI32(uint8_t* p, size_t off, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        p[off + i] = static_cast<uint8_t>(u >> (8 * i));
}

inline int32_t GetI32(const uint8_t* p, size_t off)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(p[off + i]) << (8 * i);
    return static_cast<int32_t>(u);
}

inline void PutF64(uint8_t* p, size_t off, double v)
{
    uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    for (int i = 0; i < 8; ++i)
        p[off + i] = static_cast<uint8_t>(u >> (8 * i));
}

inline double GetF64(const uint8_t* p, size_t off)
{
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u |= static_cast<uint64_t>(p[off + i]) << (8 * i);
    double v = 0;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

} // namespace le
