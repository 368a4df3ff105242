/*
 * Checks the text measuring that the edit control and the text layout rest on: how many bytes fit
 * a number of cells, how UTF-8 is decoded, and where lines break. Sizes and positions are in
 * bytes, widths in cells or in units of a width function the caller supplies.
 */
#include "cart/gui/EditControl.h"
#include "cart/gui/TextLayout.h"
#include "cart/gui/ThemeConfig.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(TextWidth, RussianFlagCountsEveryCharacterAsOneCell)
{
    const std::string cyrillic = Repeat("Ж", 20); // 40 bytes of UTF-8
    const std::string chinese = Repeat("心", 20); // 60 bytes
    struct Case {
        const std::string* text;
        bool russian;
        int cells;
        size_t bytes;
    } cases[] = {
        {&cyrillic, true, 20, 40},  // all 20 shown
        {&cyrillic, false, 20, 40}, // Cyrillic is narrow in UTF-8 either way
        {&chinese, false, 20, 30},  // ten double-width characters
        {&chinese, true, 20, 60},   // the flag makes them single-width
        {&chinese, false, 3, 3},    // a wide character that half fits is left out
        {&cyrillic, true, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CEditControl::FitBytes(*c.text, 0, c.cells, c.russian), c.bytes)
            << "russian " << c.russian << " cells " << c.cells;
    // Counting starts at the first visible byte.
    std::string mixed = "ab心cd";
    // From byte 2 the wide character fills both cells with its 3 bytes; a third cell adds the "c",
    // making 4.
    EXPECT_EQ(CEditControl::FitBytes(mixed, 2, 2, false), 3u);
    EXPECT_EQ(CEditControl::FitBytes(mixed, 2, 3, false), 4u);
    // A start past the end of the text fits nothing.
    EXPECT_EQ(CEditControl::FitBytes(mixed, 99, 3, false), 0u);
}

TEST(TextWidth, SetIsRussianKeepsTheFlag)
{
    SetIsRussian(1);
    EXPECT_EQ(GetIsRussian(), 1);
    // The flag outlives the test, so it is left at 0.
    SetIsRussian(0);
    EXPECT_EQ(GetIsRussian(), 0);
}

TEST(TextWidth, Utf8DecodingRefusesBrokenSequences)
{
    struct Case {
        std::string text;
        uint32_t cp;
        size_t length;
    } cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE5\xBF\x83", 0x5FC3, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xC0\x80", 0xFFFD, 1},     // overlong
        {"\xE5\xBF", 0xFFFD, 1},     // cut short
        {"\xED\xA0\x80", 0xFFFD, 1}, // surrogate
        {"\x80", 0xFFFD, 1},         // stray continuation
    };
    // A refused sequence yields U+FFFD and moves on by one byte only, so a decoding loop still
    // advances and tries the next byte afresh.
    for (const Case& c : cases) {
        size_t pos = 0;
        EXPECT_EQ(DecodeUtf8(c.text, pos), c.cp);
        EXPECT_EQ(pos, c.length);
    }
    std::string s = "a心b";
    // The wide character takes bytes 1 to 3, so the step back from "b" at 4 lands on 1, not inside
    // it.
    EXPECT_EQ(Utf8PrevChar(s, 4), 1u);
    EXPECT_EQ(Utf8PrevChar(s, 1), 0u);
}

TEST(TextWidth, LinesBreakAtSpacesAndAroundWideCharacters)
{
    auto width = [](std::string_view s) {
        int w = 0;
        for (size_t pos = 0; pos < s.size();)
            w += IsWideChar(DecodeUtf8(s, pos)) ? 20 : 10;
        return w;
    };
    // "The space" is 90 wide and " will" would make it 140, so the line breaks there and the space
    // at the break is dropped.
    auto lines = BreakLines("The space will be full!", 100, true, width);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "The space");
    EXPECT_EQ(lines[1], "will be");
    EXPECT_EQ(lines[2], "full!");
    // Three wide characters measure exactly 60: a line may fill the whole width.
    lines = BreakLines("心电图心电图", 60, true, width);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "心电图");
    // The leading newline gives an empty line, and "\r\n" counts as one break with no "\r" left in
    // the text.
    lines = BreakLines("\nLow Power\r\nSystem", 1000, true, width);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "Low Power");
    lines = BreakLines("abcdefghijkl", 50, true, width); // no break: cut
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "abcde");
}

} // namespace
