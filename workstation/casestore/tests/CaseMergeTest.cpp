/*
 * Merges a second installation's case database and Archive folder into this one, using real files
 * in temporary folders. The fixture creates the other database in the old table layout, and
 * AddOther fills it with rows and matching folders. Tests that add rows close that database, call
 * the merge, then compare its return value with the rows in m_db and the folders on both sides.
 * The return value is a count of imported cases, or a separate code when nothing could be merged.
 * The last test exercises the folder move alone.
 */
#include "workstation/casestore/CaseMerge.h"

#include "workstation/casestore/ImportedFileTable.h"
#include "workstation/casestore/ProgramFolderLock.h"
#include "workstation/casestore/tests/CaseTestSupport.h"

#include "workstation/core/CLanguage.h"

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// This installation in m_programDir, another one (old table layout) in
// m_other.
class CaseMergeTest : public CaseDatabaseTest {
protected:
    void SetUp() override
    {
        CaseDatabaseTest::SetUp();
        // The trailing slash matters, because paths below are built by plain concatenation, as in
        // m_otherDir + "Archive/" + id.
        m_otherDir = m_other.Path() + "/";
        ASSERT_TRUE(m_otherDb.Open(m_otherDir + kCaseDatabaseFile));
        ASSERT_TRUE(CreateOldCaseTable(m_otherDb));
        fs::create_directories(m_programDir + "Archive");
        fs::create_directories(m_otherDir + "Archive");
    }
    // Adds a row and, for an id that IsCaseIdForm accepts, a folder whose file names its case, so
    // a moved folder can be recognised. Ids of another form get a row only, which keeps the helper
    // from joining something like "../outside" to a path. A failed assertion here ends this
    // helper, not the test that called it.
    void AddOther(const std::string& id, const std::string& name, const std::string& sex = "Male",
                  bool withFolder = true)
    {
        ASSERT_TRUE(m_otherDb.Execute(
            "INSERT INTO CaseManage (CaseID, CaseName, CaseSex, CaseBirthday, CaseAge) VALUES (?,?,?,?,?)",
            {id, name, sex, "1960-01-01 00:00:00", "60"}));
        if (withFolder && IsCaseIdForm(id)) {
            fs::create_directories(m_otherDir + "Archive/" + id);
            TempFolder::WriteFile(m_otherDir + "Archive/" + id + "/ecg.kdx", "samples of " + id);
        }
    }
    int Merge() { return MergeCaseDatabase(m_db, m_programDir, m_otherDir + "Archive/", m_otherDir); }

    // Declared before m_otherDb, so the database object is destroyed before the folder that holds
    // its file.
    TempFolder m_other;
    std::string m_otherDir;
    CADODatabase m_otherDb;
};

// Of three rows one has a number already present here, so the merge returns 2.
TEST_F(CaseMergeTest, NewCasesMoveInWithTheirFoldersAndPresentOnesStay)
{
    ASSERT_TRUE(InsertCase(m_db, MakeCase("0000001", "ours")));
    AddOther("0000001", "theirs");
    AddOther("0000002", "second", "Female");
    AddOther("01-0000003", "third");
    m_otherDb.Close();

    EXPECT_EQ(Merge(), 2);
    CADODatabase other;
    ASSERT_TRUE(other.Open(m_otherDir + kCaseDatabaseFile));
    // SetUp made this table in the old layout, so the full column count shows that the merge
    // extended the other database itself.
    EXPECT_EQ(CountCaseColumns(other), kCaseColumnCount);

    CASE_INFO record;
    const SYSTEMTIME today = MakeDate(2024, 1, 1);
    ASSERT_TRUE(LoadCase(m_db, "0000001", record, today));
    EXPECT_EQ(record.CaseName, "ours");
    ASSERT_TRUE(LoadCase(m_db, "0000002", record, today));
    EXPECT_EQ(record.CaseName, "second");
    EXPECT_EQ(record.CaseSex, "1"); // stored as the code now
    ASSERT_TRUE(LoadCase(m_db, "01-0000003", record, today));

    EXPECT_EQ(TempFolder::ReadFile(m_programDir + "Archive/0000002/ecg.kdx"), "samples of 0000002");
    EXPECT_EQ(TempFolder::ReadFile(m_programDir + "Archive/01-0000003/ecg.kdx"), "samples of 01-0000003");
    // Imported folders are moved, not copied. The case already present keeps its folder over
    // there, and none appears here because InsertCase added only a row.
    EXPECT_FALSE(fs::exists(m_otherDir + "Archive/0000002"));
    EXPECT_TRUE(fs::exists(m_otherDir + "Archive/0000001/ecg.kdx"));
    EXPECT_FALSE(fs::exists(m_programDir + "Archive/0000001"));

    // Merging again finds nothing new.
    EXPECT_EQ(Merge(), 0);
}

// A case the other workstation imported came over without the record of
// its document, so the document could make a second case here. The case
// folder keeps its digest, and the merge records it.
TEST_F(CaseMergeTest, AMergedCaseKeepsTheDocumentItWasImportedFrom)
{
    const std::string digest(64, 'c');
    AddOther("0000002", "imported");
    std::string error;
    // The digest has to be in the folder before the merge, since it travels with the folder and
    // not in the row.
    ASSERT_TRUE(KeepImportedDigest(m_otherDir + "Archive/0000002", digest, error)) << error;
    m_otherDb.Close();
    EXPECT_EQ(Merge(), 1);
    std::string caseId;
    // The lookup goes to m_db by digest, so a hit needs the merge to have recorded it there,
    // beyond moving the folder.
    ASSERT_TRUE(FindImportedCase(m_db, digest, caseId, error)) << error;
    EXPECT_EQ(caseId, "0000002");
}

TEST_F(CaseMergeTest, HostileIdsNeverNameAFolderOrChangeTheQuery)
{
    // Joined to the other archive, the id "../outside" leads to exactly this folder, so a merge
    // that trusted the id would find something to move.
    fs::create_directories(m_other.Path() + "/outside");
    TempFolder::WriteFile(m_other.Path() + "/outside/ecg.kdx", "not a case");
    AddOther("../outside", "climber", "Male", false);
    // Pasted into SQL text, this id would close the string and add a condition that is always
    // true.
    AddOther("0000001' OR '1'='1", "quote", "Male", false);
    AddOther("0000009", "fine");
    m_otherDb.Close();
    ASSERT_TRUE(InsertCase(m_db, MakeCase("0000001", "ours")));

    EXPECT_EQ(Merge(), 1);
    CADOParameter count;
    ASSERT_TRUE(m_db.ExecuteScalar("SELECT COUNT(*) FROM CaseManage", {}, count));
    // One row of our own plus 0000009; neither malformed id became a row.
    EXPECT_EQ(count.AsInteger(), 2);
    EXPECT_TRUE(fs::exists(m_other.Path() + "/outside/ecg.kdx"));
    EXPECT_FALSE(fs::exists(m_temp.Path() + "/outside"));
    EXPECT_TRUE(fs::exists(m_programDir + "Archive/0000009/ecg.kdx"));
}

TEST_F(CaseMergeTest, TakenFolderNamesAndLinksAreNotMovedOver)
{
    AddOther("0000004", "stale folder here");
    // Made without a folder, so the name is still free for the link created below.
    AddOther("0000005", "linked", "Male", false);
    m_otherDb.Close();
    // A folder without a row already holds the name here: that case is skipped whole.
    fs::create_directories(m_programDir + "Archive/0000004");
    TempFolder::WriteFile(m_programDir + "Archive/0000004/ecg.kdx", "ours");
    // A link in the other archive is not a case folder.
    fs::create_directories(m_other.Path() + "/elsewhere");
    fs::create_directory_symlink(m_other.Path() + "/elsewhere", m_otherDir + "Archive/0000005");

    // Only 0000005 counts: its row is imported although the link is left where it was.
    EXPECT_EQ(Merge(), 1);
    CASE_INFO record;
    EXPECT_FALSE(LoadCase(m_db, "0000004", record, MakeDate(2024, 1, 1)));
    EXPECT_EQ(TempFolder::ReadFile(m_programDir + "Archive/0000004/ecg.kdx"), "ours");
    EXPECT_TRUE(fs::exists(m_otherDir + "Archive/0000004/ecg.kdx"));
    EXPECT_TRUE(LoadCase(m_db, "0000005", record, MakeDate(2024, 1, 1)));
    // symlink_status examines the link itself, so even a dangling link would be noticed, which a
    // plain exists would miss by following it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_programDir + "Archive/0000005")));
    EXPECT_TRUE(fs::is_symlink(m_otherDir + "Archive/0000005"));
}

TEST_F(CaseMergeTest, MissingOrForeignSourceMergesNothing)
{
    TempFolder empty;
    EXPECT_EQ(MergeCaseDatabase(m_db, m_programDir, empty.Path() + "/Archive/", empty.Path() + "/"), -1);
    // Trying to open a missing source must not leave a new, empty database file behind.
    EXPECT_FALSE(fs::exists(empty.Path() + "/" + kCaseDatabaseFile));
    // Here the file exists but holds no database. The result is again -1, distinct from the 0 of a
    // merge that finds nothing new.
    TempFolder::WriteFile(empty.Path() + "/" + kCaseDatabaseFile, std::string(2048, 'z'));
    EXPECT_EQ(MergeCaseDatabase(m_db, m_programDir, empty.Path() + "/Archive/", empty.Path() + "/"), -1);
}

// The merge skipped a case whose number exists here, or whose folder name
// is taken, without a word, and a folder it could not move left a case
// without its recording unsaid. Each is reported by number and told.
TEST_F(CaseMergeTest, WhatTheMergeLeavesOutIsReportedByNumberAndTold)
{
    ASSERT_TRUE(InsertCase(m_db, MakeCase("0000001", "ours")));
    AddOther("0000001", "theirs");
    AddOther("0000002", "comes over");
    AddOther("0000004", "stale folder here");
    AddOther("0000006", "no folder", "Male", false);
    AddOther("../outside", "climber", "Male", false);
    m_otherDb.Close();
    fs::create_directories(m_programDir + "Archive/0000004");

    CaseMergeReport report;
    // The two are 0000002 and 0000006. A case without a folder is still imported, so 0000006
    // counts here and is also listed in notMoved.
    EXPECT_EQ(MergeCaseDatabase(m_db, m_programDir, m_otherDir + "Archive/", m_otherDir, &report), 2);
    EXPECT_EQ(report.present, std::vector<std::string> {"0000001"});
    EXPECT_EQ(report.nameTaken, std::vector<std::string> {"0000004"});
    EXPECT_EQ(report.withoutNumber, 1);
    EXPECT_EQ(report.notMoved, std::vector<std::string> {"0000006"});

    const std::string saved = g_languageDir;
    g_languageDir = std::string(SOURCE_ROOT_DIR) + "/resources/Language";
    ASSERT_GT(g_language.Load("English"), 0);
    const std::string told = DescribeMergeReport(report, "/other/Archive");
    // The language folder is a global shared with other tests, so it is put back before the text
    // is compared.
    g_languageDir = saved;
    g_language.Load("");
    EXPECT_EQ(told, "Not imported, their case numbers are taken here already (they stay in the other folder): "
                    "0000001.\n\n"
                    "Not imported, Archive here holds a folder of their number already (they stay in the other "
                    "folder): 0000004.\n\n"
                    "Not imported: rows of the other database that hold no case number (1).\n\n"
                    "Imported, but their folders could not be moved and stay in /other/Archive, so they are listed "
                    "without their recordings: 0000006.");
    // An empty report gives no text at all, not headings over empty lists.
    EXPECT_EQ(DescribeMergeReport(CaseMergeReport {}, "/other/Archive"), "");
}

// Import Cases moved the folders of a program folder whose program ran: its
// database kept the rows, so its cases went missing there. While the other
// program holds its folder nothing is merged; once it has ended the merge
// goes on.
TEST_F(CaseMergeTest, NothingIsMergedWhileTheOtherProgramRuns)
{
    AddOther("0000002", "second");
    m_otherDb.Close();
    // The child reports on ready whether it holds the folder. Nothing is ever written to end;
    // closing its write side is the signal to finish.
    int ready[2], end[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(end), 0);
    const pid_t program = fork();
    if (program == 0) {
        // The other program: holds its folder until told to end.
        ::close(ready[0]);
        ::close(end[1]);
        CSingleInstanceLock lock;
        const bool held = HoldProgramFolder(m_otherDir, lock) == CSingleInstanceLock::Result::Acquired;
        const char said = held ? 'y' : 'n';
        char ended = 0;
        // A read of 0 bytes is the expected end of file, hence >= 0.
        const bool ok = ::write(ready[1], &said, 1) == 1 && ::read(end[0], &ended, 1) >= 0;
        // _exit skips destructors, so the child's copy of the fixture does not clean up what the
        // parent still uses.
        _exit(held && ok ? 0 : 1);
    }
    ASSERT_GT(program, 0);
    ::close(ready[1]);
    ::close(end[0]);
    char said = 0;
    // Blocks until the child has tried the lock; otherwise the merge could run before the folder
    // is held.
    ASSERT_EQ(::read(ready[0], &said, 1), 1);
    ASSERT_EQ(said, 'y');

    EXPECT_EQ(Merge(), kMergeSourceRunning);
    EXPECT_TRUE(fs::exists(m_otherDir + "Archive/0000002/ecg.kdx"));
    CADOParameter rows;
    ASSERT_TRUE(m_db.ExecuteScalar("SELECT COUNT(*) FROM CaseManage", {}, rows));
    EXPECT_EQ(rows.AsInteger(), 0);

    ::close(end[1]);
    int status = 0;
    // Waiting for the child's exit makes sure its lock is gone before the second merge.
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(ready[0]);
    EXPECT_EQ(Merge(), 1);
    EXPECT_TRUE(fs::exists(m_programDir + "Archive/0000002/ecg.kdx"));
}

TEST(MoveCaseFolderTest, NeverOverwritesAndKeepsTheSourceOnFailure)
{
    TempFolder temp;
    fs::create_directories(temp / "a/sub");
    TempFolder::WriteFile(temp / "a/sub/f", "data");
    fs::create_directories(temp / "b");
    // The target is an empty folder on purpose: POSIX rename replaces an empty directory, so a
    // bare rename would succeed here.
    EXPECT_FALSE(MoveCaseFolder(temp / "a", temp / "b"));
    EXPECT_TRUE(fs::exists(temp / "a/sub/f"));
    // The failed move must not create c either, since the next move needs that name free.
    EXPECT_FALSE(MoveCaseFolder(temp / "missing", temp / "c"));
    EXPECT_TRUE(MoveCaseFolder(temp / "a", temp / "c"));
    EXPECT_EQ(TempFolder::ReadFile(temp / "c/sub/f"), "data");
    EXPECT_FALSE(fs::exists(temp / "a"));
}

} // namespace
