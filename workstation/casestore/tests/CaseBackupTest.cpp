/*
 * Checks the backup sets made of the case database: a copy named by date (.cmg) with a small index
 * file (.cmgi) beside it that records date, counts and kind. Each test fills the live database
 * through m_db, then calls BackupCaseDatabase, which is given the program folder and not that
 * connection. It returns 1 when a set was made and 0 when not. The result is judged from the files
 * alone, by opening the copy afresh and reading the index back.
 */
#include "workstation/casestore/CaseBackup.h"

#include "workstation/casestore/tests/CaseTestSupport.h"

#include <sys/stat.h>

namespace {

class CaseBackupTest : public CaseDatabaseTest {
protected:
    void SetUp() override
    {
        CaseDatabaseTest::SetUp();
        m_backupDir = m_temp / "backup";
        std::filesystem::create_directories(m_backupDir);
    }
    // IDs are "00000" plus 10 + i, so first = 0 gives 0000010; they keep seven digits only while i
    // is below 90. `deleted` counts from the start of this batch, not of the table: AddCases(2, 3,
    // 1) adds 0000012 to 0000014 and marks 0000012 alone. Batches in one test must not overlap, or
    // an ID would repeat.
    void AddCases(int first, int count, int deleted)
    {
        for (int i = first; i < first + count; ++i) {
            CASE_INFO record = MakeCase(std::string("00000").append(std::to_string(10 + i)));
            record.CaseBeDelete = i - first < deleted ? 1 : 0;
            ASSERT_TRUE(InsertCase(m_db, record));
        }
    }
    // Returns -1 when the copy cannot be opened or counted, so a failure is not mistaken for an
    // empty table.
    static int64_t RowsIn(const std::string& path)
    {
        CADODatabase copy;
        CADOParameter count;
        if (!copy.Open(path, CADODatabase::OpenMode::ReadOnly) ||
            !copy.ExecuteScalar("SELECT COUNT(*) FROM CaseManage", {}, count))
            return -1;
        return count.AsInteger();
    }
    // A missing file gives 0, which fails a comparison with 0400.
    static unsigned Mode(const std::string& path)
    {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
    }

    std::string m_backupDir;
};

TEST_F(CaseBackupTest, NameCarriesTheDate)
{
    EXPECT_EQ(MakeBackupName(MakeDate(2024, 3, 5)), "cmg240305");
    EXPECT_EQ(MakeBackupName(MakeDate(2000, 12, 31)), "cmg001231");
    // Without an argument the date is not fixed here, so only the length is checked: three letters
    // and six digits.
    EXPECT_EQ(MakeBackupName().size(), 9u);
}

TEST_F(CaseBackupTest, SetHoldsACopyAndItsCounts)
{
    AddCases(0, 10, 3);
    int total = -1, live = -1;
    CountCaseRecords(m_db, total, live);
    EXPECT_EQ(total, 10);
    EXPECT_EQ(live, 7);

    ASSERT_EQ(BackupCaseDatabase(m_programDir, m_backupDir, "cmg240305", 1), 1);
    const std::string copy = m_backupDir + "/cmg240305.cmg";
    const std::string index = m_backupDir + "/cmg240305.cmgi";
    EXPECT_EQ(RowsIn(copy), 10);
    EXPECT_EQ(TempFolder::ReadFile(index).size(), kBackupIndexBytes);
    BackupIndex read;
    ASSERT_TRUE(ReadBackupIndex(index, read));
    EXPECT_EQ(read.date, 240305);
    EXPECT_EQ(read.caseCount, 10);
    EXPECT_EQ(read.liveCount, 7);
    EXPECT_EQ(read.kind, 1);
    EXPECT_EQ(Mode(copy), 0400u);
    EXPECT_EQ(Mode(index), 0400u);
    // Little-endian on disk whatever the machine.
    const std::string bytes = TempFolder::ReadFile(index);
    // 240305 is 0x3AAB1, so the first byte is 0xB1; the cast matters because a signed char would
    // read it as negative. The case count starts at offset 4.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 240305 & 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 10);
}

TEST_F(CaseBackupTest, SameDayBackupReplacesTheReadOnlySet)
{
    AddCases(0, 2, 0);
    ASSERT_EQ(BackupCaseDatabase(m_programDir, m_backupDir, "cmg240305", 1), 1);
    AddCases(2, 3, 1);
    // Kind 0, where the first set had 1, shows that the index was replaced along with the copy.
    ASSERT_EQ(BackupCaseDatabase(m_programDir, m_backupDir, "cmg240305", 0), 1);
    EXPECT_EQ(RowsIn(m_backupDir + "/cmg240305.cmg"), 5);
    BackupIndex read;
    ASSERT_TRUE(ReadBackupIndex(m_backupDir + "/cmg240305.cmgi", read));
    EXPECT_EQ(read.caseCount, 5);
    EXPECT_EQ(read.liveCount, 4);
    EXPECT_EQ(read.kind, 0);
    // No temporary file is left behind.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_backupDir))
        ++files;
    // The .cmg and .cmgi only: 5 cases replacing 2 sets nothing aside.
    EXPECT_EQ(files, 2);
}

// The day's automatic backup of a database that had lost its cases (its
// check found it whole) replaced the set made of the whole one earlier that
// day: 3 cases became 0. A set of the same name that holds more cases than
// the new copy is moved aside as "<name>-N", with a line in the log; the
// new one takes the name.
TEST_F(CaseBackupTest, ASameDayBackupWithFewerCasesKeepsTheEarlierSetAside)
{
    AddCases(0, 5, 1);
    ASSERT_EQ(BackupCaseDatabase(m_programDir, m_backupDir, "cmg240305", 0), 1);
    const std::string earlier = TempFolder::ReadFile(m_backupDir + "/cmg240305.cmg");
    // Compared as text, this removes 0000013 and 0000014 and leaves three of the five.
    ASSERT_TRUE(m_db.Execute("DELETE FROM CaseManage WHERE CaseID > '0000012'"));
    std::string why = "untouched";
    ASSERT_EQ(BackupCaseDatabase(m_programDir, m_backupDir, "cmg240305", 0, &why), 1);
    // Setting the earlier set aside is no failure, so the reason string stays as it was.
    EXPECT_EQ(why, "untouched");
    EXPECT_EQ(RowsIn(m_backupDir + "/cmg240305.cmg"), 3);
    EXPECT_EQ(TempFolder::ReadFile(m_backupDir + "/cmg240305-1.cmg"), earlier);
    BackupIndex kept;
    ASSERT_TRUE(ReadBackupIndex(m_backupDir + "/cmg240305-1.cmgi", kept));
    EXPECT_EQ(kept.caseCount, 5);
    EXPECT_NE(TempFolder::ReadFile(m_temp / "log/Log.txt")
                  .find("the earlier backup of that name holds 5 cases where the database now holds 3; it is kept as " +
                        m_backupDir + "/cmg240305-1.cmg"),
              std::string::npos)
        << TempFolder::ReadFile(m_temp / "log/Log.txt");
    // One with as many cases or more replaces it, as before.
    AddCases(10, 2, 0);
    ASSERT_EQ(BackupCaseDatabase(m_programDir, m_backupDir, "cmg240305", 0), 1);
    EXPECT_EQ(RowsIn(m_backupDir + "/cmg240305.cmg"), 5);
    // The set now holds 3 cases and the database 5, so no second one is put aside.
    EXPECT_FALSE(std::filesystem::exists(m_backupDir + "/cmg240305-2.cmg"));
}

TEST_F(CaseBackupTest, CopyIsTheCommittedStateOfTheLiveDatabase)
{
    AddCases(0, 4, 0);
    ASSERT_TRUE(m_db.BeginTransaction());
    // Still uncommitted while the backup runs, so the copy must hold all 4 rows.
    ASSERT_TRUE(m_db.Execute("DELETE FROM CaseManage"));
    ASSERT_EQ(BackupCaseDatabase(m_programDir, m_backupDir, "cmg240305", 1), 1);
    ASSERT_TRUE(m_db.RollbackTransaction());
    EXPECT_EQ(RowsIn(m_backupDir + "/cmg240305.cmg"), 4);
}

TEST_F(CaseBackupTest, MissingSourceOrFolderMakesNoSet)
{
    TempFolder empty;
    EXPECT_EQ(BackupCaseDatabase(empty.Path(), m_backupDir, "cmg240305", 1), 0);
    EXPECT_FALSE(std::filesystem::exists(m_backupDir + "/cmg240305.cmgi"));
    EXPECT_FALSE(std::filesystem::exists(m_backupDir + "/cmg240305.cmg"));

    AddCases(0, 1, 0);
    ASSERT_EQ(BackupCaseDatabase(m_programDir, m_backupDir, "cmg240305", 1), 1);
    // A failed backup to another folder must leave the existing set readable.
    EXPECT_EQ(BackupCaseDatabase(m_programDir, m_temp / "no-such-folder", "cmg240305", 1), 0);
    EXPECT_EQ(RowsIn(m_backupDir + "/cmg240305.cmg"), 1);
}

} // namespace
