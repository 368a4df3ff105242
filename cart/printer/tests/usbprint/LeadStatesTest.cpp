/*
 * Decodes the lead-off and overload words into one flag per lead and compares each result as a
 * string of twelve digits, which makes a failure readable. The lead-off decoder is also handed the
 * previous word, and a repeated word leaves the flags alone.
 */
#include "cart/printer/LeadStateMarks.h"
#include "cart/printer/PrintTask.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The leads a flag array marks, as a string of 0 and 1 in channel order.
std::string Flags(const uint8_t flags[kPrintLeads])
{
    std::string text;
    for (int i = 0; i < kPrintLeads; ++i)
        text += flags[i] ? '1' : '0';
    return text;
}

TEST(LeadOffDecoding, WordsGiveTheirLeads)
{
    struct Case {
        uint16_t word;
        const char* off; // I II III aVR aVL aVF V1..V6
    };
    // The six low bits run from V6 up to V1; 0x0200 leaves II as the one lead not marked, and
    // 0x0100 does so for I.
    const Case cases[] = {
        {0x0000, "000000000000"}, {0x0001, "000000000001"}, {0x0020, "000000100000"}, {0x003F, "000000111111"},
        {0x0200, "101111111111"}, {0x0240, "111111111111"}, {0x0100, "011111111111"}, {0x0180, "111111111111"},
        {0x0400, "111111111111"}, {0x0300, "111111111111"},
    };
    for (const Case& c : cases) {
        uint8_t flags[kPrintLeads];
        // The complement differs from the word in every bit, so the decode isn't skipped as a
        // repeat.
        uint16_t last = static_cast<uint16_t>(~c.word);
        DecodeLeadOff(c.word, flags, &last);
        EXPECT_EQ(Flags(flags), c.off) << std::hex << c.word;
        EXPECT_EQ(last, c.word);
    }
}

TEST(LeadOffDecoding, TheSameWordTwiceLeavesTheFlags)
{
    uint8_t flags[kPrintLeads];
    uint16_t last = 0;
    DecodeLeadOff(0x0001, flags, &last);
    flags[0] = 7;
    DecodeLeadOff(0x0001, flags, &last);
    EXPECT_EQ(flags[0], 7);
}

TEST(OverloadDecoding, BitsGiveTheirLeads)
{
    uint8_t flags[kPrintLeads];
    DecodeOverload(0x0280, flags);
    EXPECT_EQ(Flags(flags), "110000000000");
    DecodeOverload(0x003F, flags);
    EXPECT_EQ(Flags(flags), "000000111111");
    DecodeOverload(0xFD40, flags);
    EXPECT_EQ(Flags(flags), "000000000000") << "no other bit means a lead";
}

} // namespace
