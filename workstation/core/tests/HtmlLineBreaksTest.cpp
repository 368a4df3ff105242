// Break marks in the text of an HTML page, for a renderer that breaks lines
// only at blanks. "|" stands for the mark, so every expected text below is
// written out by hand from the rules in HtmlLineBreaks.h.
//
// What went wrong before: the help page's Chinese table cells had no blank
// to break at, so the table stood wider than the help window and its text
// was cut at the right edge.
#include "workstation/core/HtmlLineBreaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct MarkCase {
    const char* name;
    std::string html;
    std::string marked;
};

void PrintTo(const MarkCase& c, std::ostream* os)
{
    *os << c.name;
}

class HtmlLineBreaksTable : public ::testing::TestWithParam<MarkCase> {};

TEST_P(HtmlLineBreaksTable, MarksWhereALineMayBreak)
{
    const MarkCase& c = GetParam();
    EXPECT_EQ(MarkHtmlLineBreaks(c.html, "|"), c.marked);
}

const MarkCase kCases[] = {
    {"BetweenChineseCharacters", "心电图", "心|电|图"},
    {"EnglishUnchanged", "<p>Ends the program. While a recording runs.</p>",
     "<p>Ends the program. While a recording runs.</p>"},
    {"LatinWordInChineseStaysWhole", "打开HFECG窗口", "打|开|HFECG|窗|口"},
    {"DigitsBeforeChinese", "12导心电", "12|导|心|电"},
    {"NoneBeforeAClosingMark", "病例，随后。", "病|例，|随|后。"},
    {"NoneAfterAnOpeningMark", "心电（或播放）", "心|电|（或|播|放）"},
    {"ClosingMarkBeforeLatin", "FCG、HFECG", "FCG、|HFECG"},
    {"NoneAtBlanks", "屏幕小于 1024 x 768 时", "屏|幕|小|于 1024 x 768 时"},
    {"AcrossInlineTags", "按下<b>编辑</b>键", "按|下<b>|编|辑</b>|键"},
    {"AcrossTableCells", "<tr><td><b>帮助</b></td><td>本页</td></tr>", "<tr><td><b>帮|助</b></td><td>|本|页</td></tr>"},
    {"TagsAndAttributesKept", "<td title=\"中文\" class=a>中文</td>", "<td title=\"中文\" class=a>中|文</td>"},
    {"TitleKept", "<head><title>Corvella 帮助</title></head><h2>帮助</h2>",
     "<head><title>Corvella 帮助</title></head><h2>帮|助</h2>"},
    {"ScriptStyleAndPreKept", "<style>中文</style><script>中文</script><pre>中文</pre>中文",
     "<style>中文</style><script>中文</script><pre>中文</pre>中|文"},
    {"CommentKept", "<!-- 中文 <b> -->中文", "<!-- 中文 <b> -->中|文"},
    {"EntitiesJoin", "中&nbsp;文&amp;中&#12290;文", "中&nbsp;文&amp;中&#12290;文"},
    {"NoBreakSpaceJoins", "中\u00A0文", "中\u00A0文"},
    {"AmpersandAloneIsText", "中 & 文", "中 & 文"},
    {"UnclosedTagKeptWhole", "中文<b class=", "中|文<b class="},
    {"BrokenUtf8PassesThrough", std::string("中\xE4") + "文", std::string("中|\xE4|") + "文"},
    {"Empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, HtmlLineBreaksTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

// The shipped help pages: the English one comes back as it is; the Chinese
// one gets its marks, and taking them out gives the page back unchanged.
TEST(HtmlLineBreaks, TheShippedHelpPages)
{
    const auto read = [](const std::string& name) {
        std::ifstream file(std::string(SOURCE_ROOT_DIR) + "/resources/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    const std::string english = read("CorvellaHelp.html"), chinese = read("CorvellaHelp_cn.html");
    ASSERT_FALSE(english.empty());
    ASSERT_FALSE(chinese.empty());
    EXPECT_EQ(MarkHtmlLineBreaks(english, "\x01"), english);

    const std::string marked = MarkHtmlLineBreaks(chinese, "\x01");
    std::string unmarked = marked;
    unmarked.erase(std::remove(unmarked.begin(), unmarked.end(), '\x01'), unmarked.end());
    EXPECT_EQ(unmarked, chinese);
    EXPECT_NE(marked, chinese);
}

} // namespace
