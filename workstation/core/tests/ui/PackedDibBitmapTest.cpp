/*
 * Converts small bitmaps to packed DIBs and reads each header back with ReadPackedDibInfo, whose
 * offsets then locate the pixel bytes to check. An invalid bitmap must give an empty result.
 */
#include "workstation/core/ui/PackedDibBitmap.h"

#include "workstation/core/PackedDib.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <gtest/gtest.h>

TEST(BitmapToPackedDib, ColourBitmapGivesBottomUpBgrRowsWithoutPalette)
{
    wxImage image(2, 2);
    image.SetRGB(0, 0, 255, 0, 0); // top left red
    image.SetRGB(1, 0, 0, 255, 0);
    image.SetRGB(0, 1, 0, 0, 255); // bottom left blue
    image.SetRGB(1, 1, 10, 20, 30);
    const wxBitmap bitmap(image, 24);
    const std::vector<uint8_t> dib = BitmapToPackedDib(bitmap);
    PackedDibInfo info;
    ASSERT_TRUE(ReadPackedDibInfo(dib.data(), dib.size(), info));
    EXPECT_EQ(2, info.width);
    EXPECT_EQ(2, info.height);
    EXPECT_EQ(0u, info.paletteEntries);
    ASSERT_TRUE(info.bitCount == 24 || info.bitCount == 32);
    const uint8_t* bottomLeft = dib.data() + info.pixelOffset;
    EXPECT_EQ(255, bottomLeft[0]); // blue byte first
    EXPECT_EQ(0, bottomLeft[2]);
    // Rows run bottom-up, so the top row starts one rowBytes after the bottom one.
    const uint8_t* topLeft = dib.data() + info.pixelOffset + info.rowBytes;
    EXPECT_EQ(0, topLeft[0]);
    EXPECT_EQ(255, topLeft[2]);
}

TEST(BitmapToPackedDib, MonochromeBitmapGivesATwoEntryPalette)
{
    wxBitmap bitmap(9, 1, 1);
    {
        // The DC's scope ends before the conversion, so the bitmap is no longer selected into it
        // when read.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(*wxBLACK_PEN);
        dc.DrawPoint(0, 0);
    }
    ASSERT_EQ(1, bitmap.GetDepth());
    const std::vector<uint8_t> dib = BitmapToPackedDib(bitmap);
    PackedDibInfo info;
    ASSERT_TRUE(ReadPackedDibInfo(dib.data(), dib.size(), info));
    EXPECT_EQ(1, info.bitCount);
    EXPECT_EQ(2u, info.paletteEntries);
    // Nine one-bit pixels need 2 bytes, padded to a multiple of 4.
    EXPECT_EQ(4u, info.rowBytes);
    // The leftmost pixel is the high bit: one black and seven white give 0111 1111; the ninth
    // starts the next byte.
    EXPECT_EQ(0x7F, dib[info.pixelOffset]); // first pixel black (index 0)
    EXPECT_EQ(0x80, dib[info.pixelOffset + 1]);

    EXPECT_TRUE(BitmapToPackedDib(wxBitmap()).empty());
}
