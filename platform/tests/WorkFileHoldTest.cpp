// Whether work is abandoned: a start-up clean-up removed a live tool run's
// stage (it did not look at the owner), and a stage whose owner file a
// cut-off removal had taken first was never removed by any clean-up. The
// hold a live process keeps decides; the owner tag speaks only for work
// nobody holds.
#include "platform/AtomicFile.h"
#include "platform/WorkFileHold.h"
#include "platform/WorkFileOwner.h"
#include "platform/tests/EndedProcess.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/WorkHolderProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::string TagOf(long pid)
{
    WorkFileOwner owner = ThisWorkFileOwner();
    owner.pid = pid;
    return FormatWorkFileOwner(owner);
}

// Makes the work at `path`: a folder, or a file with some bytes.
bool MakeWork(const std::string& path, bool folder)
{
    return folder ? ::mkdir(path.c_str(), 0700) == 0 : WriteFileAtomically(path, "part of the work");
}

} // namespace

TEST(WorkFileHold, WorkIsAbandonedOnlyWhenNoProcessHoldsItAndItsTagNamesNoLiveWriter)
{
    const std::string ended = TagOf(EndedProcessId());
    const std::string live = TagOf(::getpid()); // a writer of an earlier version, which held nothing
    WorkFileOwner elsewhere = ThisWorkFileOwner();
    elsewhere.machine = elsewhere.machine == "0000abcd" ? "0000abce" : "0000abcd";
    elsewhere.pid = EndedProcessId();
    const struct {
        const char* what;
        bool held;   // a live process holds it
        bool killed; // the holder was killed
        std::string tag;
        bool abandoned;
    } cases[] = {
        {"held, no tag yet", true, false, "", false},
        // A tag the system cannot prove (a process id of another namespace).
        {"held, the tag of an ended process", true, false, ended, false},
        {"the holder killed, no tag", true, true, "", true},
        {"the holder killed, its tag", true, true, ended, true},
        {"not held, no tag", false, false, "", true},
        {"not held, the tag of a live writer", false, false, live, false},
        {"not held, the tag of an ended writer", false, false, ended, true},
        {"not held, the tag of another machine", false, false, FormatWorkFileOwner(elsewhere), false},
        {"not held, a tag that is none", false, false, "not a tag", false},
    };
    TempFolder folder;
    int n = 0;
    for (const bool isFolder : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (isFolder ? " (folder)" : " (file)"));
            const std::string path = folder / ("work" + std::to_string(n++));
            CWorkHolderProcess holder;
            if (c.held)
                ASSERT_TRUE(holder.Start(
                    [&] { return MakeWork(path, isFolder) && (new CWorkFileHold)->HoldNewWorkFile(path); }));
            else
                ASSERT_TRUE(MakeWork(path, isFolder));
            if (c.killed)
                holder.Kill();
            CWorkFileHold sweep;
            EXPECT_EQ(TakeAbandonedWorkFile(path, c.tag, sweep), c.abandoned);
            EXPECT_EQ(sweep.IsHeld(), c.abandoned);
        }
    }
    CWorkFileHold sweep;
    EXPECT_FALSE(TakeAbandonedWorkFile(folder / "missing", "", sweep));
    // Neither a link nor a FIFO is work, whatever its name.
    ASSERT_TRUE(MakeWork(folder / "target", true));
    fs::create_directory_symlink(folder / "target", folder / "link");
    EXPECT_FALSE(TakeAbandonedWorkFile(folder / "link", "", sweep));
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(TakeAbandonedWorkFile(folder / "fifo", "", sweep));
}

// A clean-up that came between the making of new work and its hold took it:
// the maker's hold fails and it makes other work, instead of working in a
// folder that is being removed. A maker that holds its work first keeps it.
TEST(WorkFileHold, NewWorkACleanUpTookFirstIsNotHeld)
{
    TempFolder folder;
    const std::string taken = folder / "taken";
    ASSERT_TRUE(MakeWork(taken, true));
    CWorkFileHold sweep;
    ASSERT_TRUE(TakeAbandonedWorkFile(taken, "", sweep));
    fs::remove_all(taken);
    sweep.Release();
    CWorkFileHold maker;
    EXPECT_FALSE(maker.HoldNewWorkFile(taken));
    EXPECT_FALSE(maker.IsHeld());

    const std::string kept = folder / "kept";
    ASSERT_TRUE(MakeWork(kept, true));
    ASSERT_TRUE(maker.HoldNewWorkFile(kept));
    // Asked from this process too: a hold is the work's, not the process's.
    EXPECT_FALSE(TakeAbandonedWorkFile(kept, "", sweep));
    maker.Release();
    EXPECT_TRUE(TakeAbandonedWorkFile(kept, "", sweep));
}

// The owner tags, the owner files and the holds are read in one place only:
// a clean-up that judged a tag itself would go round the hold.
TEST(WorkFileHold, EveryCleanUpAsksTheOneQuestion)
{
    const fs::path root = SOURCE_ROOT;
    ASSERT_TRUE(fs::is_regular_file(root / "platform/WorkFileHold.cpp")) << root;
    // The clean-ups of work there are, by file and function.
    const std::pair<const char*, const char*> sweeps[] = {
        {"workstation/casestore/InterruptedWork.cpp", "RemoveAbandonedStage"},
        {"workstation/casestore/InterruptedWork.cpp", "RemoveInterruptedStages"},
        {"workstation/casestore/StagedCaseFolder.cpp", "RemoveKilledStages"},
        {"workstation/casestore/CaseArchiveTransfer.cpp", "RemoveStaleBackupFiles"},
        {"casefetch/CaseData.cpp", "RemoveKilledDownloads"},
        {"platform/AtomicFile.cpp", "RemoveAbandonedTemporaries"},
    };
    // A definition starts at the line's start and has its body after the
    // closing parenthesis; calls are indented, declarations end in ';'.
    const auto body = [&](const fs::path& file, const std::string& function) {
        std::ifstream in(root / file);
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (size_t at = source.find(" " + function + "("); at != std::string::npos;
             at = source.find(" " + function + "(", at + 1)) {
            const size_t line = source.rfind('\n', at) + 1;
            const size_t open = source.find("\n{", at);
            if (source[line] == ' ' || open == std::string::npos || source.find(';', at) < open)
                continue;
            return source.substr(at, source.find("\n}\n", open) - at);
        }
        return std::string();
    };
    for (const auto& [file, function] : sweeps) {
        const std::string text = body(file, function);
        ASSERT_FALSE(text.empty()) << function << " in " << file;
        const bool asks = text.find("TakeAbandonedWorkFile(") != std::string::npos ||
                          text.find("RemoveAbandonedStage(") != std::string::npos;
        EXPECT_TRUE(asks) << function << " decides by itself what is abandoned";
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path relative = fs::relative(entry.path(), root);
        const std::string name = relative.string();
        if (name.rfind("build", 0) == 0 || name.rfind(".git", 0) == 0 || name.find("/tests/") != std::string::npos ||
            name.rfind("platform/WorkFile", 0) == 0 || !entry.is_regular_file() ||
            (entry.path().extension() != ".cpp" && entry.path().extension() != ".h"))
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str().find("IsWorkFileOwnerGone("), std::string::npos)
            << name << " judges an owner tag itself; ask TakeAbandonedWorkFile";
    }
}
