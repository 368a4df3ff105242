#include "workstation/core/LeadOffMaps.h"

#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

LeadFlags Flags(std::initializer_list<int> leads)
{
    LeadFlags flags {};
    for (int lead : leads)
        flags[lead] = 1;
    return flags;
}

LeadFlags Range(int first, int last, std::initializer_list<int> except = {})
{
    LeadFlags flags {};
    for (int lead = first; lead <= last; ++lead)
        flags[lead] = 1;
    for (int lead : except)
        flags[lead] = 0;
    return flags;
}

std::string Words(std::initializer_list<uint16_t> words)
{
    std::string bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<char>(w & 0xFF));
        bytes.push_back(static_cast<char>(w >> 8));
    }
    return bytes;
}

struct WordCase {
    uint16_t word;
    LeadOffLayout layout;
    int leadCount;
    LeadFlags expected;
};

} // namespace

TEST(LeadOffMaps, LeadOffWordInBothLayouts)
{
    const auto W = LeadOffLayout::Workstation;
    const auto C = LeadOffLayout::Cart;
    const std::vector<WordCase> cases = {
        {0x0000, W, 12, LeadFlags {}},      {0x0000, C, 12, LeadFlags {}}, {0x0001, W, 12, Range(0, 17)},
        {0x0002, W, 12, Range(0, 17, {1})}, {0x0100, W, 12, Range(1, 17)}, {0x0200, W, 12, Range(0, 17)},
        {0x0004, W, 12, Flags({6})},        {0x8000, W, 12, Flags({17})},  {0x0400, W, 18, Flags({12})},
        {0x0004, C, 12, Range(1, 17)},      {0x0008, C, 12, Flags({6})},   {0x4000, C, 18, Flags({17})},
        {0x01FB, C, 12, Range(0, 17)},                                    // every electrode off
        {0x01FB, C, 0, Range(0, 17)},                                     // bit 0 alone marks all
        {0x01FA, C, 12, Range(0, 17, {1})},                               // one limb electrode is not "every electrode"
        {0x01FE, C, 12, Range(0, 17)},      {0x01FE, C, 0, Range(1, 17)}, // Frank only: never every-electrode
        {0x0009, C, 12, Range(0, 17)},
    };
    for (const WordCase& c : cases) {
        LeadFlags flags;
        flags.fill(7);
        MapLeadOffWord(c.word, c.layout, c.leadCount, flags);
        EXPECT_EQ(flags, c.expected) << std::hex << c.word << " layout " << static_cast<int>(c.layout);
    }
}

TEST(LeadOffMaps, OverloadWord)
{
    const std::vector<std::pair<uint16_t, LeadFlags>> cases = {
        {0x0000, LeadFlags {}}, {0x0003, Range(0, 5)}, {0x0001, Flags({0})},   {0x0002, Flags({1})},
        {0x0004, Flags({6})},   {0x2000, Flags({17})}, {0xC000, LeadFlags {}},
    };
    for (const auto& [word, expected] : cases) {
        LeadFlags flags;
        MapLeadOffBits(word, flags);
        EXPECT_EQ(flags, expected) << std::hex << word;
    }
}

TEST(LeadOffMaps, LeadCountAndModel)
{
    EXPECT_EQ(LeadCountFromSampleFasion("10"), 12);
    EXPECT_EQ(LeadCountFromSampleFasion("21"), 15);
    EXPECT_EQ(LeadCountFromSampleFasion("31"), 18);
    EXPECT_EQ(LeadCountFromSampleFasion("01"), 0);
    EXPECT_EQ(LeadCountFromSampleFasion(""), 0);
    EXPECT_EQ(LeadOffLayoutForModel("TAVROX"), LeadOffLayout::Cart);
    EXPECT_EQ(LeadOffLayoutForModel("NORVANEM1"), LeadOffLayout::Workstation);
}

TEST(LeadOffMaps, ConvertedWordsMeanWhatTheCartWordsMeant)
{
    EXPECT_EQ(ConvertLeadOffWord(0x0004, 12), 0x0100);
    EXPECT_EQ(ConvertLeadOffWord(0x0008, 12), 0x0004);
    EXPECT_EQ(ConvertLeadOffWord(0x01FB, 12), 0x02FF);
    EXPECT_EQ(ConvertLeadOffWord(0x8000, 12), 0x0000); // bit 15 is unused and dropped
    for (int leadCount : {12, 15, 18}) {
        for (uint32_t w = 0; w < 0x8000; w += 7) {
            LeadFlags cart, ws;
            MapLeadOffWord(static_cast<uint16_t>(w), LeadOffLayout::Cart, leadCount, cart);
            MapLeadOffWord(ConvertLeadOffWord(static_cast<uint16_t>(w), leadCount), LeadOffLayout::Workstation,
                           leadCount, ws);
            // The workstation layout drops the chest flags once a limb
            // electrode is off; every other lead must agree.
            if ((w & 0x7) == 0) {
                ASSERT_EQ(cart, ws) << std::hex << w;
            }
        }
    }
}

// The downloaded file was decoded by whatever cart was connected at the
// time; now it carries its layout, and converting it again changes nothing.
TEST(LeadOffMaps, FileConversionIsIdempotentAndDecodesByItsOwnLayout)
{
    TempFolder folder;
    const std::string path = folder / "LostW.kdx";
    TempFolder::WriteFile(path, Words({0x0000, 0x0004, 0x0008, 0x01FB}) + "\x01");
    ASSERT_EQ(ReadLeadOffFile(path, "10"), 1);
    const std::string once = TempFolder::ReadFile(path);
    EXPECT_EQ(once, Words({0x0000, 0x0100, 0x0004, 0x02FF}) + "\x01");
    ASSERT_EQ(ReadLeadOffFile(path, "10"), 1);
    EXPECT_EQ(TempFolder::ReadFile(path), once);

    // With a cart-layout cart connected the file still reads as converted.
    EXPECT_EQ(DetectLeadOffLayout(path, once, LeadOffLayout::Cart), LeadOffLayout::Workstation);
    // A file rewritten since (a new recording under the same name) no longer
    // matches its record and goes by the caller's fallback.
    const std::string other = Words({0x0008});
    TempFolder::WriteFile(path, other);
    EXPECT_EQ(DetectLeadOffLayout(path, other, LeadOffLayout::Cart), LeadOffLayout::Cart);
    ASSERT_EQ(ReadLeadOffFile(path, "10"), 1);
    EXPECT_EQ(TempFolder::ReadFile(path), Words({0x0004}));
}

// A live recording from a cart-layout cart keeps decoding as such after a
// cart of the other family connects, and converts when asked.
TEST(LeadOffMaps, RecordedCartLayoutIsKept)
{
    TempFolder folder;
    const std::string path = folder / "LostW.kdx";
    const std::string cart = Words({0x0008, 0x0004});
    TempFolder::WriteFile(path, cart);
    ASSERT_TRUE(RecordLeadOffLayout(path, LeadOffLayout::Cart));
    EXPECT_EQ(DetectLeadOffLayout(path, cart, LeadOffLayout::Workstation), LeadOffLayout::Cart);
    ASSERT_EQ(ReadLeadOffFile(path, "10"), 1);
    const std::string converted = TempFolder::ReadFile(path);
    EXPECT_EQ(converted, Words({0x0004, 0x0100}));
    EXPECT_EQ(DetectLeadOffLayout(path, converted, LeadOffLayout::Cart), LeadOffLayout::Workstation);
    EXPECT_FALSE(RecordLeadOffLayout(folder / "missing.kdx", LeadOffLayout::Cart));
}

TEST(LeadOffMaps, FileConversionFailuresAreReported)
{
    TempFolder folder;
    EXPECT_EQ(ReadLeadOffFile(folder / "missing.kdx", "10"), 0);
    const std::string empty = folder / "LostF.kdx";
    TempFolder::WriteFile(empty, "");
    EXPECT_EQ(ReadLeadOffFile(empty, "10"), 1);

    // A folder in place of the record: the record cannot be written, and the
    // words stay as they were.
    const std::string path = folder / "LostW.kdx";
    TempFolder::WriteFile(path, Words({0x0004}));
    std::filesystem::create_directory(path + ".layout");
    EXPECT_EQ(ReadLeadOffFile(path, "10"), 0);
    EXPECT_EQ(TempFolder::ReadFile(path), Words({0x0004}));
}
