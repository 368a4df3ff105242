/*
 * Checks the rules for typed patient data: which texts pass as age, days and case number, which
 * birthday follows from an age on a given day, and which field is named first when several are
 * refused.
 */
#include "workstation/casestore/PatientFields.h"
#include "workstation/casestore/tests/CaseTestSupport.h"

namespace {

// The range is 0 to 199 in digits alone. Leading zeros pass before a number, as in "0199", but
// "000" is refused.
TEST(PatientFieldsTest, AgeTexts)
{
    struct Row {
        const char* text;
        bool accepted;
    };
    for (const Row& row : {Row {"0", true}, Row {"00", true}, Row {"000", false}, Row {"", false}, Row {"199", true},
                           Row {"200", false}, Row {"0199", true}, Row {"4a", false}, Row {"-1", false},
                           Row {"99999999999999999999", false}, Row {" 5", false}})
        EXPECT_EQ(IsAcceptedAgeText(row.text), row.accepted) << "'" << row.text << "'";
}

// The bound is one less than the days since the same date a year before: 366 days from 2023-03-10
// to 2024-03-10 give 365, while 365 days up to 2023-06-01 give 364.
TEST(PatientFieldsTest, AgeDaysBoundFollowsLeapDays)
{
    const SYSTEMTIME afterLeapDay = MakeDate(2024, 3, 10);
    const SYSTEMTIME noLeapDay = MakeDate(2023, 6, 1);
    EXPECT_EQ(MaxAgeDays(afterLeapDay), 365);
    EXPECT_EQ(MaxAgeDays(noLeapDay), 364);
    EXPECT_TRUE(IsAcceptedAgeDaysText("365", afterLeapDay));
    EXPECT_FALSE(IsAcceptedAgeDaysText("365", noLeapDay));
    EXPECT_TRUE(IsAcceptedAgeDaysText("364", noLeapDay));
    EXPECT_TRUE(IsAcceptedAgeDaysText("0", noLeapDay));
    EXPECT_FALSE(IsAcceptedAgeDaysText("00", noLeapDay));
    EXPECT_FALSE(IsAcceptedAgeDaysText("", noLeapDay));
}

TEST(PatientFieldsTest, BirthdayFromAge)
{
    struct Row {
        int years, days;
        SYSTEMTIME today, birthday;
    };
    for (const Row& row : {Row {40, 0, MakeDate(2024, 5, 20, 13), MakeDate(1984, 5, 20)},
                           Row {20, 364, MakeDate(2021, 2, 27), MakeDate(2000, 2, 29)},
                           Row {1, 0, MakeDate(2024, 2, 29), MakeDate(2023, 2, 28)},
                           Row {0, 31, MakeDate(2024, 1, 15), MakeDate(2023, 12, 15)}}) {
        const SYSTEMTIME birthday = BirthdayFromAge(row.years, row.days, row.today);
        EXPECT_EQ(FormatSqlDateTime(birthday), FormatSqlDateTime(row.birthday))
            << row.years << " " << row.days << " " << FormatSqlDateTime(row.today);
        int years = 0, days = 0;
        // Days are left out of the comparison because they need not come back: one year before
        // 2024-02-29 becomes 2023-02-28, which by that day is one year and one day old.
        if (ComputeAge(birthday, row.today, years, days)) {
            EXPECT_EQ(years, row.years);
        }
    }
}

TEST(PatientFieldsTest, CaseNumberAndFirstRefusedField)
{
    EXPECT_TRUE(IsAcceptedCaseNumberText("A-12.3"));
    for (const char* bad : {"a/b", "a\\b", "c:", "*", "?", "\"", "<", ">", "|"})
        EXPECT_FALSE(IsAcceptedCaseNumberText(bad)) << bad;

    const SYSTEMTIME today = MakeDate(2023, 6, 1);
    CASE_INFO record = MakeCase("0000001");
    record.CaseAgeDay = "12";
    EXPECT_EQ(FirstRefusedPatientField(record, today), PatientField::None);
    // An empty age passes for a record, although IsAcceptedAgeText refuses an empty text.
    record.CaseAge.clear();
    record.CaseAgeDay.clear();
    EXPECT_EQ(FirstRefusedPatientField(record, today), PatientField::None);
    record.CaseAge = "250";
    record.CaseAgeDay = "400";
    EXPECT_EQ(FirstRefusedPatientField(record, today), PatientField::Age);
    record.CaseAge = "25";
    EXPECT_EQ(FirstRefusedPatientField(record, today), PatientField::AgeDays);
}

} // namespace
