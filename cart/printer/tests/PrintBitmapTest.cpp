// The print bitmap's geometry and primitives, dot by dot, against the
// positions the recorder's lines must carry.
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintBlock.h"
#include "cart/printer/PrintCaseHooks.h"
#include "cart/printer/PrintLabels.h"
#include "cart/printer/PrintTask.h"
#include "cart/printer/PrintText.h"
#include "cart/printer/StripLeadIn.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

namespace {

class PrintBitmapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        penwidth = 6;
        colstep = 4;
        textbold = 2;
        ASSERT_NE(initdraw(kThermalLines, kThermalDots, 1), nullptr);
    }
    void TearDown() override { closedraw(); }

    // Every set dot as (line, bit position).
    static std::set<std::pair<int, int>> SetDots(int fromLine, int toLine)
    {
        std::set<std::pair<int, int>> dots;
        for (int line = fromLine; line < toLine; ++line)
            for (int p = 0; p < kThermalDots; ++p)
                if (BitmapBit(line, p))
                    dots.insert({line, p});
        return dots;
    }

    CartFolder folder;
};

TEST_F(PrintBitmapTest, ThermalBitmapIsZeroedAndItsFileGoesWithClose)
{
    EXPECT_EQ(g_drawbmp.lines, 13000);
    EXPECT_EQ(g_drawbmp.bytesperline, 104);
    const size_t bytes = 13000u * 104u;
    EXPECT_EQ(std::filesystem::file_size(CartRuntimeFile("print.tmp")), bytes);
    for (size_t i = 0; i < bytes; ++i)
        ASSERT_EQ(g_drawbmp.bits[i], 0) << i;
    closedraw();
    EXPECT_FALSE(std::filesystem::exists(CartRuntimeFile("print.tmp")));
    EXPECT_EQ(g_drawbmp.bits, nullptr);
    EXPECT_EQ(mapfd, -1);
}

TEST_F(PrintBitmapTest, RunsSetTheDotsOfTheirLines)
{
    mapword(10, 100, 5);
    std::set<std::pair<int, int>> expected;
    for (int line = 10; line <= 15; ++line) {
        expected.insert({line, 732});
        expected.insert({line, 731});
    }
    EXPECT_EQ(SetDots(0, 40), expected);

    resetdraw_split(0);
    penwidth = 8;
    mapvword(10, 100, 0);
    expected.clear();
    for (int line = 7; line <= 13; ++line)
        expected.insert({line, 732});
    EXPECT_EQ(SetDots(0, 40), expected);
}

TEST_F(PrintBitmapTest, OutOfRangeRunsDrawNothing)
{
    mapword(10, 900, 5);   // beyond the 832 dots
    mapword(13000, 10, 5); // passes the test, but line 13000 does not exist
    mapvword(-1, 10, 5);
    EXPECT_TRUE(SetDots(0, 13000).empty());
}

TEST_F(PrintBitmapTest, LinetoClampsToTheBitmap)
{
    moveto(5, 5);
    lineto(0, 0);
    EXPECT_EQ(g_drawbmp.curx, 1);
    EXPECT_EQ(g_drawbmp.cury, 1);
    EXPECT_TRUE(BitmapBit(1, 831)); // y = 1 is the last bit of the line
}

TEST_F(PrintBitmapTest, SplitCarriesTheLinesAheadToTheStart)
{
    struct Case {
        int split;
        int firstMoved;
        int movedCount;
    };
    for (const Case c : {Case {0, 0, 0}, Case {10000, 10000, 3000}, Case {100, 100, 100}}) {
        for (int line = 0; line < 13000; ++line)
            g_drawbmp.bits[static_cast<size_t>(line) * 104] = static_cast<uint8_t>(line % 251 + 1);
        resetdraw_split(c.split);
        for (int line = 0; line < 13000; ++line) {
            const uint8_t want = line < c.movedCount ? static_cast<uint8_t>((c.firstMoved + line) % 251 + 1) : 0;
            ASSERT_EQ(g_drawbmp.bits[static_cast<size_t>(line) * 104], want) << c.split << " line " << line;
        }
    }
}

TEST_F(PrintBitmapTest, TextColumnsTakeColstepLinesAndTheLastAtLeastFour)
{
    auto* image = static_cast<uint8_t*>(std::calloc(3 * 4, 1)); // 3 columns of 32 dots
    for (int b = 0; b < 12; ++b)
        image[b] = 0xFF;
    textbold = 0;
    colstep = 16;
    textout(image, 100, 0, 3, 32);
    EXPECT_TRUE(BitmapBit(100, 800));
    EXPECT_TRUE(BitmapBit(147, 831));
    EXPECT_FALSE(BitmapBit(148, 800));

    resetdraw_split(0);
    image = static_cast<uint8_t*>(std::calloc(3 * 4, 1));
    for (int b = 0; b < 12; ++b)
        image[b] = 0xFF;
    colstep = 2;
    textout(image, 100, 0, 3, 32);
    EXPECT_TRUE(BitmapBit(107, 800)); // the last column, at line 104, covers 4 lines
    EXPECT_FALSE(BitmapBit(108, 800));
}

TEST_F(PrintBitmapTest, BoldTextWidensAStrokeByOneColumn)
{
    auto* image = static_cast<uint8_t*>(std::calloc(4 * 4, 1));
    image[2 * 4 + 1] = 0x10; // one dot in column 2
    textbold = 1;
    colstep = 1;
    textout(image, 0, 0, 4, 32);
    // Column 1 takes column 2's dot: the stroke prints on lines 1 and 2 (4 lines each, overlapping).
    EXPECT_TRUE(BitmapBit(1, 8 * 101 + 3));
    EXPECT_TRUE(BitmapBit(2, 8 * 101 + 3));
    EXPECT_FALSE(BitmapBit(0, 8 * 101 + 3));
}

TEST_F(PrintBitmapTest, CalibrationPulseAt25mmPerSecond)
{
    // Lead-in of 324 lines: the pulse starts 51 lines in, rises 20 lines later
    // and lasts 80 lines (100 ms at 800 lines a second).
    g_nX = 0;
    g_nPerSend = 36;
    PRT_POINT = 1;
    SIGNAL_LEN = 324;
    ResetPulseCounter();
    const int16_t baselines[12] = {416};
    g_Settings.printwidth = 0;
    ASSERT_EQ(PrintOneSignal(4, 2, kThermalDots, nullptr, nullptr, 0, baselines, 0, 1, 0, 0), 0);
    g_Settings = DeviceSettings();
    const int y0 = (kThermalDots - 2 - 80) / 2;
    const int base = kThermalDots - (y0 + 80); // bit position of the baseline
    const int top = kThermalDots - y0;
    EXPECT_TRUE(BitmapBit(51, base));
    EXPECT_TRUE(BitmapBit(70, base));
    EXPECT_TRUE(BitmapBit(71, top));
    EXPECT_TRUE(BitmapBit(150, top));
    EXPECT_TRUE(BitmapBit(171, base));
    EXPECT_FALSE(BitmapBit(172, base));
    EXPECT_FALSE(BitmapBit(50, base));
    EXPECT_EQ(PulseCounter(), 1);
}

// With one pulse a column, the second column of the 4x3 layouts holds limb
// and chest leads and gets two pulses, placed by its rows' baselines: rows
// centred at 104, 312, 520, 728 with 80-dot pulses give bottom 64, top 768,
// a third of (768 - 64 - 80) / 3 = 208, and pulses at (208 + 2 x 64) / 2 =
// 168 and (5 x 208 + 4 x 64) / 2 = 648. The first column keeps one.
TEST_F(PrintBitmapTest, MixedColumnOfTheFourByThreeLayoutsHasTwoPulses)
{
    g_nX = 0;
    g_nPerSend = 36;
    PRT_POINT = 1;
    SIGNAL_LEN = 324;
    g_Settings.printwidth = 0;
    g_BkSettings.multisignal = 0;
    g_task.nStyle = 3;
    const int16_t baselines[12] = {104, 312, 520, 728, 104, 312, 520, 728, 104, 312, 520, 728};
    ResetPulseCounter();
    ASSERT_EQ(PrintOneSignal(4, 2, kThermalDots, nullptr, nullptr, 0, baselines, 0, 4, 0, 0), 0);
    EXPECT_EQ(PulseCounter(), 1) << "the first column: one pulse";
    ASSERT_EQ(PrintOneSignal(4, 2, kThermalDots, nullptr, nullptr, 0, baselines, 4, 4, 0, 0), 0);
    EXPECT_EQ(PulseCounter(), 3);
    for (const int y0 : {168, 648}) {
        EXPECT_TRUE(BitmapBit(51, kThermalDots - (y0 + 80))) << y0;
        EXPECT_TRUE(BitmapBit(100, kThermalDots - y0)) << y0;
    }
    g_Settings = DeviceSettings();
    g_BkSettings = BkSettings();
    g_task.nStyle = 0;
}

TEST(PrintText, ImagesAreWholeBytesHighAndWide)
{
    int width = 0;
    int height = 0;
    uint8_t* image = GetPrintTextBitmap("25mm/s", &width, &height);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(height, 32);
    EXPECT_EQ(width % 8, 0);
    EXPECT_EQ(width, 6 * 16);
    std::free(image);
    EXPECT_EQ(GetPrintTextBitmap("", &width, &height), nullptr);
    EXPECT_EQ(width, 0);
}

// The print bitmap must hold the longer label along the strip: 18 lines a
// text dot, at least 13000 lines. A manual strip's first label is "MANUAL
// 10mm/mV", the date " YYYY-MM-DD hh:mm:ss" and the patient's name with
// blank sex and age: 38 characters and the name, each a 16-dot cell.
TEST_F(PrintBitmapTest, BitmapLengthIsEighteenLinesALabelDot)
{
    struct Case {
        const char* name;
        int lines;
    };
    const Case cases[] = {
        {"", 13000},             // 38 characters, 608 dots
        {"ABCDEFG", 13000},      // 45 characters, 720 dots: 12960 is below 13000
        {"ABCDEFGH", 13248},     // 46 characters, 736 dots
        {"ABCDEFGHIJKL", 14400}, // 50 characters, 800 dots
    };
    g_Settings = DeviceSettings();
    for (const Case& c : cases) {
        PrintCaseHooks hooks;
        hooks.patient = [&c] {
            PrintPatientFields patient;
            patient.name = c.name;
            return patient;
        };
        SetPrintCaseHooks(hooks);
        std::string top, bottom, filter;
        PrintLabel(&top, &bottom, &filter, 2, 4, kLabelManual, 0, 0);
        EXPECT_EQ(top.size(), 38 + std::strlen(c.name)) << top;
        PrintTask task;
        task.kind = kPrintManual;
        task.gain = 2;
        task.speed = 4;
        task.filterCode = 0;
        EXPECT_EQ(GetMaxTopAndBottomLength(&task, 0), c.lines) << c.name;
    }
    SetPrintCaseHooks(PrintCaseHooks {});
}

} // namespace
