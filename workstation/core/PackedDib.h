#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The packed device-independent bitmap: the in-memory layout that report
// pictures keep and stretch onto a page, built here as plain bytes.
//
// Layout (all numbers little-endian):
//   1. A 40-byte information header: size 40, width, height (positive:
//      rows stored bottom-up), planes 1, bit count, compression 0 (none),
//      image size, then four zero fields (resolutions, colours used,
//      colours important).
//   2. A colour table of 2^bitCount entries of 4 bytes (blue, green, red,
//      0) when the bit count is 8 or less; none otherwise.
//   3. The pixel rows, bottom row first, each padded to a multiple of
//      4 bytes: ((width x bitCount + 31) / 32) x 4 bytes a row.

constexpr size_t kDibHeaderBytes = 40;

// A bitmap's pixels as the caller holds them: rows top first, `stride`
// bytes apart, each row already in the pixel format of `bitCount` (palette
// indices packed from the most significant bit for 1, 4 and 8 bits; blue,
// green, red bytes for 24 bits; blue, green, red, unused for 32 bits).
struct DibSource {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bitsPerPixel = 0;
    const uint8_t* rows = nullptr;
    size_t stride = 0;
    // Colour table entries as 0x00RRGGBB; fewer than 2^bitCount entries
    // leave the rest black. Ignored above 8 bits.
    std::vector<uint32_t> palette;
};

// Results: the packed bitmap (header, colour table, bottom-up rows); an
// empty vector when the size, bit count (planes x bits per pixel must be
// 1, 4, 8, 16, 24 or 32), pixel rows or palette do not fit together.
std::vector<uint8_t> BuildPackedDib(const DibSource& source);

// What a reader of a packed bitmap needs to draw it.
struct PackedDibInfo {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 0;
    uint32_t paletteEntries = 0;
    size_t pixelOffset = 0; // bytes from the start of the block to the rows
    size_t rowBytes = 0;    // padded length of one row
};

// Results: true and `info` filled when `dib` is a complete uncompressed
// packed bitmap whose rows lie inside the block; false otherwise.
bool ReadPackedDibInfo(const uint8_t* dib, size_t size, PackedDibInfo& info);

// Results: the padded length in bytes of one row; 0 when it would not fit
// in 32 bits.
size_t DibRowBytes(int32_t width, int bitCount);
