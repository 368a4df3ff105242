/*
 * Packs a top-down pixel array into one block of header, colour table and bottom-up rows, and
 * checks such a block before a caller draws from it. Both directions take the row length and
 * colour table size from the same helpers, so the reader finds the rows where the builder put
 * them. The builder rejects bad input before it allocates, and the reader fills its result only
 * after every check has passed.
 */
#include "workstation/core/PackedDib.h"

#include "workstation/core/LittleEndian.h"

#include <cstring>
#include <limits>

namespace {

// Keep a picture block within what a 32-bit header can describe.
constexpr uint64_t kMaxImageBytes = std::numeric_limits<int32_t>::max();

bool IsDibBitCount(unsigned bitCount)
{
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
}

uint32_t PaletteEntriesFor(unsigned bitCount)
{
    return bitCount <= 8 ? (1u << bitCount) : 0u;
}

} // namespace

size_t DibRowBytes(int32_t width, int bitCount)
{
    if (width <= 0 || bitCount <= 0)
        return 0;
    const uint64_t bits = static_cast<uint64_t>(width) * static_cast<uint64_t>(bitCount) + 31;
    // Rounds up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, 72 + 31 = 103, 103 / 32 =
    // 3 units, so 12 bytes for 9 bytes of pixels.
    const uint64_t bytes = bits / 32 * 4;
    if (bytes > kMaxImageBytes)
        return 0;
    return static_cast<size_t>(bytes);
}

std::vector<uint8_t> BuildPackedDib(const DibSource& source)
{
    // Widening planes to unsigned first keeps the product of two 16-bit values from overflowing a
    // signed int.
    const unsigned bitCount = unsigned {source.planes} * source.bitsPerPixel;
    if (source.width <= 0 || source.height <= 0 || !IsDibBitCount(bitCount) || source.rows == nullptr)
        return {};
    const size_t rowBytes = DibRowBytes(source.width, static_cast<int>(bitCount));
    const size_t usedRowBytes = (static_cast<uint64_t>(source.width) * bitCount + 7) / 8;
    // The source stride may be shorter than the padded row, but it has to cover the bytes that
    // hold pixels.
    if (rowBytes == 0 || source.stride < usedRowBytes)
        return {};
    const uint64_t imageBytes = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(source.height);
    const uint32_t entries = PaletteEntriesFor(bitCount);
    if (imageBytes > kMaxImageBytes || source.palette.size() > entries)
        return {};

    const size_t paletteBytes = size_t {entries} * 4;
    // The zero fill matters: it supplies the last four header fields, the colours the source
    // leaves out, the fourth byte of each colour and the row padding.
    std::vector<uint8_t> dib(kDibHeaderBytes + paletteBytes + static_cast<size_t>(imageBytes), 0);
    uint8_t* h = dib.data();
    le::PutU32(h, 0, static_cast<uint32_t>(kDibHeaderBytes));
    le::PutU32(h, 4, static_cast<uint32_t>(source.width));
    le::PutU32(h, 8, static_cast<uint32_t>(source.height));
    le::PutU16(h, 12, 1);
    le::PutU16(h, 14, static_cast<uint16_t>(bitCount));
    le::PutU32(h, 16, 0);
    le::PutU32(h, 20, static_cast<uint32_t>(imageBytes));

    uint8_t* palette = h + kDibHeaderBytes;
    for (size_t i = 0; i < source.palette.size(); ++i) {
        const uint32_t rgb = source.palette[i];
        palette[i * 4 + 0] = static_cast<uint8_t>(rgb);
        palette[i * 4 + 1] = static_cast<uint8_t>(rgb >> 8);
        palette[i * 4 + 2] = static_cast<uint8_t>(rgb >> 16);
    }

    uint8_t* pixels = palette + paletteBytes;
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t* from = source.rows + static_cast<size_t>(y) * source.stride;
        // With a height of 3, source row 0 lands in slot 2 and source row 2 in slot 0.
        uint8_t* to = pixels + static_cast<size_t>(source.height - 1 - y) * rowBytes;
        // Copying only the used bytes avoids reading past a last source row that has no padding.
        std::memcpy(to, from, usedRowBytes);
    }
    return dib;
}

bool ReadPackedDibInfo(const uint8_t* dib, size_t size, PackedDibInfo& info)
{
    if (dib == nullptr || size < kDibHeaderBytes)
        return false;
    const uint32_t headerBytes = le::GetU32(dib, 0);
    const auto width = static_cast<int32_t>(le::GetU32(dib, 4));
    const auto height = static_cast<int32_t>(le::GetU32(dib, 8));
    const uint16_t bitCount = le::GetU16(dib, 14);
    const uint32_t compression = le::GetU32(dib, 16);
    // A header longer than 40 bytes is accepted, since the colour table is located by the length
    // it states. A negative height is accepted too and is passed on with its sign; only the row
    // count below uses its magnitude.
    if (headerBytes < kDibHeaderBytes || headerBytes > size || width <= 0 || height == 0 ||
        height == std::numeric_limits<int32_t>::min() || compression != 0 || !IsDibBitCount(bitCount))
        return false;
    const size_t rowBytes = DibRowBytes(width, bitCount);
    const uint32_t entries = PaletteEntriesFor(bitCount);
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
    const uint64_t pixelOffset = uint64_t {headerBytes} + uint64_t {entries} * 4;
    // Both factors stay below 2^31, so the sum cannot overflow 64 bits. Bytes after the last row
    // are allowed.
    if (rowBytes == 0 || pixelOffset + rows * rowBytes > size)
        return false;
    info.width = width;
    info.height = height;
    info.bitCount = bitCount;
    info.paletteEntries = entries;
    info.pixelOffset = static_cast<size_t>(pixelOffset);
    info.rowBytes = rowBytes;
    return true;
}
