/*
 * Checks how CAbnormalParams loads, looks up and saves AbnormalParams.ini. Values travel as text
 * from Load through m_values to Save, and a second object or CIniFile then reads the file, so the
 * tests see what reached the disk and not what stayed in memory. The sex code lookup needs no
 * file.
 */
#include "workstation/settings/CAbnormalParams.h"

#include "platform/IniFile.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(AbnormalParamsTest, MissingFileGivesDefaultsAndSaveWritesEveryKey)
{
    TempFolder temp;
    const std::string dir = temp.Path() + "/";
    CAbnormalParams params;
    ASSERT_TRUE(params.Load(dir));
    EXPECT_EQ(params.Get(CAbnormalParams::Male, "QTE"), "440");
    EXPECT_EQ(params.Get(CAbnormalParams::Female, "QTE"), "460");
    EXPECT_EQ(params.Get(CAbnormalParams::Male, "RV5ASV1E"), "4.0");
    EXPECT_EQ(params.Get(CAbnormalParams::Female, "RV5ASV1E"), "3.5");
    EXPECT_EQ(params.Get(CAbnormalParams::Female, "CORNELLVE"), "2.0");
    EXPECT_EQ(params.Get(CAbnormalParams::Male, "PAXISS"), "-30");
    // An unknown name gives the same empty text as a stored empty value, so Get alone can't tell
    // them apart.
    EXPECT_EQ(params.Get(CAbnormalParams::Male, "NOPE"), "");

    ASSERT_TRUE(params.Save(dir));
    const CIniFile ini(dir + "AbnormalParams.ini");
    for (const char* section : {"MALE", "FEMALE"})
        EXPECT_EQ(ini.GetKeyNames(section).size(), 30u) << section;
    EXPECT_EQ(ini.GetString("MALE", "PAXISS"), "-30");
    EXPECT_EQ(ini.GetSectionNames(), (std::vector<std::string> {"MALE", "FEMALE"}));
}

TEST(AbnormalParamsTest, ValuesAreKeptAsTyped)
{
    TempFolder temp;
    const std::string dir = temp.Path() + "/";
    TempFolder::WriteFile(dir + "AbnormalParams.ini", "[MALE]\nHRS=55\nHRE=abc\n[FEMALE]\nQTE=470.5\n");
    CAbnormalParams params;
    ASSERT_TRUE(params.Load(dir));
    EXPECT_EQ(params.Get(CAbnormalParams::Male, "HRS"), "55");
    EXPECT_EQ(params.Get(CAbnormalParams::Male, "HRE"), "abc");
    EXPECT_EQ(params.Get(CAbnormalParams::Female, "QTE"), "470.5");
    // The [FEMALE] section exists but has no HRS, so the default applies: defaults fill in per
    // key, not per section.
    EXPECT_EQ(params.Get(CAbnormalParams::Female, "HRS"), "60");

    params.m_values[CAbnormalParams::Female][0] = ""; // an emptied edit
    ASSERT_TRUE(params.Save(dir));
    CAbnormalParams again;
    ASSERT_TRUE(again.Load(dir));
    EXPECT_EQ(again.Get(CAbnormalParams::Female, "HRS"), "");
    EXPECT_EQ(again.Get(CAbnormalParams::Male, "HRE"), "abc");

    // Written out, the line break would end HRS and open another [FEMALE] section. Save must
    // refuse and leave the old file whole, which the reload of 55 shows.
    params.m_values[CAbnormalParams::Male][0] = "1\n[FEMALE]";
    EXPECT_FALSE(params.Save(dir));
    ASSERT_TRUE(again.Load(dir));
    EXPECT_EQ(again.Get(CAbnormalParams::Male, "HRS"), "55");
}

TEST(AbnormalParamsTest, SectionFollowsTheSexCode)
{
    EXPECT_STREQ(CAbnormalParams::SectionForSexCode("1"), "FEMALE");
    EXPECT_STREQ(CAbnormalParams::SectionForSexCode("0"), "MALE");
    // A code that is neither "0" nor "1" falls to MALE.
    EXPECT_STREQ(CAbnormalParams::SectionForSexCode("2"), "MALE");
}

} // namespace
