#include "workstation/report/TermSelection.h"

#include <gtest/gtest.h>

TEST(TermSelectionTest, TermsGoOnANewLineWithinTheLimit)
{
    std::string text = "Sinus rhythm";
    EXPECT_TRUE(AppendSelectedTerms(text, "Left axis deviation"));
    EXPECT_EQ(text, "Sinus rhythm\r\nLeft axis deviation");
    std::string empty;
    EXPECT_TRUE(AppendSelectedTerms(empty, "Normal ECG"));
    EXPECT_EQ(empty, "Normal ECG");
    std::string ended = "a\r\n";
    EXPECT_TRUE(AppendSelectedTerms(ended, "b"));
    EXPECT_EQ(ended, "a\r\nb");
    // A result that would reach 1000 characters is not inserted.
    std::string full(990, 'x');
    EXPECT_FALSE(AppendSelectedTerms(full, "0123456789"));
    EXPECT_EQ(full.size(), 990u);
    std::string nearly(985, 'x');
    EXPECT_TRUE(AppendSelectedTerms(nearly, "心电图"));
    EXPECT_FALSE(AppendSelectedTerms(nearly, ""));
}

// The limit is the whole text after the insert, line end included: a
// result of exactly 1000 characters is refused, 999 is taken.
TEST(TermSelectionTest, AResultOfExactlyTheLimitIsRefused)
{
    struct Case {
        size_t textChars; // 'x' characters before the insert
        size_t termChars;
        bool taken;
    };
    const Case cases[] = {
        {0, 1000, false}, // a term of 1000 alone
        {0, 999, true},   // 999
        {988, 10, false}, // 988 + CR LF + 10 = 1000
        {987, 10, true},  // 987 + CR LF + 10 = 999
        {997, 1, false},  // 997 + CR LF + 1 = 1000
    };
    for (const Case& c : cases) {
        std::string text(c.textChars, 'x');
        const std::string before = text;
        EXPECT_EQ(AppendSelectedTerms(text, std::string(c.termChars, 't')), c.taken)
            << c.textChars << "+" << c.termChars;
        if (c.taken)
            EXPECT_EQ(text.size(), c.textChars + (c.textChars ? 2 : 0) + c.termChars);
        else
            EXPECT_EQ(text, before);
    }
}
