// Tokenizer, value parser, trailer matching and /Length rewriting.

#include "pdfsift/CPdfParser.h"
#include "pdfsift/CPdfTokenizer.h"
#include "pdfsift/CPdfWriter.h"

#include <gtest/gtest.h>

namespace pdfsift::test {
namespace {

using Kind = CPdfTokenizer::Kind;
using Value = CPdfParser::Value;

// Runs the tokenizer to its End token and copies each token's kind and text. End itself is left
// out, so the expected lists must not name it, and empty input gives an empty list.
std::vector<std::pair<Kind, std::string>> Tokens(std::string_view text)
{
    CPdfTokenizer tokens(AsBytes(text));
    std::vector<std::pair<Kind, std::string>> out;
    for (auto t = tokens.Next(); t.kind != Kind::End; t = tokens.Next()) {
        out.emplace_back(t.kind, std::string(tokens.TextOf(t)));
    }
    return out;
}

TEST(PdfTokenizer, SplitsEveryKindOfToken)
{
    // The string token runs on past the escaped ")" and the nested (y) to the last ")". The
    // comment ends at the line feed and gives no token. Of the three ">" after 0aF, the first
    // closes the hex string and the other two make the DictClose.
    const auto tokens = Tokens("<</A [1 -2.5 +.5] /B (x\\)(y)z) %comment\n /C<0aF>>> true R");
    const std::vector<std::pair<Kind, std::string>> expected = {
        {Kind::DictOpen, "<<"},  {Kind::Name, "/A"},         {Kind::ArrayOpen, "["},
        {Kind::Number, "1"},     {Kind::Number, "-2.5"},     {Kind::Number, "+.5"},
        {Kind::ArrayClose, "]"}, {Kind::Name, "/B"},         {Kind::LiteralString, "(x\\)(y)z)"},
        {Kind::Name, "/C"},      {Kind::HexString, "<0aF>"}, {Kind::DictClose, ">>"},
        {Kind::Keyword, "true"}, {Kind::Keyword, "R"},
    };
    EXPECT_EQ(tokens, expected);
}

TEST(PdfTokenizer, EndsOnUnclosedInput)
{
    for (const char* text : {"(never closed", "<abc", "(a\\", ")", ">"}) {
        SCOPED_TRACE(text);
        CPdfTokenizer tokens(AsBytes(text));
        int count = 0;
        for (auto t = tokens.Next(); t.kind != Kind::End; t = tokens.Next()) {
            // A tokenizer that stops advancing on unclosed input would never reach End; the bound
            // turns such an endless loop into a failure.
            ASSERT_LT(++count, 10);
        }
    }
    // An unclosed string must still give a token, marked Bad and not LiteralString, so that
    // callers can tell it from a complete one.
    EXPECT_EQ(Tokens("(open")[0].first, Kind::Bad);
}

TEST(PdfTokenizer, FindsTheCloseOfALiteralString)
{
    // Without the C++ escapes the text is (a (b) \) c) d). Searching from index 1, just inside the
    // opening parenthesis, the ")" at 5 closes the nested pair and the one at 8 is escaped, so the
    // match is at 11 and the rest is ignored.
    const std::string text = "(a (b) \\) c) d)";
    EXPECT_EQ(CPdfTokenizer::FindStringClose(AsBytes(text), 1), 11u);
    // The backslash is the last byte and has nothing to escape; the search must stop there with
    // kNotFound and not step past the end.
    EXPECT_EQ(CPdfTokenizer::FindStringClose(AsBytes("(a \\"), 1), kNotFound);
    EXPECT_EQ(CPdfTokenizer::FindStringClose(AsBytes("(a (b)"), 1), kNotFound);
}

TEST(PdfParser, ParsesDictionariesArraysAndReferences)
{
    const std::string text = "<< /Type /Page /Contents [4 0 R 5 0 R] /Length 12 0 R /N 3 /D << /X null >> >>";
    CPdfParser parser(AsBytes(text));
    Value dict;
    ASSERT_TRUE(parser.ParseValue(0, dict));
    ASSERT_EQ(dict.type, Value::Type::Dictionary);
    // The end offset is one past the closing ">>", so it equals the text size when the dictionary
    // takes up the whole input.
    EXPECT_EQ(dict.end, text.size());
    EXPECT_TRUE(dict.Find("/Type")->IsName("/Page"));
    const Value* contents = dict.Find("/Contents");
    // Six tokens, 4 0 R 5 0 R, fold into two Reference items. A number is a reference only with a
    // second number and R behind it, which is why /N 3 below stays a Number.
    ASSERT_EQ(contents->items.size(), 2u);
    EXPECT_EQ(contents->items[1].type, Value::Type::Reference);
    EXPECT_EQ(contents->items[1].objectNumber, 5);
    EXPECT_EQ(dict.Find("/Length")->text, "12 0 R");
    EXPECT_EQ(dict.Find("/N")->type, Value::Type::Number);
    EXPECT_EQ(dict.Find("/D")->Find("/X")->type, Value::Type::Null);
    EXPECT_EQ(dict.Find("/Missing"), nullptr);
}

TEST(PdfParser, RefusesBadSyntaxAndDeepNesting)
{
    // In order: a key without a value, a key that is no name, an array without its end, 100 nested
    // arrays, and a string that swallows the closing ">>". The brackets of the fourth balance, so
    // only its depth can be the reason for refusing it.
    for (const std::string& text : {std::string("<< /A >>"), std::string("<< 1 2 >>"), std::string("[1 2"),
                                    std::string(100, '[') + std::string(100, ']'), std::string("<< /A (x >>")}) {
        SCOPED_TRACE(text);
        CPdfParser parser(AsBytes(text));
        Value value;
        EXPECT_FALSE(parser.ParseValue(0, value));
    }
    // ParseObjectBody must step over the header "7 0 obj" and return the value behind it, here the
    // array of two references.
    const std::string body = "7 0 obj\n[4 0 R 5 0 R]\nendobj";
    CPdfParser parser(AsBytes(body));
    Value array;
    ASSERT_TRUE(parser.ParseObjectBody(array));
    EXPECT_EQ(array.items.size(), 2u);
}

TEST(PdfWriter, MatchesTheTrailerDictionaryWhole)
{
    struct Case {
        std::string tail;
        std::string dictionary; // empty: none found
    };
    // The end has to be found by matching whole tokens. In the second case the first ">>" closes
    // only the inner /A dictionary, and cutting there would lose /C 2; in the next two a ">>"
    // stands inside a string and a comment. The last case closes only its inner dictionary, so
    // nothing is found.
    const std::vector<Case> cases = {
        {"xref\n0 1\ntrailer\n<< /Size 1 /Root 1 0 R >>\nstartxref", "<< /Size 1 /Root 1 0 R >>"},
        {"trailer<</A<</B 1>>/C 2>>", "<</A<</B 1>>/C 2>>"},
        {"trailer << /ID [<ab><cd>] /S (>> not the end) /T 1 >>", "<< /ID [<ab><cd>] /S (>> not the end) /T 1 >>"},
        {"trailer << /A 1 % >> a comment\n /B 2 >>", "<< /A 1 % >> a comment\n /B 2 >>"},
        {"trailer no dictionary", ""},
        {"trailer << /A << /B 1 >>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        size_t start = 0;
        size_t end = 0;
        const bool found = CPdfWriter::FindTrailerDictionary(c.tail, start, end);
        EXPECT_EQ(found, !c.dictionary.empty());
        if (found) {
            // The range is half open: end lies just past the final ">>", so end - start is the
            // full length.
            EXPECT_EQ(c.tail.substr(start, end - start), c.dictionary);
        }
    }
}

TEST(PdfWriter, SetsTheStreamLength)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // A direct number and a whole reference such as 6 0 R are both replaced by 42. Without a
    // /Length the entry goes in right after "<<" with a space of its own, hence the two spaces
    // before /Filter. The /Length 9 of the nested /D must stay.
    const std::vector<Case> cases = {
        {"<< /Length 3 >>", "<< /Length 42 >>"},
        {"<</Filter/FlateDecode/Length 6 0 R>>", "<</Filter/FlateDecode/Length 42>>"},
        {"<< /Filter /FlateDecode >>", "<</Length 42  /Filter /FlateDecode >>"},
        {"<< /D << /Length 9 >> /Length 1 >>", "<< /D << /Length 9 >> /Length 42 >>"},
    };
    for (const Case& c : cases) {
        std::string out;
        ASSERT_TRUE(CPdfWriter::SetStreamLength(c.in, 42, out)) << c.in;
        EXPECT_EQ(out, c.out);
    }
    std::string out;
    EXPECT_FALSE(CPdfWriter::SetStreamLength("no dictionary", 1, out));
}

} // namespace
} // namespace pdfsift::test
