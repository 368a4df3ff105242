// Text queries look their texts up in the trigram index CaseText; the rows
// they return must always be those of a walk of the table with LIKE
// (ASCII-only case folding, '%' and '_' taken literally), whatever wrote
// the rows and whatever the text.
#include "platform/AdoCommand.h"
#include "workstation/casestore/CasePaging.h"
#include "workstation/casestore/CaseQuery.h"
#include "workstation/casestore/tests/CaseTestSupport.h"

#include <sqlite3.h>

#include <cstdio>
#include <iterator>

namespace {

// One loop in ExpectAsTheTableWalks serves all the text fields: it sets the flag in bit and writes
// the text through the pointer to member.
struct TextQuery {
    int32_t bit;
    std::string CASE_QUERY_INFO::*field;
    std::string text;
    // Compared with textIndexed when the SQL is built with the index allowed. False for fewer than
    // three characters and for bytes that are not UTF-8, which have no trigram to look up.
    bool indexed; // the index can find the text
};

// The texts are such that a wrong reading finds other rows of AddCases. As a LIKE pattern "n_a"
// would match "Anna"; literally it matches no name there, as "Nina_Able" has "na_" instead.
// Likewise "50%" must find "50% Li" but not "500 Kim", and "H1_0" must find "h1_00" but not
// "H100".
std::vector<TextQuery> TextQueries()
{
    const auto name = &CASE_QUERY_INFO::Name;
    return {
        {CASE_QUERY_NAME, name, "li", false},
        {CASE_QUERY_NAME, name, "Zhang Jun", true},
        {CASE_QUERY_NAME, name, "zHANG", true},
        {CASE_QUERY_NAME, name, "ang", true},
        {CASE_QUERY_NAME, name, "O'Brien", true},
        {CASE_QUERY_NAME, name, "\"Li\"", true},
        // Wildcards of LIKE are the user's characters.
        {CASE_QUERY_NAME, name, "50%", true},
        {CASE_QUERY_NAME, name, "n_a", true},
        {CASE_QUERY_NAME, name, "%_%", true},
        {CASE_QUERY_NAME, name, "%", false},
        {CASE_QUERY_NAME, name, "\\x", false},
        // Chinese names: two characters walk, three are looked up.
        {CASE_QUERY_NAME, name, "\xe5\xbc\xa0\xe4\xb8\x89", false},
        {CASE_QUERY_NAME, name, "\xe5\xbc\xa0\xe4\xb8\x89\xe4\xb8\xb0", true},
        // LIKE folds ASCII letters only: "émile" does not find "Émile".
        {CASE_QUERY_NAME, name, "\xc3\xa9mile", true},
        {CASE_QUERY_NAME, name, "\xc3\x89MILE", true},
        // The index folds the Kelvin sign to "k", LIKE does not.
        {CASE_QUERY_NAME, name, "kim", true},
        // Not UTF-8: walks.
        {CASE_QUERY_NAME, name, "\xd5\xc5\xc8\xfd", false},
        {CASE_QUERY_NAME, name, "nobody", true},
        {CASE_QUERY_OFFICE, &CASE_QUERY_INFO::Office, "CARD", true},
        {CASE_QUERY_PHYSICIAN, &CASE_QUERY_INFO::Physician, "Dr W", true},
        {CASE_QUERY_REMARK, &CASE_QUERY_INFO::Remark, "50% st", true},
        {CASE_QUERY_HISTORYID, &CASE_QUERY_INFO::HistoryID, "H1_0", true},
        {CASE_QUERY_CUSTOM1, &CASE_QUERY_INFO::Custom1, "abc", true},
        {CASE_QUERY_CUSTOM4, &CASE_QUERY_INFO::Custom4, "xyz", true},
    };
}

class CaseTextIndexTest : public CaseDatabaseTest {
protected:
    // Adds 240 rows whose columns cycle at different lengths. The 22 names and five offices share
    // no factor, so each name meets each office within 110 rows. Each name comes up ten or eleven
    // times: "Zhang Jun", "ZHANG JUNE" and "zhang jun" make 33 rows together.
    void AddCases()
    {
        static const char* const names[] = {
            "Li Ming",
            "Zhang Jun",
            "ZHANG JUNE",
            "zhang jun",
            "Wang Fang",
            "O'Brien",
            "\"Li\" Hua",
            "50% Li",
            "500 Kim",
            "Anna",
            "Nina_Able",
            "%_%",
            "Back\\x",
            "\xe5\xbc\xa0\xe4\xb8\x89",
            "\xe5\xbc\xa0\xe4\xb8\x89\xe4\xb8\xb0",
            "\xe6\x9d\x8e\xe5\xbc\xa0\xe4\xb8\x89\xe4\xb8\xb0",
            "\xc3\x89mile",
            "\xc3\xa9mile",
            "EMILE",
            "\xd5\xc5\xc8\xfd",
            "\xe2\x84\xaaIM",
            "",
        };
        static const char* const offices[] = {"Cardiology", "CARDIOLOGY", "card", "Ward 3", ""};
        static const char* const physicians[] = {"Dr Wang", "dr west", "Dr_Wu", ""};
        static const char* const remarks[] = {"50% stenosis", "500 stenosis", "", "follow-up"};
        static const char* const histories[] = {"H1_0", "H100", "h1_00", ""};
        static const char* const customs[] = {"ABC", "xabcx", "XYZ", "ab", ""};
        CADOTransaction tx(m_db);
        for (int i = 0; i < 240; ++i) {
            char id[16];
            // IDs fall by three from 1000 to 283, so the order of insertion and the order of IDs
            // run against each other. Row 0 becomes "01-0001000", row 1 "0000997".
            if (i % 7 == 0)
                std::snprintf(id, sizeof id, "01-%07d", 1000 - i * 3);
            else
                std::snprintf(id, sizeof id, "%07d", 1000 - i * 3);
            CASE_INFO record = MakeCase(id, names[i % std::size(names)]);
            record.Office = offices[i % 5];
            record.PhysicianName = physicians[i % 4];
            record.CaseRemark = remarks[i % 4];
            record.CaseHistoryID = histories[i % 4];
            record.Custom1 = customs[i % 5];
            // Two places ahead of Custom1, so no row has the same text in both, and a search of
            // the wrong column returns other rows: row 0 has "ABC" in Custom1 and "XYZ" here.
            record.Custom4 = customs[(i + 2) % 5];
            record.CaseBeDelete = i % 6 == 0 ? 1 : 0;
            record.SampleFasion = std::string(i % 3 == 0 ? "01" : "10");
            ASSERT_TRUE(InsertCase(m_db, record)) << id << ": " << m_db.GetLastError();
        }
        ASSERT_TRUE(tx.Commit());
    }

    // Every text query, alone and with the case list's choices, counts and
    // pages as the walk of the table with LIKE does, with and without a
    // kept selection.
    void ExpectAsTheTableWalks(const std::string& step)
    {
        SCOPED_TRACE(step);
        // Without the index there would be nothing but a walk to compare with the walk.
        ASSERT_TRUE(HasCaseText(m_db));
        // Shared by all queries and styles: when the next one comes, it still holds the rows of
        // the one before and must not pass them off as the answer.
        CaseSelection kept;
        for (const TextQuery& query : TextQueries()) {
            for (const int caseStyle : {2, 0, 1}) {
                SCOPED_TRACE(query.text + " case style " + std::to_string(caseStyle));
                CASE_QUERY_INFO condition = BuildStyleQuery(caseStyle == 2 ? 3 : 0, caseStyle);
                condition.Flags |= query.bit;
                condition.*query.field = query.text;

                CASE_QUERY_INFO walkCondition = condition;
                const CaseQuerySql walk = BuildCaseQuerySql(walkCondition);
                // The reference must come from LIKE alone. If it used the index too, a wrong entry
                // would show on both sides and go unnoticed.
                ASSERT_FALSE(walk.textIndexed);
                CASE_QUERY_INFO indexCondition = condition;
                EXPECT_EQ(BuildCaseQuerySql(indexCondition, {}, true).textIndexed, query.indexed);

                const std::vector<std::string> walked = QueryIds(m_db, walk.SelectSql(), walk.params);
                int64_t rows = -1;
                const int pages = CountCasePages(m_db, condition, rows);
                ASSERT_EQ(rows, static_cast<int64_t>(walked.size()));
                // Comparing the vectors checks the order and any row repeated or lost between
                // pages, not just the count.
                ASSERT_EQ(ReadCasePages(m_db, condition, pages, nullptr), walked);
                ExpectKeptAsTheTableWalks(m_db, condition, kept);
            }
        }
    }
};

TEST_F(CaseTextIndexTest, TextQueriesReturnTheRowsOfAWalk)
{
    AddCases();
    ExpectAsTheTableWalks("added");
    // The table of queries finds rows through the index, not only nothing.
    CASE_QUERY_INFO condition;
    condition.Flags = CASE_QUERY_NAME;
    condition.Name = "zhang jun";
    int64_t rows = 0;
    CountCasePages(m_db, condition, rows);
    // All 33 rows with a spelling of "zhang jun" count, the ones marked deleted too, since the
    // name is the one flag set. Finding nothing both ways would pass the comparison above but not
    // this.
    EXPECT_GT(rows, 30);
}

TEST_F(CaseTextIndexTest, TheIndexFollowsEveryWriteOfTheTable)
{
    AddCases();
    // The row editor, as Modify Selected Patient writes.
    {
        CADORecordset rs(m_db);
        ASSERT_TRUE(rs.OpenTable("CaseManage", "WHERE CaseID = ?", {std::string("0000997")}));
        ASSERT_FALSE(rs.IsEOF());
        ASSERT_TRUE(rs.Edit());
        ASSERT_TRUE(rs.SetFieldValue("CaseName", std::string("Renamed Zhang Jun")));
        ASSERT_TRUE(rs.SetFieldValue("Office", std::string("Cardiology")));
        ASSERT_TRUE(rs.Update());
    }
    // Row 2 of AddCases, "ZHANG JUNE". A null name matches no LIKE, so the row has to leave the
    // name queries along with its old trigrams.
    RunSql("UPDATE CaseManage SET CaseName = NULL WHERE CaseID = ?", {std::string("0000994")});
    RunSql("UPDATE CaseManage SET CaseRemark = ? WHERE CaseName LIKE ?",
           {std::string("50% stenosis again"), std::string("%li%")});
    RunSql("UPDATE CaseManage SET CaseBeDelete = 1 WHERE CaseName LIKE ?", {std::string("%jun%")});
    ExpectAsTheTableWalks("changed");

    // Takes the renamed row 0000997 as well, so afterwards "Zhang Jun" finds just the new 0005000.
    // Index entries left behind would point to rows that are gone.
    RunSql("DELETE FROM CaseManage WHERE CaseName LIKE ?", {std::string("%zhang%")});
    ASSERT_TRUE(InsertCase(m_db, MakeCase("0005000", "Zhang Jun")));
    ExpectAsTheTableWalks("removed and added");

    RunSql("DELETE FROM CaseManage");
    ExpectAsTheTableWalks("emptied");
}

// The case list keeps the rows of its query between pages; every change of
// the rows, whoever makes it, finds them again.
TEST_F(CaseTextIndexTest, AKeptSelectionFollowsEveryChangeOfTheDatabase)
{
    AddCases();
    {
        // Pages enough for the last to differ from the first.
        CADOTransaction tx(m_db);
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(InsertCase(m_db, MakeCase(std::to_string(2000000 + i * 7), "Zhang Junior")));
        ASSERT_TRUE(tx.Commit());
    }
    CASE_QUERY_INFO condition = BuildStyleQuery(3, 0);
    condition.Flags |= CASE_QUERY_NAME;
    condition.Name = "zhang jun";
    CaseSelection selection;
    size_t rows = ExpectKeptAsTheTableWalks(m_db, condition, selection);
    ASSERT_GT(rows, 100u);
    // Runs the same selection again after each change and compares its count with the last one. A
    // step added here must alter the number of matching rows: one that swaps a match for another
    // would fail even with a correct selection.
    const auto expectChanged = [&](const char* step) {
        SCOPED_TRACE(step);
        const size_t now = ExpectKeptAsTheTableWalks(m_db, condition, selection);
        EXPECT_NE(now, rows);
        rows = now;
    };
    // Evaluated anew in each statement, so each one takes another row. The rename hits 0000001,
    // just added; then 0000331 is the smallest match and gets marked; then 0000337 is removed, as
    // 0000334 was marked deleted from the start.
    const std::string firstMatch =
        "(SELECT MIN(CaseID) FROM CaseManage WHERE CaseName LIKE '%zhang jun%' AND CaseBeDelete = 0)";

    ASSERT_TRUE(InsertCase(m_db, MakeCase("0000001", "Zhang Juniper")));
    expectChanged("added");
    RunSql("UPDATE CaseManage SET CaseName = 'Li Hua' WHERE CaseID = " + firstMatch);
    expectChanged("renamed");
    RunSql("UPDATE CaseManage SET CaseBeDelete = 1 WHERE CaseID = " + firstMatch);
    expectChanged("marked deleted");
    RunSql("DELETE FROM CaseManage WHERE CaseID = " + firstMatch);
    expectChanged("removed");
    {
        // What another connection writes is not among the changes m_db counts for itself, yet the
        // kept selection has to notice it.
        CADODatabase other;
        ASSERT_TRUE(OpenCaseDatabase(other, m_programDir)) << other.GetLastError();
        ASSERT_TRUE(InsertCase(other, MakeCase("0000002", "ZHANG JUN")));
    }
    expectChanged("added through another connection");

    // A restore copies another database into this connection: the same row
    // ids then name other cases.
    TempFolder otherFolder;
    CADODatabase other;
    ASSERT_TRUE(OpenCaseDatabase(other, otherFolder.Path() + "/")) << other.GetLastError();
    for (const char* id : {"0000100", "0000101", "0000102"})
        ASSERT_TRUE(InsertCase(other, MakeCase(id, "Zhang Jun")));
    // The destination comes first, so m_db is the one overwritten. A step of -1 copies all pages
    // in one call, and m_db must not be used again until the backup is finished.
    sqlite3_backup* backup = sqlite3_backup_init(m_db.GetHandle(), "main", other.GetHandle(), "main");
    ASSERT_NE(backup, nullptr);
    EXPECT_EQ(sqlite3_backup_step(backup, -1), SQLITE_DONE);
    sqlite3_backup_finish(backup);
    expectChanged("restored");
    EXPECT_EQ(rows, 3u);
}

TEST_F(CaseTextIndexTest, ADatabaseWithoutTheIndexOrWithAnotherGetsItWhenOpened)
{
    AddCases();
    // A file of an earlier version: no index, rows written without it.
    for (const char* drop : {"DROP TRIGGER CaseText_Insert", "DROP TRIGGER CaseText_Delete",
                             "DROP TRIGGER CaseText_Update", "DROP TABLE CaseText"})
        RunSql(drop);
    EXPECT_FALSE(HasCaseText(m_db));
    // This insert works because the triggers were dropped with the table. One left on CaseManage
    // would write to CaseText, which no longer exists, and the insert would fail.
    ASSERT_TRUE(InsertCase(m_db, MakeCase("0009999", "Zhang Jun")));
    RunSql("UPDATE CaseManage SET CaseName = ? WHERE CaseID = ?",
           {std::string("zhang junior"), std::string("0000991")});
    m_db.Close();
    ASSERT_TRUE(OpenCaseDatabase(m_db, m_programDir)) << m_db.GetLastError();
    ExpectAsTheTableWalks("reopened");

    // An index of another form (here: one column only) is made again.
    for (const char* drop : {"DROP TRIGGER CaseText_Insert", "DROP TRIGGER CaseText_Delete",
                             "DROP TRIGGER CaseText_Update", "DROP TABLE CaseText"})
        RunSql(drop);
    RunSql("CREATE VIRTUAL TABLE CaseText USING fts5(CaseName, content='CaseManage', content_rowid='rowid', "
           "tokenize='trigram')");
    // 'rebuild' makes fts5 read the content table again, so this index is filled and usable for
    // names. Finding a table called CaseText is therefore not enough; its columns have to be
    // compared.
    RunSql("INSERT INTO CaseText (CaseText) VALUES ('rebuild')");
    m_db.Close();
    ASSERT_TRUE(OpenCaseDatabase(m_db, m_programDir)) << m_db.GetLastError();
    ExpectAsTheTableWalks("index replaced");
}

TEST_F(CaseTextIndexTest, ATextOnMostRowsWalksTheTableAndARareOneIsLookedUp)
{
    AddCases();
    {
        CADOTransaction tx(m_db);
        for (int i = 0; i < 20001; ++i)
            ASSERT_TRUE(RunSql("INSERT INTO CaseManage (CaseID, CaseName) VALUES (?, ?)",
                               {"9" + std::to_string(1000000 + i), std::string("Common Name")}));
        ASSERT_TRUE(tx.Commit());
    }
    CASE_QUERY_INFO condition;
    condition.Flags = CASE_QUERY_NAME;
    condition.Name = "common";
    EXPECT_FALSE(UseTextIndex(m_db, condition));
    // With a rare text beside it the rare one narrows the rows.
    condition.Flags |= CASE_QUERY_OFFICE;
    // "CARDIO" lies in two of the five offices, 96 rows, against 20001 rows with "common".
    condition.Office = "CARDIO";
    EXPECT_TRUE(UseTextIndex(m_db, condition));
    condition.Flags = CASE_QUERY_NAME;
    condition.Name = "zhang";
    EXPECT_TRUE(UseTextIndex(m_db, condition));
    int64_t rows = 0;
    CountCasePages(m_db, condition, rows);
    CASE_QUERY_INFO walk = condition;
    const CaseQuerySql sql = BuildCaseQuerySql(walk);
    EXPECT_EQ(rows, static_cast<int64_t>(QueryIds(m_db, sql.SelectSql(), sql.params).size()));
}

// The text is cut into threes from its start; if characters remain, one more trigram is taken from
// its end. "O'Brien" gives O'B and rie, then ien, which overlaps. AND does not ask for
// neighbouring pieces: "def abc" also meets the query for "abcdef", so the query narrows the rows
// without settling them.
TEST(CaseTextQuery, EveryCharacterLiesInOneTrigramAndQuotesAreDoubled)
{
    struct Case {
        const char* column;
        std::string text;
        std::string query;
    };
    const Case cases[] = {
        {"Office", "a\"b", "Office : (\"a\"\"b\")"},
        {"CaseName", "O'Brien", "CaseName : (\"O'B\" AND \"rie\" AND \"ien\")"},
        {"CaseName", "50%_*", "CaseName : (\"50%\" AND \"%_*\")"},
        {"CaseName", "abcdef", "CaseName : (\"abc\" AND \"def\")"},
        {"CaseName", "zhang xiaoming", "CaseName : (\"zha\" AND \"ng \" AND \"xia\" AND \"omi\" AND \"ing\")"},
        // Trigrams of characters, not of bytes.
        {"CaseName", "\xe6\x9d\x8e\xe5\xbc\xa0\xe4\xb8\x89\xe4\xb8\xb0",
         "CaseName : (\"\xe6\x9d\x8e\xe5\xbc\xa0\xe4\xb8\x89\" AND \"\xe5\xbc\xa0\xe4\xb8\x89\xe4\xb8\xb0\")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextIndexQuery(c.column, c.text), c.query) << c.text;
    // Characters count, not bytes: two Chinese characters are six bytes and still too short. A
    // sequence cut off midway, or bytes that never occur in UTF-8, rule the index out whatever the
    // length.
    EXPECT_FALSE(UsesTextIndex("ab"));
    EXPECT_TRUE(UsesTextIndex("abc"));
    EXPECT_FALSE(UsesTextIndex("\xe5\xbc\xa0\xe4\xb8\x89"));
    EXPECT_TRUE(UsesTextIndex("\xe5\xbc\xa0\xe4\xb8\x89\xe4\xb8\xb0"));
    EXPECT_FALSE(UsesTextIndex("ab\xe5\xbc"));
    EXPECT_FALSE(UsesTextIndex("\xff\xfe\xfd"));
}

} // namespace
