/*
 * Builds packed bitmaps from small pixel arrays and checks them byte by byte, then has
 * ReadPackedDibInfo work out the same layout from the bytes alone. The layout is a 40-byte header,
 * a palette of four-byte entries if there is one, then the rows from the bottom up, each padded to
 * a multiple of four bytes. The last test covers input that both functions must refuse.
 */
#include "workstation/core/PackedDib.h"

#include <gtest/gtest.h>

namespace {

// Puts the bytes together lowest first, so the result does not depend on the byte order of the
// machine. The caller must make sure that at + 3 is inside the vector.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t {b[at]} | (uint32_t {b[at + 1]} << 8) | (uint32_t {b[at + 2]} << 16) | (uint32_t {b[at + 3]} << 24);
}

uint16_t U16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// The source keeps only a pointer to the rows, so the vector passed in must outlive it. The
// palette is moved in and belongs to the source.
DibSource Source(int width, int height, int bits, const std::vector<uint8_t>& rows, size_t stride,
                 std::vector<uint32_t> palette = {})
{
    DibSource source;
    source.width = width;
    source.height = height;
    source.bitsPerPixel = static_cast<uint16_t>(bits);
    source.rows = rows.data();
    source.stride = stride;
    source.palette = std::move(palette);
    return source;
}

} // namespace

TEST(PackedDib, TwentyFourBitHasNoPaletteAndBottomUpPaddedRows)
{
    // 3 x 2 pixels, top row red green blue, bottom row white black grey.
    const std::vector<uint8_t> rows = {
        0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 0, 128, 128, 128,
    };
    const std::vector<uint8_t> dib = BuildPackedDib(Source(3, 2, 24, rows, 9));
    // A row of 3 pixels takes 9 bytes and is padded to 12, so the whole is 40 + 24 = 64 bytes.
    ASSERT_EQ(40u + 2 * 12, dib.size());
    EXPECT_EQ(40u, U32(dib, 0));
    EXPECT_EQ(3u, U32(dib, 4));
    EXPECT_EQ(2u, U32(dib, 8));
    EXPECT_EQ(1u, U16(dib, 12));
    EXPECT_EQ(24u, U16(dib, 14));
    EXPECT_EQ(0u, U32(dib, 16));
    EXPECT_EQ(24u, U32(dib, 20));
    for (size_t at = 24; at < 40; at += 4)
        EXPECT_EQ(0u, U32(dib, at));
    // The bottom row comes first, padded from 9 to 12 bytes.
    const std::vector<uint8_t> firstRow(dib.begin() + 40, dib.begin() + 52);
    EXPECT_EQ((std::vector<uint8_t> {255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0}), firstRow);
    // The top row starts at 52 = 40 + 12. Its first pixel is red, stored as blue, green, red, so
    // the 255 is the third byte.
    EXPECT_EQ(255, dib[52 + 2]);

    PackedDibInfo info;
    ASSERT_TRUE(ReadPackedDibInfo(dib.data(), dib.size(), info));
    EXPECT_EQ(0u, info.paletteEntries);
    EXPECT_EQ(40u, info.pixelOffset);
    EXPECT_EQ(12u, info.rowBytes);
}

TEST(PackedDib, MonochromeHasATwoEntryPalette)
{
    // The leftmost pixel is the highest bit: 0xA0 is 1010 0000, of which only the first three bits
    // are pixels.
    const std::vector<uint8_t> rows = {0xA0, 0x40}; // 3 x 2: 101 / 010
    const std::vector<uint8_t> dib = BuildPackedDib(Source(3, 2, 1, rows, 1, {0x000000, 0xFFFFFF}));
    ASSERT_EQ(40u + 8 + 2 * 4, dib.size());
    EXPECT_EQ(1u, U16(dib, 14));
    EXPECT_EQ(8u, U32(dib, 20));
    EXPECT_EQ(0u, U32(dib, 40));
    EXPECT_EQ(0x00FFFFFFu, U32(dib, 44));
    // Pixels start at 48, after the header and two palette entries. The bottom row 0x40 comes
    // first and the top row follows four bytes later.
    EXPECT_EQ(0x40, dib[48]);
    EXPECT_EQ(0xA0, dib[52]);

    PackedDibInfo info;
    ASSERT_TRUE(ReadPackedDibInfo(dib.data(), dib.size(), info));
    EXPECT_EQ(2u, info.paletteEntries);
    EXPECT_EQ(48u, info.pixelOffset);
}

TEST(PackedDib, EightBitTableHas256EntriesWithUnsetOnesBlack)
{
    const std::vector<uint8_t> rows = {1};
    const std::vector<uint8_t> dib = BuildPackedDib(Source(1, 1, 8, rows, 1, {0x000000, 0x123456}));
    // Only two colours are given, yet all 256 entries are written: 1024 bytes, then a one-byte row
    // padded to 4.
    ASSERT_EQ(40u + 1024 + 4, dib.size());
    EXPECT_EQ(0x00123456u, U32(dib, 44));
    // Entry 2, at 40 + 2 * 4, is the first one the caller did not supply.
    EXPECT_EQ(0u, U32(dib, 48));
}

TEST(PackedDib, RefusesWhatCannotBeLaidOut)
{
    const std::vector<uint8_t> rows(64, 0);
    const auto build = [&](int width, int height, int bits, size_t stride, size_t paletteSize) {
        return BuildPackedDib(Source(width, height, bits, rows, stride, std::vector<uint32_t>(paletteSize, 0)));
    };
    // The case that works: 2 pixels of 3 bytes need a stride of 6. The refusals below mostly
    // change one value of it.
    EXPECT_FALSE(build(2, 2, 24, 6, 0).empty());
    EXPECT_TRUE(build(0, 2, 24, 6, 0).empty());
    EXPECT_TRUE(build(2, -2, 24, 6, 0).empty());
    EXPECT_TRUE(build(2, 2, 12, 6, 0).empty());
    EXPECT_TRUE(build(2, 2, 24, 5, 0).empty()); // stride shorter than a row
    EXPECT_TRUE(build(2, 2, 1, 1, 3).empty());  // palette larger than the bit count allows
    // The stride of 2^40 is longer than a row of about 2^33 bytes, so the stride check cannot be
    // what refuses this; the total size has to. It must be refused before any pixel is read, as
    // there are only 64 bytes of rows.
    EXPECT_TRUE(build(0x7fffffff, 0x7fffffff, 32, size_t {1} << 40, 0).empty());

    std::vector<uint8_t> dib = build(2, 2, 24, 6, 0);
    PackedDibInfo info;
    // One byte short of the last row is refused, and so is a length of 39, which cannot hold the
    // header.
    EXPECT_FALSE(ReadPackedDibInfo(dib.data(), dib.size() - 1, info));
    EXPECT_FALSE(ReadPackedDibInfo(dib.data(), 39, info));
    dib[16] = 1; // compressed
    EXPECT_FALSE(ReadPackedDibInfo(dib.data(), dib.size(), info));
}
