/*
 * Checks how a dialog rectangle is saved to a file and loaded back. The file holds left, top,
 * width and height as four 32-bit numbers, while ScreenRect holds the four edges, so both
 * directions convert. Loading also enforces a minimum size and, when screens are given, moves the
 * rectangle onto one of them.
 */
#include "workstation/core/TreePosFile.h"

#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Lowest byte first, whatever the machine's own order: 300 (0x12C) becomes 2C 01 00 00. The cast
// to unsigned makes the shift well defined for negative values such as -5.
std::string Le32(std::initializer_list<int32_t> values)
{
    std::string bytes;
    for (int32_t v : values)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
    return bytes;
}

} // namespace

TEST(TreePosFile, SavesSixteenBytesAndReadsThemBack)
{
    TempFolder folder;
    const std::string path = folder / "EcgTreepos.dat";
    ASSERT_TRUE(SaveTreePos(path, {100, 50, 400, 350}));
    // Width 400 - 100 = 300 and height 350 - 50 = 300 are stored, not the right and bottom edges.
    EXPECT_EQ(TempFolder::ReadFile(path), Le32({100, 50, 300, 300}));
    ScreenRect out;
    ASSERT_TRUE(LoadTreePos(path, out, {0, 0, 200, 100}));
    EXPECT_EQ(out, (ScreenRect {100, 50, 400, 350}));
}

TEST(TreePosFile, FileCases)
{
    struct Case {
        std::string bytes;
        bool ok;
        ScreenRect expected;
    };
    const ScreenRect minimum {0, 0, 250, 10};
    // A width of 100 is raised to the minimum of 250, which puts the right edge at 10 + 250 = 260.
    // Left and top may be negative, and bytes after the first sixteen are ignored.
    const std::vector<Case> cases = {
        {Le32({10, 20, 300, 200}), true, {10, 20, 310, 220}},
        {Le32({10, 20, 100, 200}), true, {10, 20, 260, 220}}, // narrower than the minimum
        {Le32({10, 20, 300, 0}), false, {}},                  // no height
        {Le32({10, 20, 300, -5}), false, {}},
        {Le32({10, 20}), false, {}}, // short file: the rest reads 0
        {Le32({-30, -40, 300, 200}) + "trailing", true, {-30, -40, 270, 160}},
        {Le32({0x7FFFFFF0, 0, 300, 200}), false, {}}, // past the int range
        {"", false, {}},
    };
    TempFolder folder;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string path = folder / ("pos" + std::to_string(i));
        TempFolder::WriteFile(path, cases[i].bytes);
        // Recognisable values, to show that a refused file leaves the caller's rectangle
        // untouched.
        ScreenRect out {1, 2, 3, 4};
        EXPECT_EQ(LoadTreePos(path, out, minimum), cases[i].ok) << i;
        EXPECT_EQ(out, (cases[i].ok ? cases[i].expected : ScreenRect {1, 2, 3, 4})) << i;
    }
    ScreenRect out;
    EXPECT_FALSE(LoadTreePos(folder / "missing.dat", out, minimum));
}

// A monitor that was unplugged must not keep the dialog out of reach.
TEST(TreePosFile, PositionOffEveryScreenIsMovedOnto)
{
    TempFolder folder;
    const std::string path = folder / "VCGTreepos.dat";
    const std::vector<ScreenRect> screens = {{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}};
    ScreenRect out;

    // The right edge comes back to 2560, so the left is 2560 - 300 = 2260; the top already fits
    // and stays.
    ASSERT_TRUE(SaveTreePos(path, {3000, 100, 3300, 400}));
    ASSERT_TRUE(LoadTreePos(path, out, {}, screens));
    EXPECT_EQ(out, (ScreenRect {2260, 100, 2560, 400}));

    ASSERT_TRUE(SaveTreePos(path, {1500, 100, 1800, 400})); // on the second screen: kept
    ASSERT_TRUE(LoadTreePos(path, out, {}, screens));
    EXPECT_EQ(out, (ScreenRect {1500, 100, 1800, 400}));

    ASSERT_TRUE(SaveTreePos(path, {-5000, -5000, -1000, 2000})); // larger than the screen
    ASSERT_TRUE(LoadTreePos(path, out, {}, {{0, 0, 1280, 1024}}));
    EXPECT_EQ(out, (ScreenRect {0, 0, 1280, 1024}));

    // Touching the screen is not enough to be kept. The size of 300 x 300 stays, which gives 1280
    // - 300 = 980 and 1024 - 300 = 724.
    ASSERT_TRUE(SaveTreePos(path, {1270, 1015, 1570, 1315})); // a 10-pixel corner only
    ASSERT_TRUE(LoadTreePos(path, out, {}, {{0, 0, 1280, 1024}}));
    EXPECT_EQ(out, (ScreenRect {980, 724, 1280, 1024}));
}
