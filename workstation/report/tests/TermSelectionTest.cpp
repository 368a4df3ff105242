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
