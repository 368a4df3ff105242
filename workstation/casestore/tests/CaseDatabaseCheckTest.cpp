// The case database as start-up finds it: a damaged index once started the
// program with an empty case list and no word, a lost database was made anew
// beside its case folders without a word. Here the file is damaged the way
// the tester did it and start-up's settling is answered by a fake user.
#include "workstation/casestore/CaseDatabaseCheck.h"

#include "workstation/casestore/CaseBackup.h"
#include "workstation/casestore/ImportedFileTable.h"
#include "workstation/casestore/NewCase.h"
#include "workstation/casestore/tests/CaseTestSupport.h"
#include "workstation/core/CLanguage.h"
#include "workstation/interchange/ImportedFiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kCases = 300; // every tenth soft-deleted
constexpr int kLive = 270;
constexpr int kPageBytes = 4096;

// Answers the boxes of the settling and keeps their texts.
class FakeUser : public CStartupQuestions {
public:
    explicit FakeUser(Answer reply = Answer::Yes) : m_reply(reply) {}
    Answer Tell(const std::string& text) override
    {
        told.push_back(text);
        return m_reply == Answer::Ended ? Answer::Ended : Answer::Yes;
    }
    Answer Ask(const std::string& text) override
    {
        asked.push_back(text);
        return m_reply;
    }
    // Every box, questions first, a line each.
    std::string All() const
    {
        std::string text;
        for (const std::vector<std::string>* boxes : {&asked, &told})
            for (const std::string& box : *boxes)
                text += box + "\n";
        return text;
    }
    std::vector<std::string> told;
    std::vector<std::string> asked;

private:
    Answer m_reply;
};

std::string CaseId(int n)
{
    char id[16];
    std::snprintf(id, sizeof id, "%07d", n);
    return id;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class CaseDatabaseCheckTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_programDir = m_temp.Path() + "/";
        m_backupDir = m_temp / "backup";
        fs::create_directories(m_backupDir);
        SetProgramFolder(m_temp.Path());
    }
    void TearDown() override { SetProgramFolder(""); }

    // Works in `program` from here on, with its backup folder.
    void UseProgramFolder(const TempFolder& program)
    {
        m_programDir = program.Path() + "/";
        m_backupDir = program / "backup";
        fs::create_directories(m_backupDir);
    }

    std::string DatabasePath() const { return m_programDir + kCaseDatabaseFile; }
    std::string Log() const { return TempFolder::ReadFile(m_temp / "log/Log.txt"); }

    // A closed case database of `cases` cases in the program folder, with
    // their folders in Archive when `folders` (a start tells a case whose
    // folder went).
    void MakeStore(int cases, bool folders = false)
    {
        for (int n = 1; folders && n <= cases; ++n)
            fs::create_directories(m_programDir + "Archive/" + CaseId(n));
        CADODatabase db;
        ASSERT_TRUE(OpenCaseDatabase(db, m_programDir)) << db.GetLastError();
        CADOTransaction tx(db);
        for (int n = 1; n <= cases; ++n) {
            CASE_INFO record = MakeCase(CaseId(n), "Patient " + std::to_string(n));
            record.CaseBeDelete = n % 10 == 0 ? 1 : 0;
            ASSERT_TRUE(InsertCase(db, record)) << db.GetLastError();
        }
        ASSERT_TRUE(tx.Commit());
    }

    // Three cases with their recordings, each imported from a document its
    // folder keeps, as the tester made them; without case 0000003's folder
    // when `missing`.
    void MakeImportedStore(bool missing)
    {
        MakeStore(3, true);
        CADODatabase db;
        ASSERT_TRUE(OpenCaseDatabase(db, m_programDir));
        for (int n = 1; n <= 3; ++n) {
            const std::string folder = m_programDir + kArchiveFolder + "/" + CaseId(n);
            const std::string digest = BytesDigest("document " + std::to_string(n));
            std::string error;
            TempFolder::WriteFile(folder + "/ecg.kdx", std::string(64, '\0'));
            ASSERT_TRUE(KeepImportedDigest(folder, digest, error)) << error;
            ASSERT_TRUE(RememberImportedCase(db, digest, CaseId(n)));
        }
        if (missing)
            fs::remove_all(m_programDir + kArchiveFolder + "/" + CaseId(3));
    }

    // The number New Patient would give now, read without a write.
    std::string NextNumber()
    {
        CADODatabase db;
        EXPECT_TRUE(db.Open(DatabasePath(), CADODatabase::OpenMode::ReadOnly));
        std::string id, error;
        EXPECT_TRUE(NextCaseId(db, m_programDir + kArchiveFolder + "/", "", id, error)) << error;
        return id;
    }

    // A backup set of the store as it is now, its copy dated `mtime`.
    void MakeBackupSet(const std::string& name, time_t mtime)
    {
        ASSERT_EQ(BackupCaseDatabase(m_programDir, m_backupDir, name, 0), 1);
        struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (m_backupDir + "/" + name + ".cmg").c_str(), times, 0), 0);
    }

    // Writes `count` pseudo-random bytes at `offset` of the database file.
    void Damage(long offset, int count)
    {
        std::mt19937 random(1234);
        std::string bytes(static_cast<size_t>(count), '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        std::fstream file(DatabasePath(), std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.is_open());
        file.seekp(offset);
        file.write(bytes.data(), count);
        ASSERT_TRUE(file.good());
    }

    int RootPage(const std::string& name)
    {
        CADODatabase db;
        CADOParameter page;
        EXPECT_TRUE(db.Open(DatabasePath(), CADODatabase::OpenMode::ReadOnly));
        EXPECT_TRUE(db.ExecuteScalar("SELECT rootpage FROM sqlite_master WHERE name = ?", {name}, page));
        return static_cast<int>(page.AsInteger());
    }

    // The case list's own query: the live cases in case-ID order.
    static std::vector<std::string> ListedIds(CADODatabase& db)
    {
        CASE_QUERY_INFO live;
        live.Flags = CASE_QUERY_DELETED;
        live.Deleted = 0;
        const CaseQuerySql sql = BuildCaseQuerySql(live);
        std::vector<std::string> ids;
        CADORecordset rs(db);
        if (!rs.Open(sql.SelectSql(), sql.params))
            return ids;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::string id;
            rs.GetFieldValue("CaseID", id);
            ids.push_back(id);
        }
        return ids;
    }

    static std::vector<std::string> LiveIds(int cases)
    {
        std::vector<std::string> ids;
        for (int n = 1; n <= cases; ++n)
            if (n % 10 != 0)
                ids.push_back(CaseId(n));
        return ids;
    }

    static int64_t Scalar(CADODatabase& db, const std::string& sql)
    {
        CADOParameter value;
        EXPECT_TRUE(db.ExecuteScalar(sql, {}, value)) << sql << ": " << db.GetLastError();
        return value.AsInteger();
    }

    // Start-up's order: look, open, settle.
    CaseDatabaseOutcome Start(CADODatabase& db, CaseDatabaseFinding& finding, FakeUser& user,
                              const std::string& backupFolder)
    {
        finding = ExamineCaseDatabase(m_programDir, MakeDate(2024, 5, 6, 7, 8, 9));
        EXPECT_TRUE(OpenCaseDatabase(db, m_programDir)) << db.GetLastError();
        return SettleCaseDatabase(db, finding, m_programDir, backupFolder, user);
    }

    TempFolder m_temp;
    std::string m_programDir;
    std::string m_backupDir;
    ShippedEnglish m_english;
};

} // namespace

// The tester's damage: 4,096 random bytes at offset 16,384, the root page of
// the CaseManage_Deleted index. The list's query read through that index and
// failed, so the list came up empty although every row was in the table.
TEST_F(CaseDatabaseCheckTest, DamagedIndexIsRebuiltFromTheRowsAndEveryCaseIsListed)
{
    MakeStore(kCases);
    ASSERT_EQ(RootPage("CaseManage_Deleted"), 16384 / kPageBytes + 1);
    Damage(16384, kPageBytes);
    {
        CADODatabase db;
        ASSERT_TRUE(OpenCaseDatabase(db, m_programDir));
        EXPECT_TRUE(ListedIds(db).empty()); // the fault as the start page met it
    }
    const std::string damagedBytes = TempFolder::ReadFile(DatabasePath());

    CADODatabase db;
    CaseDatabaseFinding finding;
    FakeUser user;
    EXPECT_EQ(Start(db, finding, user, m_backupDir), CaseDatabaseOutcome::Whole);

    EXPECT_TRUE(finding.damaged);
    EXPECT_TRUE(Contains(finding.reason, "Page 5")) << finding.reason;
    EXPECT_EQ(finding.keptCopy, DatabasePath() + ".damaged-20240506-070809");
    EXPECT_EQ(TempFolder::ReadFile(finding.keptCopy), damagedBytes);

    // Every case is listed and counted again, and found by its name.
    EXPECT_EQ(ListedIds(db), LiveIds(kCases));
    EXPECT_EQ(Scalar(db, "SELECT SUM(Rows) FROM CaseCounts WHERE CaseBeDelete = 0"), kLive);
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM CaseText WHERE CaseText MATCH '\"Patient 123\"'"), 1);
    std::string findings;
    EXPECT_TRUE(QuickCheckDatabase(db, findings)) << findings;

    // Told once, with the reason, what was done and where the damaged file is.
    ASSERT_EQ(user.told.size(), 1u);
    EXPECT_TRUE(user.asked.empty());
    EXPECT_TRUE(Contains(user.told[0], "The case database is damaged (Page 5")) << user.told[0];
    EXPECT_TRUE(Contains(user.told[0], "rebuilt from the 300 cases")) << user.told[0];
    EXPECT_TRUE(Contains(user.told[0], finding.keptCopy)) << user.told[0];
    EXPECT_TRUE(Contains(Log(), "CaseManage.db is damaged: Page 5")) << Log();
    EXPECT_TRUE(Contains(Log(), "rebuilt from its 300 rows")) << Log();
    // The scratch work is gone.
    for (const auto& entry : fs::directory_iterator(m_temp.Path()))
        EXPECT_NE(entry.path().filename().string().rfind("~casedb-", 0), 0u) << entry.path();
}

// A damaged page of the case table itself: the rows cannot be trusted, so
// nothing is rebuilt from them. The newest backup (by the time its copy was
// made, not by its name) is offered; Yes restores it, No leaves the file as
// it was, and either way the damaged file has a copy.
TEST_F(CaseDatabaseCheckTest, DamagedTableOffersTheNewestBackup)
{
    for (const auto reply : {CStartupQuestions::Answer::Yes, CStartupQuestions::Answer::No}) {
        SCOPED_TRACE(reply == CStartupQuestions::Answer::Yes ? "Yes" : "No");
        TempFolder program;
        UseProgramFolder(program);
        MakeStore(100);
        // An old set whose name sorts last, and the newest one.
        MakeBackupSet("cmg991231", 946'000'000);
        {
            CADODatabase db;
            ASSERT_TRUE(OpenCaseDatabase(db, m_programDir));
            CADOTransaction tx(db);
            for (int n = 101; n <= 250; ++n)
                ASSERT_TRUE(InsertCase(db, MakeCase(CaseId(n))));
            ASSERT_TRUE(tx.Commit());
        }
        MakeBackupSet("cmg240102", 1'704'200'000);
        {
            CADODatabase db;
            ASSERT_TRUE(OpenCaseDatabase(db, m_programDir));
            for (int n = 251; n <= 260; ++n)
                ASSERT_TRUE(InsertCase(db, MakeCase(CaseId(n))));
        }
        Damage(static_cast<long>(RootPage("CaseManage") - 1) * kPageBytes, kPageBytes);
        const std::string damagedBytes = TempFolder::ReadFile(DatabasePath());

        CADODatabase db;
        CaseDatabaseFinding finding;
        FakeUser user(reply);
        const CaseDatabaseOutcome outcome = Start(db, finding, user, m_backupDir);
        ASSERT_TRUE(finding.damaged);
        EXPECT_EQ(TempFolder::ReadFile(finding.keptCopy), damagedBytes);
        ASSERT_EQ(user.asked.size(), 1u);
        EXPECT_TRUE(Contains(user.asked[0], "case table itself is damaged")) << user.asked[0];
        EXPECT_TRUE(Contains(user.asked[0], "(24-01-02, 250 cases)")) << user.asked[0];
        EXPECT_TRUE(Contains(user.asked[0], finding.keptCopy)) << user.asked[0];
        if (reply == CStartupQuestions::Answer::Yes) {
            EXPECT_EQ(outcome, CaseDatabaseOutcome::Whole);
            EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM CaseManage"), 250);
            EXPECT_EQ(ListedIds(db).size(), 240u); // ten of the first hundred are deleted
            ASSERT_EQ(user.told.size(), 1u);
            EXPECT_TRUE(Contains(user.told[0], "The database backup of 24-01-02 is restored: 250 cases."))
                << user.told[0];
        } else {
            EXPECT_EQ(outcome, CaseDatabaseOutcome::Untrusted);
            EXPECT_TRUE(user.told.empty());
            db.Close();
            EXPECT_EQ(TempFolder::ReadFile(DatabasePath()), damagedBytes);
            EXPECT_TRUE(Contains(Log(), "was declined")) << Log();
        }
        EXPECT_TRUE(Contains(Log(), "the case table itself is damaged")) << Log();
    }
}

// No backup to go back to: said so, and the file stays as it was.
TEST_F(CaseDatabaseCheckTest, DamagedTableWithoutBackupIsToldAndLeftAsItIs)
{
    MakeStore(100);
    Damage(static_cast<long>(RootPage("CaseManage") - 1) * kPageBytes, kPageBytes);
    const std::string damagedBytes = TempFolder::ReadFile(DatabasePath());
    CADODatabase db;
    CaseDatabaseFinding finding;
    FakeUser user;
    EXPECT_EQ(Start(db, finding, user, m_backupDir), CaseDatabaseOutcome::Untrusted);
    EXPECT_TRUE(user.asked.empty());
    ASSERT_EQ(user.told.size(), 1u);
    EXPECT_TRUE(Contains(user.told[0], "case list may lack cases")) << user.told[0];
    // No backup: no road through one is named.
    EXPECT_TRUE(Contains(user.told[0], "there is no database backup to restore")) << user.told[0];
    EXPECT_FALSE(Contains(user.told[0], "DataBase Resume")) << user.told[0];
    db.Close();
    EXPECT_EQ(TempFolder::ReadFile(DatabasePath()), damagedBytes);
}

// A file that stays damaged over several starts is copied aside once.
TEST_F(CaseDatabaseCheckTest, AnUnchangedDamagedFileIsCopiedOnce)
{
    MakeStore(50);
    Damage(16384, kPageBytes);
    const CaseDatabaseFinding first = ExamineCaseDatabase(m_programDir, MakeDate(2024, 5, 6, 7, 8, 9));
    const CaseDatabaseFinding second = ExamineCaseDatabase(m_programDir, MakeDate(2024, 5, 7, 7, 8, 9));
    ASSERT_TRUE(first.damaged);
    EXPECT_EQ(second.keptCopy, first.keptCopy);
    Damage(20480, 64); // changed again: a copy of its own
    const CaseDatabaseFinding third = ExamineCaseDatabase(m_programDir, MakeDate(2024, 5, 8, 7, 8, 9));
    EXPECT_EQ(third.keptCopy, DatabasePath() + ".damaged-20240508-070809");
    EXPECT_EQ(TempFolder::ReadFile(third.keptCopy), TempFolder::ReadFile(DatabasePath()));
}

// A missing or empty database is made anew; beside case folders in Archive
// that is said, with their number (stages, files and other names are no
// case folders), and the way back offered is one that works: the tester's
// only backup, the automatic one of the first start, holds none of them and
// is not offered; the folders are listed again as cases when the user
// agrees. With no case folders it is a first start and nothing is said.
TEST_F(CaseDatabaseCheckTest, DatabaseMadeAnewBesideCaseFoldersIsTold)
{
    struct Case {
        bool emptyFile;
        bool folders;
        CStartupQuestions::Answer reply;
        const char* text; // "" when nothing is asked
    };
    const Case cases[] = {
        {false, true, CStartupQuestions::Answer::Yes,
         "The case database file was missing and has been made anew, without cases. The Archive folder "
         "holds 3 case folders that are not listed."},
        {true, true, CStartupQuestions::Answer::Yes,
         "The case database file was empty (0 bytes) and has been made anew, without cases. The Archive "
         "folder holds 3 case folders that are not listed."},
        {false, true, CStartupQuestions::Answer::No,
         "The case database file was missing and has been made anew, without cases. The Archive folder "
         "holds 3 case folders that are not listed."},
        {false, false, CStartupQuestions::Answer::Yes, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempFolder program;
        UseProgramFolder(program);
        // The automatic backup of the first start: no cases.
        MakeStore(0);
        MakeBackupSet("cmg240101", 1'704'100'000);
        fs::remove(DatabasePath());
        if (c.emptyFile)
            TempFolder::WriteFile(DatabasePath(), "");
        fs::create_directories(program / "Archive");
        if (c.folders) {
            for (const char* name : {"0000001", "0000002", "01-0000003", "~import-0000004-AbCdEf", "notes"})
                fs::create_directories(program / (std::string("Archive/") + name));
            TempFolder::WriteFile(program / "Archive/0000001/ecg.kdx", std::string(64, '\0'));
            TempFolder::WriteFile(program / "Archive/0000002/ecg.kdx", std::string(64, '\0'));
            TempFolder::WriteFile(program / "Archive/0000002/vcg.kdx", std::string(64, '\0'));
            TempFolder::WriteFile(program / "Archive/01-0000003/vcg.kdx", std::string(64, '\0'));
            TempFolder::WriteFile(program / "Archive/0000009", "a file");
        }
        CADODatabase db;
        CaseDatabaseFinding finding;
        FakeUser user(c.reply);
        const CaseDatabaseOutcome outcome = Start(db, finding, user, m_backupDir);
        EXPECT_EQ(finding.file, c.emptyFile ? CaseDatabaseFile::Empty : CaseDatabaseFile::Missing);
        if (*c.text == '\0') {
            EXPECT_EQ(outcome, CaseDatabaseOutcome::Whole);
            EXPECT_TRUE(user.told.empty());
            EXPECT_TRUE(user.asked.empty());
            continue;
        }
        EXPECT_EQ(outcome, CaseDatabaseOutcome::Untrusted);
        // One question, and it is not about the backup that holds none.
        ASSERT_EQ(user.asked.size(), 1u);
        EXPECT_EQ(user.asked[0].rfind(std::string(c.text) + "\n\n", 0), 0u) << user.asked[0];
        EXPECT_TRUE(Contains(user.asked[0], "List their recordings again as cases")) << user.asked[0];
        EXPECT_FALSE(Contains(user.asked[0], "DataBase Resume")) << user.asked[0];
        EXPECT_FALSE(Contains(user.asked[0], "backup")) << user.asked[0];
        EXPECT_TRUE(Contains(Log(), "3 case folders that it does not list")) << Log();
        if (c.reply == CStartupQuestions::Answer::No) {
            EXPECT_TRUE(user.told.empty());
            EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM CaseManage"), 0);
            continue;
        }
        ASSERT_EQ(user.told.size(), 1u);
        EXPECT_EQ(user.told[0], "3 of the 3 case folders are listed again as cases.");
        // Listed under their folders' numbers, patient fields empty, the
        // lead system their raw files tell.
        EXPECT_EQ(ListedIds(db), (std::vector<std::string> {"0000001", "0000002", "01-0000003"}));
        CADORecordset rs(db);
        ASSERT_TRUE(rs.Open("SELECT CaseID, CaseName, SampleFasion FROM CaseManage ORDER BY CaseID"));
        std::vector<std::string> rows;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::string id, name, code;
            rs.GetFieldValue("CaseID", id);
            rs.GetFieldValue("CaseName", name);
            rs.GetFieldValue("SampleFasion", code);
            rows.push_back(id + "|" + name + "|" + code);
        }
        EXPECT_EQ(rows, (std::vector<std::string> {"0000001||10", "0000002||11", "01-0000003||01"}));
    }
}

// One unlisted folder is told as one: "1 case folder", never "1 case
// folders", in the message, the question and the answer.
TEST_F(CaseDatabaseCheckTest, OneUnlistedCaseFolderIsToldInTheSingular)
{
    TempFolder program;
    UseProgramFolder(program);
    MakeStore(0);
    MakeBackupSet("cmg240101", 1'704'100'000);
    fs::remove(DatabasePath());
    fs::create_directories(program / "Archive/0000001");
    TempFolder::WriteFile(program / "Archive/0000001/ecg.kdx", std::string(64, '\0'));
    CADODatabase db;
    CaseDatabaseFinding finding;
    FakeUser user(CStartupQuestions::Answer::Yes);
    EXPECT_EQ(Start(db, finding, user, m_backupDir), CaseDatabaseOutcome::Untrusted);
    ASSERT_EQ(user.asked.size(), 1u);
    EXPECT_EQ(user.asked[0].rfind("The case database file was missing and has been made anew, without cases. The "
                                  "Archive folder holds 1 case folder that is not listed.\n\nThe Archive folder holds "
                                  "1 case folder that the database does not list. List its recording again as a case",
                                  0),
              0u)
        << user.asked[0];
    EXPECT_FALSE(Contains(user.asked[0], "folders")) << user.asked[0];
    ASSERT_EQ(user.told.size(), 1u);
    EXPECT_EQ(user.told[0], "The case folder is listed again as a case.");
    EXPECT_EQ(ListedIds(db), (std::vector<std::string> {"0000001"}));
}

// The tester's case: the database deleted beside case folders whose only
// backup is empty. Answering No once hid the folders at every later start
// (and new cases skipped their numbers). They are offered at each start
// until they are listed; a folder another run is still making is none.
TEST_F(CaseDatabaseCheckTest, CaseFoldersDeclinedOnceAreOfferedAgainAtTheNextStart)
{
    MakeStore(0);
    MakeBackupSet("cmg240101", 1'704'100'000);
    fs::remove(DatabasePath());
    for (int n = 1; n <= 4; ++n)
        fs::create_directories(m_temp / ("Archive/" + CaseId(n)));
    for (int n = 1; n <= 3; ++n)
        TempFolder::WriteFile(m_temp / ("Archive/" + CaseId(n) + "/ecg.kdx"), std::string(240, '\0'));
    TempFolder::WriteFile(m_temp / ("Archive/" + CaseId(4) + "/" + kIncompleteCaseMarker), "");
    const std::string offer = "The Archive folder holds 3 case folders that the database does not list.";
    const struct {
        CStartupQuestions::Answer reply;
        CaseDatabaseOutcome outcome;
        bool asked;
    } starts[] = {
        {CStartupQuestions::Answer::No, CaseDatabaseOutcome::Untrusted, true}, // the database made anew
        {CStartupQuestions::Answer::No, CaseDatabaseOutcome::Whole, true},
        {CStartupQuestions::Answer::Yes, CaseDatabaseOutcome::Whole, true},
        {CStartupQuestions::Answer::Yes, CaseDatabaseOutcome::Whole, false}, // all listed
    };
    int start = 0;
    for (const auto& s : starts) {
        SCOPED_TRACE("start " + std::to_string(++start));
        CADODatabase db;
        CaseDatabaseFinding finding;
        FakeUser user(s.reply);
        EXPECT_EQ(Start(db, finding, user, m_backupDir), s.outcome);
        ASSERT_EQ(user.asked.size(), s.asked ? 1u : 0u);
        if (s.asked) {
            EXPECT_TRUE(Contains(user.asked[0], offer)) << user.asked[0];
        }
        if (s.asked && s.reply == CStartupQuestions::Answer::Yes) {
            ASSERT_EQ(user.told.size(), 1u);
            EXPECT_EQ(user.told[0], "3 of the 3 case folders are listed again as cases.");
        } else {
            EXPECT_TRUE(user.told.empty());
        }
        EXPECT_EQ(ListedIds(db).size(), start < 3 ? 0u : 3u);
    }
}

// An index page of ImportedFiles replaced by a well-formed empty leaf: the
// page check passes, and an earlier version's replacing write then added
// the same document a second time. Start-up finds the index that misses
// rows and builds it again, keeping the document's newest row.
TEST_F(CaseDatabaseCheckTest, AnIndexOfTheImportedFilesThatMissesRowsIsBuiltAgain)
{
    MakeStore(3, true);
    {
        CADODatabase db;
        ASSERT_TRUE(OpenCaseDatabase(db, m_programDir));
        ASSERT_TRUE(RememberImportedCase(db, BytesDigest("document 1"), CaseId(1)));
        ASSERT_TRUE(RememberImportedCase(db, BytesDigest("document 2"), CaseId(2)));
    }
    ASSERT_TRUE(EmptyIndexLeaf(DatabasePath(), "sqlite_autoindex_ImportedFiles_1"));
    {
        CADODatabase db;
        ASSERT_TRUE(OpenCaseDatabase(db, m_programDir));
        ASSERT_TRUE(db.Execute("INSERT OR REPLACE INTO ImportedFiles (Digest, CaseID) VALUES (?, ?)",
                               {BytesDigest("document 1"), CaseId(3)}));
        ASSERT_EQ(Scalar(db, "SELECT COUNT(*) FROM ImportedFiles NOT INDEXED"), 3);
    }
    CADODatabase db;
    CaseDatabaseFinding finding;
    FakeUser user;
    EXPECT_EQ(Start(db, finding, user, m_backupDir), CaseDatabaseOutcome::Whole);
    EXPECT_FALSE(finding.damaged);
    EXPECT_TRUE(user.told.empty());
    EXPECT_TRUE(user.asked.empty());
    EXPECT_TRUE(Contains(Log(), "the index of the imported files missed rows of its table and was built again"))
        << Log();
    CADORecordset check(db);
    ASSERT_TRUE(check.Open("PRAGMA integrity_check"));
    std::string verdict;
    check.GetFieldValue(check.GetFieldName(0), verdict);
    EXPECT_EQ(verdict, "ok");
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM ImportedFiles INDEXED BY sqlite_autoindex_ImportedFiles_1"), 2);
    for (const auto& [document, id] : {std::pair<const char*, int>("document 1", 3), {"document 2", 2}}) {
        std::string caseId, error;
        ASSERT_TRUE(FindImportedCase(db, BytesDigest(document), caseId, error)) << error;
        EXPECT_EQ(caseId, CaseId(id)) << document;
    }
}

// The case table's root page replaced by a well-formed empty leaf: the page
// check passes, and start-up took the indexes that still listed the cases
// for the bad ones and built them from the emptied table, with no copy kept
// and no backup offered. Rows an index lists that the table lacks are rows
// the table lost: the file is kept and the backup that holds them offered.
// Without it nothing is made down to the table (its folders were once
// offered to be listed again, nameless, beside counts that still counted
// them): it stays as it is, its indexes with it.
TEST_F(CaseDatabaseCheckTest, ATableThatLostRowsItsIndexesListIsDamage)
{
    using Answer = CStartupQuestions::Answer;
    const struct {
        const char* what;
        bool backup;
        Answer reply;
        int64_t rows; // after the settling
    } cases[] = {
        {"backup restored", true, Answer::Yes, 3},
        {"backup declined", true, Answer::No, 0},
        {"no backup", false, Answer::Yes, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder program;
        UseProgramFolder(program);
        MakeStore(3);
        for (int n = 1; n <= 3; ++n) {
            fs::create_directories(program / ("Archive/" + CaseId(n)));
            TempFolder::WriteFile(program / ("Archive/" + CaseId(n) + "/ecg.kdx"), std::string(64, '\0'));
        }
        if (c.backup)
            MakeBackupSet("cmg240102", 1'704'200'000);
        ASSERT_TRUE(EmptyTableLeaf(DatabasePath(), "CaseManage"));
        const std::string damagedBytes = TempFolder::ReadFile(DatabasePath());

        CADODatabase db;
        CaseDatabaseFinding finding;
        FakeUser user(c.reply);
        const CaseDatabaseOutcome outcome = Start(db, finding, user, m_backupDir);
        EXPECT_TRUE(finding.damaged);
        EXPECT_TRUE(Contains(finding.reason, "the case table lacks 3 rows that its index")) << finding.reason;
        EXPECT_EQ(TempFolder::ReadFile(finding.keptCopy), damagedBytes);
        EXPECT_EQ(outcome,
                  c.backup && c.reply == Answer::Yes ? CaseDatabaseOutcome::Whole : CaseDatabaseOutcome::Untrusted);
        const std::string all = user.All();
        EXPECT_TRUE(Contains(all, "case table itself is damaged")) << all;
        EXPECT_TRUE(Contains(all, finding.keptCopy)) << all;
        EXPECT_EQ(Contains(all, "Restore the newest database backup (24-01-02, 3 cases)"), c.backup) << all;
        EXPECT_FALSE(Contains(all, "that the database does not list")) << all;
        EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM CaseManage NOT INDEXED"), c.rows);
        const bool restored = c.backup && c.reply == Answer::Yes;
        // Restored whole, or left as it was: the indexes still list the
        // lost rows.
        EXPECT_EQ(IntegrityVerdict(DatabasePath()) == "ok", restored) << IntegrityVerdict(DatabasePath());
        db.Close();
        if (!restored) {
            EXPECT_EQ(TempFolder::ReadFile(DatabasePath()), damagedBytes);
        }
    }
}

// The table of imported files with its root page replaced by a well-formed
// empty leaf: start-up took its index for the one that missed rows and
// built it again from the emptied table, so every document was forgotten.
// Rows the index lists that the table lacks are rows the table lost, and
// the case folders keep the documents their cases came from.
TEST_F(CaseDatabaseCheckTest, ImportedFilesTheTableLostAreTakenAgainFromTheCaseFolders)
{
    MakeStore(3);
    {
        CADODatabase db;
        ASSERT_TRUE(OpenCaseDatabase(db, m_programDir));
        for (int n = 1; n <= 2; ++n) {
            const std::string folder = m_programDir + kArchiveFolder + "/" + CaseId(n);
            fs::create_directories(folder);
            std::string error;
            ASSERT_TRUE(KeepImportedDigest(folder, BytesDigest("document " + std::to_string(n)), error)) << error;
            ASSERT_TRUE(RememberImportedCase(db, BytesDigest("document " + std::to_string(n)), CaseId(n)));
        }
    }
    ASSERT_TRUE(EmptyTableLeaf(DatabasePath(), "ImportedFiles"));
    CADODatabase db;
    CaseDatabaseFinding finding;
    FakeUser user;
    EXPECT_EQ(Start(db, finding, user, m_backupDir), CaseDatabaseOutcome::Whole);
    EXPECT_TRUE(Contains(Log(), "the table of the imported files lost 2 rows that its index listed; its index was "
                                "built again and 2 documents were recorded again from the case folders"))
        << Log();
    EXPECT_FALSE(Contains(Log(), "missed rows of its table")) << Log();
    CADORecordset check(db);
    ASSERT_TRUE(check.Open("PRAGMA integrity_check"));
    std::string verdict;
    check.GetFieldValue(check.GetFieldName(0), verdict);
    EXPECT_EQ(verdict, "ok");
    for (int n = 1; n <= 2; ++n) {
        std::string caseId, error;
        ASSERT_TRUE(FindImportedCase(db, BytesDigest("document " + std::to_string(n)), caseId, error)) << error;
        EXPECT_EQ(caseId, CaseId(n));
    }
}

// A tool's import into a case table that lost its rows (root page replaced
// by a well-formed empty leaf) took the row id of lost case 0000001, which
// the indexes still listed, so that case's number found the new patient;
// the same in ImportedFiles, and a text index whose data went failed every
// import with the engine's words. The page check passes each. Every writer
// now asks the start's question first and refuses, naming the database and
// the damage in plain words; nothing is written.
TEST_F(CaseDatabaseCheckTest, EveryWriterAsksAfterDamageThePageCheckMissesAndRefuses)
{
    const struct {
        const char* what;
        const char* table; // emptied; "" none
        const char* said;
    } cases[] = {
        {"sound", "", ""},
        {"case table", "CaseManage", "the case table lacks 3 rows that its index CaseManage_CaseID lists"},
        {"imported files", "ImportedFiles",
         "the table of the imported files (ImportedFiles) lacks 2 rows that its index "
         "sqlite_autoindex_ImportedFiles_1 lists"},
        {"text index", "CaseText_data", "the text index CaseText of the case table cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder program;
        m_programDir = program.Path() + "/";
        MakeStore(3);
        {
            CADODatabase db;
            ASSERT_TRUE(OpenCaseDatabase(db, m_programDir));
            for (int n = 1; n <= 2; ++n)
                ASSERT_TRUE(RememberImportedCase(db, BytesDigest("document " + std::to_string(n)), CaseId(n)));
        }
        if (*c.table != '\0') {
            ASSERT_TRUE(EmptyTableLeaf(DatabasePath(), c.table));
        }
        {
            CADODatabase db;
            ASSERT_TRUE(db.Open(DatabasePath(), CADODatabase::OpenMode::ReadOnly));
            std::string findings;
            EXPECT_TRUE(QuickCheckDatabase(db, findings)) << findings;
        }
        const std::string before = TempFolder::ReadFile(DatabasePath());
        std::string why;
        const bool sound = *c.said == '\0';
        EXPECT_EQ(CheckCaseDatabaseForWriting(m_programDir, true, why), sound) << why;
        CADODatabase db;
        EXPECT_EQ(OpenCaseDatabaseForWriting(db, m_programDir, why), sound) << why;
        if (sound)
            continue;
        EXPECT_FALSE(db.IsOpen());
        EXPECT_TRUE(Contains(why, "the case database " + DatabasePath() + " is damaged (")) << why;
        EXPECT_TRUE(Contains(why, c.said)) << why;
        EXPECT_TRUE(Contains(why, "nothing is imported")) << why;
        EXPECT_FALSE(Contains(why, "vtable")) << why;
        EXPECT_EQ(TempFolder::ReadFile(DatabasePath()), before);
    }
}

// A text index whose data table was emptied passed both page checks, so a
// start said nothing and mended nothing, and every import then failed. The
// start finds it, keeps a copy and rebuilds the database from the case
// rows, saying so; the index finds the cases again and takes new ones.
TEST_F(CaseDatabaseCheckTest, ATextIndexThatCannotBeReadIsRebuiltFromTheRowsAtStart)
{
    MakeStore(3); // the data table in its root page alone: the page checks pass
    ASSERT_TRUE(EmptyTableLeaf(DatabasePath(), "CaseText_data"));
    CADODatabase db;
    CaseDatabaseFinding finding;
    FakeUser user;
    EXPECT_EQ(Start(db, finding, user, m_backupDir), CaseDatabaseOutcome::Whole);
    EXPECT_TRUE(finding.damaged);
    EXPECT_TRUE(Contains(finding.reason, "the text index CaseText of the case table cannot be read")) << finding.reason;
    EXPECT_FALSE(finding.keptCopy.empty());
    ASSERT_EQ(user.told.size(), 1u);
    EXPECT_TRUE(Contains(user.told[0], "The case database is damaged (the text index CaseText")) << user.told[0];
    EXPECT_TRUE(Contains(user.told[0], "rebuilt from the 3 cases")) << user.told[0];
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM CaseText WHERE CaseText MATCH '\"Patient 2\"'"), 1);
    ASSERT_TRUE(InsertCase(db, MakeCase(CaseId(4), "Newcomer")));
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM CaseText WHERE CaseText MATCH '\"Newcomer\"'"), 1);
    db.Close();
    std::string why;
    EXPECT_TRUE(CheckCaseDatabaseForWriting(m_programDir, true, why)) << why;
}

// The counts' check once took an index that lists rows the table lost for
// one that missed rows and built it from the emptied table: the lost
// cases' trace was gone before the database check could offer a way back.
TEST_F(CaseDatabaseCheckTest, TheCountsCheckLeavesAnIndexThatListsLostRowsAlone)
{
    MakeStore(3);
    ASSERT_TRUE(EmptyTableLeaf(DatabasePath(), "CaseManage"));
    CADODatabase db;
    ASSERT_TRUE(db.Open(DatabasePath(), CADODatabase::OpenMode::ReadWrite));
    std::vector<std::string> remade;
    std::string error;
    EXPECT_FALSE(KeepCountsInStep(db, remade, error));
    EXPECT_TRUE(Contains(error, "the case table lacks 3 rows that its index CaseManage_CaseID lists")) << error;
    EXPECT_TRUE(remade.empty());
    for (const char* index : kCaseIndexes)
        EXPECT_EQ(Scalar(db, std::string("SELECT COALESCE(SUM(1), 0) FROM CaseManage INDEXED BY ") + index), 3)
            << index;
}

// An index or a table beside the case table with its root page replaced by
// a well-formed empty leaf passes the page check. The writers' check asked
// only whether an index lists rows its table lacks: with an index that
// lacks the table's rows an import gave a number the table held again and a
// second row of one case, and an emptied CaseCounts failed the import in the
// engine's words. Each, read from the database's own list, is now named to
// every writer exactly when the engine's full check finds the database
// inconsistent, and a start makes it whole again without a box (the case
// whose folder is missing aside), every case listed, no folder offered.
TEST_F(CaseDatabaseCheckTest, AnIndexOrTableEmptiedIsNamedToWritersAndMadeWholeByAStart)
{
    MakeImportedStore(false);
    const std::vector<EmptiableObject> objects = EmptiableObjects(DatabasePath());
    // The case table's three indexes, the counts, the change log and the
    // record of imported files with their indexes at least.
    ASSERT_GE(objects.size(), 7u);
    for (const EmptiableObject& object : objects) {
        for (const bool missing : {false, true}) {
            SCOPED_TRACE(object.type + " " + object.name + (missing ? ", case 0000003's folder missing" : ""));
            TempFolder program;
            m_programDir = program.Path() + "/";
            MakeImportedStore(missing);
            ASSERT_TRUE(EmptyObject(DatabasePath(), object));
            {
                CADODatabase db;
                ASSERT_TRUE(db.Open(DatabasePath(), CADODatabase::OpenMode::ReadOnly));
                std::string findings;
                ASSERT_TRUE(QuickCheckDatabase(db, findings)) << findings;
            }
            const bool consistent = IntegrityVerdict(DatabasePath()) == "ok";
            const std::string before = TempFolder::ReadFile(DatabasePath());
            std::string why;
            EXPECT_EQ(CheckCaseDatabaseForWriting(m_programDir, true, why), consistent) << why;
            if (!consistent) {
                EXPECT_TRUE(Contains(why, "the case database " + DatabasePath() + " is damaged (")) << why;
                EXPECT_TRUE(Contains(why, object.name)) << why;
                EXPECT_FALSE(Contains(why, "malformed")) << why;
            }
            EXPECT_EQ(TempFolder::ReadFile(DatabasePath()), before);
            EXPECT_EQ(NextNumber(), CaseId(4));
            // No folder whose number the table holds is offered, nor listed
            // again when asked (on a copy: the start below takes the file).
            {
                CADODatabase db;
                ASSERT_TRUE(db.Open(DatabasePath(), CADODatabase::OpenMode::ReadOnly));
                const FolderCensus census = TakeFolderCensus(db, m_programDir + kArchiveFolder);
                EXPECT_TRUE(census.unlisted.empty()) << census.unlisted.front();
                EXPECT_EQ(census.missing, missing ? std::vector<std::string> {CaseId(3)} : std::vector<std::string> {});
            }
            {
                TempFolder probe;
                fs::copy_file(DatabasePath(), probe / kCaseDatabaseFile);
                CADODatabase db;
                ASSERT_TRUE(db.Open(probe / kCaseDatabaseFile, CADODatabase::OpenMode::ReadWrite));
                EXPECT_EQ(RelistCaseFolders(db, m_programDir + kArchiveFolder, {CaseId(1), CaseId(2)}), 0);
                EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM CaseManage NOT INDEXED"), 3);
            }

            CADODatabase db;
            CaseDatabaseFinding finding;
            FakeUser user;
            EXPECT_EQ(Start(db, finding, user, m_backupDir), CaseDatabaseOutcome::Whole);
            EXPECT_FALSE(finding.damaged) << finding.reason;
            EXPECT_TRUE(user.asked.empty()) << user.asked[0];
            ASSERT_EQ(user.told.size(), missing ? 1u : 0u);
            if (missing) {
                EXPECT_TRUE(Contains(user.told[0], "The database lists 1 case whose folder is missing from Archive: "
                                                   "0000003."))
                    << user.told[0];
            }
            EXPECT_EQ(ListedIds(db), (std::vector<std::string> {CaseId(1), CaseId(2), CaseId(3)}));
            const HiddenDamage damage = FindHiddenDamage(db);
            EXPECT_FALSE(damage.Any()) << DescribeHiddenDamage(damage);
            db.Close();
            EXPECT_EQ(IntegrityVerdict(DatabasePath()), "ok");
            EXPECT_EQ(NextNumber(), CaseId(4));
        }
    }
}

// The tester's fault: case 0000003's folder removed and the indexes
// CaseManage_CaseID and CaseManage_Deleted emptied. New Patient and the
// import read the numbers through the emptied index and gave 0000003 again,
// and the unique index, empty, let its second row in. The next start could
// not build that index again, logged the engine's words, went on and offered
// every listed folder as unlisted; Yes listed them again without names. No
// number the table holds is given; a case the table holds twice is damage,
// told with the copy kept and the backup offered; without the backup the
// other indexes are made from the rows and no folder whose number the table
// holds is offered.
TEST_F(CaseDatabaseCheckTest, ACaseTheTableHoldsTwiceIsDamageToldWithTheCopyAndTheBackup)
{
    using Answer = CStartupQuestions::Answer;
    const struct {
        const char* what;
        bool backup;
        Answer reply;
    } cases[] = {
        {"backup restored", true, Answer::Yes},
        {"backup declined", true, Answer::No},
        {"no backup", false, Answer::Yes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder program;
        UseProgramFolder(program);
        MakeImportedStore(false);
        if (c.backup)
            MakeBackupSet("cmg240102", 1'704'200'000);
        fs::remove_all(program / ("Archive/" + CaseId(3)));
        ASSERT_TRUE(EmptyIndexLeaf(DatabasePath(), "CaseManage_CaseID"));
        ASSERT_TRUE(EmptyIndexLeaf(DatabasePath(), "CaseManage_Deleted"));
        EXPECT_EQ(NextNumber(), CaseId(4));
        std::string why;
        EXPECT_FALSE(CheckCaseDatabaseForWriting(m_programDir, true, why));
        EXPECT_TRUE(Contains(why, "the index CaseManage_CaseID lacks 3 rows of the case table")) << why;
        EXPECT_TRUE(Contains(why, "the index CaseManage_Deleted lacks 3 rows of the case table")) << why;

        // What the earlier import made of it: a second row of 0000003.
        {
            CADODatabase db;
            ASSERT_TRUE(db.Open(DatabasePath(), CADODatabase::OpenMode::ReadWrite));
            ASSERT_TRUE(InsertCase(db, MakeCase(CaseId(3), "NEWCOMER")));
        }
        fs::create_directories(program / ("Archive/" + CaseId(3)));
        TempFolder::WriteFile(program / ("Archive/" + CaseId(3) + "/ecg.kdx"), std::string(64, '\0'));
        const std::string said = "the case table holds 2 rows of case 0000003, where its index CaseManage_CaseID "
                                 "allows one";
        EXPECT_FALSE(CheckCaseDatabaseForWriting(m_programDir, true, why));
        EXPECT_TRUE(Contains(why, said)) << why;
        const std::string damagedBytes = TempFolder::ReadFile(DatabasePath());

        CADODatabase db;
        CaseDatabaseFinding finding;
        FakeUser user(c.reply);
        const CaseDatabaseOutcome outcome = Start(db, finding, user, m_backupDir);
        EXPECT_TRUE(finding.damaged);
        EXPECT_TRUE(Contains(finding.reason, said)) << finding.reason;
        EXPECT_EQ(TempFolder::ReadFile(finding.keptCopy), damagedBytes);
        const std::string all = user.All();
        EXPECT_TRUE(Contains(all, "The case database is damaged (" + said)) << all;
        // It is told as what it is: no case lost, one number held twice.
        EXPECT_TRUE(Contains(all, "holds a case number more than once")) << all;
        EXPECT_FALSE(Contains(all, "may lack cases")) << all;
        EXPECT_TRUE(Contains(all, finding.keptCopy)) << all;
        EXPECT_EQ(Contains(all, "Restore the newest database backup (24-01-02, 3 cases)"), c.backup) << all;
        EXPECT_FALSE(Contains(all, "the database does not list")) << all;
        if (c.backup && c.reply == Answer::Yes) {
            EXPECT_EQ(outcome, CaseDatabaseOutcome::Whole);
            EXPECT_EQ(ListedIds(db), (std::vector<std::string> {CaseId(1), CaseId(2), CaseId(3)}));
        } else {
            EXPECT_EQ(outcome, CaseDatabaseOutcome::Untrusted);
            // Both rows stay (the kept copy holds them too); the other
            // indexes list every row again.
            EXPECT_EQ(ListedIds(db), (std::vector<std::string> {CaseId(1), CaseId(2), CaseId(3), CaseId(3)}));
            EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM CaseManage INDEXED BY CaseManage_CheckTime"), 4);
            EXPECT_TRUE(Contains(Log(), "the index CaseManage_CaseID could not be built again: " + said)) << Log();
        }
        const int64_t rows = Scalar(db, "SELECT COUNT(*) FROM CaseManage NOT INDEXED");
        EXPECT_EQ(rows, c.backup && c.reply == Answer::Yes ? 3 : 4);
        db.Close();
        // Past the highest number and the row count, whichever is more.
        EXPECT_EQ(NextNumber(), CaseId(static_cast<int>(rows) + 1));
    }
}

// A backup set whose case table lost its rows (pages whole, the counts and
// the text index still counting them) was restored and then rebuilt down
// to its empty table. Such a set is no way back: it is refused and the live
// database stays as it was.
TEST_F(CaseDatabaseCheckTest, ASetWhoseCaseTableLostRowsIsNotRestored)
{
    MakeStore(3, true);
    const std::string copy = m_backupDir + "/cmg240102.cmg";
    fs::copy_file(DatabasePath(), copy);
    ASSERT_TRUE(EmptyTableLeaf(copy, "CaseManage"));
    for (const char* index : kCaseIndexes)
        ASSERT_TRUE(EmptyIndexLeaf(copy, index));
    // Its index: dated 24-01-02, 3 cases, little-endian.
    std::string bytes(kBackupIndexBytes, '\0');
    for (int n = 0; n < 3; ++n)
        bytes[static_cast<size_t>(n)] = static_cast<char>((240102 >> (8 * n)) & 0xff);
    bytes[4] = 3;
    TempFolder::WriteFile(m_backupDir + "/cmg240102.cmgi", bytes);
    const std::string live = TempFolder::ReadFile(DatabasePath());
    CADODatabase db;
    ASSERT_TRUE(OpenCaseDatabase(db, m_programDir));
    EXPECT_EQ(RestoreDatabaseBackup(db, m_backupDir, "cmg240102", false, "cmg240506"), DatabaseRestoreResult::BadSet);
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM CaseManage NOT INDEXED"), 3);
    db.Close();
    EXPECT_EQ(TempFolder::ReadFile(DatabasePath()), live);
    EXPECT_TRUE(Contains(Log(), "the case table holds 0 rows where the case counts (CaseCounts) count 3")) << Log();
}

// Counts that fell behind the rows are named to a writer in plain words
// (the start makes them again).
TEST_F(CaseDatabaseCheckTest, CountsThatDisagreeWithTheRowsAreNamedToWriters)
{
    MakeStore(kCases);
    {
        CADODatabase db;
        ASSERT_TRUE(OpenCaseDatabase(db, m_programDir));
        // Cases 0000001 .. 0000300 share one bucket per deletion mark: one
        // case not deleted less, then one deleted case more.
        ASSERT_TRUE(db.Execute("UPDATE CaseCounts SET Rows = Rows - 1 WHERE CaseBeDelete = 0 AND Rows > 0"));
    }
    std::string why;
    EXPECT_FALSE(CheckCaseDatabaseForWriting(m_programDir, false, why));
    EXPECT_TRUE(Contains(why, "(the case counts (CaseCounts) count 299 cases where the case table holds 300)")) << why;
    {
        CADODatabase db;
        ASSERT_TRUE(OpenCaseDatabase(db, m_programDir));
        ASSERT_TRUE(db.Execute("UPDATE CaseCounts SET Rows = Rows + 1 WHERE CaseBeDelete = 1 AND Rows > 0"));
    }
    EXPECT_FALSE(CheckCaseDatabaseForWriting(m_programDir, false, why));
    EXPECT_TRUE(Contains(why, "(the case counts (CaseCounts) count 31 deleted cases where the case table holds 30)"))
        << why;
}

// The writers' check asks several questions in turn; a case another
// program wrote between two of them (New Patient beside a pass of the
// automatic import) read as damage: the text index counting one case fewer
// than the table. Every question reads one state of the file.
TEST_F(CaseDatabaseCheckTest, TheWritersCheckReadsOneStateWhileAnotherProgramWrites)
{
    MakeStore(50);
    const pid_t writer = ::fork();
    if (writer == 0) {
        CADODatabase db;
        bool ok = OpenCaseDatabase(db, m_programDir);
        for (int n = 51; ok && n <= 1050; ++n)
            ok = InsertCase(db, MakeCase(CaseId(n), "Patient " + std::to_string(n)));
        ::_exit(ok ? 0 : 1);
    }
    ASSERT_GT(writer, 0);
    int checks = 0;
    std::string refused;
    int status = 0;
    while (::waitpid(writer, &status, WNOHANG) == 0) {
        std::string why;
        if (!CheckCaseDatabaseForWriting(m_programDir, false, why) && refused.empty())
            refused = why;
        ++checks;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(refused.empty()) << refused;
    EXPECT_GT(checks, 5);
    CADODatabase db;
    ASSERT_TRUE(OpenCaseDatabase(db, m_programDir));
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM CaseManage NOT INDEXED"), 1050);
}

// A case row whose folder went disappeared from the start page at the next
// start without a box or a log line, while a folder without a row was told.
// Every start names the cases the database lists whose folders are missing;
// a deleted case, or one whose folder a run beside the program is
// replacing (a stage of its number), is none.
TEST_F(CaseDatabaseCheckTest, CasesWhoseFoldersWentAreToldByNumber)
{
    const struct {
        const char* what;
        int cases;                // 0000001 .. and their folders, but for:
        std::vector<int> missing; // no folder
        std::vector<int> staged;  // no folder, a stage of the number
        const char* told;         // "" nothing
    } cases[] = {
        {"all there", 5, {}, {5}, ""},
        {"one",
         5,
         {2},
         {4},
         "The database lists 1 case whose folder is missing from Archive: 0000002. The case list leaves it out."},
        {"many",
         30,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25},
         {},
         "The database lists 23 cases whose folders are missing from Archive: 0000001, 0000002, 0000003, 0000004, "
         "0000005, 0000006, 0000007, 0000008, 0000009, 0000011, 0000012, 0000013, 0000014, 0000015, 0000016, "
         "0000017, 0000018, 0000019, 0000021, 0000022, …."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder program;
        m_programDir = program.Path() + "/";
        // Every tenth deleted (MakeStore): 0000010, 0000020 and 0000030 have
        // no folder either.
        MakeStore(c.cases);
        for (int n = 1; n <= c.cases; ++n) {
            const bool gone = std::find(c.missing.begin(), c.missing.end(), n) != c.missing.end();
            const bool staged = std::find(c.staged.begin(), c.staged.end(), n) != c.staged.end();
            if (staged)
                fs::create_directories(program / ("Archive/~restore-" + CaseId(n) + "-AbC123"));
            else if (!gone && n % 10 != 0)
                fs::create_directories(program / ("Archive/" + CaseId(n)));
        }
        CADODatabase db;
        CaseDatabaseFinding finding;
        FakeUser user;
        EXPECT_EQ(Start(db, finding, user, m_backupDir), CaseDatabaseOutcome::Whole);
        EXPECT_TRUE(user.asked.empty());
        if (*c.told == '\0') {
            EXPECT_TRUE(user.told.empty());
            EXPECT_FALSE(Contains(Log(), "have no folder in Archive")) << Log();
            continue;
        }
        ASSERT_EQ(user.told.size(), 1u);
        EXPECT_TRUE(Contains(user.told[0], c.told)) << user.told[0];
        std::string logged = std::to_string(c.missing.size()) +
                             " cases it lists have no folder in Archive and are left out of the case list: ";
        for (size_t n = 0; n < c.missing.size(); ++n)
            logged += (n == 0 ? "" : ", ") + CaseId(c.missing[n]);
        EXPECT_TRUE(Contains(Log(), logged)) << Log();
    }
}

// After an import killed in its database write (its journal left hot),
// every later tool import said "attempt to write a readonly database" until
// the workstation started: the tool looked at the file read-only. The
// writer's check opens it read-write and the write is rolled back; an
// account that may not write the folder is told what was cut off and how it
// is finished.
TEST_F(CaseDatabaseCheckTest, AWriteCutOffIsRolledBackOrNamedByTheWritersCheck)
{
    MakeStore(3);
    const std::string journal = DatabasePath() + "-journal";
    const auto killedWrite = [&] {
        const pid_t pid = fork();
        if (pid == 0) {
            CADODatabase db;
            // A small cache spills changed pages into the file before the end.
            const bool begun = db.Open(DatabasePath(), CADODatabase::OpenMode::ReadWrite) &&
                               db.Execute("PRAGMA cache_size = 1") && db.BeginTransaction();
            for (int n = 4; begun && n < 400; ++n)
                InsertCase(db, MakeCase(CaseId(n), std::string(200, 'x')));
            _exit(begun ? 0 : 1); // no commit, no rollback: killed
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_GT(fs::file_size(journal), 0u);
    };

    killedWrite();
    // Run as another account, which may read but not write the folder.
    ::chmod(m_programDir.c_str(), 0755);
    ::chmod(DatabasePath().c_str(), 0644);
    ::chmod(journal.c_str(), 0644);
    if (::geteuid() == 0) {
        int told[2];
        ASSERT_EQ(::pipe(told), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            ::close(told[0]);
            std::string why = "no account";
            if (::setgid(65534) == 0 && ::setuid(65534) == 0 && CheckCaseDatabaseForWriting(m_programDir, true, why))
                why = "allowed";
            const ssize_t written = ::write(told[1], why.data(), why.size());
            _exit(written == static_cast<ssize_t>(why.size()) ? 0 : 1);
        }
        ::close(told[1]);
        std::string why;
        char buffer[512];
        for (ssize_t n; (n = ::read(told[0], buffer, sizeof buffer)) > 0;)
            why.append(buffer, static_cast<size_t>(n));
        ::close(told[0]);
        ::waitpid(pid, nullptr, 0);
        EXPECT_TRUE(Contains(why, "the case database " + DatabasePath() +
                                      " holds a write that was cut off (its "
                                      "journal " +
                                      journal + ")"))
            << why;
        EXPECT_TRUE(Contains(why, "start the workstation, or run this again as a user who may write that folder"))
            << why;
        EXPECT_GT(fs::file_size(journal), 0u);
    }

    std::string why;
    EXPECT_TRUE(CheckCaseDatabaseForWriting(m_programDir, true, why)) << why;
    EXPECT_FALSE(fs::exists(journal) && fs::file_size(journal) > 0);
    CADODatabase db;
    ASSERT_TRUE(OpenCaseDatabaseForWriting(db, m_programDir, why)) << why;
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM CaseManage NOT INDEXED"), 3);
}

// A backup that holds the lost database's cases is offered, the one holding
// the most of them; what it lacks is then offered to be listed again.
TEST_F(CaseDatabaseCheckTest, BackupHoldingTheUnlistedCasesIsOffered)
{
    MakeStore(0);
    MakeBackupSet("cmg240301", 1'709'300'000); // newest, but no cases
    fs::remove(DatabasePath());
    MakeStore(2);
    MakeBackupSet("cmg240201", 1'706'800'000); // cases 1 and 2
    fs::remove(DatabasePath());
    for (int n = 1; n <= 3; ++n)
        fs::create_directories(m_temp / ("Archive/" + CaseId(n)));
    CADODatabase db;
    CaseDatabaseFinding finding;
    FakeUser user;
    EXPECT_EQ(Start(db, finding, user, m_backupDir), CaseDatabaseOutcome::Whole);
    ASSERT_EQ(user.asked.size(), 2u);
    EXPECT_TRUE(Contains(user.asked[0], "The database backup of 24-02-01 holds 2 of these 3 cases (2 cases in all)."))
        << user.asked[0];
    EXPECT_TRUE(Contains(user.asked[1], "The database backup of 24-02-01 is restored: 2 cases.")) << user.asked[1];
    EXPECT_TRUE(Contains(user.asked[1], "holds 1 case folder that the database does not list")) << user.asked[1];
    EXPECT_EQ(ListedIds(db), (std::vector<std::string> {CaseId(1), CaseId(2), CaseId(3)}));
    CASE_INFO first;
    ASSERT_TRUE(LoadCase(db, CaseId(1), first, MakeDate(2024, 5, 6)));
    EXPECT_EQ(first.CaseName, "Patient 1"); // from the backup, not listed empty
}

// The tester's files: CaseManage.db cut short (61,440 to 30,720 bytes) or
// overwritten with random bytes. The engine cannot open either; start-up
// ended at "Cannot connect" at every start. Now the file is set aside as
// its copy, a new database opens, the newest backup is offered, and without
// one the program starts, told where the file is.
TEST_F(CaseDatabaseCheckTest, FileTheEngineCannotOpenIsSetAsideAndTheStartGoesOn)
{
    struct Case {
        const char* name;
        bool cut; // else random bytes
        bool backup;
    };
    for (const Case& c : {Case {"cut short, backup", true, true}, Case {"random bytes, backup", false, true},
                          Case {"cut short, no backup", true, false}, Case {"random bytes, no backup", false, false}}) {
        SCOPED_TRACE(c.name);
        TempFolder program;
        UseProgramFolder(program);
        MakeStore(200);
        if (c.backup)
            MakeBackupSet("cmg240102", 1'704'200'000);
        const auto size = fs::file_size(DatabasePath());
        if (c.cut) {
            fs::resize_file(DatabasePath(), size / 2);
        } else {
            fs::remove(DatabasePath());
            TempFolder::WriteFile(DatabasePath(), std::string(static_cast<size_t>(size), '\0'));
            Damage(0, static_cast<int>(size));
        }
        TempFolder::WriteFile(DatabasePath() + "-journal", "");
        const std::string damagedBytes = TempFolder::ReadFile(DatabasePath());
        {
            CADODatabase before;
            ASSERT_FALSE(OpenCaseDatabase(before, m_programDir)); // the fault as start-up met it
            EXPECT_TRUE(before.LastErrorIsDamage()) << before.GetLastError();
        }

        CaseDatabaseFinding finding = ExamineCaseDatabase(m_programDir, MakeDate(2024, 5, 6, 7, 8, 9));
        CADODatabase db;
        std::string error;
        ASSERT_TRUE(OpenExaminedCaseDatabase(db, m_programDir, finding, error)) << error;
        EXPECT_EQ(finding.file, CaseDatabaseFile::SetAside);
        EXPECT_EQ(finding.keptCopy, DatabasePath() + ".damaged-20240506-070809");
        EXPECT_EQ(TempFolder::ReadFile(finding.keptCopy), damagedBytes);
        EXPECT_TRUE(fs::exists(finding.keptCopy + "-journal"));
        FakeUser user;
        const CaseDatabaseOutcome outcome = SettleCaseDatabase(db, finding, m_programDir, m_backupDir, user);
        if (c.backup) {
            EXPECT_EQ(outcome, CaseDatabaseOutcome::Whole);
            ASSERT_EQ(user.asked.size(), 1u);
            EXPECT_TRUE(Contains(user.asked[0], "set aside as " + finding.keptCopy)) << user.asked[0];
            EXPECT_TRUE(Contains(user.asked[0], "Restore the newest database backup (24-01-02, 200 cases) now?"))
                << user.asked[0];
            EXPECT_EQ(ListedIds(db), LiveIds(200));
        } else {
            EXPECT_EQ(outcome, CaseDatabaseOutcome::Untrusted);
            EXPECT_TRUE(user.asked.empty());
            ASSERT_EQ(user.told.size(), 1u);
            EXPECT_TRUE(Contains(user.told[0], "The case database is damaged (")) << user.told[0];
            EXPECT_TRUE(Contains(user.told[0], "set aside as " + finding.keptCopy)) << user.told[0];
            EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM CaseManage"), 0);
        }
        db.Close();
        // The next start finds a whole database.
        const CaseDatabaseFinding next = ExamineCaseDatabase(m_programDir, MakeDate(2024, 5, 7, 7, 8, 9));
        EXPECT_EQ(next.file, CaseDatabaseFile::Present);
        EXPECT_FALSE(next.damaged);
    }
}

// A lock or a permission is no damage: nothing is set aside.
TEST_F(CaseDatabaseCheckTest, AFileThatCannotBeOpenedForOtherReasonsStaysWhereItIs)
{
    fs::create_directories(DatabasePath()); // a folder in the database's place
    CaseDatabaseFinding finding = ExamineCaseDatabase(m_programDir, MakeDate(2024, 5, 6, 7, 8, 9));
    CADODatabase db;
    std::string error;
    EXPECT_FALSE(OpenExaminedCaseDatabase(db, m_programDir, finding, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(DatabasePath()));
    EXPECT_EQ(finding.file, CaseDatabaseFile::Present);
}

// The rebuild of a database with a damaged index kept the case rows but
// dropped ImportedFiles, so a document imported before came in again as a
// new case. Every table the program keeps beside the case table comes
// through the rebuild with its rows, indexes, triggers and counters; the
// tables made from the rows are made again. Damage on a kept table's own
// index does not lose its rows either.
TEST_F(CaseDatabaseCheckTest, RebuildKeepsEveryTableTheProgramKeeps)
{
    for (const char* damagedIndex : {"CaseManage_Deleted", "sqlite_autoindex_ImportedFiles_1"}) {
        SCOPED_TRACE(damagedIndex);
        TempFolder program;
        m_programDir = program.Path() + "/";
        MakeStore(kCases);
        {
            CADODatabase db;
            ASSERT_TRUE(OpenCaseDatabase(db, m_programDir));
            for (int n = 1; n <= 400; ++n)
                ASSERT_TRUE(
                    RememberImportedCase(db, BytesDigest("document " + std::to_string(n)), CaseId(n % 250 + 1)));
            // A table of a later version, with an index, a trigger and an
            // AUTOINCREMENT counter.
            ASSERT_TRUE(
                db.Execute("CREATE TABLE Notes (Id INTEGER PRIMARY KEY AUTOINCREMENT, CaseID TEXT, Text TEXT)"));
            ASSERT_TRUE(db.Execute("CREATE INDEX Notes_Case ON Notes (CaseID)"));
            ASSERT_TRUE(db.Execute("CREATE TRIGGER Notes_Stamp AFTER INSERT ON Notes BEGIN UPDATE Notes SET Text = "
                                   "NEW.Text || '.' WHERE Id = NEW.Id; END"));
            for (int n = 1; n <= 50; ++n)
                ASSERT_TRUE(db.Execute("INSERT INTO Notes (CaseID, Text) VALUES (?, ?)", {CaseId(n), "note"}));
            ASSERT_TRUE(db.Execute("DELETE FROM Notes WHERE Id > 45"));
        }
        // Every table's rows before the damage, whatever tables there are.
        const auto contents = [](CADODatabase& db) {
            std::map<std::string, std::string> tables;
            std::vector<std::string> names;
            CADORecordset list(db);
            EXPECT_TRUE(list.Open("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'CaseText%' "
                                  "AND name <> 'CaseChanges' ORDER BY name"));
            for (; !list.IsEOF(); list.MoveNext()) {
                std::string name;
                list.GetFieldValue("name", name);
                names.push_back(name);
            }
            for (const std::string& name : names) {
                CADORecordset rs(db);
                EXPECT_TRUE(rs.Open("SELECT * FROM \"" + name + "\" NOT INDEXED ORDER BY 1, 2")) << name;
                std::string text;
                for (; !rs.IsEOF(); rs.MoveNext())
                    for (int f = 0; f < rs.GetFieldCount(); ++f) {
                        std::string value;
                        rs.GetFieldValue(rs.GetFieldName(f), value);
                        text += value + (f + 1 < rs.GetFieldCount() ? "|" : "\n");
                    }
                tables[name] = text;
            }
            return tables;
        };
        std::map<std::string, std::string> before;
        {
            CADODatabase db;
            ASSERT_TRUE(db.Open(DatabasePath(), CADODatabase::OpenMode::ReadOnly));
            before = contents(db);
        }
        ASSERT_EQ(before.count("ImportedFiles"), 1u);
        ASSERT_EQ(before.count("Notes"), 1u);
        Damage(static_cast<long>(RootPage(damagedIndex) - 1) * kPageBytes, kPageBytes);

        CADODatabase db;
        CaseDatabaseFinding finding;
        FakeUser user;
        EXPECT_EQ(Start(db, finding, user, m_backupDir), CaseDatabaseOutcome::Whole);
        ASSERT_EQ(user.told.size(), 1u);
        EXPECT_TRUE(Contains(user.told[0], "rebuilt from the 300 cases")) << user.told[0] << Log();
        EXPECT_EQ(contents(db), before);
        // A document imported before is still known as its case.
        std::string caseId, error;
        ASSERT_TRUE(FindImportedCase(db, BytesDigest("document 1"), caseId, error)) << error;
        EXPECT_EQ(caseId, CaseId(2));
        EXPECT_FALSE(db.Execute("INSERT INTO ImportedFiles (Digest, CaseID) VALUES (?, '1')",
                                {BytesDigest("document 1")})); // its key holds
        // The kept table's index, trigger and counter work.
        ASSERT_TRUE(db.Execute("INSERT INTO Notes (CaseID, Text) VALUES ('0000001', 'x')"));
        EXPECT_EQ(Scalar(db, "SELECT MAX(Id) FROM Notes"), 51);
        EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM Notes INDEXED BY Notes_Case WHERE CaseID = '0000001'"), 2);
        EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM Notes WHERE Text = 'x.'"), 1);
        std::string findings;
        EXPECT_TRUE(QuickCheckDatabase(db, findings)) << findings;
    }
}

// A kept table whose own pages are damaged is no table to rebuild from.
TEST_F(CaseDatabaseCheckTest, DamagedKeptTableIsNotRebuiltFrom)
{
    MakeStore(50);
    {
        CADODatabase db;
        ASSERT_TRUE(OpenCaseDatabase(db, m_programDir));
        for (int n = 1; n <= 300; ++n)
            ASSERT_TRUE(RememberImportedCase(db, BytesDigest(std::to_string(n)), CaseId(n % 50 + 1)));
    }
    Damage(static_cast<long>(RootPage("ImportedFiles") - 1) * kPageBytes, kPageBytes);
    CADODatabase db;
    CaseDatabaseFinding finding;
    FakeUser user(CStartupQuestions::Answer::No);
    EXPECT_EQ(Start(db, finding, user, m_backupDir), CaseDatabaseOutcome::Untrusted);
    ASSERT_EQ(user.told.size(), 1u);
    EXPECT_FALSE(Contains(user.told[0], "rebuilt")) << user.told[0];
    EXPECT_TRUE(Contains(Log(), "the table ImportedFiles")) << Log();
}

// A database the program cannot write started with no box and no log line;
// every new case was then lost. Root ignores permission bits, so the file
// is opened for reading only.
TEST_F(CaseDatabaseCheckTest, DatabaseThatCannotBeWrittenIsTold)
{
    MakeStore(5);
    {
        CADODatabase db;
        ASSERT_TRUE(db.Open(DatabasePath(), CADODatabase::OpenMode::ReadOnly));
        std::string why;
        EXPECT_FALSE(CanWriteDatabase(db, why));
        EXPECT_FALSE(why.empty());
        FakeUser user;
        EXPECT_EQ(SettleCaseDatabase(db, CaseDatabaseFinding {}, m_programDir, m_backupDir, user),
                  CaseDatabaseOutcome::Untrusted);
        ASSERT_EQ(user.told.size(), 1u);
        EXPECT_TRUE(Contains(user.told[0], "The case database " + DatabasePath() + " cannot be written ("))
            << user.told[0];
        EXPECT_TRUE(Contains(Log(), "cannot be written")) << Log();
    }
}

// Another program holding the database locked: the wait is reported as it
// goes (so start-up can show it) and ends as soon as the answer is no, or
// when the lock goes.
TEST_F(CaseDatabaseCheckTest, WaitForALockedDatabaseIsShownAndCanBeEnded)
{
    MakeStore(5);
    CADODatabase holder;
    ASSERT_TRUE(holder.Open(DatabasePath(), CADODatabase::OpenMode::ReadWrite));
    ASSERT_TRUE(holder.Execute("BEGIN EXCLUSIVE"));
    ASSERT_TRUE(holder.Execute("UPDATE CaseManage SET CaseName = 'held'"));
    int asked = 0;
    EXPECT_EQ(WaitForCaseDatabase(m_programDir,
                                  [&asked](int) {
                                      ++asked;
                                      return asked < 3;
                                  }),
              CaseDatabaseWait::Stopped);
    EXPECT_EQ(asked, 3);
    asked = 0;
    EXPECT_EQ(WaitForCaseDatabase(m_programDir,
                                  [&](int) {
                                      if (++asked == 2)
                                          holder.Execute("ROLLBACK");
                                      return true;
                                  }),
              CaseDatabaseWait::Free);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(WaitForCaseDatabase(m_programDir, [](int) { return false; }), CaseDatabaseWait::Free);
}

// Start-up told nothing of a recording it set aside: the patient was simply
// missing from the list.
TEST_F(CaseDatabaseCheckTest, SetAsideRecordingsAreTold)
{
    FakeUser user;
    EXPECT_EQ(TellSetAsideRecordings({}, user), CStartupQuestions::Answer::Yes);
    EXPECT_TRUE(user.told.empty());
    EXPECT_EQ(TellSetAsideRecordings({{"0000007", "/p/Archive/UnsavedRecordings/0000007-20240506-070809", false},
                                      {"0000003", "/p/Archive/UnsavedRecordings/0000003-20240506-070000", true}},
                                     user),
              CStartupQuestions::Answer::Yes);
    ASSERT_EQ(user.told.size(), 1u);
    EXPECT_EQ(user.told[0],
              "The program ended during the recording of case 0000007, before it was saved. The recording is kept, "
              "not as a case, in /p/Archive/UnsavedRecordings/0000007-20240506-070809.\n\nThe program ended during a "
              "later part of case 0000003, before it was saved. The case stays as it was saved; the part's files are "
              "kept in /p/Archive/UnsavedRecordings/0000003-20240506-070000.");
}

// The counts beside the table hid cases once they fell behind the rows: the
// case list counts and pages from them. A start makes them again.
TEST_F(CaseDatabaseCheckTest, CountsThatDisagreeWithTheRowsAreMadeAgain)
{
    MakeStore(kCases, true);
    {
        CADODatabase db;
        ASSERT_TRUE(OpenCaseDatabase(db, m_programDir));
        ASSERT_TRUE(db.Execute("UPDATE CaseCounts SET Rows = Rows - 1 WHERE CaseBeDelete = 0 AND Rows > 0"));
    }
    CADODatabase db;
    CaseDatabaseFinding finding;
    FakeUser user;
    EXPECT_EQ(Start(db, finding, user, m_backupDir), CaseDatabaseOutcome::Whole);
    EXPECT_FALSE(finding.damaged);
    EXPECT_TRUE(user.told.empty());
    EXPECT_EQ(Scalar(db, "SELECT SUM(Rows) FROM CaseCounts WHERE CaseBeDelete = 0"), kLive);
    EXPECT_EQ(Scalar(db, "SELECT SUM(Rows) FROM CaseCounts WHERE CaseBeDelete = 1"), kCases - kLive);
    EXPECT_TRUE(Contains(Log(), "the case counts disagreed with the case table")) << Log();
}

// A termination signal that closes a box ends start-up, whatever the box.
TEST_F(CaseDatabaseCheckTest, BoxClosedByTerminationEndsTheSettling)
{
    fs::create_directories(m_temp / "Archive/0000001");
    CADODatabase db;
    CaseDatabaseFinding finding;
    FakeUser ended(CStartupQuestions::Answer::Ended);
    EXPECT_EQ(Start(db, finding, ended, m_backupDir), CaseDatabaseOutcome::Ended);
    db.Close();

    // The question of a damaged table with a backup to go back to.
    MakeBackupSet("cmg240101", 1'704'100'000);
    Damage(static_cast<long>(RootPage("CaseManage") - 1) * kPageBytes, kPageBytes);
    FakeUser endedAgain(CStartupQuestions::Answer::Ended);
    EXPECT_EQ(Start(db, finding, endedAgain, m_backupDir), CaseDatabaseOutcome::Ended);
    EXPECT_EQ(endedAgain.asked.size(), 1u);
}

// Scratch folders a killed check left, and the rollback copy of a killed
// restore, go at the next start; others stay.
TEST(CaseDatabaseScratch, LeftoversOfAKilledCheckOrRestoreGo)
{
    TempFolder program;
    SetProgramFolder(program.Path());
    fs::create_directories(program / "~casedb-AbC123");
    TempFolder::WriteFile(program / "~casedb-AbC123/table.db", "half a copy");
    TempFolder::WriteFile(program / "CaseManage.db.restore-x1Y2z3", "half a copy");
    TempFolder::WriteFile(program / "CaseManage.db.restore-x1Y2z3-journal", "");
    const std::vector<std::string> kept = {"~import-0000001-AbC123", "~casedb-file", "CaseManage.db",
                                           "CaseManage.db.damaged-20240506-070809", "CaseManage.db.restore-x1Y2"};
    fs::create_directories(program / kept[0]);
    for (size_t n = 1; n < kept.size(); ++n)
        TempFolder::WriteFile(program / kept[n], "kept");
    EXPECT_EQ(RemoveDatabaseScratch(program.Path() + "/"), 3);
    EXPECT_FALSE(fs::exists(program / "~casedb-AbC123"));
    EXPECT_FALSE(fs::exists(program / "CaseManage.db.restore-x1Y2z3"));
    EXPECT_FALSE(fs::exists(program / "CaseManage.db.restore-x1Y2z3-journal"));
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(program / name)) << name;
    SetProgramFolder("");
}
