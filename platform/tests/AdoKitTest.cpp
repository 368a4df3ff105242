/*
 * Runs the database classes against a real file in a temporary folder; SetUp gives each fixture
 * test its own new file with one empty table T. Tests write through the shared connection m_db,
 * directly or by way of a recordset or command, and mostly judge the outcome by counting rows in T
 * afterwards, so a refused or rolled back write must also leave no trace. The last test needs no
 * database: it checks the date parser and formatter.
 */
#include "platform/AdoCommand.h"
#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/SystemTime.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

class AdoKitTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder, connection and table.
        ASSERT_FALSE(m_temp.Path().empty());
        m_dir = m_temp.Path();
        m_path = (m_dir / "test.db").string();
        ASSERT_TRUE(m_db.Open(m_path)) << m_db.GetLastError();
        ASSERT_TRUE(m_db.Execute("CREATE TABLE T (Name TEXT, Num INTEGER, Born TEXT)"));
    }
    void TearDown() override { m_db.Close(); }
    // The where text is pasted into the SQL as it stands, so outside values belong in params,
    // bound to its ? marks. A failing query is reported but does not stop the test.
    int64_t Count(const std::string& where = "", const std::vector<CADOParameter>& params = {})
    {
        CADOParameter value;
        EXPECT_TRUE(m_db.ExecuteScalar("SELECT COUNT(*) FROM T " + where, params, value)) << m_db.GetLastError();
        return value.AsInteger();
    }

    // Declared before m_db and so destroyed after it: the folder outlives the connection to the
    // file inside it.
    TempFolder m_temp;
    fs::path m_dir;
    std::string m_path;
    CADODatabase m_db;
};

TEST_F(AdoKitTest, NewDatabaseFileIsPrivate)
{
    struct stat info {};
    ASSERT_EQ(::stat(m_path.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode; 0600 leaves read and write to the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(AdoKitTest, RefusesMissingAndForeignFiles)
{
    CADODatabase other;
    // The default mode used in SetUp creates a missing file; ReadWrite must fail instead and, as
    // the exists check shows, leave no new file behind.
    EXPECT_FALSE(other.Open((m_dir / "missing.db").string(), CADODatabase::OpenMode::ReadWrite));
    EXPECT_FALSE(other.IsOpen());
    EXPECT_FALSE(fs::exists(m_dir / "missing.db"));

    const fs::path garbage = m_dir / "garbage.db";
    std::ofstream(garbage) << "this is not a database, only some text that is long enough to look like a header";
    EXPECT_FALSE(other.Open(garbage.string()));
    EXPECT_FALSE(other.GetLastError().empty());
    // Even a statement that needs no table must fail once Open has refused the file.
    EXPECT_FALSE(other.Execute("SELECT 1"));
}

TEST_F(AdoKitTest, HostileTextsAreStoredAndFoundAsPlainText)
{
    const std::vector<std::string> texts = {"O'Brien",     "50%",        "a_b",       "x'; DROP TABLE T; --",
                                            "back\\slash", "\"quoted\"", "../../etc", "中文名字"};
    for (const auto& text : texts)
        ASSERT_TRUE(m_db.Execute("INSERT INTO T (Name) VALUES (?)", {text})) << m_db.GetLastError();
    // The total shows that the table survived the DROP text and that each insert added one row.
    EXPECT_EQ(Count(), static_cast<int64_t>(texts.size()));
    // Exactly one match for each text shows it was stored unchanged: a lost backslash or a doubled
    // quote would give 0.
    for (const auto& text : texts)
        EXPECT_EQ(Count("WHERE Name = ?", {text}), 1) << text;
}

TEST_F(AdoKitTest, RefusesWrongParameterCountAndStackedStatements)
{
    EXPECT_FALSE(m_db.Execute("INSERT INTO T (Name) VALUES (?)", {}));
    EXPECT_FALSE(m_db.Execute("INSERT INTO T (Name) VALUES (?)", {"a", "b"}));
    EXPECT_FALSE(m_db.Execute("INSERT INTO T (Name) VALUES ('a'); DROP TABLE T"));
    // Zero rows proves two things about the stacked text: its INSERT did not run before the
    // refusal, and its DROP did not run either, or the count itself would fail.
    EXPECT_EQ(Count(), 0);
}

TEST_F(AdoKitTest, RecordsetReadsTextsNumbersDatesAndNulls)
{
    ASSERT_TRUE(m_db.Execute("INSERT INTO T VALUES (?, ?, ?)", {"Li", 7, "1980-05-17 08:30:15"}));
    ASSERT_TRUE(m_db.Execute("INSERT INTO T VALUES (NULL, NULL, 'not a date')"));
    CADORecordset rs(m_db);
    // Sorting by rowid fixes the order, so the row of Li comes first and the row of NULLs second.
    ASSERT_TRUE(rs.Open("SELECT * FROM T ORDER BY rowid"));
    ASSERT_EQ(rs.GetFieldCount(), 3);
    // The column was created as Name, so finding "name" shows that the lookup ignores letter case.
    EXPECT_EQ(rs.GetFieldIndex("name"), 0);

    std::string name;
    int num = -1;
    SYSTEMTIME born;
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_TRUE(rs.GetFieldValue("Name", name));
    EXPECT_TRUE(rs.GetFieldValue("Num", num));
    EXPECT_TRUE(rs.GetFieldValue("Born", born));
    EXPECT_EQ(name, "Li");
    EXPECT_EQ(num, 7);
    EXPECT_EQ(born.wYear, 1980);
    EXPECT_EQ(born.wMonth, 5);
    EXPECT_EQ(born.wDay, 17);
    EXPECT_EQ(born.wHour, 8);
    EXPECT_EQ(born.wSecond, 15);
    // The stored text has no weekday, so this one is worked out from the date; SYSTEMTIME counts
    // from Sunday as 0.
    EXPECT_EQ(born.wDayOfWeek, 6); // a Saturday
    EXPECT_FALSE(rs.GetFieldValue("NoSuchColumn", name));

    ASSERT_TRUE(rs.MoveNext());
    EXPECT_TRUE(rs.GetFieldValue("Name", name));
    // name still held "Li" from the first row, so a NULL must overwrite it with empty text and
    // still count as a successful read.
    EXPECT_EQ(name, "");
    EXPECT_TRUE(rs.IsFieldNull("Num"));
    // A value that is not a date leaves the block as it was.
    EXPECT_FALSE(rs.GetFieldValue("Born", born));
    EXPECT_EQ(born.wYear, 1980);

    // Running past the last row returns false like a failure does; IsEOF and the empty error text
    // tell the two apart.
    EXPECT_FALSE(rs.MoveNext());
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_TRUE(rs.GetLastError().empty());
    EXPECT_FALSE(rs.GetFieldValue("Name", name));
}

TEST_F(AdoKitTest, TableRecordsetAddsAndEditsRows)
{
    CADORecordset rs(m_db);
    // The filter matches no row on purpose: adding must work on an empty result.
    ASSERT_TRUE(rs.OpenTable("T", "WHERE Name = ?", {"nobody"}));
    EXPECT_TRUE(rs.IsEOF());
    ASSERT_TRUE(rs.AddNew());
    EXPECT_TRUE(rs.SetFieldValue("Name", "Wang"));
    EXPECT_TRUE(rs.SetFieldValue("Num", 3));
    // An empty text is stored as NULL in this column, which the count below checks with IS NULL.
    EXPECT_TRUE(rs.SetFieldValue("Born", std::string()));
    // An unknown column is refused without spoiling the pending row, since the Update after it
    // still succeeds.
    EXPECT_FALSE(rs.SetFieldValue("Missing", 1));
    ASSERT_TRUE(rs.Update()) << rs.GetLastError();
    rs.Close();

    EXPECT_EQ(Count("WHERE Name = 'Wang' AND Num = 3 AND Born IS NULL"), 1);

    ASSERT_TRUE(rs.OpenTable("T", "WHERE Name = ?", {"Wang"}));
    ASSERT_FALSE(rs.IsEOF());
    ASSERT_TRUE(rs.Edit());
    // Minute and second are left unset here, and the expected 23:00:00 relies on them starting at
    // zero.
    SYSTEMTIME when;
    when.wYear = 2024;
    when.wMonth = 2;
    when.wDay = 29;
    when.wHour = 23;
    EXPECT_TRUE(rs.SetFieldValue("Born", when));
    ASSERT_TRUE(rs.Update()) << rs.GetLastError();
    std::string born;
    // Read before Close, so the open recordset must show the new value itself; the count
    // afterwards checks the table.
    EXPECT_TRUE(rs.GetFieldValue("Born", born));
    EXPECT_EQ(born, "2024-02-29 23:00:00");
    rs.Close();
    EXPECT_EQ(Count("WHERE Born = '2024-02-29 23:00:00'"), 1);
}

TEST_F(AdoKitTest, QueryRecordsetAndOddTableNamesCannotEdit)
{
    ASSERT_TRUE(m_db.Execute("INSERT INTO T (Name) VALUES ('a')"));
    CADORecordset rs(m_db);
    ASSERT_TRUE(rs.Open("SELECT * FROM T"));
    // Rows from a free query are read-only, even when the query is a plain SELECT over one table.
    EXPECT_FALSE(rs.Edit());
    EXPECT_FALSE(rs.AddNew());
    // SQL cannot bind a table name as a parameter, so OpenTable has to refuse text that is more
    // than a name.
    EXPECT_FALSE(rs.OpenTable("T; DROP TABLE T"));
    EXPECT_FALSE(rs.OpenTable("T WHERE 1"));
    EXPECT_EQ(Count(), 1);
}

TEST_F(AdoKitTest, FailedTransactionLeavesTableAsItWas)
{
    ASSERT_TRUE(m_db.Execute("INSERT INTO T (Name) VALUES ('kept')"));
    {
        CADOTransaction tx(m_db);
        ASSERT_TRUE(tx.IsActive());
        ASSERT_TRUE(m_db.Execute("INSERT INTO T (Name) VALUES ('dropped')"));
        ASSERT_TRUE(m_db.Execute("DELETE FROM T WHERE Name = 'kept'"));
        // No commit: leaving the scope rolls back.
    }
    EXPECT_EQ(Count("WHERE Name = 'kept'"), 1);
    EXPECT_EQ(Count("WHERE Name = 'dropped'"), 0);
    // Depth 0 shows that the scope's end closed the transaction as well as undoing its changes.
    EXPECT_EQ(m_db.GetTransactionDepth(), 0);

    // An inner failure undoes only the inner part.
    ASSERT_TRUE(m_db.BeginTransaction());
    ASSERT_TRUE(m_db.Execute("INSERT INTO T (Name) VALUES ('outer')"));
    ASSERT_TRUE(m_db.BeginTransaction());
    ASSERT_TRUE(m_db.Execute("INSERT INTO T (Name) VALUES ('inner')"));
    // Ends only the second level: the depth goes from 2 to 1, and the commit that follows takes it
    // to 0 and keeps 'outer'. A further commit has nothing to end and fails.
    ASSERT_TRUE(m_db.RollbackTransaction());
    ASSERT_TRUE(m_db.CommitTransaction());
    EXPECT_EQ(Count("WHERE Name = 'outer'"), 1);
    EXPECT_EQ(Count("WHERE Name = 'inner'"), 0);
    EXPECT_FALSE(m_db.CommitTransaction());
}

TEST_F(AdoKitTest, AnotherThreadsWriteNeverLandsInsideATransaction)
{
    ASSERT_TRUE(m_db.BeginTransaction());
    ASSERT_TRUE(m_db.Execute("INSERT INTO T (Name) VALUES ('rolled back')"));
    std::atomic<bool> written {false};
    std::thread other([&] {
        // This call has to wait until the main thread ends its transaction, and then succeed.
        EXPECT_TRUE(m_db.Execute("INSERT INTO T (Name) VALUES ('other thread')"));
        written = true;
    });
    // Give the other thread the chance to write into the open transaction
    // if the connection let it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(written);
    ASSERT_TRUE(m_db.RollbackTransaction());
    // Joined before counting, as the other thread's row may not be there until it has finished.
    other.join();
    // The stronger proof: had the write joined the open transaction, the rollback would have
    // removed this row too.
    EXPECT_EQ(Count("WHERE Name = 'other thread'"), 1);
    EXPECT_EQ(Count("WHERE Name = 'rolled back'"), 0);
}

TEST_F(AdoKitTest, CommandRunsAgainWithNewValues)
{
    CADOCommand insert(m_db, "INSERT INTO T (Name, Num) VALUES (?, ?)");
    for (int i = 0; i < 5; ++i) {
        // Replaces the values of the previous round; were they appended, the second round would
        // bind four values to two marks.
        insert.SetParameters({std::string("n").append(std::to_string(i)), i});
        ASSERT_TRUE(insert.Execute()) << insert.GetLastError();
    }
    CADOCommand count(m_db, "SELECT COUNT(*) FROM T WHERE Num >= ?");
    count.AddParameter(2);
    CADOParameter value;
    ASSERT_TRUE(count.ExecuteScalar(value));
    // Num runs from 0 to 4, so 2, 3 and 4 match.
    EXPECT_EQ(value.AsInteger(), 3);
    // One value for two marks must fail; the missing one is not filled in from the last successful
    // run.
    insert.SetParameters({"only one"});
    EXPECT_FALSE(insert.Execute());
}

TEST_F(AdoKitTest, BackupMakesAPrivateConsistentCopy)
{
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(m_db.Execute("INSERT INTO T (Name, Num) VALUES (?, ?)", {"row", i}));
    const std::string copyPath = (m_dir / "copy.db").string();
    ASSERT_TRUE(m_db.BackupToFile(copyPath)) << m_db.GetLastError();
    struct stat info {};
    ASSERT_EQ(::stat(copyPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    CADODatabase copy;
    // Opened through a second connection, so the count comes from the copy's own file.
    ASSERT_TRUE(copy.Open(copyPath, CADODatabase::OpenMode::ReadOnly));
    CADOParameter value;
    ASSERT_TRUE(copy.ExecuteScalar("SELECT COUNT(*) FROM T", {}, value));
    EXPECT_EQ(value.AsInteger(), 100);

    EXPECT_FALSE(m_db.BackupToFile((m_dir / "no-such-folder" / "copy.db").string()));
}

TEST(SystemTimeTest, ParsesOnlyRealDates)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // The refused dates each break one rule: 2023 is no leap year, April has 30 days, hours end at
    // 23, months need two digits, and nothing may follow the seconds but a fraction.
    const Case cases[] = {
        {"2024-02-29", true},
        {"2023-02-29", false},
        {"2024-13-01", false},
        {"2024-04-31", false},
        {"1980-05-17 08:30", true},
        {"1980-05-17T08:30:15.5", true},
        {"1980-05-17 24:00:00", false},
        {"1980-5-17", false},
        {"", false},
        {"1980-05-17 08:30:15x", false},
        {"0000-01-01", false},
        {"1799-01-01 00:00:00", true},
    };
    for (const auto& c : cases) {
        SYSTEMTIME time;
        // A marker that none of the texts contains: if it is still 7 after a refusal, the parser
        // did not touch the caller's year.
        time.wYear = 7;
        EXPECT_EQ(ParseSqlDateTime(c.text, time), c.valid) << c.text;
        if (!c.valid) {
            EXPECT_EQ(time.wYear, 7) << c.text;
        }
    }
    SYSTEMTIME time;
    ASSERT_TRUE(ParseSqlDateTime("1980-05-17T08:30:15.5", time));
    EXPECT_EQ(time.wMilliseconds, 500);
    // The way back is not exact: the formatter writes a space for the T and drops the half second.
    EXPECT_EQ(FormatSqlDateTime(time), "1980-05-17 08:30:15");
}

} // namespace
