#include "platform/AdoDatabase.h"
#include "platform/AdoParameter.h"
#include "platform/AdoRecordset.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgExport.h"
#include "platform/ProgramFolder.h"
#include "workstation/casestore/CaseArchiveTransfer.h"
#include "workstation/casestore/CaseDatabaseCheck.h"
#include "workstation/casestore/ImportedFileTable.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/tests/CaseTestSupport.h"
#include "workstation/interchange/ImportedCaseInfo.h"
#include "workstation/interchange/ImportedFiles.h"
#include "workstation/interchange/CaseImport.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"

#include <chrono>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What aecg_case import says after the case number: the imported case is
// measured before its review opens.
const std::string kMeasureHint = "aecg_case: case 0000001 holds its recording only: Reanalyse it (or run "
                                 "reanalyse_case on its folder) before 12-Lead ECG opens its review\n";

// Counts the opens of files from the moment it is made. The closes are
// watched too: the kernel merges an event into an unread one just like it,
// so only alternating opens and closes arrive one by one.
class OpenCounter {
public:
    explicit OpenCounter(const std::vector<std::string>& paths) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const std::string& path : paths)
            m_watches.push_back(inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_CLOSE));
    }
    ~OpenCounter() { close(m_fd); }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    bool Ready() const { return m_fd >= 0 && std::find(m_watches.begin(), m_watches.end(), -1) == m_watches.end(); }

    // Opens of each watched file since the last call, in the order given.
    std::vector<int> Take()
    {
        std::vector<int> opens(m_watches.size(), 0);
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const auto which = std::find(m_watches.begin(), m_watches.end(), event->wd);
                if ((event->mask & IN_OPEN) && which != m_watches.end())
                    ++opens[static_cast<size_t>(which - m_watches.begin())];
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens;
    }

private:
    int m_fd;
    std::vector<int> m_watches;
};

struct ImportTest : ::testing::Test {
    TempFolder temp;
    std::string programDir = temp.Path() + "/prog/";
    std::string source = temp.Path() + "/src";
    CADODatabase db;

    void SetUp() override
    {
        fs::create_directories(programDir);
        fs::create_directories(source);
        ASSERT_TRUE(OpenCaseDatabase(db, programDir));
    }

    void Insert(const std::string& id)
    {
        CASE_INFO record = SyntheticCase(id);
        CADORecordset rs(db);
        std::string sign;
        ASSERT_TRUE(rs.OpenTable("CaseManage", "WHERE 0") && rs.AddNew() &&
                    WriteCaseRecord(rs, record, programDir, sign) && rs.Update());
    }

    int Rows()
    {
        CADORecordset rs(db);
        int n = 0;
        if (rs.Open("SELECT CaseID FROM CaseManage"))
            for (; !rs.IsEOF(); rs.MoveNext())
                ++n;
        return n;
    }

    CASE_INFO Row(const std::string& id)
    {
        CASE_INFO record;
        CADORecordset rs(db);
        if (rs.Open("SELECT * FROM CaseManage WHERE CaseID = ?", {CADOParameter(id)}) && !rs.IsEOF())
            ReadCaseRecord(rs, record);
        return record;
    }

    ImportSettings Local()
    {
        ImportSettings s;
        s.importSource = 1;
        s.localPath = source;
        return s;
    }
};

TEST_F(ImportTest, FolderPassImportsMovesAndNumbersConsecutively)
{
    Insert("0000041");
    Insert("01-0099999");                                   // a prefixed ID never decides the next number
    fs::create_directories(programDir + "Archive/0000043"); // a folder without a row is not taken over
    MakeStampedAecg(source + "/Case1.aECG", "x1");
    WriteText(source + "/case1.info",
              "<?xml version=\"1.0\"?><otherparam><caseName>Li Si</caseName><SampleType>30</SampleType></otherparam>");
    WriteText(source + "/case1.pace", "pace");
    MakeStampedAecg(source + "/b.aECG", "x2");
    MakeStampedAecg(source + "/eight.aECG", "x3", 8);
    MakeStampedAecg(source + "/nocode.aECG", "x4", 12, false);
    fs::create_directories(source + "/sub.aECG");

    CCaseImporter importer(programDir, Local());
    EXPECT_EQ(importer.List().size(), 3u);
    std::vector<std::string> statuses;
    const ImportPassResult pass = importer.RunPass([&](const std::string& s, int, int) { statuses.push_back(s); });
    EXPECT_EQ(pass.listed, 3);
    EXPECT_EQ(pass.imported, 2);
    EXPECT_EQ(pass.failed, 1);
    EXPECT_EQ(pass.caseIds, (std::vector<std::string> {"0000042", "0000044"}));
    EXPECT_FALSE(statuses.empty());

    const CASE_INFO first = Row("0000042");
    EXPECT_EQ(first.CaseName, "Li Si");
    EXPECT_EQ(first.SampleFasion, "10") << "the lead count, not the info file, decides";
    EXPECT_EQ(first.CaseSex, "1");
    EXPECT_EQ(Row("0000044").CaseName, "Zhang <San> & 张三");
    EXPECT_TRUE(fs::exists(programDir + "Archive/0000042/ecg.kdx"));
    EXPECT_EQ(ReadText(programDir + "Archive/0000042/pmsW.kdx"), "pace");
    EXPECT_TRUE(fs::exists(programDir + "Archive/0000042/info.xml"));
    EXPECT_EQ(ReadRaw(programDir + "Archive/0000044/ecg.kdx").size(), 12u * 3000u);

    // Sources: done ones moved with their companions, the bad one moved
    // aside once, the unverified one untouched.
    EXPECT_TRUE(fs::exists(source + "/done/0000042_Case1.aECG"));
    EXPECT_TRUE(fs::exists(source + "/done/0000042_case1.info"));
    EXPECT_TRUE(fs::exists(source + "/done/0000044_b.aECG"));
    EXPECT_FALSE(fs::exists(source + "/Case1.aECG"));
    EXPECT_FALSE(fs::exists(source + "/eight.aECG"));
    EXPECT_EQ(std::distance(fs::directory_iterator(source + "/failed"), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::exists(source + "/nocode.aECG"));
    // No case folder is left from the failed file.
    EXPECT_FALSE(fs::exists(programDir + "Archive/0000045"));
    EXPECT_EQ(Rows(), 4);

    const ImportPassResult again = importer.RunPass();
    EXPECT_EQ(again.listed, 0);
    EXPECT_EQ(Rows(), 4);
}

TEST_F(ImportTest, EmptyTableStartsAtOne)
{
    MakeStampedAecg(source + "/a.aECG", "x");
    EXPECT_EQ(CCaseImporter(programDir, Local()).RunPass().caseIds, (std::vector<std::string> {"0000001"}));
}

// The same file, under another name or copied back after its pass, once
// made a second case without a word. It is refused, naming the case it
// became; once that case is deleted the file may come in again.
TEST_F(ImportTest, TheSameFileTwiceIsRefusedNamingItsCase)
{
    MakeStampedAecg(source + "/a.aECG", "x");
    fs::copy_file(source + "/a.aECG", source + "/copy of a.aECG");
    MakeStampedAecg(source + "/other.aECG", "y");
    CCaseImporter importer(programDir, Local());
    std::vector<case_info_dev> files = importer.List();
    ASSERT_EQ(files.size(), 3u);
    std::string reasons;
    int made = 0;
    for (const case_info_dev& file : files) {
        std::string id, reason;
        bool bad = false;
        if (importer.ImportFile(source, file, id, reason, &bad))
            ++made;
        else
            reasons += (bad ? "bad: " : "kept: ") + reason + "\n";
    }
    EXPECT_EQ(made, 2);
    EXPECT_EQ(reasons, "bad: already imported as case 0000001\n");
    EXPECT_EQ(Rows(), 2);
    EXPECT_FALSE(fs::exists(programDir + "Archive/0000003"));

    ASSERT_TRUE(db.Execute("UPDATE CaseManage SET CaseBeDelete = 1 WHERE CaseID = '0000001'"));
    std::string id, reason;
    EXPECT_TRUE(importer.ImportFile(source, files[1], id, reason)) << reason;
    EXPECT_EQ(id, "0000003");
}

// The same document once made a second case when what recorded it was
// lost: an index page of ImportedFiles replaced by a well-formed empty leaf
// (the page check at start-up passes it), a database made anew with the
// case folders listed again (it had no ImportedFiles at all), and the case
// restored from its archive into another program folder. Each refuses it,
// naming the case; an emptied index is named as the damage it is until a
// start builds it again, and the look-up that rests on no single index
// finds the case meanwhile.
TEST_F(ImportTest, TheSameDocumentIsKnownWhateverBecameOfItsRecord)
{
    const std::string file = source + "/a.aECG";
    MakeStampedAecg(file, "x");
    std::string id, reason;
    ASSERT_TRUE(ImportSingleAecgFile(file, programDir, id, reason)) << reason;
    ASSERT_EQ(id, "0000001");
    EXPECT_EQ(KeptImportedDigest(programDir + "Archive/0000001"), FileDigest(file));
    const auto refused = [&](const std::string& program, const std::string& damage = "") {
        std::string again;
        const bool made = ImportSingleAecgFile(file, program, again, reason);
        EXPECT_FALSE(made) << "made case " << again;
        if (damage.empty()) {
            EXPECT_EQ(reason, "already imported as case 0000001");
            return;
        }
        EXPECT_EQ(reason, "the case database " + program + kCaseDatabaseFile + " is damaged (" + damage +
                              "); nothing is imported (a start of the workstation checks the database and mends it)");
        CADODatabase damaged;
        ASSERT_TRUE(damaged.Open(program + kCaseDatabaseFile, CADODatabase::OpenMode::ReadOnly));
        ImportedDocument found;
        std::string error;
        ASSERT_TRUE(FindImportedDocument(damaged, program + kArchiveFolder, FileDigest(file), found, error)) << error;
        EXPECT_EQ(found.caseId, "0000001");
    };
    // What a start does with an index that lacks rows.
    const auto start = [&] {
        CADODatabase started;
        ASSERT_TRUE(OpenCaseDatabase(started, programDir));
        std::vector<std::string> remade;
        ImportedFilesRepair repair;
        std::string error;
        ASSERT_TRUE(KeepCountsInStep(started, remade, error)) << error;
        ASSERT_TRUE(KeepImportedFilesWhole(started, programDir + kArchiveFolder, repair, error)) << error;
    };
    db.Close();

    ASSERT_TRUE(EmptyIndexLeaf(programDir + kCaseDatabaseFile, "sqlite_autoindex_ImportedFiles_1"));
    refused(programDir, "the index sqlite_autoindex_ImportedFiles_1 lacks 1 row of the table of the imported files "
                        "(ImportedFiles)");
    start();
    refused(programDir);
    ASSERT_TRUE(EmptyIndexLeaf(programDir + kCaseDatabaseFile, "CaseManage_CaseID"));
    refused(programDir, "the index CaseManage_CaseID lacks 1 row of the case table");
    start();
    refused(programDir);

    fs::remove(programDir + kCaseDatabaseFile);
    ASSERT_TRUE(OpenCaseDatabase(db, programDir));
    EXPECT_EQ(RelistCaseFolders(db, programDir + "Archive", {"0000001"}), 1);
    refused(programDir);

    const std::string out = temp.Path() + "/out";
    fs::create_directories(out);
    ASSERT_EQ(BackupCaseArchive(db, "0000001", programDir + "Archive", out), CaseBackupResult::Written);
    db.Close();
    const std::string other = temp.Path() + "/other/";
    fs::create_directories(other + "Archive");
    {
        CADODatabase otherDb;
        ASSERT_TRUE(OpenCaseDatabase(otherDb, other));
        OverwriteMemory memory;
        ASSERT_EQ(RestoreCaseArchive(otherDb, out + "/0000001.ctb", other + "Archive", memory,
                                     [](const std::string&, const std::string&) { return OverwriteAnswer::Yes; }),
                  CaseRestoreResult::Restored);
    }
    refused(other);
    EXPECT_FALSE(fs::exists(programDir + "Archive/0000002"));
    EXPECT_FALSE(fs::exists(other + "Archive/0000002"));
}

// Two imports of the same document started together both made a case: each
// looked up the digest before either wrote its row. Round after round, with
// a database made by the first of them and with one already there, one
// makes the case and the other names it.
TEST_F(ImportTest, TwoImportsOfOneDocumentAtOnceMakeOneCase)
{
    const std::string file = source + "/same.aECG";
    MakeStampedAecg(file, "x");
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const std::string program = temp.Path() + "/round" + std::to_string(round) + "/";
        fs::create_directories(program);
        if (round % 2 == 1) {
            CADODatabase existing;
            ASSERT_TRUE(OpenCaseDatabase(existing, program));
        }
        const std::string out = temp.Path() + "/out" + std::to_string(round);
        const std::string import = std::string(AECG_CASE_PATH) + " import '" + file + "' '" + program + "'";
        ASSERT_EQ(RunCommand("(" + import + " >'" + out + "a' 2>&1 & " + import + " >'" + out + "b' 2>&1 & wait)"), 0);
        const std::string said = ReadText(out + "a") + ReadText(out + "b");
        EXPECT_NE(said.find("aecg_case: already imported as case 0000001"), std::string::npos) << said;
        EXPECT_EQ(said.find("0000002"), std::string::npos) << said;
        CADODatabase check;
        ASSERT_TRUE(OpenCaseDatabase(check, program));
        CADOParameter rows;
        ASSERT_TRUE(check.ExecuteScalar("SELECT COUNT(*) FROM CaseManage", {}, rows));
        EXPECT_EQ(rows.AsInteger(), 1);
        std::vector<std::string> folders;
        for (const auto& entry : fs::directory_iterator(program + "Archive"))
            folders.push_back(entry.path().filename().string());
        EXPECT_EQ(folders, std::vector<std::string> {"0000001"});
    }
}

// The import let its hold go as soon as its folder took the case number and
// wrote the row after: a start-up in between removed the marked folder as
// abandoned, and the import then wrote a row for a folder that was gone.
// Here the import waits for the database (another connection holds its
// writer's lock) with its folder in place, and the start-up sweep runs.
TEST_F(ImportTest, AStartUpSweepLeavesTheFolderOfAnImportAtWork)
{
    SetProgramFolder(temp.Path());
    const std::string file = source + "/held.aECG";
    MakeStampedAecg(file, "x");
    const std::string archive = programDir + "Archive";
    fs::create_directories(archive);
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, archive.c_str(), IN_MOVED_TO), 0);
    CADODatabase locker;
    ASSERT_TRUE(locker.Open(programDir + kCaseDatabaseFile, CADODatabase::OpenMode::ReadWrite, 60000));
    auto writerLock = std::make_unique<CADOTransaction>(locker);
    ASSERT_TRUE(writerLock->IsActive());
    // A program of its own: a child of this process would share its
    // connection's lock.
    const std::string said = temp.Path() + "/said.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        execl(AECG_CASE_PATH, AECG_CASE_PATH, "import", file.c_str(), programDir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // The event: the stage takes the case number.
    bool placed = false;
    alignas(inotify_event) char buffer[4096];
    while (!placed) {
        pollfd ready {watch, POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 60000), 1) << "the import never put its folder in place";
        const ssize_t n = read(watch, buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            placed = placed || (event->len > 0 && std::string(event->name) == "0000001");
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    ASSERT_TRUE(fs::exists(archive + "/0000001/" + kIncompleteCaseMarker));
    const InterruptedWorkReport report = RemoveInterruptedWork(db, archive);
    EXPECT_EQ(report.incompleteRemoved, 0);
    EXPECT_TRUE(fs::exists(archive + "/0000001/ecg.kdx"));
    writerLock.reset();
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(said);
    EXPECT_EQ(ReadText(said).substr(0, 8), "0000001\n");
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(fs::exists(archive + "/0000001/ecg.kdx"));
    EXPECT_FALSE(fs::exists(archive + "/0000001/" + kIncompleteCaseMarker));
    // Its run over, nothing of it is left for the next sweep.
    EXPECT_EQ(RemoveInterruptedWork(db, archive).incompleteRemoved, 0);
    EXPECT_TRUE(fs::exists(archive + "/0000001/ecg.kdx"));
    SetProgramFolder("");
}

// A stamped document whose declaration named EBCDIC-CP-US over its ASCII
// text was taken by the stamp and the code check, then refused by the
// patient's data with "the file cannot be read as an XML document" alone.
// The reason the import gives is the document's own.
TEST_F(ImportTest, ADocumentDeclaredInEbcdicIsRefusedSayingSo)
{
    const std::string file = source + "/a.aECG";
    MakeStampedAecg(file, "x");
    std::string text = ReadText(file);
    const size_t encoding = text.find("UTF-8");
    ASSERT_LT(encoding, text.find("?>"));
    WriteText(file, text.replace(encoding, 5, "EBCDIC-CP-US"));
    std::string id, reason;
    EXPECT_FALSE(ImportSingleAecgFile(file, programDir, id, reason)) << "made case " << id;
    EXPECT_NE(reason.find("its declaration names the encoding EBCDIC-CP-US, which is not ASCII-based"),
              std::string::npos)
        << reason;
    EXPECT_FALSE(fs::exists(programDir + "Archive/0000001"));
}

// The record of a document lost where the table alone kept it: the
// ImportedFiles table's root page replaced by a well-formed empty leaf (the
// page check passes; its index still lists the document), and a database
// made anew whose start left the case folder unlisted. Each import made a
// second case; the case folder keeps the document's digest, and the import
// asks it. A table that lost rows is refused as damaged until a start has
// recorded the documents again from the case folders.
TEST_F(ImportTest, ADocumentTheTableLostIsKnownByTheCaseFolderThatKeepsIt)
{
    const std::string file = source + "/a.aECG";
    MakeStampedAecg(file, "x");
    std::string id, reason;
    ASSERT_TRUE(ImportSingleAecgFile(file, programDir, id, reason)) << reason;
    ASSERT_EQ(id, "0000001");
    db.Close();
    const std::string damaged = "the case database " + programDir + kCaseDatabaseFile +
                                " is damaged (the table of the imported files (ImportedFiles) lacks 1 row that its "
                                "index sqlite_autoindex_ImportedFiles_1 lists); nothing is imported (a start of the "
                                "workstation checks the database and mends it)";
    const struct {
        const char* what;
        std::function<void()> lose;
        std::string refused; // before a start; "" none
        const char* said;
    } losses[] = {
        {"the table's root page emptied",
         [&] { ASSERT_TRUE(EmptyTableLeaf(programDir + kCaseDatabaseFile, "ImportedFiles")); }, damaged,
         "already imported as case 0000001"},
        {"a database made anew, the folder left unlisted", [&] { fs::remove(programDir + kCaseDatabaseFile); }, "",
         "already imported as case 0000001, whose folder the case database does not list"},
    };
    for (const auto& loss : losses) {
        SCOPED_TRACE(loss.what);
        loss.lose();
        std::string again;
        if (!loss.refused.empty()) {
            EXPECT_FALSE(ImportSingleAecgFile(file, programDir, again, reason)) << "made case " << again;
            EXPECT_EQ(reason, loss.refused);
            // What a start does with it.
            CADODatabase started;
            ASSERT_TRUE(OpenCaseDatabase(started, programDir));
            ImportedFilesRepair repair;
            std::string error;
            ASSERT_TRUE(KeepImportedFilesWhole(started, programDir + kArchiveFolder, repair, error)) << error;
        }
        EXPECT_FALSE(ImportSingleAecgFile(file, programDir, again, reason)) << "made case " << again;
        EXPECT_EQ(reason, loss.said);
        EXPECT_EQ(again, "0000001");
        EXPECT_FALSE(fs::exists(programDir + "Archive/0000002"));
    }
}

// A document declaring the filters its samples went through leaves that
// record beside the imported recording, for the analysis.
TEST_F(ImportTest, DeclaredFiltersAreRecordedBesideTheRecording)
{
    const std::string raw = temp.Path() + "/tmpecg.kdx";
    WriteRaw(raw, SyntheticFrames(12, 3000));
    ASSERT_TRUE(WriteSampleFilters(raw, {35, 1, 60}));
    const std::string file = source + "/f.aECG";
    ASSERT_EQ(ExportAecgXml(raw, file, SyntheticCase("x"), kAecgWilsonLeads, 12, 0, false), 1);
    ASSERT_TRUE(AddCaseInformation(file));
    ASSERT_EQ(StampAecgCode(file.c_str()), 1);
    std::string id, reason;
    ASSERT_TRUE(ImportSingleAecgFile(file, programDir, id, reason)) << reason;
    EXPECT_EQ(ReadSampleFilters(programDir + "Archive/" + id + "/ecg.kdx"), (SampleFilters {35, 1, 60}));
}

// Imports killed at points spread over their run. After start-up's clean-up
// every case folder has its row and every row its folder, and the next
// import takes the next number.
TEST_F(ImportTest, ImportsKilledAtAnyPointLeaveNoFolderWithoutARow)
{
    SetProgramFolder(temp.Path());
    const std::string file = source + "/long.aECG";
    {
        const std::string raw = file + ".raw";
        WriteRaw(raw, SyntheticFrames(12, 60000));
        ASSERT_EQ(ExportAecgXml(raw, file, SyntheticCase("k"), kAecgWilsonLeads, 12, 0, true), 1);
        ASSERT_TRUE(AddCaseInformation(file));
        ASSERT_EQ(StampAecgCode(file.c_str()), 1);
    }
    const auto importInChild = [&]() -> pid_t {
        const pid_t pid = fork();
        if (pid == 0) {
            std::string id, reason;
            _exit(ImportSingleAecgFile(file, programDir, id, reason) ? 0 : 1);
        }
        return pid;
    };
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    ASSERT_GT(waitpid(importInChild(), &status, 0), 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto whole =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    const std::string archive = programDir + "Archive";
    for (int k = 0; k < 20; ++k) {
        ASSERT_TRUE(db.Execute("DELETE FROM CaseManage"));
        fs::remove_all(archive);
        const pid_t pid = importInChild();
        ASSERT_GT(pid, 0);
        usleep(static_cast<useconds_t>(whole * k / 20));
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        RemoveInterruptedWork(db, archive);
        std::vector<std::string> folders;
        if (fs::exists(archive))
            for (const auto& entry : fs::directory_iterator(archive))
                folders.push_back(entry.path().filename().string());
        EXPECT_TRUE(folders.empty() || folders == std::vector<std::string> {"0000001"}) << k;
        EXPECT_EQ(Rows(), static_cast<int>(folders.size())) << k;
        if (!folders.empty()) {
            EXPECT_EQ(ReadRaw(archive + "/0000001/ecg.kdx").size(), 12u * 60000u) << k;
        }
    }
    SetProgramFolder("");
}

// An import reads its aECG file once: the integrity code, the patient's
// data, the digest and the samples all come from one reading (the driver's
// import opened the same file seven times and parsed it six). The kernel
// counts the opens (inotify), so the test sees every reader.
TEST_F(ImportTest, TheDriversImportOpensItsFileOnce)
{
    const std::string file = source + "/one.aECG";
    MakeStampedAecg(file, "0000007");
    OpenCounter counter({file});
    ASSERT_TRUE(counter.Ready());
    std::string caseId, reason;
    ASSERT_TRUE(ImportSingleAecgFile(file, programDir, caseId, reason)) << reason;
    EXPECT_EQ(counter.Take(), std::vector<int> {1});
    EXPECT_TRUE(fs::exists(programDir + "Archive/" + caseId + "/ecg.kdx"));
}

TEST_F(ImportTest, AFolderPassOpensEachFileOnceToListAndOnceToImport)
{
    const std::string first = source + "/a.aECG";
    const std::string second = source + "/b.aECG";
    MakeStampedAecg(first, "0000001");
    MakeStampedAecg(second, "0000002");
    OpenCounter counter({first, second});
    ASSERT_TRUE(counter.Ready());

    std::vector<case_info_dev> listed;
    ASSERT_EQ(ListCaseFolder(source, listed, "*.aECG"), 2);
    EXPECT_EQ(counter.Take(), (std::vector<int> {1, 1}));

    CCaseImporter importer(programDir, Local());
    std::string caseId, reason;
    ASSERT_TRUE(importer.ImportFile(source, listed[0], caseId, reason)) << reason;
    EXPECT_EQ(counter.Take(), (std::vector<int> {1, 0}));
}

TEST_F(ImportTest, CompanionNames)
{
    EXPECT_EQ(CompanionName("Case1.aECG", "aecg", "info"), "case1.info");
    EXPECT_EQ(CompanionName("Case1.aECG", "aECG", "info"), "") << "never the source itself";
    EXPECT_EQ(CompanionName("x.aecg.aecg", "aecg", "pace"), "x.pace.pace");
}

struct DriverTest : ImportTest {
    std::string Run(const std::string& args, int* status) { return RunAecgCase(args, status); }
};

TEST_F(DriverTest, ImportThenExportGivesTheSameCase)
{
    MakeStampedAecg(source + "/a.aECG", "0000007");
    int status = 0;
    std::string out = Run("import '" + source + "/a.aECG' '" + programDir + "'", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out, "0000001\n" + kMeasureHint);
    EXPECT_TRUE(fs::exists(source + "/a.aECG")) << "the driver leaves the source alone";

    const std::string again = temp.Path() + "/again.xml";
    out = Run("export '" + programDir + "Archive/0000001/' '" + again + "'", &status);
    ASSERT_EQ(status, 0) << out;
    case_info_dev info;
    ASSERT_EQ(ReadAecgPatientInfo(again, info), 0);
    EXPECT_EQ(info.strID, "0000001");
    EXPECT_EQ(info.strName, "Zhang <San> & 张三");
    EXPECT_EQ(info.strCheckTime, "2023-04-05 14:30:27");
    // Same digits as the first export (3000 samples per lead).
    const auto digits = [](const std::string& text) {
        const size_t a = text.find("<digits>");
        return text.substr(a, text.find("</digits>", a) - a);
    };
    EXPECT_EQ(digits(ReadText(again)), digits(ReadText(source + "/a.aECG")));

    out = Run("export-info '" + programDir + "Archive/0000001' '" + temp.Path() + "/info.xml'", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(ReadText(temp.Path() + "/info.xml").find("<Name>Zhang &lt;San&gt; &amp; 张三</Name>"), std::string::npos);
}

// export-info over a case information file that does not parse said only
// "cannot write": it says why, with the parser's words, and the file stays.
TEST_F(DriverTest, ExportInfoOverAFileItCannotReadSaysWhy)
{
    MakeStampedAecg(source + "/a.aECG", "0000007");
    int status = 0;
    std::string out = Run("import '" + source + "/a.aECG' '" + programDir + "'", &status);
    ASSERT_EQ(status, 0) << out;
    const std::string info = temp.Path() + "/caseinfo-cut.xml";
    const std::string cut = "<?xml version=\"1.0\"?>\n<CaseInfo>\n<Name>Zhang</Name>\n";
    WriteText(info, cut);
    out = Run("export-info '" + programDir + "Archive/0000001' '" + info + "'", &status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(out, "aecg_case: cannot write " + info + ": the case information file " + info +
                       " cannot be used: the document ends early: the element <CaseInfo> begun on line 2 is not "
                       "closed; it is left as it was\n");
    EXPECT_EQ(ReadText(info), cut);
}

// A folder of raw cases comes in by export, stamp and import. The export
// once kept the first 10 s of every recording without a word; asked for
// the whole one it takes all of it, and the case that comes in holds every
// sample. A count is 2.25 uV and the document keeps whole microvolts (off
// by at most 0.5 uV, under half a count), so the import gives back each
// count exactly.
// A case folder that no row of a whole database lists (its relisting
// declined at a start) exported with exit 0 as a patient without a name,
// sex or birthday. Both exports name the database and the case it does not
// list, and write nothing.
TEST_F(DriverTest, AnExportOfAFolderTheDatabaseDoesNotListWritesNothing)
{
    MakeStampedAecg(source + "/a.aECG", "a");
    int status = 0;
    std::string out = Run("import '" + source + "/a.aECG' '" + programDir + "'", &status);
    ASSERT_EQ(status, 0) << out;
    fs::create_directories(programDir + "Archive/0000009");
    fs::copy_file(programDir + "Archive/0000001/ecg.kdx", programDir + "Archive/0000009/ecg.kdx");
    const std::string said = "aecg_case: the case database " + programDir + kCaseDatabaseFile +
                             " does not list case 0000009, so the patient of case 0000009 is not known\n";
    for (const char* command : {"export", "export-info"}) {
        SCOPED_TRACE(command);
        const std::string file = temp.Path() + "/" + command + ".xml";
        out = Run(std::string(command) + " '" + programDir + "Archive/0000009' '" + file + "'", &status);
        EXPECT_NE(status, 0);
        EXPECT_EQ(out, said);
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST_F(DriverTest, AWholeExportBringsEverySampleOfALongRecordingIn)
{
    constexpr int kLeads = 12;
    constexpr int kFrames = 38000; // 38 s at 1000 samples per second
    const std::vector<int16_t> recording = EveryCountRecording(kLeads, kFrames);
    const std::string caseFolder = temp.Path() + "/cases/L38";
    fs::create_directories(caseFolder);
    WriteRaw(caseFolder + "/ecg.kdx", recording);

    const std::string file = source + "/L38.aECG";
    int status = 0;
    const std::string out = Run("export '" + caseFolder + "' '" + file + "'", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out, "exported 10 s of 38 s (--whole exports all)\n");
    ExpectSameSamples(BringInWhole(caseFolder, file, programDir, "exported 38 s\n"), recording, kLeads);
}

TEST_F(DriverTest, RefusedFilesLeaveNoCase)
{
    MakeStampedAecg(source + "/good.aECG", "g");
    const std::string good = ReadText(source + "/good.aECG");
    std::string wrong = good;
    const size_t at = wrong.find("<uniquecode>") + 12;
    wrong[at] = wrong[at] == '1' ? '2' : '1';
    WriteText(source + "/wrong.aECG", wrong);
    WriteText(source + "/short.aECG", good.substr(0, good.size() / 3));
    std::string deep = "<AnnotatedECG>";
    for (int i = 0; i < 50000; ++i)
        deep += "<a>";
    WriteText(source + "/deep.aECG", deep);
    for (const char* name : {"wrong", "short", "deep", "missing"}) {
        int status = 0;
        const std::string out = Run("import '" + source + "/" + name + ".aECG' '" + programDir + "'", &status);
        EXPECT_NE(status, 0) << name << ": " << out;
        EXPECT_FALSE(out.empty()) << name;
    }
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(fs::exists(programDir + "Archive/0000001"));
}

// aecg_case import under another program's lock said "not a usable
// database: ... database is locked", which reads as damage; on a damaged
// index, run before any start of the workstation, it said "aecg_case: case
// database: " and no more. Each says what happened, and makes no case.
TEST_F(DriverTest, ImportSaysWhatKeepsTheDatabaseFromIt)
{
    MakeStampedAecg(source + "/a.aECG", "a");
    MakeStampedAecg(source + "/b.aECG", "b");
    int status = 0;
    std::string out = Run("import '" + source + "/a.aECG' '" + programDir + "'", &status);
    ASSERT_EQ(status, 0) << out;
    {
        CADODatabase holder;
        ASSERT_TRUE(holder.Open(programDir + kCaseDatabaseFile, CADODatabase::OpenMode::ReadWrite));
        ASSERT_TRUE(holder.Execute("BEGIN EXCLUSIVE"));
        out = Run("import '" + source + "/b.aECG' '" + programDir + "'", &status);
        EXPECT_NE(status, 0);
        EXPECT_EQ(out, "aecg_case: case database: " + programDir + kCaseDatabaseFile +
                           " is locked by another program: it was not free within 5 s\n");
    }
    db.Close();
    int64_t page = 0;
    {
        CADODatabase reader;
        CADOParameter root;
        ASSERT_TRUE(reader.Open(programDir + kCaseDatabaseFile, CADODatabase::OpenMode::ReadOnly));
        ASSERT_TRUE(
            reader.ExecuteScalar("SELECT rootpage FROM sqlite_master WHERE name = 'CaseManage_Deleted'", {}, root));
        page = root.AsInteger();
    }
    {
        std::fstream file(programDir + kCaseDatabaseFile, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp((page - 1) * 4096);
        std::string noise(4096, '\0');
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] = static_cast<char>((i * 2654435761u) >> 11);
        file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
        ASSERT_TRUE(file.good());
    }
    out = Run("import '" + source + "/b.aECG' '" + programDir + "'", &status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(out.rfind("aecg_case: the case database " + programDir + kCaseDatabaseFile + " is damaged (", 0), 0u)
        << out;
    EXPECT_NE(out.find("); nothing is imported (a start of the workstation checks the database and mends it)\n"),
              std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(programDir + "Archive/0000002"));
}

// The tester's fault: three documents imported, the case table's root page
// replaced by a well-formed empty leaf (the page check passes), a fourth
// patient's document imported: the tool said 0000004 while its row took the
// row id of lost case 0000001, which the indexes still listed, so case
// 0000001 exported under the new patient's name. The same happened in
// ImportedFiles, and a text index whose data went failed each import in the
// engine's words. The tool refuses each, naming the database and the damage,
// writes nothing, and an export names the damage instead of a patient.
TEST_F(DriverTest, AnImportIntoADatabaseWithDamageThePageCheckMissesIsRefused)
{
    const struct {
        const char* table;
        const char* said;
    } cases[] = {
        {"CaseManage", "the case table lacks 3 rows that its index CaseManage_CaseID lists"},
        {"ImportedFiles", "the table of the imported files (ImportedFiles) lacks 3 rows that its index "
                          "sqlite_autoindex_ImportedFiles_1 lists"},
        {"CaseText_data", "the text index CaseText of the case table cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        TempFolder other;
        const std::string dir = other.Path() + "/";
        const std::string path = dir + kCaseDatabaseFile;
        int status = 0;
        for (int n = 1; n <= 4; ++n)
            MakeStampedAecg(other.Path() + "/" + std::to_string(n) + ".aECG", "00" + std::to_string(n));
        for (int n = 1; n <= 3; ++n) {
            const std::string out =
                Run("import '" + other.Path() + "/" + std::to_string(n) + ".aECG' '" + dir + "'", &status);
            ASSERT_EQ(status, 0) << out;
        }
        ASSERT_TRUE(EmptyTableLeaf(path, c.table));
        const std::string before = ReadText(path);

        const std::string out = Run("import '" + other.Path() + "/4.aECG' '" + dir + "'", &status);
        EXPECT_NE(status, 0);
        EXPECT_EQ(out.rfind("aecg_case: the case database " + path + " is damaged (", 0), 0u) << out;
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        EXPECT_EQ(out.find("vtable"), std::string::npos) << out;
        EXPECT_EQ(ReadText(path), before);
        EXPECT_FALSE(fs::exists(dir + "Archive/0000004"));

        // No case is read from a damaged database: its patient is not
        // known for sure.
        const std::string info = other.Path() + "/info.xml";
        const std::string exported = Run("export-info '" + dir + "Archive/0000001' '" + info + "'", &status);
        EXPECT_NE(status, 0);
        EXPECT_NE(exported.find("the case database " + path + " is damaged ("), std::string::npos) << exported;
        EXPECT_NE(exported.find(c.said), std::string::npos) << exported;
        EXPECT_FALSE(fs::exists(info));
    }
}

// The tester's faults: three patients imported by the tool, case 0000003's
// folder removed, an index's root page replaced by a well-formed empty
// leaf. A fourth patient's import was given 0000003 again and the table
// held two rows of it; with CaseManage_CaseID emptied export-info wrote an
// empty patient and the export none; with CaseCounts emptied the import
// failed with the engine's "database disk image is malformed". For every
// index and table beside the case table the schema lists, with and without
// the missing folder: the import either takes the next number the table
// does not hold or, exactly when the engine's full check finds the database
// inconsistent, refuses naming what is damaged and writes nothing; the
// exports give their case's own patient, or, from the inconsistent
// database, refuse naming the damage: never another's, never none.
TEST_F(DriverTest, AnImportOrExportBesideAnEmptiedIndexOrTableNamesItOrGetsItRight)
{
    const char* const names[] = {"FIRST", "SECOND", "THIRD", "NEWCOMER"};
    for (int n = 0; n < 4; ++n) {
        CASE_INFO record = SyntheticCase("00" + std::to_string(n + 1));
        record.CaseName = names[n];
        MakeStampedAecg(source + "/" + std::to_string(n + 1) + ".aECG", record);
    }
    db.Close();
    int status = 0;
    for (int n = 1; n <= 3; ++n) {
        const std::string out =
            Run("import '" + source + "/" + std::to_string(n) + ".aECG' '" + programDir + "'", &status);
        ASSERT_EQ(status, 0) << out;
    }
    const std::vector<EmptiableObject> objects = EmptiableObjects(programDir + kCaseDatabaseFile);
    ASSERT_GE(objects.size(), 7u);
    for (const EmptiableObject& object : objects) {
        for (const bool missing : {false, true}) {
            SCOPED_TRACE(object.type + " " + object.name + (missing ? ", case 0000003's folder missing" : ""));
            TempFolder other;
            const std::string dir = other.Path() + "/";
            const std::string path = dir + kCaseDatabaseFile;
            fs::copy(programDir, dir, fs::copy_options::recursive);
            if (missing)
                fs::remove_all(dir + "Archive/0000003");
            ASSERT_TRUE(EmptyObject(path, object));
            const bool consistent = IntegrityVerdict(path) == "ok";
            const std::string before = ReadText(path);

            const std::string out = Run("import '" + source + "/4.aECG' '" + dir + "'", &status);
            if (consistent) {
                EXPECT_EQ(status, 0) << out;
                EXPECT_EQ(out.substr(0, 8), "0000004\n") << out;
            } else {
                EXPECT_NE(status, 0) << out;
                EXPECT_EQ(out.rfind("aecg_case: the case database " + path + " is damaged (", 0), 0u) << out;
                EXPECT_NE(out.find(object.name), std::string::npos) << out;
                EXPECT_EQ(out.find("malformed"), std::string::npos) << out;
                EXPECT_TRUE(ReadText(path) == before) << "the database was written";
                EXPECT_FALSE(fs::exists(dir + "Archive/0000004"));
                EXPECT_EQ(fs::exists(dir + "Archive/0000003"), !missing);
            }
            {
                CADODatabase after;
                ASSERT_TRUE(after.Open(path, CADODatabase::OpenMode::ReadOnly));
                CADOParameter repeated;
                ASSERT_TRUE(after.ExecuteScalar("SELECT COUNT(*) FROM (SELECT CaseID FROM CaseManage NOT INDEXED "
                                                "GROUP BY CaseID HAVING COUNT(*) > 1)",
                                                {}, repeated));
                EXPECT_EQ(repeated.AsInteger(), 0);
                CADOParameter rows;
                ASSERT_TRUE(after.ExecuteScalar("SELECT COUNT(*) FROM CaseManage NOT INDEXED", {}, rows));
                EXPECT_EQ(rows.AsInteger(), consistent ? 4 : 3);
            }

            const std::string info = other.Path() + "/info.xml";
            const std::string exported = Run("export-info '" + dir + "Archive/0000001' '" + info + "'", &status);
            const std::string aecg = other.Path() + "/2.xml";
            const std::string said = Run("export '" + dir + "Archive/0000002' '" + aecg + "'", &status);
            if (!consistent) {
                for (const std::string& out : {exported, said}) {
                    EXPECT_EQ(out.rfind("aecg_case: the case database " + path + " is damaged (", 0), 0u) << out;
                    EXPECT_NE(out.find(object.name), std::string::npos) << out;
                }
                EXPECT_FALSE(fs::exists(info));
                EXPECT_FALSE(fs::exists(aecg));
                continue;
            }
            EXPECT_NE(ReadText(info).find("<Name>FIRST</Name>"), std::string::npos) << exported << ReadText(info);
            EXPECT_EQ(status, 0) << said;
            case_info_dev patient;
            ASSERT_EQ(ReadAecgPatientInfo(aecg, patient), 0);
            EXPECT_EQ(patient.strName, "SECOND");
            EXPECT_EQ(patient.strID, "0000002");
        }
    }
}

// An import killed in its database write left the journal hot, and every
// later import said "attempt to write a readonly database" until the
// workstation started: the tool opened the database read-only. It opens it
// read-write, the cut-off write is rolled back, and the import goes on.
TEST_F(DriverTest, AnImportAfterOneKilledInItsWriteRollsItBackAndGoesOn)
{
    MakeStampedAecg(source + "/a.aECG", "a");
    MakeStampedAecg(source + "/b.aECG", "b");
    int status = 0;
    std::string out = Run("import '" + source + "/a.aECG' '" + programDir + "'", &status);
    ASSERT_EQ(status, 0) << out;
    db.Close();
    const std::string path = programDir + kCaseDatabaseFile;
    const pid_t pid = fork();
    if (pid == 0) {
        CADODatabase writer;
        // A small cache spills changed pages into the file before the end.
        const bool begun = writer.Open(path, CADODatabase::OpenMode::ReadWrite) &&
                           writer.Execute("PRAGMA cache_size = 1") && writer.BeginTransaction();
        for (int n = 2; begun && n < 400; ++n) {
            CASE_INFO record = SyntheticCase(std::to_string(1000000 + n)); // "100000n": a case number
            record.CaseRemark = std::string(300, 'r');
            CADORecordset rs(writer);
            std::string sign;
            static_cast<void>(rs.OpenTable("CaseManage", "WHERE 0") && rs.AddNew() &&
                              WriteCaseRecord(rs, record, programDir, sign) && rs.Update());
        }
        _exit(begun ? 0 : 1); // killed: neither committed nor rolled back
    }
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::exists(path + "-journal"));
    ASSERT_GT(fs::file_size(path + "-journal"), 0u);

    out = Run("import '" + source + "/b.aECG' '" + programDir + "'", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.substr(0, 8), "0000002\n") << out;
    EXPECT_FALSE(fs::exists(path + "-journal") && fs::file_size(path + "-journal") > 0);
    ASSERT_TRUE(OpenCaseDatabase(db, programDir));
    EXPECT_EQ(Rows(), 2);
}

// aecg_case stamp once refused every bad document with "cannot stamp FILE"
// alone. It now says why, with exit status 1, and leaves the file alone.
TEST_F(DriverTest, StampRefusalsSayWhy)
{
    MakeStampedAecg(source + "/good.aECG", "g");
    for (const RefusedStamp& bad : RefusedStamps(ReadText(source + "/good.aECG"))) {
        if (bad.toolMends)
            continue;
        SCOPED_TRACE(bad.what);
        const std::string file = source + "/bad.aECG";
        WriteText(file, bad.text);
        if (bad.bytes)
            fs::resize_file(file, bad.bytes);
        int status = 0;
        const std::string out = Run("stamp '" + file + "'", &status);
        EXPECT_EQ(status, 1);
        const std::string said = "aecg_case: cannot stamp " + file + ": ";
        EXPECT_EQ(out.substr(0, said.size()), said) << out;
        EXPECT_NE(out.find(bad.reason, said.size()), std::string::npos) << out;
        EXPECT_EQ(fs::file_size(file), bad.bytes ? bad.bytes : bad.text.size()) << "the file is kept";
        fs::remove(file);
    }
}

// A document over the size limit was imported as one whose integrity code
// is "missing or wrong"; the import names its size and the limit.
TEST_F(DriverTest, AnOverSizeDocumentIsRefusedByItsSize)
{
    const std::string file = source + "/huge.aECG";
    MakeStampedAecg(file, "h");
    fs::resize_file(file, kMaxAecgDocumentBytes + 1); // sparse: nothing more on the disk
    const std::string reason = "the document is " + std::to_string(kMaxAecgDocumentBytes + 1) +
                               " bytes, over the limit of " + std::to_string(kMaxAecgDocumentBytes) +
                               " bytes (320 MiB)";
    std::string caseId, why;
    EXPECT_FALSE(ImportSingleAecgFile(file, programDir, caseId, why));
    EXPECT_EQ(why, reason);
    int status = 0;
    EXPECT_EQ(Run("import '" + file + "' '" + programDir + "'", &status), "aecg_case: " + reason + "\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(fs::exists(programDir + "Archive/0000001"));
}

// A file of four bytes, "<a>]", ended aecg_case (exit 134: an exception of
// the text's scan that nothing caught). The import refuses it saying why,
// makes no case and leaves the file.
TEST_F(DriverTest, ADocumentTheReaderRefusesEndsNoImport)
{
    const std::string file = source + "/bracket.aECG";
    WriteText(file, "<a>]");
    int status = 0;
    const std::string out = Run("import '" + file + "' '" + programDir + "'", &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_EQ(out, "aecg_case: the document ends early: the element <a> begun on line 1 is not closed\n");
    std::string caseId, why;
    EXPECT_FALSE(ImportSingleAecgFile(file, programDir, caseId, why));
    EXPECT_EQ(why, "the document ends early: the element <a> begun on line 1 is not closed");
    EXPECT_EQ(ReadText(file), "<a>]");
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(fs::exists(programDir + "Archive/0000001"));
}

// A refused stamp once still rewrote the file: it added an empty
// <caseinformation/> and printed the document again (<digits></digits>
// became <digits/>). A refused stamp leaves the file byte for byte.
TEST_F(DriverTest, ARefusedStampLeavesTheFileByteForByte)
{
    std::vector<std::pair<std::string, std::string>> leads;
    for (const std::string& code : TwelveLeadCodes())
        leads.emplace_back(code, "1 2 3 4");
    const std::string good = MiniAecg(leads);
    const auto edited = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    const std::pair<const char*, std::string> documents[] = {
        {"no lead sequences", edited("xsi:type=\"SLIST_PQ\"", "xsi:type=\"GLIST_TS\"")},
        {"no digits", edited("<digits>1 2 3 4</digits>", "")},
        {"empty digits", edited("<digits>1 2 3 4</digits>", "<digits></digits>")},
    };
    const std::string file = source + "/refused.aECG";
    for (const auto& [what, text] : documents) {
        SCOPED_TRACE(what);
        WriteText(file, text);
        int status = 0;
        const std::string out = Run("stamp '" + file + "'", &status);
        EXPECT_EQ(status, 1) << out;
        EXPECT_EQ(ReadText(file), text) << "the file as it was";
    }
}

// Stamping a stamped file appended a second code and the import read the
// first: a document edited and stamped again was refused as "the
// integrity code does not match" after the stamp said it succeeded.
TEST_F(DriverTest, StampingAgainReplacesTheCode)
{
    const std::string file = source + "/again.aECG";
    MakeStampedAecg(file, "a", 12, false);
    int status = 0;
    std::string out = Run("stamp '" + file + "'", &status);
    ASSERT_EQ(status, 0) << out;
    const std::string once = ReadText(file);
    out = Run("stamp '" + file + "'", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(ReadText(file), once) << "stamped twice, the same file";
    // Every digits text edited: the code's lead is among them.
    std::string text = once;
    for (size_t at = text.find("<digits>"); at != std::string::npos; at = text.find("<digits>", at + 1))
        text.insert(at + 8, "7 ");
    WriteText(file, text);
    out = Run("stamp '" + file + "'", &status);
    ASSERT_EQ(status, 0) << out;
    const std::string twice = ReadText(file);
    size_t codes = 0;
    for (size_t at = twice.find("<uniquecode>"); at != std::string::npos; at = twice.find("<uniquecode>", at + 1))
        ++codes;
    EXPECT_EQ(codes, 1u);
    out = Run("import '" + file + "' '" + programDir + "'", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "0000001\n" + kMeasureHint);
}

// A real 10-s recording (LUDB 1) with a thirteenth lead, V3R, given first:
// it came in as a 12-lead case whose sample file held 13 channels, and the
// analysis read its leads interleaved wrong. It comes in as the twelve
// leads it has, sample for sample, and V3R is named as left out, by
// aecg_case and in the log of the import pass; so does one with V3R and V7.
TEST_F(DriverTest, ARecordingWithLeadsPastTheCasesLayoutComesInAsItsTwelveLeads)
{
    const std::string recording = std::string(RECORDINGS_DIR) + "/001/ecg.kdx";
    if (!fs::exists(recording))
        GTEST_SKIP() << "real recordings not found beside the checkout (shared/data/ludb-dev)";
    SetProgramFolder(temp.Path());
    const std::string caseFolder = temp.Path() + "/cases/001";
    fs::create_directories(caseFolder);
    fs::copy_file(recording, caseFolder + "/ecg.kdx");
    const std::string twelve = temp.Path() + "/001.aECG";
    int status = 0;
    std::string out = Run("export '" + caseFolder + "' '" + twelve + "'", &status);
    ASSERT_EQ(status, 0) << out;
    // The sequence of lead `from` again as lead `to`, before lead I.
    const auto withLead = [](std::string text, const std::string& from, const std::string& to) {
        const size_t code = text.find("<code code=\"MDC_ECG_LEAD_" + from + "\"");
        const size_t begin = text.rfind("<component>", code);
        std::string copy = text.substr(begin, text.find("</component>", code) + 12 - begin);
        copy.replace(copy.find("MDC_ECG_LEAD_" + from + "\""), 14 + from.size(), "MDC_ECG_LEAD_" + to + "\"");
        const size_t first = text.rfind("<component>", text.find("<code code=\"MDC_ECG_LEAD_I\""));
        return text.insert(first, copy + "\n");
    };
    const std::string file = source + "/001-13.aECG";
    WriteText(file, withLead(ReadText(twelve), "V1", "V3R"));
    out = Run("stamp '" + file + "'", &status);
    ASSERT_EQ(status, 0) << "the import takes it, so the stamp does: " << out;
    out = Run("import '" + file + "' '" + programDir + "'", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out, "0000001\naecg_case: case 0000001: lead MDC_ECG_LEAD_V3R left out: the case holds the 12 leads "
                   "I to V6\n" +
                       kMeasureHint);
    ExpectSameSamples(ReadRaw(programDir + "Archive/0000001/ecg.kdx"), ReadRaw(recording), 12);
    EXPECT_EQ(Row("0000001").SampleFasion, "10");

    fs::remove(file);
    WriteText(source + "/001-14.aECG", withLead(withLead(ReadText(twelve), "V6", "V7"), "V1", "V3R"));
    ASSERT_TRUE(AddCaseInformation(source + "/001-14.aECG"));
    ASSERT_EQ(StampAecgCode((source + "/001-14.aECG").c_str()), 1);
    EXPECT_EQ(CCaseImporter(programDir, Local()).RunPass().caseIds, std::vector<std::string> {"0000002"});
    ExpectSameSamples(ReadRaw(programDir + "Archive/0000002/ecg.kdx"), ReadRaw(recording), 12);
    EXPECT_NE(ReadText(temp.Path() + "/log/Log.txt")
                  .find("Import: case 0000002 made from file 001-14.aECG; leads MDC_ECG_LEAD_V3R, MDC_ECG_LEAD_V7 "
                        "left out: the case holds the 12 leads I to V6"),
              std::string::npos)
        << ReadText(temp.Path() + "/log/Log.txt");
    SetProgramFolder("");
}

// The stamp and the import agree: aecg_case stamps no document the import
// refuses for its rates or its leads' lengths; it says the import's reason
// and leaves the file as it was.
TEST_F(DriverTest, TheStampRefusesWhatTheImportRefusesForItsRatesOrLengths)
{
    std::vector<std::pair<std::string, std::string>> leads;
    for (const std::string& code : TwelveLeadCodes())
        leads.emplace_back(code, code == "MDC_ECG_LEAD_V4" ? "1 2 3" : "1 2 3 4");
    const std::string unequal = MiniAecg(leads, "0.001");
    for (auto& lead : leads)
        lead.second = "1 2 3 4";
    std::string twoRates = MiniAecg(leads, "0.001");
    twoRates.insert(twoRates.find("<origin", twoRates.find("MDC_ECG_LEAD_V5\"")),
                    "<increment value=\"0.002\" unit=\"s\"/>");
    const std::pair<std::string, std::string> cases[] = {
        {unequal, "the document's leads are of unequal length: lead MDC_ECG_LEAD_V4 has 3 samples, the other leads 4"},
        {twoRates, "the document's leads are sampled at more than one rate: 1000 a second (increment 0.001 s) and 500 "
                   "a second (increment 0.002 s)"},
        {MiniAecg(leads, "0.6667"), "the increment 0.6667 s gives 1.49993 samples a second"},
    };
    const std::string file = source + "/refused.aECG";
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(reason);
        WriteText(file, text);
        int status = 0;
        std::string out = Run("stamp '" + file + "'", &status);
        EXPECT_EQ(status, 1);
        EXPECT_NE(out.find("aecg_case: cannot stamp " + file + ": conversion failed: "), std::string::npos) << out;
        EXPECT_NE(out.find(reason), std::string::npos) << out;
        EXPECT_EQ(ReadText(file), text) << "the file as it was";
        ASSERT_TRUE(AddCaseInformation(file));
        ASSERT_EQ(StampAecgCode(file.c_str()), 1);
        out = Run("import '" + file + "' '" + programDir + "'", &status);
        EXPECT_EQ(status, 1);
        EXPECT_NE(out.find(reason), std::string::npos) << out;
    }
    EXPECT_EQ(Rows(), 0);
}

// Reasons that named only a count or the parser's code: a document that
// lacks one lead's digits, scale or origin, or its whole sequence, was
// refused as "only 11 Wilson leads"; one cut short as
// "XML_ERROR_PARSING at line 2". Each now says what is wrong.
TEST_F(DriverTest, RefusalsNameTheLeadAndWhatItLacks)
{
    std::vector<std::pair<std::string, std::string>> leads;
    for (const std::string& code : TwelveLeadCodes())
        leads.emplace_back(code, "10 20 30 40 50 60");
    const std::string good = MiniAecg(leads);
    // The sequence of lead V3, and the parts of its value.
    const size_t v3 = good.find("<code code=\"MDC_ECG_LEAD_V3\"");
    const size_t begin = good.rfind("<component><sequence>", v3);
    const size_t end = good.find("</component>", v3) + 12;
    const auto without = [&](const std::string& part) {
        std::string text = good;
        const size_t at = text.find(part, v3);
        text.erase(at, text.find("/>", at) + 2 - at);
        return text;
    };
    std::string noDigits = good;
    const size_t digits = noDigits.find("<digits>", v3);
    noDigits.erase(digits, noDigits.find("</digits>", digits) + 9 - digits);
    std::string noSequence = good;
    noSequence.erase(begin, end - begin);
    const std::pair<std::string, std::string> cases[] = {
        {noDigits, "lead MDC_ECG_LEAD_V3: it has no digits (value/digits)"},
        {without("<scale"), "lead MDC_ECG_LEAD_V3: it has no scale (value/scale)"},
        {without("<origin"), "lead MDC_ECG_LEAD_V3: it has no origin (value/origin)"},
        {noSequence, "the document has no sequence of lead MDC_ECG_LEAD_V3 (it holds 11 lead sequences)"},
    };
    const std::string file = source + "/lacking.aECG";
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(reason);
        WriteText(file, text);
        // aecg_case stamps only what the import takes: it refuses with the
        // import's reason and leaves the file as it was.
        int status = 0;
        std::string out = Run("stamp '" + file + "'", &status);
        EXPECT_EQ(status, 1);
        EXPECT_NE(out.find(reason), std::string::npos) << out;
        EXPECT_EQ(ReadText(file), text);
        // Stamped as a cart stamps it, the import refuses it the same way.
        ASSERT_TRUE(AddCaseInformation(file));
        ASSERT_EQ(StampAecgCode(file.c_str()), 1);
        out = Run("import '" + file + "' '" + programDir + "'", &status);
        EXPECT_EQ(status, 1);
        EXPECT_NE(out.find(reason), std::string::npos) << out;
    }

    // Cut short inside the digits of the fourth lead.
    MakeStampedAecg(file, "c");
    const std::string whole = ReadText(file);
    size_t cut = whole.find("<digits>");
    for (int lead = 1; lead < 4; ++lead)
        cut = whole.find("<digits>", cut + 1);
    WriteText(file, whole.substr(0, cut + 100));
    const int line = static_cast<int>(std::count(whole.begin(), whole.begin() + static_cast<long>(cut), '\n')) + 1;
    int status = 0;
    const std::string out = Run("import '" + file + "' '" + programDir + "'", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("the document ends early: the element <digits> begun on line " + std::to_string(line) +
                       " is not closed, nor 8 elements around it"),
              std::string::npos)
        << out;
    EXPECT_EQ(Rows(), 0);
}

// Each file set aside was logged again on every pass, by its place in the
// pass alone ("file 4 of 6"): with the dialog's pass every 10 s one foreign
// file wrote some 8,640 lines a day. A file is logged by name with its
// reason once, and again only when it changes.
// With the text index's data gone every file of every pass failed with the
// engine's words, logged for each file. A pass asks the database first:
// nothing is imported, the files stay, and the damage is named once.
TEST_F(ImportTest, APassIntoADamagedDatabaseImportsNothingAndSaysWhyOnce)
{
    SetProgramFolder(temp.Path());
    Insert("0000001");
    db.Close();
    ASSERT_TRUE(EmptyTableLeaf(programDir + kCaseDatabaseFile, "CaseText_data"));
    MakeStampedAecg(source + "/a.aECG", "a");
    MakeStampedAecg(source + "/b.aECG", "b");
    CSetAsideLog logged;
    CCaseImporter importer(programDir, Local());
    for (int pass = 0; pass < 3; ++pass) {
        const ImportPassResult result = importer.RunPass({}, nullptr, &logged);
        EXPECT_EQ(result.imported, 0);
        EXPECT_NE(result.error.find("the text index CaseText of the case table cannot be read"), std::string::npos)
            << result.error;
    }
    EXPECT_TRUE(fs::exists(source + "/a.aECG"));
    EXPECT_TRUE(fs::exists(source + "/b.aECG"));
    const std::string log = ReadText(temp.Path() + "/log/Log.txt");
    const std::string line = "Import: no file is imported: the case database " + programDir + kCaseDatabaseFile +
                             " is damaged (the text index CaseText of the case table cannot be read)";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    EXPECT_EQ(log.find("vtable"), std::string::npos) << log;
    SetProgramFolder("");
}

TEST_F(ImportTest, AFileSetAsideIsLoggedOnceByNameAndAgainWhenItChanges)
{
    SetProgramFolder(temp.Path());
    WriteText(source + "/foreign.aECG", "<AnnotatedECG><caseinformation/></AnnotatedECG>");
    WriteText(source + "/cut.aECG", "<AnnotatedECG>\n<component>");
    const std::string logFile = temp.Path() + "/log/Log.txt";
    const auto lines = [&](const std::string& name) {
        const std::string log = ReadText(logFile);
        size_t n = 0;
        for (size_t at = log.find("Import: file " + name + " not taken"); at != std::string::npos;
             at = log.find("Import: file " + name + " not taken", at + 1))
            ++n;
        return n;
    };
    CSetAsideLog logged;
    CCaseImporter importer(programDir, Local());
    for (int pass = 0; pass < 3; ++pass)
        importer.RunPass({}, nullptr, &logged);
    EXPECT_EQ(lines("foreign.aECG"), 1u) << ReadText(logFile);
    EXPECT_EQ(lines("cut.aECG"), 1u);
    EXPECT_NE(ReadText(logFile).find("Import: file cut.aECG not taken from the import source: the document ends early: "
                                     "the element <component> begun on line 2 is not closed, nor 1 element around it"),
              std::string::npos)
        << ReadText(logFile);

    // Changed, it is logged again, once.
    WriteText(source + "/foreign.aECG", "<AnnotatedECG><caseinformation/></AnnotatedECG>\n");
    for (int pass = 0; pass < 2; ++pass)
        importer.RunPass({}, nullptr, &logged);
    EXPECT_EQ(lines("foreign.aECG"), 2u);
    EXPECT_EQ(lines("cut.aECG"), 1u);
    SetProgramFolder("");
}

} // namespace
