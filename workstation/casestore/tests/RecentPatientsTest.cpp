/*
 * Checks the file of recent patients, which holds records of one fixed size with the latest stored
 * at the end. StoreCase rewrites the file: it drops records that are too old, wrongly dated or
 * torn, then appends the given patient, if there is one. LoadCase counts back from the end and
 * works out the age for the day it is given. The program folder is state shared by the whole
 * process, so each test sets it to its own temporary folder and resets it afterwards.
 */
#include "workstation/casestore/RecentPatients.h"
#include "workstation/casestore/tests/CaseTestSupport.h"

#include <sys/stat.h>

namespace {

class RecentPatientsTest : public testing::Test {
protected:
    void SetUp() override { SetProgramFolder(m_temp.Path()); }
    void TearDown() override { SetProgramFolder(""); }

    static CASE_INFO Patient(const std::string& name, const SYSTEMTIME& checkTime, const std::string& history = "")
    {
        CASE_INFO record = MakeCase("0000001", name);
        record.CheckTime = checkTime;
        record.CaseHistoryID = history;
        return record;
    }

    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        CCacheInfo::ReadNames(names);
        return names;
    }

    TempFolder m_temp;
};

TEST_F(RecentPatientsTest, CacheIsPrivateInTheProgramFolder)
{
    const SYSTEMTIME now = MakeDate(2024, 5, 10, 12);
    // With no patient the file is still written, which the chmod below relies on.
    CCacheInfo::StoreCase(nullptr, 10, now);
    EXPECT_EQ(CCacheInfo::CachePath(), m_temp.Path() + "/CacheInfo.sys");
    // A cache left readable by others is made private at the next rewrite.
    ASSERT_EQ(::chmod(CCacheInfo::CachePath().c_str(), 0644), 0);
    CASE_INFO patient = Patient("Ann", now);
    CCacheInfo::StoreCase(&patient, 10, now);
    struct stat info {};
    ASSERT_EQ(::stat(CCacheInfo::CachePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, static_cast<off_t>(CCacheInfo::kRecordSize));
}

TEST_F(RecentPatientsTest, AgeingKeepsLaterRecordsPastOddTimes)
{
    const SYSTEMTIME now = MakeDate(2024, 5, 20, 12);
    // Exactly ten days old at now, so it is dropped, while "almost" is one hour younger and stays.
    // February 31 is no date and goes too, without taking the records after it along.
    CASE_INFO tenDays = Patient("ten", MakeDate(2024, 5, 10, 12));
    CASE_INFO sameTime = Patient("same", now);
    CASE_INFO badDate = Patient("bad", MakeDate(2024, 2, 31));
    CASE_INFO almost = Patient("almost", MakeDate(2024, 5, 10, 13));
    CASE_INFO later = Patient("later", MakeDate(2024, 5, 19));
    std::string data;
    for (const CASE_INFO* record : {&tenDays, &sameTime, &badDate, &almost, &later}) {
        const CCacheInfo::Record block = CCacheInfo::Pack(*record);
        data.append(block.begin(), block.end());
    }
    data.append(72, 'x'); // a torn last record
    TempFolder::WriteFile(CCacheInfo::CachePath(), data);

    CCacheInfo::StoreCase(nullptr, 10, now);
    EXPECT_EQ(Names(), (std::vector<std::string> {"same", "almost", "later"}));

    // Storing the same patient again moves it to the end.
    CASE_INFO again = Patient("same", now);
    again.CaseTel = "new";
    // Name and history number decide who is the same patient, so the old record is replaced and
    // not doubled.
    CCacheInfo::StoreCase(&again, 10, now);
    EXPECT_EQ(Names(), (std::vector<std::string> {"almost", "later", "same"}));
    CASE_INFO loaded;
    ASSERT_TRUE(CCacheInfo::LoadCase(0, loaded, now));
    EXPECT_EQ(loaded.CaseTel, "new");
    // A patient of the same name with another history number is someone else.
    CASE_INFO namesake = Patient("same", now, "H2");
    CCacheInfo::StoreCase(&namesake, 10, now);
    EXPECT_EQ(Names().size(), 4u);
}

// All three patients have the same case ID and check time and still remain three records. An index
// past the oldest gives the oldest, so 5 reads "first"; a negative one is refused.
TEST_F(RecentPatientsTest, ReadRecordCountsFromTheNewest)
{
    const SYSTEMTIME now = MakeDate(2024, 5, 20, 12);
    for (const char* name : {"first", "second", "third"}) {
        CASE_INFO patient = Patient(name, MakeDate(2024, 5, 19));
        CCacheInfo::StoreCase(&patient, 10, now);
    }
    struct Row {
        int k;
        const char* name;
    };
    for (const Row& row : {Row {0, "third"}, Row {1, "second"}, Row {2, "first"}, Row {5, "first"}}) {
        CASE_INFO loaded;
        ASSERT_TRUE(CCacheInfo::LoadCase(row.k, loaded, now)) << row.k;
        EXPECT_EQ(loaded.CaseName, row.name) << row.k;
    }
    CASE_INFO untouched;
    EXPECT_FALSE(CCacheInfo::LoadCase(-1, untouched, now));
}

// Someone born on February 29 turns a year older on February 28 in a common year: 20 years and 364
// days on 2021-02-27, then 21 and 0. Sex and pace come back as codes, and the address is cut to
// 200 characters.
TEST_F(RecentPatientsTest, LoadBringsTheAgeUpToDate)
{
    CASE_INFO patient = Patient("leap", MakeDate(2021, 2, 1));
    patient.CaseBirthday = MakeDate(2000, 2, 29);
    patient.CaseSex = "Female";
    patient.CasePace = "";
    patient.CaseAddress = std::string(300, 'a'); // longer than its room
    // The limit of ten days applies when storing. The load on 2021-03-01 still finds this record,
    // 28 days after its check time.
    CCacheInfo::StoreCase(&patient, 10, MakeDate(2021, 2, 2));
    struct Row {
        SYSTEMTIME now;
        const char* age;
        const char* days;
    };
    for (const Row& row : {Row {MakeDate(2021, 2, 27), "20", "364"}, Row {MakeDate(2021, 2, 28), "21", "0"},
                           Row {MakeDate(2021, 3, 1), "21", "1"}}) {
        CASE_INFO loaded;
        ASSERT_TRUE(CCacheInfo::LoadCase(0, loaded, row.now));
        EXPECT_EQ(loaded.CaseAge, row.age);
        EXPECT_EQ(loaded.CaseAgeDay, row.days);
        EXPECT_EQ(loaded.CaseSex, "1");
        EXPECT_EQ(loaded.CasePace, "0");
        EXPECT_EQ(loaded.CaseAddress, std::string(200, 'a'));
    }

    // With no age stored, none is worked out from the birthday, and the days already in the
    // caller's record are cleared.
    patient.CaseAge.clear();
    CCacheInfo::StoreCase(&patient, 10, MakeDate(2021, 2, 2));
    CASE_INFO loaded;
    loaded.CaseAgeDay = "stale";
    ASSERT_TRUE(CCacheInfo::LoadCase(0, loaded, MakeDate(2021, 3, 1)));
    EXPECT_EQ(loaded.CaseAge, "");
    EXPECT_EQ(loaded.CaseAgeDay, "");
}

} // namespace
