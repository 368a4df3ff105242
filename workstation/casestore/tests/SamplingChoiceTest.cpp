/*
 * Checks that a choice of Wilson and Frank parts comes out in range from settings text and an XML
 * document, that it is refused when it cannot be used, and that it survives being written and read
 * again. The fixture turns each settings text into a real file, because CIniFile is built from a
 * path. The tests then pass it through ReadSamplingChoice and look at the resulting choice, its
 * lead code and the verdict of CheckSamplingChoice.
 */
#include "workstation/casestore/SamplingChoice.h"

#include "platform/IniFile.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

namespace {

class SamplingChoiceTest : public testing::Test {
protected:
    // Every call writes the same file, so a later call in one test replaces the text of the
    // earlier one.
    CIniFile Settings(const std::string& text)
    {
        TempFolder::WriteFile(m_temp.Path() + "/Settings.ini", text);
        return CIniFile(m_temp.Path() + "/Settings.ini");
    }

    TempFolder m_temp;
};

TEST_F(SamplingChoiceTest, ValuesFromFilesAreBroughtIntoRange)
{
    struct Row {
        const char* ini;
        const char* xml;
        int deviceType;
        bool wilson;
        int wilsonCode;
        bool frank;
        int wilsonSeconds;
    };
    // The lead code is the stored type plus one, or 0 without Wilson: type 2 gives 3, and -4 is
    // raised to 0 and gives 1. Seconds are held to 8 to 14400, so 3 becomes 8.
    const Row table[] = {
        {"", "", 0, true, 1, false, 60},
        {"[SIGNALS]\nWilsonTime=3\nSelWilsonTpye=2\n", "", 0, true, 3, false, 8},
        {"[SIGNALS]\nWilsonTime=99999\nSelWilsonTpye=-4\n", "", 0, true, 1, false, 14400},
        // A 12-lead cart with a stored 18-lead type still records Wilson.
        {"[SIGNALS]\nSelWilsonTpye=2\n", "", 1, true, 1, false, 60},
        // "bFrank" chooses the Frank part; a broken document changes nothing.
        {"", "<r><bFrank>1</bFrank><bWilson>0</bWilson></r>", 0, false, 0, true, 60},
        {"[SIGNALS]\nSelFrank=1\nWilsonTime=20\n", "<r><bFrank>0</bFrank", 0, true, 1, true, 20},
        // Derived X/Y/Z leads leave no Frank part.
        {"[SIGNALS]\nSelFrank=1\nCalcFrank=1\n", "", 0, true, 1, false, 60},
        {"", "<r><bFrank>1</bFrank><bShowFrank>0</bShowFrank><nChanSmpTime>-1</nChanSmpTime></r>", 0, true, 1, false,
         8},
    };
    for (const Row& row : table) {
        const SamplingChoice choice = ReadSamplingChoice(Settings(row.ini), row.xml, row.deviceType, false);
        EXPECT_EQ(choice.wilson, row.wilson) << row.ini << row.xml;
        EXPECT_EQ(WilsonLeadCode(choice), row.wilsonCode) << row.ini << row.xml;
        EXPECT_EQ(choice.frank, row.frank) << row.ini << row.xml;
        EXPECT_EQ(choice.wilsonSeconds, row.wilsonSeconds) << row.ini << row.xml;
        EXPECT_EQ(CheckSamplingChoice(choice), row.wilson || row.frank ? "" : "IDS_TXT_318");
    }
}

TEST_F(SamplingChoiceTest, OnlyTimedPartsHaveTheirTimeChecked)
{
    SamplingChoice choice;
    choice.wilsonSeconds = 3;
    EXPECT_EQ(CheckSamplingChoice(choice), "");
    choice.wilsonTimed = true;
    EXPECT_EQ(CheckSamplingChoice(choice), "IDS_TXT_SAMPLE_TIME_RANGE");
    // The time is still 3 and still timed, but having no part chosen is what gets reported.
    choice.wilson = false;
    EXPECT_EQ(CheckSamplingChoice(choice), "IDS_TXT_318");
    choice.frank = true;
    EXPECT_EQ(CheckSamplingChoice(choice), "");
}

TEST_F(SamplingChoiceTest, WrittenChoiceReadsBack)
{
    CIniFile settings = Settings("[OTHER]\nA=1\n");
    SamplingChoice choice;
    choice.wilsonType = 1;
    choice.wilsonTimed = true;
    choice.wilsonSeconds = 30;
    choice.frank = true;
    choice.frankSeconds = 90;
    ASSERT_TRUE(WriteSamplingChoice(settings, choice));
    // A second object on the same path shows what reached the file.
    CIniFile again(settings.GetPath());
    const SamplingChoice read = ReadSamplingChoice(again, "", 0, false);
    EXPECT_EQ(WilsonLeadCode(read), 2);
    EXPECT_TRUE(read.wilsonTimed);
    EXPECT_EQ(read.wilsonSeconds, 30);
    EXPECT_TRUE(read.frank);
    EXPECT_EQ(read.frankSeconds, 90);
    EXPECT_EQ(again.GetInt("OTHER", "A", 0), 1);
}

} // namespace
