// The case list's counts and pages come from CaseCounts; they must always
// equal what a walk of the table gives (COUNT(*), LIMIT/OFFSET), whatever
// wrote the rows, and for IDs of every form, since a page starts in the
// bucket of IDs that holds it.
#include "platform/AdoCommand.h"
#include "workstation/casestore/CaseBackup.h"
#include "workstation/casestore/CaseDeletion.h"
#include "workstation/casestore/CasePaging.h"
#include "workstation/casestore/CaseQuery.h"
#include "workstation/casestore/DatabaseRestore.h"
#include "workstation/casestore/tests/CaseTestSupport.h"
#include "workstation/core/FileUtils.h"

#include <cstdio>

namespace {

struct Choice {
    const char* what;
    CASE_QUERY_INFO condition;
};

std::vector<Choice> ListChoices()
{
    CASE_QUERY_INFO all;
    CASE_QUERY_INFO newestFirst;
    newestFirst.Flags = CASE_QUERY_ALL_DESC;
    return {
        {"every case", all},
        {"every case, newest first", newestFirst},
        {"undeleted", BuildStyleQuery(3, 0)},
        {"deleted", BuildStyleQuery(3, 1)},
        {"undeleted Wilson", BuildStyleQuery(0, 0)},
        {"Frank, deleted or not", BuildStyleQuery(1, 2)},
        {"deleted Wilson and Frank", BuildStyleQuery(2, 1)},
    };
}

class CaseCountsTest : public CaseDatabaseTest {
protected:
    // Case IDs of every form: plain numbers over 15 buckets of ten thousand,
    // prefixed numbers, and IDs that sort between the others' buckets (a
    // ten-digit number among the seven-digit ones, a prefix alone, short
    // and non-ASCII IDs).
    void AddVariedCases()
    {
        static const char* const leads[] = {"10", "20", "30", "01", "11", "21", "31", "Wilson", "Frank", ""};
        std::vector<std::string> ids;
        for (int i = 1; i <= 2000; ++i) {
            char id[16];
            std::snprintf(id, sizeof id, "%07d", i * 70);
            ids.push_back(id);
        }
        for (int i = 1; i <= 300; ++i) {
            char id[16];
            std::snprintf(id, sizeof id, "%02d-%07d", 1 + i % 3, i * 110);
            ids.push_back(id);
        }
        for (const char* odd : {"12", "0100", "01-", "01-00", "0000001234", "0001x", "ZZZ",
                                "\xe7\x97\x85\xe4\xbe\x8b"
                                "01"})
            ids.push_back(odd);
        CADOTransaction tx(m_db);
        for (size_t n = 0; n < ids.size(); ++n) {
            CASE_INFO record = MakeCase(ids[n]);
            record.SampleFasion = std::string(leads[n % 10]);
            record.CaseBeDelete = n % 5 == 0 ? 1 : 0;
            // IDs of no case-ID form come from tables of other writers.
            if (IsCaseIdForm(ids[n]))
                ASSERT_TRUE(InsertCase(m_db, record)) << ids[n] << ": " << m_db.GetLastError();
            else
                ASSERT_TRUE(RunSql("INSERT INTO CaseManage (CaseID, CaseBeDelete, SampleFasion) VALUES (?, ?, ?)",
                                   {ids[n], record.CaseBeDelete, CADOParameter::TextOrNull(record.SampleFasion)}));
        }
        ASSERT_TRUE(tx.Commit());
    }

    // Every list choice counts and pages as the walk of the table does.
    void ExpectAsTheTableWalks(const std::string& step)
    {
        SCOPED_TRACE(step);
        ASSERT_TRUE(HasCaseCounts(m_db));
        SYSTEMTIME now;
        GetLocalTime(now);
        for (Choice& choice : ListChoices()) {
            SCOPED_TRACE(choice.what);
            const CaseQuerySql sql = BuildCaseQuerySql(choice.condition);
            ASSERT_TRUE(sql.counted);
            CADOParameter walked;
            ASSERT_TRUE(m_db.ExecuteScalar(sql.CountSql(), sql.params, walked));
            int64_t rows = -1;
            const int pages = CountCasePages(m_db, choice.condition, rows);
            EXPECT_EQ(rows, walked.AsInteger());
            EXPECT_EQ(pages, PageCountForRows(walked.AsInteger()));
            for (int page = 1; page <= pages + 1; ++page) {
                std::vector<CASE_INFO> records;
                ASSERT_TRUE(ReadCasePage(m_db, choice.condition, page, records, now)) << page;
                const std::vector<std::string> expected =
                    QueryIds(m_db, sql.PageSql(), sql.PageParams(int64_t {page - 1} * kCasePageRows, kCasePageRows));
                ASSERT_EQ(IdsOf(records), expected) << "page " << page << " of " << pages;
            }
        }
    }
};

TEST_F(CaseCountsTest, PagesOfIdsOfEveryFormAreThoseOfAWalk)
{
    AddVariedCases();
    ExpectAsTheTableWalks("added");
}

TEST_F(CaseCountsTest, CountsFollowEveryWriteOfTheTable)
{
    AddVariedCases();
    // Soft deletion, as the case manager deletes.
    SoftDeleteResult deleted;
    ASSERT_TRUE(
        SoftDeleteCases(m_db, {"0000140", "0070000", "02-0000440", "0000490"}, m_programDir + "Archive/", deleted));
    ASSERT_EQ(deleted.marked.size(), 4u);
    ExpectAsTheTableWalks("soft-deleted");

    // A restored case comes back undeleted through the row editor.
    {
        CADORecordset rs(m_db);
        ASSERT_TRUE(rs.OpenTable("CaseManage", "WHERE CaseID = ?", {std::string("0070000")}));
        ASSERT_FALSE(rs.IsEOF());
        ASSERT_TRUE(rs.Edit());
        ASSERT_TRUE(rs.SetFieldValue("CaseBeDelete", 0));
        ASSERT_TRUE(rs.Update());
    }
    ExpectAsTheTableWalks("restored");

    // The lead code of a finished recording, and an ID that changes form.
    RunSql("UPDATE CaseManage SET SampleFasion = ? WHERE CaseID = ?", {std::string("31"), std::string("0000140")});
    RunSql("UPDATE CaseManage SET SampleFasion = NULL WHERE CaseID = ?", {std::string("01-0000330")});
    RunSql("UPDATE CaseManage SET CaseID = ? WHERE CaseID = ?", {std::string("03-9999999"), std::string("0000210")});
    ExpectAsTheTableWalks("changed");

    // A download that is undone removes its row; a new case is added.
    RunSql("DELETE FROM CaseManage WHERE CaseID = ?", {std::string("0014000")});
    RunSql("DELETE FROM CaseManage WHERE CaseID = ?", {std::string("0000001234")});
    ASSERT_TRUE(InsertCase(m_db, MakeCase("0140007")));
    ExpectAsTheTableWalks("removed and added");

    RunSql("DELETE FROM CaseManage");
    ExpectAsTheTableWalks("emptied");
}

TEST_F(CaseCountsTest, ADatabaseWithoutCountsOrWithOtherTriggersGetsThemWhenOpened)
{
    AddVariedCases();
    // A file of an earlier version: no counts, rows written without them.
    for (const char* drop : {"DROP TRIGGER CaseCounts_Insert", "DROP TRIGGER CaseCounts_Delete",
                             "DROP TRIGGER CaseCounts_Update", "DROP TABLE CaseCounts"})
        RunSql(drop);
    EXPECT_FALSE(HasCaseCounts(m_db));
    ASSERT_TRUE(InsertCase(m_db, MakeCase("0099999")));
    RunSql("UPDATE CaseManage SET CaseBeDelete = 1 WHERE CaseID < ?", {std::string("0001000")});
    // Without them the list still counts and pages right, by walking.
    {
        int64_t rows = 0;
        CASE_QUERY_INFO live = BuildStyleQuery(3, 0);
        CountCasePages(m_db, live, rows);
        CADOParameter walked;
        ASSERT_TRUE(m_db.ExecuteScalar("SELECT COUNT(*) FROM CaseManage WHERE CaseBeDelete = 0", {}, walked));
        EXPECT_EQ(rows, walked.AsInteger());
    }
    m_db.Close();
    ASSERT_TRUE(OpenCaseDatabase(m_db, m_programDir)) << m_db.GetLastError();
    ExpectAsTheTableWalks("reopened");

    // A trigger of the same name that counts nothing is replaced.
    RunSql("DROP TRIGGER CaseCounts_Update");
    RunSql("CREATE TRIGGER CaseCounts_Update AFTER UPDATE ON CaseManage BEGIN SELECT 1; END");
    RunSql("UPDATE CaseManage SET CaseBeDelete = 0");
    m_db.Close();
    ASSERT_TRUE(OpenCaseDatabase(m_db, m_programDir)) << m_db.GetLastError();
    ExpectAsTheTableWalks("trigger replaced");
}

TEST_F(CaseCountsTest, RestoringASetOfAnEarlierVersionCountsItsRows)
{
    const std::string backupDir = m_temp.Path() + "/backup";
    ASSERT_TRUE(MakeDirectoryPath(backupDir));
    AddVariedCases();
    for (const char* drop : {"DROP TRIGGER CaseCounts_Insert", "DROP TRIGGER CaseCounts_Delete",
                             "DROP TRIGGER CaseCounts_Update", "DROP TABLE CaseCounts"})
        RunSql(drop);
    m_db.Close();
    ASSERT_EQ(BackupCaseDatabase(m_temp.Path(), backupDir, "cmg240101", 1), 1);
    ASSERT_TRUE(OpenCaseDatabase(m_db, m_programDir));
    RunSql("DELETE FROM CaseManage WHERE CaseID > ?", {std::string("0005000")});

    ASSERT_EQ(RestoreDatabaseBackup(m_db, backupDir, "cmg240101", false, "cmg240305"), DatabaseRestoreResult::Restored);
    ExpectAsTheTableWalks("restored");
    ASSERT_TRUE(InsertCase(m_db, MakeCase("0000003")));
    ExpectAsTheTableWalks("written after the restore");
}

} // namespace
