/*
 * Checks how OpenCaseDatabase creates, upgrades or refuses the case database file. The fixture's
 * test starts from a fresh database that SetUp has opened; the upgrade tests build their own file
 * first, with the old table layout or with foreign bytes, and look at the result through column
 * counts, LoadCase and the file's content.
 */
#include "workstation/casestore/tests/CaseTestSupport.h"

#include <sys/stat.h>

namespace {

using CaseTableTest = CaseDatabaseTest;

TEST_F(CaseTableTest, NewDatabaseIsPrivateWithAllColumnsAndUniqueIds)
{
    struct stat info {};
    ASSERT_EQ(::stat((m_programDir + kCaseDatabaseFile).c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries; 0600 leaves access to the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(CountCaseColumns(m_db), kCaseColumnCount);

    ASSERT_TRUE(InsertCase(m_db, MakeCase("0000001", "first")));
    EXPECT_FALSE(InsertCase(m_db, MakeCase("0000001", "second")));
    CASE_INFO record;
    ASSERT_TRUE(LoadCase(m_db, "0000001", record, MakeDate(2024, 1, 1)));
    EXPECT_EQ(record.CaseName, "first");
}

TEST(CaseTableUpgradeTest, OldTableGetsTheFiveCustomColumnsAndKeepsItsRows)
{
    TempFolder temp;
    const std::string programDir = temp.Path() + "/";
    {
        CADODatabase db;
        ASSERT_TRUE(db.Open(programDir + kCaseDatabaseFile));
        ASSERT_TRUE(CreateOldCaseTable(db));
        ASSERT_TRUE(db.Execute("INSERT INTO CaseManage (CaseID, CaseName) VALUES ('0000001', 'old')"));
        EXPECT_EQ(CountCaseColumns(db), kOldCaseColumnCount);
    }
    CADODatabase db;
    ASSERT_TRUE(OpenCaseDatabase(db, programDir)) << db.GetLastError();
    EXPECT_EQ(CountCaseColumns(db), kCaseColumnCount);
    CASE_INFO record;
    // Set beforehand so that the empty text expected below shows the read overwrote the field, not
    // that it was never touched.
    record.Custom5 = "not from the row";
    ASSERT_TRUE(LoadCase(db, "0000001", record, MakeDate(2024, 1, 1)));
    EXPECT_EQ(record.CaseName, "old");
    EXPECT_EQ(record.Custom5, "");

    // A second start finds nothing to add.
    db.Close();
    ASSERT_TRUE(OpenCaseDatabase(db, programDir));
    EXPECT_EQ(CountCaseColumns(db), kCaseColumnCount);
}

TEST(CaseTableUpgradeTest, ForeignFileIsNotOpened)
{
    TempFolder temp;
    const std::string programDir = temp.Path() + "/";
    // SQLite recognises a database by its header, which these bytes lack; the last check shows the
    // refused file kept its content.
    TempFolder::WriteFile(programDir + kCaseDatabaseFile, std::string(4096, 'x'));
    CADODatabase db;
    EXPECT_FALSE(OpenCaseDatabase(db, programDir));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(db.GetLastError().empty());
    EXPECT_EQ(TempFolder::ReadFile(programDir + kCaseDatabaseFile), std::string(4096, 'x'));
}

TEST(CaseTableUpgradeTest, ReadingAnOldTableReportsTheMissingColumns)
{
    TempFolder temp;
    CADODatabase db;
    // Opened directly, not through OpenCaseDatabase, so the table still lacks the custom columns
    // when it is read.
    ASSERT_TRUE(db.Open(temp / "old.db"));
    ASSERT_TRUE(CreateOldCaseTable(db));
    ASSERT_TRUE(db.Execute("INSERT INTO CaseManage (CaseID, CaseName) VALUES ('0000001', 'old')"));
    CADORecordset rs(db);
    ASSERT_TRUE(rs.Open("SELECT * FROM CaseManage"));
    CASE_INFO record;
    // The result is false, yet the columns that exist are still read into the record.
    EXPECT_FALSE(ReadCaseRecord(rs, record, MakeDate(2024, 1, 1)));
    EXPECT_EQ(record.CaseName, "old");
}

} // namespace
