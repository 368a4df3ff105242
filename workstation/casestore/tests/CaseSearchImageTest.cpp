// The case list's image of the table answers text queries with exactly the
// rows and order of SQLite walking the table with LIKE, whatever the texts
// hold, and follows every change of the table: through the change log, or
// by reading it whole when the log cannot tell.
#include "platform/AdoCommand.h"
#include "workstation/casestore/CasePaging.h"
#include "workstation/casestore/CaseQuery.h"
#include "workstation/casestore/CaseSearchImage.h"
#include "workstation/casestore/tests/CaseTestSupport.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <iterator>

namespace {

// Texts as they come: mixed case, accents in both cases, Chinese, the
// Kelvin sign, fullwidth letters, bytes that are not UTF-8 (GBK, a cut
// sequence, overlong forms, a surrogate, U+FFFE, a stray continuation byte,
// past U+10FFFF), LIKE's own characters, one and two characters.
const char* const kNames[] = {
    "Zhang Wei",
    "ZHANG wei",
    "zHaNg",
    "Li",
    "a",
    "\xc3\x89mile",
    "\xc3\xa9mile",
    "EMILE",
    "\xe5\xbc\xa0\xe4\xbc\x9f",
    "\xe5\xbc\xa0",
    "\xe2\x84\xaaim",
    "Kim",
    "\xef\xbc\xba\xef\xbd\x88\xef\xbd\x81\xef\xbd\x8e\xef\xbd\x87",
    "\xd5\xc5\xc8\xfd",
    "ab\xc3",
    "\xc0\x80zhang",
    "x\xe0\x82\xa9y",
    "\xc2\xa9 2024",
    "\xed\xa0\x80li",
    "\xef\xbf\xbe",
    "\xef\xbf\xbd",
    "\xa9",
    "ab\xffzhang",
    "\xf4\x90\x80\x80",
    "50% off",
    "a_b",
    "back\\slash",
    "%",
    "_",
    "\\",
    "",
};

// Searched texts: the same kinds, and wildcards taken literally.
const char* const kSearches[] = {
    "zhang",
    "ZHANG W",
    "a",
    "li",
    "",
    "\xc3\xa9mile",
    "\xc3\x89MILE",
    "mile",
    "\xe5\xbc\xa0",
    "\xe5\xbc\xa0\xe4\xbc\x9f",
    "k",
    "\xe2\x84\xaa",
    "\xef\xbd\x9a",
    "\xef\xbc\xba",
    "\xd5\xc5",
    "\xa9",
    "\xef\xbf\xbd",
    "\xc3",
    "\xe0\x82\xa9",
    "%",
    "_",
    "\\",
    "50%",
    "a_b",
    "\\s",
    "42",
    "4.5",
    "zh",
    "ang",
    "nobody",
};

class CaseSearchImageTest : public CaseDatabaseTest {
protected:
    // Rows of every kind of text, in CaseIDs out of storage order, with
    // deletion marks and lead codes of every kind.
    void AddCases(int count = 248, int firstId = 1000)
    {
        static const char* const offices[] = {"Cardiology", "CARDIO", "\xc3\x89 ward", "", "card_1"};
        static const char* const leads[] = {"10", "20", "01", "Frank", "11", "WilsonFrank", "wilson", "", "31"};
        CADOTransaction tx(m_db);
        for (int i = 0; i < count; ++i) {
            char id[16];
            std::snprintf(id, sizeof id, i % 7 == 0 ? "01-%07d" : "%07d", firstId - i * 3);
            const std::string name = kNames[i % std::size(kNames)];
            const CADOParameter lead = *leads[i % 9] ? CADOParameter(leads[i % 9]) : CADOParameter();
            const int deleted = i % 5 == 0 ? 1 : i % 11 == 0 ? 2 : 0;
            ASSERT_TRUE(RunSql("INSERT INTO CaseManage (CaseID, CaseName, Office, Custom1, CaseBeDelete, "
                               "SampleFasion) VALUES (?, ?, ?, ?, ?, ?)",
                               {std::string(id), name, std::string(offices[i % 5]),
                                i % 3 ? CADOParameter(name) : CADOParameter(), deleted, lead}));
        }
        // Values that are not plain texts: numbers, a BLOB, a NUL inside.
        ASSERT_TRUE(RunSql("INSERT INTO CaseManage (CaseID, CaseName, Office) VALUES ('0000005', 42, 4.5)"));
        ASSERT_TRUE(RunSql("INSERT INTO CaseManage (CaseID, CaseName, Office) VALUES ('0000006', 4.5, 42)"));
        ASSERT_TRUE(RunSql("INSERT INTO CaseManage (CaseID, CaseName) VALUES ('0000007', CAST('zhang' AS BLOB))"));
        ASSERT_TRUE(RunSql("INSERT INTO CaseManage (CaseID, CaseName) VALUES ('0000008', CAST(X'7a6800616e67' AS "
                           "TEXT))"));
        ASSERT_TRUE(RunSql("INSERT INTO CaseManage (CaseID, CaseName) VALUES ('0000009', NULL)"));
        ASSERT_TRUE(tx.Commit());
    }

    // The conditions compared: every search on the name, with every choice
    // of deletion mark and lead code, and a few with two texts.
    static std::vector<CASE_QUERY_INFO> Conditions()
    {
        std::vector<CASE_QUERY_INFO> conditions;
        for (const char* search : kSearches) {
            for (int caseStyle = 0; caseStyle <= 2; ++caseStyle) {
                for (int leadStyle = 0; leadStyle <= 3; ++leadStyle) {
                    CASE_QUERY_INFO condition = BuildStyleQuery(leadStyle, caseStyle);
                    condition.Flags |= CASE_QUERY_NAME;
                    condition.Name = search;
                    conditions.push_back(condition);
                }
            }
        }
        CASE_QUERY_INFO two;
        two.Flags = CASE_QUERY_NAME | CASE_QUERY_OFFICE;
        two.Name = "zhang";
        two.Office = "card";
        conditions.push_back(two);
        two.Name = "\xc3\xa9";
        two.Office = "\xc3\x89";
        conditions.push_back(two);
        two.Flags = CASE_QUERY_CUSTOM1 | CASE_QUERY_OFFICE | CASE_QUERY_DELETED;
        two.Custom1 = "a";
        two.Office = "_";
        conditions.push_back(two);
        return conditions;
    }

    std::vector<int64_t> WalkedRows(const CaseQuerySql& sql)
    {
        std::vector<int64_t> rows;
        CADORecordset rs(m_db);
        EXPECT_TRUE(rs.Open("SELECT rowid AS Row FROM CaseManage" + sql.where + sql.order, sql.params))
            << rs.GetLastError();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            CADOParameter row;
            rs.GetFieldValue("Row", row);
            rows.push_back(row.AsInteger());
        }
        return rows;
    }

    // The image, brought up to date, finds what the walk of the table
    // finds, in both orders. Result: the number of rows all conditions
    // found, so that a step can tell the rows changed.
    size_t ExpectImageAsTheWalk(CaseSearchImage& image, const std::string& step)
    {
        SCOPED_TRACE(step);
        size_t total = 0;
        for (CASE_QUERY_INFO condition : Conditions()) {
            SCOPED_TRACE("name \"" + condition.Name + "\" flags " + std::to_string(condition.Flags));
            CaseQuerySql sql = BuildCaseQuerySql(condition);
            std::string state;
            EXPECT_TRUE(ReadDatabaseState(m_db, state));
            EXPECT_TRUE(image.Update(m_db, sql, state)) << m_db.GetLastError();
            std::vector<int64_t> found;
            EXPECT_TRUE(image.Find(condition, sql, found));
            const std::vector<int64_t> walked = WalkedRows(sql);
            EXPECT_EQ(found, walked);
            total += walked.size();
            sql.order = " ORDER BY CaseID DESC";
            sql.descending = true;
            EXPECT_TRUE(image.Find(condition, sql, found));
            EXPECT_EQ(found, WalkedRows(sql));
        }
        CASE_QUERY_INFO all;
        EXPECT_EQ(image.RowCount(), static_cast<int64_t>(WalkedRows(BuildCaseQuerySql(all)).size()));
        m_found = total;
        return total;
    }

    // As above, after a change the conditions see.
    void ExpectChanged(CaseSearchImage& image, const std::string& step)
    {
        const size_t before = m_found;
        EXPECT_NE(ExpectImageAsTheWalk(image, step), before) << step;
    }

    size_t m_found = 0; // by the conditions, when last compared
};

TEST_F(CaseSearchImageTest, FindsTheRowsOfAWalkWhateverTheTextsHold)
{
    AddCases();
    CaseSearchImage image;
    const size_t found = ExpectImageAsTheWalk(image, "read");
    // The table of searches finds rows, not only nothing.
    EXPECT_GT(found, 1000u);
    // The image reads only the columns asked for.
    CaseSearchImage names;
    CASE_QUERY_INFO condition;
    condition.Flags = CASE_QUERY_NAME;
    condition.Name = "zhang";
    std::string state;
    ASSERT_TRUE(ReadDatabaseState(m_db, state));
    const CaseQuerySql sql = BuildCaseQuerySql(condition);
    ASSERT_TRUE(names.Update(m_db, sql, state));
    EXPECT_LT(names.Bytes(), image.Bytes());
}

// Deletion marks and lead codes that are not the ordinary integer and code
// texts are decided as SQLite's terms decide them: in the first read (rows
// in CaseID order) and when a change is read from the log.
TEST_F(CaseSearchImageTest, DecidesTheMarksOfAnyValueAsSQLite)
{
    const char* const deleted[] = {"0", "1", "2", "-1", "'0'", "'x'", "''", "0.0", "0.5", "X'00'", "X''", "'1e0'"};
    const char* const leads[] = {
        "NULL",    "'10'", "10", "20.0",    "'10 '",         "' 10'", "'Wilson'", "'WILSON'",
        "X'3130'", "'01'", "1",  "'Frank'", "'WilsonFrank'", "11",    "''",       "CAST('31' AS BLOB)"};
    CADOTransaction tx(m_db);
    int row = 0;
    for (const char* mark : deleted) {
        for (const char* lead : leads) {
            char id[16];
            std::snprintf(id, sizeof id, "%07d", ++row);
            ASSERT_TRUE(RunSql(std::string("INSERT INTO CaseManage (CaseID, CaseName, CaseBeDelete, SampleFasion) "
                                           "VALUES (?, ?, ") +
                                   mark + ", " + lead + ")",
                               {std::string(id), std::string(kNames[row % std::size(kNames)])}))
                << mark << " " << lead;
        }
    }
    ASSERT_TRUE(tx.Commit());
    CaseSearchImage image;
    ExpectImageAsTheWalk(image, "read");
    RunSql("UPDATE CaseManage SET CaseBeDelete = 'y', SampleFasion = 30 WHERE CaseName LIKE '%zhang%'");
    ExpectChanged(image, "marked");
}

TEST_F(CaseSearchImageTest, FollowsEveryChangeOfTheTable)
{
    AddCases();
    CaseSearchImage image;
    ExpectImageAsTheWalk(image, "read");
    // New rows at the start, in the middle and at the end of the order.
    for (const char* id : {"0000001", "0000500", "9999999", "01-0000001"})
        ASSERT_TRUE(RunSql("INSERT INTO CaseManage (CaseID, CaseName, SampleFasion) VALUES (?, 'Zhang New', '10')",
                           {std::string(id)}));
    ExpectChanged(image, "added");
    // A row that moves in the order, a renamed one, marks and lead codes.
    RunSql("UPDATE CaseManage SET CaseID = '0000002' WHERE CaseID = '0000997'");
    RunSql("UPDATE CaseManage SET CaseID = '9999998' WHERE CaseID = '01-0001000'");
    ExpectImageAsTheWalk(image, "moved");
    RunSql("UPDATE CaseManage SET CaseName = 'Li Zhang' WHERE CaseID = '0000994'");
    RunSql("UPDATE CaseManage SET CaseName = NULL WHERE CaseID = '0000991'");
    ExpectChanged(image, "renamed");
    RunSql("UPDATE CaseManage SET CaseBeDelete = 1 - CaseBeDelete WHERE CaseName LIKE '%zhang%'");
    RunSql("UPDATE CaseManage SET SampleFasion = 'Frank' WHERE CaseName LIKE '%li%'");
    ExpectChanged(image, "marked");
    RunSql("DELETE FROM CaseManage WHERE CaseName LIKE '%emile%'");
    ExpectChanged(image, "removed");
    // A row id that changes: the log names both.
    RunSql("UPDATE CaseManage SET rowid = rowid + 100000 WHERE CaseName LIKE '%a%'");
    ExpectImageAsTheWalk(image, "renumbered");
    // A page read that writes the age back.
    RunSql("UPDATE CaseManage SET CaseAge = '51' WHERE CaseID = '0000500'");
    ExpectImageAsTheWalk(image, "aged");
    RunSql("DELETE FROM CaseManage");
    ExpectImageAsTheWalk(image, "emptied");
    AddCases(60, 400);
    ExpectChanged(image, "filled again");
}

TEST_F(CaseSearchImageTest, ReadsTheTableAgainWhenTheLogCannotTell)
{
    AddCases();
    CaseSearchImage image;
    ExpectImageAsTheWalk(image, "read");

    // The log moved past the entry the image saw: its changes are gone.
    RunSql("UPDATE CaseManage SET CaseName = 'zhang' WHERE CaseID = '0000991'");
    RunSql("DELETE FROM CaseManage WHERE CaseName = 'Li'");
    RunSql("DELETE FROM CaseChanges WHERE Seq < (SELECT MAX(Seq) FROM CaseChanges)");
    ExpectChanged(image, "log cut");

    // The log keeps the newest entries only.
    {
        CADOTransaction tx(m_db);
        CADOCommand insert(m_db, "INSERT INTO CaseManage (CaseID, CaseName) VALUES (?, 'Zhang Many')");
        for (int i = 0; i < kCaseChangesKept + 50; ++i) {
            insert.SetParameters({"5" + std::to_string(1000000 + i)});
            ASSERT_TRUE(insert.Execute());
        }
        ASSERT_TRUE(tx.Commit());
    }
    CADOParameter kept;
    ASSERT_TRUE(m_db.ExecuteScalar("SELECT COUNT(*) FROM CaseChanges", {}, kept));
    EXPECT_EQ(kept.AsInteger(), kCaseChangesKept);
    ExpectChanged(image, "log outgrown");
    RunSql("DELETE FROM CaseManage WHERE CaseID >= '5'");
    ExpectChanged(image, "many removed");

    // Another connection writes.
    {
        CADODatabase other;
        ASSERT_TRUE(OpenCaseDatabase(other, m_programDir)) << other.GetLastError();
        ASSERT_TRUE(other.Execute("UPDATE CaseManage SET CaseName = 'ZHANG' WHERE CaseName = 'a'"));
    }
    ExpectChanged(image, "written by another connection");

    // VACUUM may give the rows other ids; it logs nothing.
    RunSql("DELETE FROM CaseManage WHERE CaseID < '0000800'");
    ExpectImageAsTheWalk(image, "removed before vacuum");
    RunSql("VACUUM");
    ExpectImageAsTheWalk(image, "vacuumed");

    // A writer that passes the log by (its triggers dropped and made again)
    // changes the schema.
    CADOParameter trigger;
    ASSERT_TRUE(m_db.ExecuteScalar("SELECT sql FROM sqlite_master WHERE name = 'CaseChanges_Update'", {}, trigger));
    RunSql("DROP TRIGGER CaseChanges_Update");
    RunSql("UPDATE CaseManage SET CaseName = 'Zhang Unseen' WHERE CaseName LIKE '%e%'");
    RunSql(trigger.AsText());
    ASSERT_TRUE(HasCaseChanges(m_db));
    ExpectChanged(image, "written past the log");

    // A database without the log is read whole after each change.
    for (const char* drop : {"DROP TRIGGER CaseChanges_Insert", "DROP TRIGGER CaseChanges_Delete",
                             "DROP TRIGGER CaseChanges_Update", "DROP TABLE CaseChanges"})
        RunSql(drop);
    ExpectImageAsTheWalk(image, "log dropped");
    RunSql("INSERT INTO CaseManage (CaseID, CaseName) VALUES ('0000003', 'Zhang Unlogged')");
    ExpectChanged(image, "written without the log");
    ASSERT_TRUE(KeepCaseChanges(m_db));
    RunSql("DELETE FROM CaseManage WHERE CaseID = '0000003'");
    ExpectChanged(image, "log made again");
}

TEST_F(CaseSearchImageTest, ADatabaseWithoutTheLogGetsItWhenOpened)
{
    AddCases(10);
    for (const char* drop : {"DROP TRIGGER CaseChanges_Insert", "DROP TRIGGER CaseChanges_Delete",
                             "DROP TRIGGER CaseChanges_Update", "DROP TABLE CaseChanges"})
        RunSql(drop);
    RunSql("CREATE TABLE CaseChanges (Seq INTEGER PRIMARY KEY, Row INTEGER)");
    EXPECT_FALSE(HasCaseChanges(m_db));
    m_db.Close();
    ASSERT_TRUE(OpenCaseDatabase(m_db, m_programDir)) << m_db.GetLastError();
    EXPECT_TRUE(HasCaseChanges(m_db));
    // One entry for no row, then one per write.
    ASSERT_TRUE(InsertCase(m_db, MakeCase("0000001")));
    RunSql("UPDATE CaseManage SET CaseName = 'x' WHERE CaseID = '0000001'");
    RunSql("DELETE FROM CaseManage WHERE CaseID = '0000001'");
    const std::vector<std::string> logged =
        QueryIds(m_db, "SELECT COALESCE(Row, 'none') AS CaseID FROM CaseChanges ORDER BY Seq", {});
    CADOParameter row;
    ASSERT_TRUE(m_db.ExecuteScalar("SELECT rowid FROM CaseManage ORDER BY rowid DESC LIMIT 1", {}, row));
    const std::string added = std::to_string(row.AsInteger() + 1);
    EXPECT_EQ(logged, (std::vector<std::string> {"none", added, added, added}));
}

// A restore copies another database into the open connection: the same row
// ids then hold other cases, and that database's log has its own stamps.
TEST_F(CaseSearchImageTest, ReadsTheTableAgainAfterARestore)
{
    TempFolder otherFolder;
    CADODatabase other;
    ASSERT_TRUE(OpenCaseDatabase(other, otherFolder.Path() + "/")) << other.GetLastError();
    AddCases();
    // The other database: as many rows and log entries, other names.
    for (int i = 0; i < 253; ++i)
        ASSERT_TRUE(other.Execute("INSERT INTO CaseManage (CaseID, CaseName) VALUES (?, ?)",
                                  {std::to_string(3000000 + i), i % 2 ? "Zhang Other" : "Li Other"}));
    CaseSearchImage image;
    ExpectImageAsTheWalk(image, "read");
    const auto restore = [&](CADODatabase& from) {
        sqlite3_backup* backup = sqlite3_backup_init(m_db.GetHandle(), "main", from.GetHandle(), "main");
        ASSERT_NE(backup, nullptr);
        EXPECT_EQ(sqlite3_backup_step(backup, -1), SQLITE_DONE);
        sqlite3_backup_finish(backup);
    };
    // The file itself replaced by one of as many rows and log entries, the
    // connection opened again: the schema reads as before, the log's stamps
    // do not.
    {
        TempFolder thirdFolder;
        CADODatabase third;
        ASSERT_TRUE(OpenCaseDatabase(third, thirdFolder.Path() + "/")) << third.GetLastError();
        for (int i = 0; i < 253; ++i)
            ASSERT_TRUE(third.Execute("INSERT INTO CaseManage (CaseID, CaseName) VALUES (?, ?)",
                                      {std::to_string(4000000 + i), i % 3 ? "Zhang Third" : "Li Third"}));
        third.Close();
        m_db.Close();
        std::filesystem::copy_file(thirdFolder.Path() + "/" + kCaseDatabaseFile, m_programDir + kCaseDatabaseFile,
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(OpenCaseDatabase(m_db, m_programDir)) << m_db.GetLastError();
    }
    const size_t replaced = ExpectImageAsTheWalk(image, "file replaced");
    restore(other);
    const size_t restored = ExpectImageAsTheWalk(image, "restored");
    EXPECT_GT(restored, 0u);
    EXPECT_NE(restored, replaced);

    // A copy of this database from before changes, restored after them.
    const std::string copyPath = m_temp.Path() + "/copy.db";
    ASSERT_TRUE(m_db.BackupToFile(copyPath));
    RunSql("UPDATE CaseManage SET CaseName = 'Wang' WHERE CaseName LIKE '%zhang%'");
    ExpectImageAsTheWalk(image, "changed after the copy");
    CADODatabase copy;
    ASSERT_TRUE(copy.Open(copyPath));
    restore(copy);
    EXPECT_EQ(ExpectImageAsTheWalk(image, "copy restored"), restored);
}

// The case list answers from its image once it has one, and pages and
// counts as the walk of the table does.
TEST_F(CaseSearchImageTest, TheCaseListAnswersFromItsImage)
{
    AddCases();
    CaseSelection selection;
    const auto expectAsTheWalk = [&](const CASE_QUERY_INFO& condition) {
        SCOPED_TRACE(condition.Name);
        ExpectKeptAsTheTableWalks(m_db, condition, selection);
    };
    // A text too short for the trigram index reads the image.
    CASE_QUERY_INFO condition = BuildStyleQuery(3, 2);
    condition.Flags |= CASE_QUERY_NAME;
    condition.Name = "a";
    expectAsTheWalk(condition);
    ASSERT_TRUE(selection.Image().IsOf(m_db));
    EXPECT_EQ(selection.Image().RowCount(), 253);
    for (const char* search : {"zhang", "\xc3\xa9mile", "\xa9", "nobody"}) {
        condition.Name = search;
        expectAsTheWalk(condition);
    }
    const uint64_t generation = selection.Image().Generation();
    ASSERT_TRUE(InsertCase(m_db, MakeCase("0000004", "Zhang Paged")));
    condition.Name = "zhang";
    expectAsTheWalk(condition);
    EXPECT_NE(selection.Image().Generation(), generation);
}

} // namespace
