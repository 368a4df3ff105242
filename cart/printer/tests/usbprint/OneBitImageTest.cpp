/*
 * Builds one-bit images dot by dot, saves them as BMP files and reads the bytes back, then does
 * the same for lines sent to the print head while a capture is open. A capture runs from
 * image_helper_init to image_helper_save, and lines written outside it don't reach the file. The
 * head's lines come out mirrored: head dot 0 is image dot 575.
 */
#include "cart/printer/OneBitImage.h"
#include "cart/printer/PrintCapture.h"
#include "cart/printer/RecorderLink.h"
#include "support/TestPages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

uint32_t Le32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

TEST(OneBitImage, GrowsWithClearedRows)
{
    Image1* image = image_new(10);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->rows, 0);
    // Setting row 9 of an empty image must create rows 0 to 9, so the count goes from 0 to 10; the
    // returned pointer replaces the old one.
    image = image_set_point(image, 9, 3);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->rows, 10);
    for (int row = 0; row < 10; ++row) {
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(image_get_point(image, row, x), row == 9 && x == 3 ? 1 : 0) << row << "," << x;
    }
    image_free(image);
}

TEST(OneBitImageDeath, DotsOutsideAbort)
{
    Image1* image = image_new(8);
    image = image_set_point(image, 0, 0);
    // The image has one row of 8 dots, so dot 8 and row 1 are the first ones outside; reading
    // doesn't add rows as setting does.
    EXPECT_DEATH(image_get_point(image, 0, 8), "abort");
    EXPECT_DEATH(image_get_point(image, 1, 0), "abort");
    EXPECT_DEATH(image_set_point(image, 0, 8), "abort");
    image_free(image);
}

TEST(OneBitImage, SavesTurnedMonochromeBmp)
{
    TempFolder folder;
    Image1* image = image_new(8);
    image = image_set_point(image, 0, 7); // picture column 0, top row
    image = image_set_point(image, 2, 0); // picture column 2, bottom row
    ASSERT_EQ(image->rows, 3);
    const std::string path = folder.File("small.bmp");
    ASSERT_EQ(image_save_bmp(image, path.c_str()), 0);
    image_free(image);

    const std::string bmp = ReadWholeFile(path);
    // The 62 bytes ahead of the pixels are a 14-byte file header, a 40-byte info header and two
    // 4-byte palette entries; 8 picture rows of 3 pixels, each padded to 4 bytes, add 32.
    ASSERT_EQ(bmp.size(), 94u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(Le32(bmp, 2), 94u);
    EXPECT_EQ(Le32(bmp, 10), 62u);
    EXPECT_EQ(Le32(bmp, 18), 3u) << "width = rows";
    EXPECT_EQ(Le32(bmp, 22), 8u) << "height = dots";
    EXPECT_EQ(Le32(bmp, 34), 32u);
    EXPECT_EQ(static_cast<uint8_t>(bmp[54]), 255) << "entry 0 white";
    EXPECT_EQ(static_cast<uint8_t>(bmp[58]), 0) << "entry 1 black";
    // Bottom-up: stored row 0 is picture row 7 = image dot 0.
    EXPECT_EQ(static_cast<uint8_t>(bmp[62]), 0x80) << "dot 7 of image row 0, at the bottom left";
    EXPECT_EQ(static_cast<uint8_t>(bmp[62 + 7 * 4]), 0x20) << "dot 0 of image row 2, at the top";

    Image1* other = image_new(8);
    EXPECT_EQ(image_save_bmp(other, folder.File("none/x.bmp").c_str()), -1);
    image_free(other);
}

TEST(PrintCapture, RecordsHeadLinesOnlyWhileOpen)
{
    TempFolder folder;
    SetPrintCaptureFolder(folder.Path());
    unsigned char line[104] = {};
    line[0] = 0x80;  // dot 0 of the head, drawn at image dot 575
    line[71] = 0x01; // dot 575, drawn at image dot 0
    image_helper_plot(line, sizeof line);
    EXPECT_EQ(image_helper_save("closed"), "") << "nothing was open";

    unsetenv("debug");
    image_helper_init();
    image_helper_plot(line, sizeof line);
    // One line needs 576 / 8 = 72 bytes; a 104-byte buffer still counts as one line, and 144 bytes
    // as two.
    image_helper_plot(line, 71); // too short: ignored
    unsigned char two[144] = {};
    two[72 + 10] = 0x80; // second line: dot 80
    image_helper_plot(two, sizeof two);
    const std::string path = image_helper_save("cap");
    ASSERT_FALSE(path.empty());
    const std::string bmp = ReadWholeFile(path);
    ASSERT_GE(bmp.size(), 62u);
    EXPECT_EQ(Le32(bmp, 18), 3u) << "three lines, one row each";
    EXPECT_EQ(Le32(bmp, 22), 576u);
    // Picture row x counted from the top is image dot x; stored bottom-up.
    auto pixel = [&](int column, int dot) {
        // Three columns pad to 4 bytes per stored row, and dot 575 comes first because the file
        // runs bottom-up.
        const size_t stored = 62 + static_cast<size_t>(575 - dot) * 4;
        return (static_cast<uint8_t>(bmp[stored + static_cast<size_t>(column / 8)]) >> (7 - column % 8)) & 1;
    };
    EXPECT_EQ(pixel(0, 575), 1);
    EXPECT_EQ(pixel(0, 0), 1);
    EXPECT_EQ(pixel(2, 575 - 80), 1);
    EXPECT_EQ(pixel(1, 575 - 80), 0);
    SetPrintCaptureFolder("/tmp");
}

TEST(PrintCapture, TakesTheLinesWrittenToTheHead)
{
    TempFolder folder;
    SetPrintCaptureFolder(folder.Path());
    unsetenv("debug");
    uint8_t lines[2 * 104] = {};
    lines[104] = 0x80; // second line, head dot 0
    WriteLines(-1, lines, sizeof lines);
    // Of the three equal writes the middle one falls between init and save, so the file must show
    // 2 lines and not 4 or 6.
    image_helper_init();
    WriteLines(-1, lines, sizeof lines);
    const std::string path = image_helper_save("head");
    WriteLines(-1, lines, sizeof lines);
    SetPrintCaptureFolder("/tmp");
    ASSERT_FALSE(path.empty());
    const std::string bmp = ReadWholeFile(path);
    ASSERT_GE(bmp.size(), 62u);
    EXPECT_EQ(Le32(bmp, 18), 2u) << "the two lines written while it recorded";
}

} // namespace
