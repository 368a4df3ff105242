// The picture of printed paper at the paper's own proportions: 8 pixels a
// millimetre along the paper as across it, whatever the line pitch each
// stretch was printed at.
#include "cart/base/tests/CartFolder.h"
#include "cart/gui/PngFile.h"
#include "cart/printer/PaperRender.h"

#include <gtest/gtest.h>

namespace {

constexpr size_t kLine = 104;

TEST(PaperPictureTest, EachMillimetreIsEightPixelsAtEveryPitch)
{
    // Four lines at 32 a millimetre, two at 16 and sixteen at 128: an
    // eighth of a millimetre each, so three pixel columns.
    const std::vector<uint8_t> pitches = {32,  32,  32,  32,  16,  16,  128, 128, 128, 128, 128,
                                          128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
    std::vector<uint8_t> paper(pitches.size() * kLine, 0);
    paper[3 * kLine] = 0x80;        // dot 0 in the last line of the first stretch
    paper[4 * kLine] = 0x40;        // dot 1 in the first line of the second
    paper[21 * kLine + 103] = 0x01; // dot 831 in the very last line
    CartFolder folder;
    const std::string file = folder.File("paper.png");
    ASSERT_TRUE(WritePaperPngToScale(file, paper, pitches));
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(ReadPng(file, &width, &height, &pixels));
    ASSERT_EQ(width, 3);
    ASSERT_EQ(height, 832);
    auto ink = [&](int x, int dot) { return (pixels[static_cast<size_t>(831 - dot) * 3 + x] & 0xFFFFFF) == 0; };
    EXPECT_TRUE(ink(0, 0));
    EXPECT_TRUE(ink(1, 1));
    EXPECT_TRUE(ink(2, 831));
    int inked = 0;
    for (uint32_t p : pixels)
        inked += (p & 0xFFFFFF) == 0;
    EXPECT_EQ(inked, 3);

    EXPECT_FALSE(WritePaperPngToScale(file, paper, std::vector<uint8_t>(pitches.size() - 1, 32))) << "a pitch missing";
    EXPECT_FALSE(WritePaperPngToScale(file, {}, {})) << "no paper";
}

} // namespace
