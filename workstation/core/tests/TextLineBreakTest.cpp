// Where the shared text wrapper breaks lines. Widths are counted in cells:
// one for a Latin character, two for a Chinese one, so every expected line
// below is counted by hand.
//
// What went wrong before: a word wider than the room broke inside itself
// ("average / d Frank"), a Latin word in Chinese text broke at any letter
// ("F / rank", "D / iagnoseF"), and a closing "。" stood alone at the start
// of a line.
#include "workstation/core/TextLineBreak.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int Cells(const std::string& text)
{
    int cells = 0;
    for (unsigned char byte : text) {
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte
        cells += byte >= 0xE0 ? 2 : 1;
    }
    return cells;
}

struct BreakCase {
    const char* name;
    std::string text;
    int width;
    OverlongPiece overlong;
    std::vector<std::string> lines;
    bool wasOverlong;
};

// The case's name in test names and failure messages.
void PrintTo(const BreakCase& c, std::ostream* os)
{
    *os << c.name;
}

class TextLineBreakTable : public ::testing::TestWithParam<BreakCase> {};

TEST_P(TextLineBreakTable, BreaksWhereTheRulesAllow)
{
    const BreakCase& c = GetParam();
    const TextLines got = BreakTextLines(c.text, c.width, Cells, c.overlong);
    EXPECT_EQ(got.lines, c.lines);
    EXPECT_EQ(got.overlong, c.wasOverlong);
}

constexpr OverlongPiece kKeep = OverlongPiece::Keep;
constexpr OverlongPiece kBreak = OverlongPiece::Break;

const BreakCase kCases[] = {
    {"EnglishAtBlanksOnly",
     "This case has no averaged Frank beat",
     14,
     kKeep,
     {"This case has", "no averaged", "Frank beat"},
     false},
    {"BlanksAtABreakAreDropped", "aa   bb", 3, kKeep, {"aa", "bb"}, false},
    {"EverythingFitsOnOneLine", "no loops to show.", 17, kKeep, {"no loops to show."}, false},
    // The room narrower than "averaged": the word stays whole and says so.
    {"AWordWiderThanTheLineStaysWhole", "no averaged Frank", 7, kKeep, {"no", "averaged", "Frank"}, true},
    {"NothingFitsAZeroWidth", "ab cd", 0, kKeep, {"ab", "cd"}, true},
    // A path in a status line breaks at the character to show whole; a
    // closing "." never starts a line, so "e" goes along with it.
    {"APathBreaksAtCharacters", "C:/reports/long/file.pdf", 10, kBreak, {"C:/reports", "/long/fil", "e.pdf"}, true},
    {"ABrokenWordTakesTheNextWordOnItsLastLine", "averaged Frank", 7, kBreak, {"average", "d Frank"}, true},
    {"ChineseBetweenCharactersLatinWordWhole",
     "本病例没有Frank导联平均心搏，无向量环可显示。",
     10,
     kKeep,
     {"本病例没有", "Frank导联", "平均心搏，", "无向量环可", "显示。"},
     false},
    // "无向量环可显示" fills 14 cells: the "。" after it takes "示" along.
    {"AClosingMarkTakesTheCharacterBeforeIt", "无向量环可显示。", 14, kKeep, {"无向量环可显", "示。"}, false},
    {"AClosingCommaNeverStartsALine", "平均心搏，无向量环", 8, kKeep, {"平均心", "搏，无向", "量环"}, false},
    {"AnOpeningMarkNeverEndsALine", "请（重新）分析", 4, kKeep, {"请", "（重", "新）", "分析"}, false},
    {"AFileNameInChineseStaysWhole",
     "诊断文件DiagnoseF.kdx已损坏",
     14,
     kKeep,
     {"诊断文件", "DiagnoseF.kdx", "已损坏"},
     false},
    {"AFileNameWiderThanTheLine",
     "诊断文件DiagnoseF.kdx已损坏",
     12,
     kKeep,
     {"诊断文件", "DiagnoseF.kdx", "已损坏"},
     true},
    {"AFullwidthColonStaysWithTheLatinWord",
     "文件DiagnoseF.kdx：请重新分析",
     16,
     kKeep,
     {"文件", "DiagnoseF.kdx：", "请重新分析"},
     false},
    {"LineFeedsEndLines", "a b\nc\r\nd", 100, kKeep, {"a b", "c", "d"}, false},
    {"AnEmptyTextIsOneEmptyLine", "", 10, kKeep, {""}, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextLineBreakTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BreakCase>& info) { return info.param.name; });

// At every width, the lines of the messages put back together are the
// message (only blanks at breaks dropped), every line that is not one
// overlong word fits, and no line starts with a closing mark.
TEST(TextLineBreak, AtEveryWidthTheMessagesStayWholeAndNoLineStartsWithAClosingMark)
{
    const std::string kTexts[] = {
        "This case has no averaged Frank beat: there are no loops to show.",
        "The Frank diagnosis file DiagnoseF.kdx of this case is damaged: re-analyse the case to show its loops.",
        "本病例没有Frank导联平均心搏，无向量环可显示。",
        "本病例的Frank导联诊断文件DiagnoseF.kdx已损坏：请重新分析本病例以显示向量环。",
    };
    const std::string kClosing[] = {"。", "，", "：", "、", ".", ",", ":"};
    for (const std::string& text : kTexts)
        for (int width = 1; width <= 60; ++width) {
            SCOPED_TRACE(text + " in " + std::to_string(width));
            const TextLines got = BreakTextLines(text, width, Cells, OverlongPiece::Keep);
            std::string joined;
            for (const std::string& line : got.lines) {
                ASSERT_FALSE(line.empty());
                EXPECT_NE(line.front(), ' ');
                EXPECT_NE(line.back(), ' ');
                for (const std::string& mark : kClosing)
                    EXPECT_NE(line.rfind(mark, 0), 0u) << line;
                if (Cells(line) > width)
                    EXPECT_TRUE(got.overlong) << line;
                // Text in English breaks only at blanks, which the breaks
                // take away.
                const bool latin = static_cast<unsigned char>(text[0]) < 0x80;
                joined += (latin && !joined.empty() ? " " : "") + line;
            }
            EXPECT_EQ(joined, text);
        }
}

} // namespace
