/*
 * Checks rounding, number formatting, the greatest common divisor and byte-level text helpers
 * against results written out by hand. The tests are independent of each other; the one that
 * changes the process-wide numeric locale puts it back before it ends.
 */
#include "workstation/core/NumberUtils.h"
#include "workstation/core/TextBytes.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>

namespace {

// Values beyond the int range stop at its ends and NaN gives 0. 0.49999999999999994 is the largest
// double below one half: adding 0.5 and taking the floor would wrongly give 1, because the sum
// itself rounds up to 1.0.
TEST(NumberUtils, RoundToIntHalvesGoAwayFromZero)
{
    const std::pair<double, int> cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {0.4999, 0},
        {-0.5, -1},
        {0.49999999999999994, 0},
        {1e12, INT_MAX},
        {-1e12, INT_MIN},
        {NAN, 0},
        {2147483646.6, INT_MAX},
        {-7.49, -7},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(RoundToInt(value), expected) << value;
}

TEST(NumberUtils, NumberTexts)
{
    EXPECT_EQ(IntToText(-42), "-42");
    EXPECT_EQ(IntToText(INT_MIN), "-2147483648");
    EXPECT_EQ(DoubleToText(3.14159, 2), "3.14");
    EXPECT_EQ(DoubleToText(3.14159, 0), "3");
    EXPECT_EQ(DoubleToText(2.5, 0), "2"); // as printf: ties to even
    EXPECT_EQ(DoubleToText(-0.05, 3), "-0.050");
    // A negative digit count acts as 0. Handed straight to printf, a precision of -1 would count
    // as absent and give 1.500000.
    EXPECT_EQ(DoubleToText(1.5, -1), "2");
    // A comma locale must not change what goes into files.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the text that the returned pointer
    // refers to.
    const std::string saved = previous ? previous : "C";
    // Returns null where this locale is not installed, and the check is then skipped.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(DoubleToText(1.25, 2), "1.25");
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(NumberUtils, Gcd)
{
    EXPECT_EQ(Gcd(12, 18), 6u);
    EXPECT_EQ(Gcd(18, 12), 6u);
    EXPECT_EQ(Gcd(7, 0), 7u);
    EXPECT_EQ(Gcd(0, 7), 7u);
    EXPECT_EQ(Gcd(0, 0), 0u);
    EXPECT_EQ(Gcd(1000, 500), 500u);
    // 4294967295 is 65535 * 65537. It also lies above INT_MAX, so signed arithmetic would not do
    // here.
    EXPECT_EQ(Gcd(4294967295u, 65535u), 65535u);
}

TEST(TextBytes, TruncateToBytesCutsAtCharacterBoundaries)
{
    const std::string zhong = "\xE4\xB8\xAD"; // one Chinese character, three bytes
    struct Case {
        std::string text;
        int limit;
        std::string expected;
    };
    const Case cases[] = {
        {"abcdef", 4, "abcd"},
        {"abc", 4, "abc"},
        {"ab" + zhong + "c", 4, "ab"},   // the fourth byte is inside a character
        {"ab" + zhong, 5, "ab" + zhong}, // a text that fits exactly is kept whole
        {"abcd", 4, "abcd"},
        {zhong + zhong, 5, zhong},
        {"abc", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TruncateToBytes(c.text, c.limit), c.expected) << c.text << " " << c.limit;
}

TEST(TextBytes, FindStringInArray)
{
    // "II" stands here twice to show that the first index is returned. "avr" shows that case
    // counts.
    const std::vector<std::string> items = {"I", "II", "aVR", "II"};
    EXPECT_EQ(FindStringInArray("II", items), 1);
    EXPECT_EQ(FindStringInArray("avr", items), -1);
    EXPECT_EQ(FindStringInArray("", items), -1);
    EXPECT_EQ(FindStringInArray("I", {}), -1);
}

// The first flag doubles double quotes and leaves single ones alone; without it, single quotes are
// doubled. The second flag puts each pattern character in square brackets, so 50% becomes 50[%].
TEST(TextBytes, EscapeSqlText)
{
    EXPECT_EQ(EscapeSqlText("O'Neil", false, false), "O''Neil");
    EXPECT_EQ(EscapeSqlText("say \"hi\" 'x'", true, false), "say \"\"hi\"\" 'x'");
    EXPECT_EQ(EscapeSqlText("50%_[a]", false, true), "50[%][_][[]a[]]");
    EXPECT_EQ(EscapeSqlText("a/b*c?d^e&f!g", false, true), "a[/]b[*]c[?]d[^]e[&]f[!]g");
    EXPECT_EQ(EscapeSqlText("it's", false, true), "it''s");
}

} // namespace
