/*
 * Checks splitting text into fields and reading them as numbers, Base64 in both directions,
 * removing a substring, and splitting text into lines. The helpers wrap the pointer-and-length
 * Base64 calls so that tests can compare plain strings. A decoding error becomes a text such as
 * "#-2", which lets good and bad input share one table and lets the round trip chain both helpers.
 */
#include "workstation/core/CTokenArray.h"
#include "workstation/core/TextUtils.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> SplitToVector(const std::string& text, const std::string& sep)
{
    return CTokenArray(text, sep).Fields();
}

std::string Encode(const std::string& data)
{
    // Without a buffer the encoder just reports the length, not counting the terminating zero.
    const int length =
        Base64Encode(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int>(data.size()), nullptr);
    // One byte more than the length, for the terminator. The filler is not zero, so the check
    // below proves that the encoder wrote it.
    std::string out(static_cast<size_t>(length) + 1, '\x7f');
    EXPECT_EQ(length,
              Base64Encode(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int>(data.size()), out.data()));
    EXPECT_EQ('\0', out[static_cast<size_t>(length)]);
    out.resize(static_cast<size_t>(length));
    return out;
}

// Results: the decoded text, or "#<code>" for an error code.
std::string Decode(const std::string& text)
{
    // The extra bytes keep the buffer non-empty for an empty text; a null buffer would ask for a
    // size and decode nothing.
    std::vector<uint8_t> out(text.size() + 3, 0);
    const int n = Base64Decode(text.data(), static_cast<int>(text.size()), out.data());
    if (n < 0)
        return std::string("#").append(std::to_string(n));
    return std::string(out.begin(), out.begin() + n);
}

} // namespace

TEST(CTokenArray, SplitKeepsEmptyFieldsAndTheTextAfterTheLastSeparator)
{
    using V = std::vector<std::string>;
    // There is one field more than there are separators, so even an empty text has one empty
    // field.
    EXPECT_EQ((V {"a", "", "b"}), SplitToVector("a,,b", ","));
    EXPECT_EQ((V {"abc"}), SplitToVector("abc", ","));
    EXPECT_EQ((V {"a", "b", ""}), SplitToVector("a,b,", ","));
    EXPECT_EQ((V {""}), SplitToVector("", ","));
    EXPECT_EQ((V {"", ""}), SplitToVector(",", ","));
    EXPECT_EQ((V {"x", "y"}), SplitToVector("x\ny", "\n"));

    CTokenArray tokens("old:fields", ":");
    // A second Split replaces the two fields from the constructor and does not add to them.
    tokens.Split("only", ":");
    EXPECT_EQ(1, tokens.GetCount());
}

TEST(CTokenArray, TypedGettersGiveEmptyOrZeroOutOfRange)
{
    // Numbers are read from the front of a field, after any blanks, and stop at the first
    // character that does not fit: "12abc" is 12. A field without a number gives 0, and one too
    // large for int is held at INT_MAX.
    const CTokenArray tokens("12abc|-7| 3.25e1x|text|99999999999", "|");
    EXPECT_EQ(5, tokens.GetCount());
    EXPECT_EQ(12, tokens.GetInt(0));
    EXPECT_EQ(-7, tokens.GetLong(1));
    EXPECT_DOUBLE_EQ(32.5, tokens.GetDouble(2));
    EXPECT_EQ(0, tokens.GetInt(3));
    EXPECT_EQ(INT_MAX, tokens.GetInt(4));
    EXPECT_EQ("text", tokens.GetText(3));

    // Index 5 is the first one past the end. The outputs start with other values because a bad
    // index must clear them, not leave them as they were.
    for (int index : {-1, 5, 100}) {
        std::string text = "stale";
        int value = 7;
        double real = 7.0;
        tokens.GetText(index, text);
        tokens.GetInt(index, value);
        tokens.GetDouble(index, real);
        EXPECT_EQ("", text);
        EXPECT_EQ(0, value);
        EXPECT_EQ(0.0, real);
    }
}

TEST(Base64, EncodesRfc4648Vectors)
{
    EXPECT_EQ("", Encode(""));
    EXPECT_EQ("Zg==", Encode("f"));
    EXPECT_EQ("Zm8=", Encode("fo"));
    EXPECT_EQ("Zm9v", Encode("foo"));
    EXPECT_EQ("Zm9vYg==", Encode("foob"));
    EXPECT_EQ("Zm9vYmE=", Encode("fooba"));
    EXPECT_EQ("Zm9vYmFy", Encode("foobar"));
    // These bytes reach the last two characters of the alphabet, and the zero byte shows that the
    // length, not a terminator, ends the input.
    EXPECT_EQ("/+8A", Encode(std::string("\xff\xef\x00", 3)));

    // Even an empty input needs room for one byte, the terminator.
    char out[1] = {'x'};
    EXPECT_EQ(0, Base64Encode(reinterpret_cast<const uint8_t*>(""), 0, out));
    EXPECT_EQ('\0', out[0]);
    EXPECT_EQ(-1, Base64Encode(nullptr, 3, nullptr));
    EXPECT_EQ(-1, Base64Encode(reinterpret_cast<const uint8_t*>("a"), -1, nullptr));
}

TEST(Base64, DecodesAndRefusesBadFraming)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    // Blanks at either end do not count towards the groups of four, but one inside the text is
    // refused.
    const Case cases[] = {
        {"Zm9vYmFy", "foobar"}, {"Zm9vYg==", "foob"}, {"Zm8=", "fo"},         {"QQ==", "A"}, {"", ""},
        {" \tZm9v\r\n", "foo"},                                               // leading blanks and a trailing line end
        {"Zm9", "#-2"},                                                       // not a multiple of four
        {"Zm9v\nYmFy", "#-2"},                                                // line end between groups
        {"Zm9v YmFy", "#-2"},   {"Z===", "#-2"},                              // "=" after one character
        {"====", "#-2"},        {"Zm9*", "#-2"},      {"\xC3\xA9Zm9", "#-2"}, // high byte before the text
        {"Zm\xC3\xA9", "#-2"},  {"Zg==Zm9v", "f"},                            // decoding stops at the fill
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Decode(c.text)) << "input: " << c.text;
}

TEST(Base64, DecodeWithoutBufferGivesTheUpperBound)
{
    // The bound is 3 bytes for each group of 4 characters and ignores the fill: "QQ==" reports 3
    // but decodes to 1.
    EXPECT_EQ(3, Base64Decode("QQ==", 4, nullptr));
    EXPECT_EQ(6, Base64Decode("Zm9vYmFy\n", 9, nullptr));
    // Framing is checked even when only a size is asked for. Bad text gives -2, bad arguments give
    // -1.
    EXPECT_EQ(-2, Base64Decode("abc", 3, nullptr));
    EXPECT_EQ(-1, Base64Decode(nullptr, 4, nullptr));
    EXPECT_EQ(-1, Base64Decode("QQ==", -1, nullptr));
}

TEST(Base64, RoundTripsEveryLength)
{
    std::string data;
    for (int length = 0; length < 70; ++length) {
        EXPECT_EQ(data, Decode(Encode(data)));
        // The cast wraps at 256, so the data also holds bytes above 127; at length 7, 270 becomes
        // 14.
        data.push_back(static_cast<char>(length * 37 + 11));
    }
}

TEST(RemoveSubstring, RemovesEveryOccurrenceAndCountsThem)
{
    std::string text = "[%bold%]Name[%bold%]: x";
    EXPECT_EQ(2, RemoveSubstring(text, "[%bold%]"));
    EXPECT_EQ("Name: x", text);
    EXPECT_EQ(0, RemoveSubstring(text, "[%italic%]"));
    EXPECT_EQ("Name: x", text);
    // An empty pattern removes nothing and returns 0.
    EXPECT_EQ(0, RemoveSubstring(text, ""));
    std::string overlapping = "aaaa";
    // Matches do not overlap: "aaaa" holds "aa" at three places, but two removals use it up.
    EXPECT_EQ(2, RemoveSubstring(overlapping, "aa"));
    EXPECT_EQ("", overlapping);
}

// New lines go after those already in the vector, and an empty text adds none.
TEST(SplitIntoLines, AppendsOnlyNonEmptyLinesWithoutCarriageReturns)
{
    std::vector<std::string> lines = {"kept"};
    SplitIntoLines("one\r\n\r\ntwo\r\nthree\n", lines);
    EXPECT_EQ((std::vector<std::string> {"kept", "one", "two", "three"}), lines);
    SplitIntoLines("", lines);
    EXPECT_EQ(4u, lines.size());
}
