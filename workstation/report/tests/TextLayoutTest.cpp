// The text layout every device shares.

#include "workstation/report/ReportTextLayout.h"

#include <gtest/gtest.h>

namespace {

TextLayoutResult Lay(const std::string& text, const ReportRect& rect, int format, double size, double advance = 10)
{
    std::vector<TextPiece> pieces = SplitTextPieces(text);
    for (auto& piece : pieces) {
        piece.advance = piece.lineBreak ? 0 : advance;
    }
    return LayoutDrawText(std::move(pieces), rect, format, size);
}

} // namespace

TEST(TextLayoutTest, PiecesAreCharacters)
{
    const auto pieces = SplitTextPieces("心电图ECG\xE5");
    ASSERT_EQ(pieces.size(), 7u);
    EXPECT_TRUE(pieces[0].wide);
    EXPECT_EQ(pieces[0].text, "心");
    EXPECT_FALSE(pieces[3].wide);
    // A broken last byte stays a narrow piece of its own.
    EXPECT_EQ(pieces[6].text, "\xE5");
    EXPECT_FALSE(pieces[6].wide);
    EXPECT_FALSE(SplitTextPieces("°µ")[0].wide);
}

TEST(TextLayoutTest, LinesBreakAtTheCharacterThatNoLongerFits)
{
    const auto layout = Lay("abcdefgh", {0, 0, 35, 100}, 0, 20);
    ASSERT_EQ(layout.pieces.size(), 8u);
    EXPECT_EQ(layout.pieces[2].line, 0);
    EXPECT_EQ(layout.pieces[3].line, 1);
    EXPECT_DOUBLE_EQ(layout.pieces[3].offset, 0);
    EXPECT_DOUBLE_EQ(layout.pieces[0].baseline, 7.0 / 8.0 * 20);
}

TEST(TextLayoutTest, OneLineRectangleDrawsTheFirstLineOnly)
{
    const auto layout = Lay("ab\ncd", {0, 0, 100, 20}, 0, 20);
    ASSERT_EQ(layout.pieces.size(), 2u);
    EXPECT_TRUE(layout.cut);
    EXPECT_EQ(layout.lastLine, 0);
}

TEST(TextLayoutTest, LineEnds)
{
    // A leading LF starts on the second line; CR LF is one break; CR LF CR
    // LF leaves an empty line.
    EXPECT_EQ(Lay("\nab", {0, 0, 100, 100}, 0, 20).pieces[0].line, 1);
    EXPECT_EQ(Lay("a\r\nb", {0, 0, 100, 100}, 0, 20).pieces[1].line, 1);
    EXPECT_EQ(Lay("a\r\n\r\nb", {0, 0, 100, 100}, 0, 20).pieces[1].line, 2);
    // Under single line a line end ends the text.
    EXPECT_EQ(Lay("ab\ncd", {0, 0, 100, 100}, kDtSingleLine, 20).pieces.size(), 2u);
}

TEST(TextLayoutTest, SingleLineVerticalPlacement)
{
    const double size = 20;
    EXPECT_DOUBLE_EQ(Lay("a", {0, 0, 100, 100}, kDtSingleLine | kDtVCenter, size).pieces[0].baseline, 50 + size / 3);
    EXPECT_DOUBLE_EQ(Lay("a", {0, 0, 100, 100}, kDtSingleLine | kDtBottom, size).pieces[0].baseline,
                     100 - 7.0 / 32.0 * size);
}

namespace {

// The lines of a layout as texts, for comparing with a hand-broken text.
std::vector<std::string> Lines(const TextLayoutResult& layout)
{
    std::vector<std::string> lines(static_cast<size_t>(layout.lastLine) + 1);
    for (const auto& piece : layout.pieces)
        lines[static_cast<size_t>(piece.line)] += piece.text;
    return lines;
}

} // namespace

TEST(TextLayoutTest, WordBreakMovesTheWordThatDoesNotFit)
{
    // Ten units a character: a line of 120 holds twelve.
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // The conclusion that once broke inside "undetermined".
        {"age undetermined", {"age", "undetermined"}},
        // The blank before the moved word is dropped, blanks inside a line
        // stay.
        {"Sinus rhythm normal ECG", {"Sinus rhythm", "normal ECG"}},
        // A word longer than the line still breaks at the character.
        {"Hypertrophied", {"Hypertrophie", "d"}},
        // A wide character is a break of its own.
        {"窦性心律正常心电图窦性心律正常", {"窦性心律正常心电图窦性心", "律正常"}},
        {"abc 窦性心律正常心电图", {"abc 窦性心律正常心电", "图"}},
    };
    for (const Case& c : cases) {
        const auto layout = Lay(c.text, {0, 0, 120, 100}, kDtWordBreak, 20);
        EXPECT_EQ(Lines(layout), c.lines) << c.text;
        EXPECT_FALSE(layout.cut) << c.text;
    }
    // The moved word starts its line and its line width counts only it.
    const auto layout = Lay("age undetermined", {0, 0, 120, 100}, kDtWordBreak, 20);
    ASSERT_EQ(layout.lineWidths.size(), 5u);
    EXPECT_DOUBLE_EQ(layout.lineWidths[0], 30);
    EXPECT_DOUBLE_EQ(layout.lineWidths[1], 120);
    EXPECT_DOUBLE_EQ(layout.pieces[3].offset, 0);
    // Without the flag the text still breaks at the character.
    EXPECT_EQ(Lines(Lay("age undetermined", {0, 0, 120, 100}, 0, 20)),
              (std::vector<std::string> {"age undeterm", "ined"}));
}
