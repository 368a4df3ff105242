#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

namespace {

const std::string kZhongWenUtf8 = "\xE4\xB8\xAD\xE6\x96\x87"; // two Chinese characters
const std::string kZhongWenGbk = "\xD6\xD0\xCE\xC4";

TEST(TextEncoding, RoundTripsThroughFileEncodings)
{
    struct Case {
        int codePage;
        std::string utf8;
        std::string encoded;
    };
    const Case cases[] = {
        {936, "ID " + kZhongWenUtf8, "ID " + kZhongWenGbk},
        {1251, "\xD0\x9F\xD1\x80\xD0\xB8", "\xCF\xF0\xE8"}, // Cyrillic
        {1252, "caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80"}, // e acute, euro sign
        {65001, kZhongWenUtf8, kZhongWenUtf8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToCodePage(c.utf8, c.codePage), c.encoded) << c.codePage;
        EXPECT_EQ(CodePageToUtf8(c.encoded, c.codePage), c.utf8) << c.codePage;
        std::string out;
        ASSERT_TRUE(ConvertText(c.encoded, CodePageName(c.codePage), kUtf8, out));
        EXPECT_EQ(out, c.utf8);
    }
    EXPECT_EQ(GbkToUtf8(kZhongWenGbk), kZhongWenUtf8);
    EXPECT_EQ(Utf8ToGbk(kZhongWenUtf8), kZhongWenGbk);
    // A file declared GB2312 reads through GBK.
    EXPECT_EQ(GbkToUtf8("\xB0\xA1"), "\xE5\x95\x8A");
}

TEST(TextEncoding, BadInputFailsStrictlyAndIsReplacedLeniently)
{
    std::string out = "stale";
    EXPECT_FALSE(ConvertText("a\xD6", kGbk, kUtf8, out)); // cut character
    EXPECT_EQ(out, "");
    EXPECT_FALSE(ConvertText("\xF0\x9F\x98\x80", kUtf8, kGbk, out)); // no GBK form
    EXPECT_FALSE(ConvertText("x", "NO-SUCH-ENCODING", kUtf8, out));

    EXPECT_EQ(GbkToUtf8("a\xFF"
                        "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(GbkToUtf8("a\xD6"), "a\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80"
                        "b"),
              "a?b");
    EXPECT_EQ(Utf8ToGbk("a\xC3"
                        "b"),
              "a?b"); // broken UTF-8
    EXPECT_EQ(ConvertTextLenient("x", "NO-SUCH-ENCODING", kUtf8), "");
    // An unknown code page leaves the text alone rather than losing it.
    EXPECT_EQ(CodePageName(12345), nullptr);
    EXPECT_EQ(CodePageToUtf8("abc\xFF", 12345), "abc\xFF");
}

TEST(TextEncoding, Utf8Validity)
{
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("plain " + kZhongWenUtf8 + " \xF0\x9F\x98\x80"));
    EXPECT_FALSE(IsValidUtf8("\xC0\x80"));         // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));     // surrogate
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80")); // above U+10FFFF
    EXPECT_FALSE(IsValidUtf8("\xE4\xB8"));         // cut
    EXPECT_FALSE(IsValidUtf8(kZhongWenGbk));
}

TEST(TextEncoding, TruncationNeverSplitsACharacter)
{
    struct Case {
        std::string text;
        std::size_t limit;
        std::string utf8;
    };
    const Case utf8Cases[] = {
        {"abcdef", 4, "abcd"},
        {"abc", 4, "abc"},
        {"ab" + kZhongWenUtf8, 4, "ab"},             // limit inside the first character
        {"ab" + kZhongWenUtf8, 5, "ab\xE4\xB8\xAD"}, // exactly one character fits
        {"ab" + kZhongWenUtf8, 8, "ab" + kZhongWenUtf8},
        {kZhongWenUtf8, 2, ""},
        {"\xFF\xFF\xFF", 2, "\xFF\xFF"}, // stray bytes count one each
        {"", 0, ""},
    };
    for (const auto& c : utf8Cases)
        EXPECT_EQ(TruncateUtf8(c.text, c.limit), c.utf8) << c.text << " " << c.limit;

    const Case gbkCases[] = {
        {"ab" + kZhongWenGbk, 3, "ab"}, // limit on the double-byte boundary's second half
        {"ab" + kZhongWenGbk, 4, "ab\xD6\xD0"},
        {"ab" + kZhongWenGbk, 5, "ab\xD6\xD0"},
        {"ab" + kZhongWenGbk, 6, "ab" + kZhongWenGbk},
        {"a\xD6\xD0"
         "b",
         2, "a"},
        {"\xD6"
         "A\xD6\xD0",
         3,
         "\xD6"
         "A"}, // the second byte makes a pair with the first
        {"a\x80"
         "b",
         2, "a\x80"}, // no lead byte: one byte
    };
    for (const auto& c : gbkCases)
        EXPECT_EQ(TruncateGbk(c.text, c.limit), c.utf8) << c.limit;
}

} // namespace
