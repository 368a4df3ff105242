// A case folder worked on through a copy: the case shows the whole old
// folder or the whole new one, and a run killed in between leaves a copy
// that start-up clears.

#include "CaseTestSupport.h"

#include "platform/AtomicFile.h"
#include "platform/WorkFileHold.h"
#include "platform/WorkFileOwner.h"
#include "platform/tests/EndedProcess.h"
#include "platform/tests/WorkHolderProcess.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/FileUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

class StagedCaseFolderTest : public CaseDatabaseTest {
protected:
    std::string Archive() const { return m_programDir + "Archive"; }
    std::string CaseFolder(const std::string& id) const { return Archive() + "/" + id; }

    void PutFiles(const std::string& folder, const Files& files)
    {
        for (const auto& [name, data] : files) {
            ASSERT_TRUE(MakeDirectoryPath(fs::path(folder + "/" + name).parent_path().string()));
            ASSERT_TRUE(WriteFileAtomically(folder + "/" + name, data));
        }
    }
    // Every file under a folder by its relative name, with its bytes.
    Files FolderFiles(const std::string& folder)
    {
        Files files;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
            if (!entry.is_regular_file())
                continue;
            std::string data;
            ReadWholeFile(entry.path().string(), data);
            files[fs::relative(entry.path(), folder).string()] = data;
        }
        return files;
    }
    std::vector<std::string> RootNames()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Archive()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static ino_t Inode(const std::string& path)
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    // The work of an analysis: one file replaced, one removed, one added.
    static void Work(const std::string& folder)
    {
        ASSERT_TRUE(WriteFileAtomically(folder + "/tmpecg.kdx", "new copy"));
        ASSERT_TRUE(fs::remove(folder + "/DiagnoseW.kdx"));
        ASSERT_TRUE(WriteFileAtomically(folder + "/qrs.kdx", "new beats"));
    }

    const Files m_old = {{"ecg.kdx", "the recording"},
                         {"tmpecg.kdx", "old copy"},
                         {"DiagnoseW.kdx", "old diagnosis"},
                         {"notes/remark.txt", "kept"}};
    const Files m_new = {{"ecg.kdx", "the recording"},
                         {"tmpecg.kdx", "new copy"},
                         {"qrs.kdx", "new beats"},
                         {"notes/remark.txt", "kept"}};
};

} // namespace

TEST_F(StagedCaseFolderTest, TheCaseShowsTheOldFolderUntilTheWholeNewOneTakesItsPlace)
{
    const std::string folder = CaseFolder("0000007");
    PutFiles(folder, m_old);
    ASSERT_EQ(::chmod(folder.c_str(), 0750), 0);
    const ino_t recording = Inode(folder + "/ecg.kdx");

    CStagedCaseFolder stage;
    ASSERT_TRUE(stage.Begin(folder + "/", kAnalysisStageKind));
    ASSERT_TRUE(stage.IsOpen());
    // The copy holds links to the case's files, not copies of the recording.
    EXPECT_EQ(Inode(stage.Work() + "/ecg.kdx"), recording);
    EXPECT_EQ(FolderFiles(stage.Work()), m_old);
    Work(stage.Work());
    EXPECT_EQ(FolderFiles(folder), m_old);
    stage.Abandon();
    EXPECT_EQ(FolderFiles(folder), m_old);
    EXPECT_EQ(RootNames(), std::vector<std::string> {"0000007"});

    ASSERT_TRUE(stage.Begin(folder, kAnalysisStageKind));
    Work(stage.Work());
    ASSERT_TRUE(stage.Commit());
    EXPECT_FALSE(stage.IsOpen());
    EXPECT_EQ(FolderFiles(folder), m_new);
    EXPECT_EQ(Inode(folder + "/ecg.kdx"), recording);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(RootNames(), std::vector<std::string> {"0000007"});

    // A copy destroyed unused leaves nothing behind.
    {
        CStagedCaseFolder unused;
        ASSERT_TRUE(unused.Begin(folder, kAnalysisStageKind));
        ASSERT_TRUE(WriteFileAtomically(unused.Work() + "/tmpecg.kdx", "a third copy"));
    }
    EXPECT_EQ(FolderFiles(folder), m_new);
    EXPECT_EQ(RootNames(), std::vector<std::string> {"0000007"});
    // No folder, no copy.
    EXPECT_FALSE(stage.Begin(CaseFolder("0000008"), kAnalysisStageKind));
    EXPECT_EQ(RootNames(), std::vector<std::string> {"0000007"});
}

TEST_F(StagedCaseFolderTest, StartUpClearsTheCopyOfAKilledRun)
{
    const std::string folder = CaseFolder("0000007");
    PutFiles(folder, m_old);
    ASSERT_TRUE(InsertCase(m_db, MakeCase("0000007")));
    // Killed while it worked: the copy stays beside the case.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CStagedCaseFolder stage;
        const bool begun = stage.Begin(folder, kAnalysisStageKind);
        if (begun)
            Work(stage.Work());
        _exit(begun ? 0 : 1); // no destructor runs, as in a killed process
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(RootNames().size(), 2u);
    // Killed where the exchange fell back to two renames, with the old folder
    // stepped aside: it comes back.
    PutFiles(Archive() + "/~analysis-0000009-abcdef/old", m_old);
    ASSERT_TRUE(InsertCase(m_db, MakeCase("0000009")));

    const InterruptedWorkReport report = RemoveInterruptedWork(m_db, Archive());
    EXPECT_EQ(report.stagesRemoved, 2);
    EXPECT_EQ(report.casesGivenBack, 1);
    EXPECT_EQ(RootNames(), (std::vector<std::string> {"0000007", "0000009"}));
    EXPECT_EQ(FolderFiles(folder), m_old);
    EXPECT_EQ(FolderFiles(CaseFolder("0000009")), m_old);
}

// A report read while the case was analysed again took some files before
// the exchange and some after. A reader holds the folder for the whole read:
// the exchange waits for it, and a copy begun from the old folder is never
// put in place over a newer one.
TEST_F(StagedCaseFolderTest, ReadersHoldOneStateOfTheFolderAndAStaleCopyIsNotPutInPlace)
{
    const std::string folder = CaseFolder("0000009");
    PutFiles(folder, m_old);
    {
        CCaseFolderRead read(folder);
        ASSERT_TRUE(read.IsOpen());
        // What Commit takes before the exchange cannot be had while a read lasts.
        const int writer = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        EXPECT_NE(::flock(writer, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(errno, EWOULDBLOCK);
        ::close(writer);
    }
    CCaseFolderRead none;
    EXPECT_FALSE(none.Open(CaseFolder("0000010")));

    CStagedCaseFolder first, second;
    ASSERT_TRUE(first.Begin(folder, kAnalysisStageKind));
    ASSERT_TRUE(second.Begin(folder, kAnalysisStageKind));
    Work(first.Work());
    ASSERT_TRUE(WriteFileAtomically(second.Work() + "/tmpecg.kdx", "a copy of the old state"));
    ASSERT_TRUE(first.Commit());
    std::string why;
    EXPECT_FALSE(second.Commit(&why));
    EXPECT_NE(why.find("was replaced"), std::string::npos) << why;
    EXPECT_EQ(FolderFiles(folder), m_new);
    EXPECT_EQ(RootNames(), std::vector<std::string> {"0000009"});
}

// A reader that took one file, then the next after an analysis was put in
// place, mixed two analyses. With the folder held, the exchange waits (its
// lock request shows as a blocked waiter in /proc/locks): every file the
// reader takes is of the old analysis, and the new one follows the read.
TEST_F(StagedCaseFolderTest, AnExchangeWaitsForAReadInProgress)
{
    const std::string folder = CaseFolder("0000011");
    PutFiles(folder, m_old);
    CStagedCaseFolder stage;
    ASSERT_TRUE(stage.Begin(folder, kAnalysisStageKind));
    Work(stage.Work());

    CCaseFolderRead read(folder);
    ASSERT_TRUE(read.IsOpen());
    std::string first;
    ASSERT_EQ(ReadWholeFile(folder + "/tmpecg.kdx", first), FileReadResult::Ok);
    const std::string inode = ":" + std::to_string(Inode(folder)) + " ";
    std::atomic<bool> committed {false};
    std::atomic<bool> done {false};
    std::thread writer([&] {
        committed = stage.Commit();
        done = true;
    });
    // The event: the exchange asks for the folder and is made to wait.
    bool waiting = false;
    while (!waiting && !done) {
        std::string locks;
        ASSERT_EQ(ReadWholeFile("/proc/locks", locks), FileReadResult::Ok);
        for (size_t at = locks.find("-> FLOCK"); at != std::string::npos && !waiting;
             at = locks.find("-> FLOCK", at + 1))
            waiting = locks.substr(at, locks.find('\n', at) - at).find(inode) != std::string::npos;
        std::this_thread::yield();
    }
    Files taken = FolderFiles(folder);
    taken["tmpecg.kdx"] = first;
    EXPECT_EQ(taken, m_old);
    EXPECT_FALSE(committed);
    read.Close();
    writer.join();
    EXPECT_TRUE(committed);
    EXPECT_EQ(FolderFiles(folder), m_new);
}

// A window read its files again on every paint, so an analysis put in place
// while it was open came into the picture file by file. Files opened from
// one state read that state, whole, until they are opened again; an
// analysis put in place meanwhile takes no lock the window holds.
TEST_F(StagedCaseFolderTest, FilesOpenedFromOneStateReadThatStateAfterAnExchange)
{
    const std::string folder = CaseFolder("0000012");
    PutFiles(folder, m_old);
    const std::vector<std::string> paths = {folder + "/tmpecg.kdx", folder + "/DiagnoseW.kdx", folder + "/qrs.kdx",
                                            folder + "/notes/remark.txt"};
    CCaseFileSet files;
    ASSERT_TRUE(files.Open(paths));
    EXPECT_TRUE(files.Current());
    EXPECT_FALSE(files.Has(paths[2])); // no beats yet

    CStagedCaseFolder stage;
    ASSERT_TRUE(stage.Begin(folder, kAnalysisStageKind));
    Work(stage.Work());
    ASSERT_TRUE(stage.Commit());
    ASSERT_EQ(FolderFiles(folder), m_new);

    EXPECT_FALSE(files.Current());
    const auto read = [&files](const std::string& path) {
        std::string data(files.Length(path), '\0');
        data.resize(files.ReadAt(path, 0, data.data(), data.size()));
        return data;
    };
    EXPECT_EQ(read(paths[0]), "old copy");
    EXPECT_EQ(read(paths[1]), "old diagnosis");
    EXPECT_FALSE(files.Has(paths[2]));
    EXPECT_EQ(read(paths[3]), "kept");
    char tail[8] = {};
    EXPECT_EQ(files.ReadAt(paths[0], 4, tail, sizeof tail), 4u);
    EXPECT_EQ(std::string(tail, 4), "copy");
    EXPECT_EQ(files.ReadAt(paths[0], 8, tail, sizeof tail), 0u);

    ASSERT_TRUE(files.Open(paths));
    EXPECT_TRUE(files.Current());
    EXPECT_EQ(read(paths[0]), "new copy");
    EXPECT_FALSE(files.Has(paths[1]));
    EXPECT_EQ(read(paths[2]), "new beats");
    // A module's set put in place beside them changes none of them.
    ASSERT_TRUE(WriteCaseFileSet(MakeCasePaths(folder), [](const CasePaths& staged) {
        return WriteFileAtomically(staged.hrv, "module result");
    }));
    EXPECT_TRUE(files.Current());
    EXPECT_FALSE(files.Open({CaseFolder("0000013") + "/tmpecg.kdx"}));
}

// A start-up beside a tool's re-analysis removed the tool's stage, and the
// re-analysis failed ("cannot write the new files ..."); a stage a kill
// left after its exchange, its owner file taken first by the cut-off
// removal, stayed beside the case for good. Every clean-up of stages keeps
// a live run's stage and clears what a killed run left.
TEST_F(StagedCaseFolderTest, EveryCleanUpOfStagesKeepsALiveRunsStageAndClearsAKilledRunsOnes)
{
    const std::string folder = CaseFolder("0000007");
    PutFiles(folder, m_old);
    WorkFileOwner ended = ThisWorkFileOwner();
    ended.pid = EndedProcessId();
    const struct {
        const char* what;
        std::function<void()> sweep;
        bool clearsImports; // the case's own clean-up looks at its case's stages only
    } sweeps[] = {
        {"the start-up's", [&] { RemoveInterruptedStages(Archive()); }, true},
        {"a writer's", [&] { EXPECT_TRUE(CStagedCaseFolder().Begin(folder, kModuleStageKind)); }, false},
    };
    const auto count = [this](const std::string& head) {
        const std::vector<std::string> names = RootNames();
        return std::count_if(names.begin(), names.end(),
                             [&head](const std::string& name) { return name.rfind(head, 0) == 0; });
    };
    for (const auto& sweep : sweeps) {
        SCOPED_TRACE(sweep.what);
        // A kill between the exchange and the stage's removal: the old
        // folder half removed, the owner file gone; and one left empty.
        PutFiles(Archive() + "/~module-0000007-cutoff/old", {{"ecg.kdx", "the earlier analysis"}});
        ASSERT_TRUE(MakeDirectoryPath(Archive() + "/~module-0000007-emptyy"));
        // Live runs: a re-analysis, a module whose tag names no process this
        // system can see (another process namespace), an import whose
        // stage has no owner file.
        CWorkHolderProcess analysis, module, import;
        ASSERT_TRUE(analysis.Start([&] { return (new CStagedCaseFolder)->Begin(folder, kAnalysisStageKind); }));
        ASSERT_TRUE(module.Start([&] {
            auto* stage = new CStagedCaseFolder;
            return stage->Begin(folder, kModuleStageKind) &&
                   WriteFileAtomically(fs::path(stage->Work()).parent_path().string() + "/" + kStageOwnerFile,
                                       FormatWorkFileOwner(ended));
        }));
        ASSERT_TRUE(import.Start(
            [&] { return !MakeStageFolder(Archive(), kImportStageKind, "", *new CWorkFileHold).empty(); }));

        sweep.sweep();
        EXPECT_EQ(count("~analysis-0000007-"), 1);
        EXPECT_EQ(count("~module-0000007-"), 1);
        EXPECT_EQ(count("~import--"), 1);
        EXPECT_FALSE(fs::exists(Archive() + "/~module-0000007-cutoff"));
        EXPECT_FALSE(fs::exists(Archive() + "/~module-0000007-emptyy"));

        analysis.Kill();
        module.Kill();
        import.Kill();
        sweep.sweep();
        EXPECT_EQ(count("~analysis-"), 0);
        EXPECT_EQ(count("~module-"), 0);
        EXPECT_EQ(count("~import-"), sweep.clearsImports ? 0 : 1);
        EXPECT_EQ(FolderFiles(folder), m_old);
        RemoveInterruptedStages(Archive());
        ASSERT_EQ(RootNames(), std::vector<std::string> {"0000007"});
    }
}

// module_case put a new copy of the whole case folder in place on every run
// though it changed no file, so a re-analysis beside it found its folder
// replaced and failed. A copy that holds what the folder holds puts nothing
// in place; one that changes anything puts the whole copy in place.
TEST_F(StagedCaseFolderTest, AWorkThatChangesNothingPutsNothingInPlace)
{
    const std::string folder = CaseFolder("0000007");
    PutFiles(folder, m_old);
    const ino_t kept = Inode(folder);
    CCaseFileSet files;
    ASSERT_TRUE(files.Open({folder + "/tmpecg.kdx", folder + "/notes/remark.txt"}));
    const auto rewrite = [](const std::string& path, const std::string& data, unsigned mode = 0644) {
        return fs::remove(path) && WriteFileAtomically(path, data, nullptr, mode);
    };
    const struct {
        const char* what;
        std::function<bool(const std::string& work)> work;
    } same[] = {
        {"nothing written", [](const std::string&) { return true; }},
        {"a file written again with its bytes",
         [](const std::string& work) { return WriteFileAtomically(work + "/tmpecg.kdx", "old copy"); }},
        {"a file removed and made again",
         [&](const std::string& work) { return rewrite(work + "/notes/remark.txt", "kept"); }},
        {"a file made and removed",
         [](const std::string& work) {
             return WriteFileAtomically(work + "/hrv.kdx", "x") && fs::remove(work + "/hrv.kdx");
         }},
    };
    for (const auto& row : same) {
        SCOPED_TRACE(row.what);
        CStagedCaseFolder stage;
        ASSERT_TRUE(stage.Begin(folder, kModuleStageKind));
        ASSERT_TRUE(row.work(stage.Work()));
        std::string why;
        EXPECT_TRUE(stage.Commit(&why)) << why;
        EXPECT_EQ(Inode(folder), kept);
        EXPECT_TRUE(files.Current());
        EXPECT_EQ(FolderFiles(folder), m_old);
        EXPECT_EQ(RootNames(), std::vector<std::string> {"0000007"});
    }
    // The same through a module's set of files.
    ASSERT_TRUE(WriteCaseFileSet(MakeCasePaths(folder), [](const CasePaths& staged) {
        return WriteFileAtomically(staged.filtered[kWilsonLeads], "old copy");
    }));
    EXPECT_EQ(Inode(folder), kept);

    const struct {
        const char* what;
        std::function<bool(const std::string& work)> work;
    } changes[] = {
        {"one byte", [](const std::string& work) { return WriteFileAtomically(work + "/tmpecg.kdx", "old copz"); }},
        {"a file's mode", [&](const std::string& work) { return rewrite(work + "/tmpecg.kdx", "old copz", 0600); }},
        {"a new file", [](const std::string& work) { return WriteFileAtomically(work + "/hrv.kdx", ""); }},
        {"a file removed", [](const std::string& work) { return fs::remove(work + "/DiagnoseW.kdx"); }},
        {"a new empty folder", [](const std::string& work) { return fs::create_directory(work + "/empty"); }},
    };
    for (const auto& row : changes) {
        SCOPED_TRACE(row.what);
        const ino_t before = Inode(folder);
        CStagedCaseFolder stage;
        ASSERT_TRUE(stage.Begin(folder, kModuleStageKind));
        ASSERT_TRUE(row.work(stage.Work()));
        ASSERT_TRUE(stage.Commit());
        EXPECT_NE(Inode(folder), before);
    }
    EXPECT_EQ(
        FolderFiles(folder),
        (Files {
            {"ecg.kdx", "the recording"}, {"tmpecg.kdx", "old copz"}, {"hrv.kdx", ""}, {"notes/remark.txt", "kept"}}));
}

// Two writers of different files: the one whose copy was overtaken by the
// other's does its work again on the new state, so both land. The other
// writer runs, by the first one's hand, while the first one works.
TEST_F(StagedCaseFolderTest, TwoWritersOfDifferentFilesBothLand)
{
    const std::string folder = CaseFolder("0000007");
    PutFiles(folder, m_old);
    const CasePaths paths = MakeCasePaths(folder);
    std::vector<std::string> seen; // the other writer's file in each copy of this one
    std::string why;
    ASSERT_TRUE(WriteCaseFileSet(
        paths,
        [&](const CasePaths& staged) {
            if (seen.empty()) {
                std::thread other([&] {
                    EXPECT_TRUE(WriteCaseFileSet(
                        paths, [](const CasePaths& s) { return WriteFileAtomically(s.hrv, "the other writer's"); }));
                });
                other.join();
            }
            std::string theirs;
            ReadWholeFile(staged.hrv, theirs);
            seen.push_back(theirs);
            return WriteFileAtomically(staged.qt, "this writer's");
        },
        &why))
        << why;
    EXPECT_EQ(seen, (std::vector<std::string> {"", "the other writer's"}));
    Files both = m_old;
    both["hrv.kdx"] = "the other writer's";
    both["qt.kdx"] = "this writer's";
    EXPECT_EQ(FolderFiles(folder), both);
    EXPECT_EQ(RootNames(), std::vector<std::string> {"0000007"});
}

// A module whose write failed said "cannot write <stage>/files/hrv.kdx":
// the stage is gone by the time the text is read, and is no place the user
// knows. The failure names the case's own file and why, for the folder's
// paths and its name alike; the case stays as it was.
TEST_F(StagedCaseFolderTest, AFailedWriteNamesTheCasesOwnFileAndWhy)
{
    const std::string folder = CaseFolder("0000007");
    PutFiles(folder, m_old);
    ASSERT_TRUE(MakeDirectoryPath(folder + "/hrv.kdx")); // no file can take its place
    const auto write = [](const CasePaths& staged, std::string& why) {
        return WriteFileAtomically(staged.qt, "new") && WriteFileAtomically(staged.hrv, "new", &why);
    };
    for (const bool byPaths : {true, false}) {
        SCOPED_TRACE(byPaths ? "paths" : "folder");
        std::string error;
        EXPECT_FALSE(byPaths ? WriteCaseFileSet(MakeCasePaths(folder), write, &error)
                             : WriteCaseFileSet(folder, write, &error));
        EXPECT_NE(error.find("cannot put in place " + folder + "/hrv.kdx: " + std::strerror(EISDIR)), std::string::npos)
            << error;
        EXPECT_EQ(error.find("~module"), std::string::npos) << error;
        EXPECT_EQ(FolderFiles(folder), m_old);
        EXPECT_EQ(RootNames(), std::vector<std::string> {"0000007"});
    }
}

// A writer overtaken on every attempt gives up after a bounded number of
// them and says so; the case holds the other writers' work only.
TEST_F(StagedCaseFolderTest, AWriterOvertakenEveryTimeGivesUpAndSaysSo)
{
    const std::string folder = CaseFolder("0000007");
    PutFiles(folder, m_old);
    const CasePaths paths = MakeCasePaths(folder);
    int attempts = 0;
    std::string why;
    EXPECT_FALSE(WriteCaseFileSet(
        paths,
        [&](const CasePaths& staged) {
            const std::string version = "version " + std::to_string(++attempts);
            std::thread other([&] {
                EXPECT_TRUE(
                    WriteCaseFileSet(paths, [&](const CasePaths& s) { return WriteFileAtomically(s.hrv, version); }));
            });
            other.join();
            return WriteFileAtomically(staged.qt, "this writer's");
        },
        &why));
    EXPECT_EQ(attempts, kStagedWorkAttempts);
    EXPECT_NE(why.find("was replaced"), std::string::npos) << why;
    EXPECT_NE(why.find(std::to_string(kStagedWorkAttempts) + " times"), std::string::npos) << why;
    Files others = m_old;
    others["hrv.kdx"] = "version " + std::to_string(kStagedWorkAttempts);
    EXPECT_EQ(FolderFiles(folder), others);
    EXPECT_EQ(RootNames(), std::vector<std::string> {"0000007"});
}

// The start-up removed a killed run's stage even when the case's only copy
// in it could not be put back: the case was lost. It stays in the stage.
TEST_F(StagedCaseFolderTest, AStageWhoseCaseCannotBePutBackStays)
{
    PutFiles(Archive() + "/~analysis-0000009-abcdef/old", m_old);
    // Something that is no folder holds the case's name.
    ASSERT_TRUE(WriteFileAtomically(CaseFolder("0000009"), "not a case folder"));
    const InterruptedWorkReport report = RemoveInterruptedStages(Archive());
    EXPECT_EQ(report.stagesRemoved, 0);
    EXPECT_EQ(FolderFiles(Archive() + "/~analysis-0000009-abcdef/old"), m_old);
}

// ext4 hands a freed folder's inode to the next folder made. A writer that
// told the case folder by its device and inode alone took a folder replaced
// again and again, until it had the old number, for the one it copied, and
// put its stale copy over the newer work.
TEST_F(StagedCaseFolderTest, AFolderReplacedUnderTheSameInodeNumberIsStillTakenAsReplaced)
{
    const std::string folder = CaseFolder("0000011");
    const Files flat = {{"ecg.kdx", "the recording"}, {"tmpecg.kdx", "old copy"}, {"DiagnoseW.kdx", "old diagnosis"}};
    PutFiles(folder, flat);
    CStagedCaseFolder stale;
    ASSERT_TRUE(stale.Begin(folder, kAnalysisStageKind));
    const ino_t copied = Inode(folder);
    ASSERT_TRUE(WriteFileAtomically(stale.Work() + "/tmpecg.kdx", "a copy of the old state"));

    // Another writer's exchanges, as a stage of links and SwapInCaseFolder
    // make them, until the file system gives the case folder its first
    // inode number back (or it plainly will not).
    std::string newest;
    for (int round = 0; round < 500; ++round) {
        std::string stage = Archive() + "/~analysis-0000011-XXXXXX";
        ASSERT_NE(::mkdtemp(stage.data()), nullptr);
        ASSERT_EQ(::mkdir((stage + "/files").c_str(), 0755), 0);
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename() != "tmpecg.kdx") {
                ASSERT_EQ(::link(entry.path().c_str(), (stage + "/files/" + entry.path().filename().string()).c_str()),
                          0);
            }
        }
        newest = "version " + std::to_string(round);
        std::ofstream(stage + "/files/tmpecg.kdx") << newest;
        ASSERT_EQ(::rename(folder.c_str(), (stage + "/old").c_str()), 0);
        ASSERT_EQ(::rename((stage + "/files").c_str(), folder.c_str()), 0);
        fs::remove_all(stage);
        if (Inode(folder) == copied)
            break;
    }
    std::string why;
    EXPECT_FALSE(stale.Commit(&why));
    EXPECT_NE(why.find("was replaced"), std::string::npos) << why;
    Files others = flat;
    others["tmpecg.kdx"] = newest;
    EXPECT_EQ(FolderFiles(folder), others);
}
