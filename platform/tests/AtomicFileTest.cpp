#include "platform/AtomicFile.h"

#include "platform/WorkFileHold.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/WorkHolderProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

size_t EntryCount(const std::string& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++count;
    return count;
}

TEST(AtomicFile, WriteReplacesAndKeepsTheMode)
{
    TempFolder dir;
    const std::string path = dir / "data.txt";
    ASSERT_TRUE(WriteFileAtomically(path, "first", nullptr, 0600));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(WriteFileAtomically(path, std::string("second\0with nul", 15)));
    std::string data;
    ASSERT_EQ(ReadWholeFile(path, data), FileReadResult::Ok);
    EXPECT_EQ(data, std::string("second\0with nul", 15));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
}

TEST(AtomicFile, ReadResults)
{
    TempFolder dir;
    std::string data = "stale";
    std::string error;
    EXPECT_EQ(ReadWholeFile(dir / "missing", data, &error), FileReadResult::Missing);
    EXPECT_EQ(data, "");
    EXPECT_EQ(ReadWholeFile(dir.Path(), data, &error), FileReadResult::Error);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(WriteFileAtomically(dir / "no/folder/file", "x", &error));
    EXPECT_FALSE(WriteFileAtomically(dir / "", "x", &error));
}

// A FIFO once blocked the reader in open() until a writer came, and a
// device such as /dev/zero grew the data without end. A hang here ends at
// the test's time limit.
TEST(AtomicFile, ReadsOnlyRegularFiles)
{
    TempFolder dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string data = "stale";
    std::string error;
    EXPECT_EQ(ReadWholeFile(fifo, data, &error), FileReadResult::Error);
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_EQ(data, "");
    EXPECT_EQ(ReadWholeFile("/dev/zero", data), FileReadResult::Error);
    EXPECT_EQ(OpenRegularFileForReading(fifo), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(CopyFileAtomically(fifo, dir / "copy", false, &error));
    EXPECT_FALSE(fs::exists(dir / "copy"));
    // A symbolic link to a regular file is read.
    TempFolder::WriteFile(dir / "plain", "text");
    fs::create_symlink(dir / "plain", dir / "link");
    EXPECT_EQ(ReadWholeFile(dir / "link", data), FileReadResult::Ok);
    EXPECT_EQ(data, "text");
}

TEST(AtomicFile, ReadStopsAtItsLimit)
{
    TempFolder dir;
    const std::string path = dir / "data";
    TempFolder::WriteFile(path, std::string(100000, 'x'));
    std::string data;
    std::string error;
    EXPECT_EQ(ReadWholeFile(path, data, &error, 100000), FileReadResult::Ok);
    EXPECT_EQ(data.size(), 100000u);
    EXPECT_EQ(ReadWholeFile(path, data, &error, 99999), FileReadResult::Error);
    EXPECT_NE(error.find("larger than 99999 bytes"), std::string::npos) << error;
    EXPECT_EQ(data, "");
    // The default limit: a sparse file one byte over it is refused.
    {
        std::ofstream grow(path, std::ios::binary | std::ios::trunc);
    }
    fs::resize_file(path, kWholeFileReadLimit + 1);
    EXPECT_EQ(ReadWholeFile(path, data), FileReadResult::Error);
    EXPECT_EQ(data, "");
}

TEST(AtomicFile, CopyAndRenameWithoutReplacing)
{
    TempFolder dir;
    TempFolder::WriteFile(dir / "a", "alpha");
    TempFolder::WriteFile(dir / "b", "beta");
    fs::permissions(dir / "a", fs::perms::owner_read);
    ASSERT_TRUE(CopyFileAtomically(dir / "a", dir / "c", true));
    EXPECT_EQ(TempFolder::ReadFile(dir / "c"), "alpha");
    EXPECT_EQ(fs::status(dir / "c").permissions() & fs::perms::all, fs::perms::owner_read);

    EXPECT_FALSE(CopyFileAtomically(dir / "a", dir / "b", true));
    EXPECT_EQ(TempFolder::ReadFile(dir / "b"), "beta");
    ASSERT_TRUE(CopyFileAtomically(dir / "a", dir / "b", false));
    EXPECT_EQ(TempFolder::ReadFile(dir / "b"), "alpha");
    EXPECT_FALSE(CopyFileAtomically(dir / "missing", dir / "d", false));
    EXPECT_FALSE(CopyFileAtomically(dir.Path(), dir / "d", false));

    TempFolder::WriteFile(dir / "b", "beta");
    errno = 0;
    EXPECT_FALSE(RenameWithoutReplacing(dir / "a", dir / "b"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(TempFolder::ReadFile(dir / "b"), "beta");
    ASSERT_TRUE(RenameWithoutReplacing(dir / "a", dir / "e"));
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(EntryCount(dir.Path()), 3u); // b, c, e: no temporaries left
}

// A process killed while it writes once left "<file>.tmp-XXXXXX" behind
// (an export folder collected them). Killed before the commit, a writer
// leaves the folder as it was; the old file, when there is one, stays.
TEST(AtomicFile, AWriterKilledBeforeItsCommitLeavesNothing)
{
    TempFolder dir;
    const std::string path = dir / "export.xml";
    for (const bool existing : {false, true}) {
        if (existing)
            ASSERT_TRUE(WriteFileAtomically(path, "old"));
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            CAtomicFileWriter writer(path);
            if (writer.Open(0644) && writer.Write(std::string(1 << 20, 'x')))
                raise(SIGKILL);
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(EntryCount(dir.Path()), existing ? 1u : 0u);
        if (existing)
            EXPECT_EQ(TempFolder::ReadFile(path), "old");
    }
    // And a commit still works both ways.
    CAtomicFileWriter replace(path);
    ASSERT_TRUE(replace.Open(0600) && replace.Write("new") && replace.Commit(true));
    EXPECT_EQ(TempFolder::ReadFile(path), "new");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    CAtomicFileWriter keep(path);
    ASSERT_TRUE(keep.Open(0600) && keep.Write("newer"));
    EXPECT_FALSE(keep.Commit(false));
    CAtomicFileWriter fresh(dir / "fresh.xml");
    ASSERT_TRUE(fresh.Open(0640) && fresh.Write("fresh") && fresh.Commit(false));
    EXPECT_EQ(TempFolder::ReadFile(dir / "fresh.xml"), "fresh");
    EXPECT_EQ(EntryCount(dir.Path()), 2u);
}

// Whether another open of the file `fd` is open on could take it for
// itself (the question a clean-up asks), through the process's own view of
// the descriptor, which also reaches a file with no name.
bool OthersCouldTake(int fd)
{
    const int other = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (other < 0)
        return false;
    const bool taken = ::flock(other, LOCK_EX | LOCK_NB) == 0;
    ::close(other);
    return taken;
}

// The descriptor this process has open on a file in `folder` other than
// `except`: the writer's temporary. -1 for none.
int TemporaryIn(const std::string& folder, const std::string& except)
{
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (!error && target.rfind(folder + "/", 0) == 0 && target != except)
            return std::stoi(entry.path().filename().string());
    }
    return -1;
}

// A writer killed after it named its temporary and before the rename left
// a whole copy that nothing could tell from a live writer's. A writer holds
// its temporary from its making until it is in place, as every work file
// is held.
TEST(AtomicFile, AWriterHoldsItsTemporaryUntilItIsInPlace)
{
    TempFolder dir;
    const std::string path = dir / "doc.xml";
    CAtomicFileWriter writer(path);
    ASSERT_TRUE(writer.Open(0644) && writer.Write("new"));
    const int temporary = TemporaryIn(dir.Path(), path);
    ASSERT_GE(temporary, 0);
    EXPECT_FALSE(OthersCouldTake(temporary)) << "the writer holds it";
    ASSERT_TRUE(writer.Commit(true));
    const int done = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(done, 0);
    EXPECT_TRUE(OthersCouldTake(done)) << "the file in place is held no longer";
    ::close(done);
}

// The temporaries a writer of a file leaves when it dies are removed by
// name ("<file>.tmp-" and six letters or digits) when no live writer holds
// them; nothing else goes.
TEST(AtomicFile, TemporariesDeadWritersLeftAreRemovedAndALiveWritersKept)
{
    TempFolder dir;
    const std::string path = dir / "doc.aECG";
    ASSERT_TRUE(WriteFileAtomically(path, "document"));
    // Made as a writer makes its temporary: open, and held from then on.
    const auto madeAndHeld = [](const std::string& temp) {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        return fd >= 0 && (new CWorkFileHold)->HoldOpenWorkFile(fd);
    };
    CWorkHolderProcess killed, live;
    ASSERT_TRUE(killed.Start([&] { return madeAndHeld(path + ".tmp-Ki11ed"); }));
    killed.Kill();
    ASSERT_TRUE(live.Start([&] { return madeAndHeld(path + ".tmp-L1veOn"); }));
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {"doc.aECG.tmp-Ki11ed", true},  // its writer was killed
        {"doc.aECG.tmp-0ld0ne", true},  // of a writer that held nothing, long gone
        {"doc.aECG.tmp-L1veOn", false}, // a live writer's
        {"doc.aECG.tmp-short", false},
        {"doc.aECG.tmp-Ab12Cd.x", false},
        {"doc.aECG.tmp-Ab-2Cd", false},
        {"other.aECG.tmp-Ab12Cd", false},
        {"doc.aECG", false},
    };
    TempFolder::WriteFile(dir / "doc.aECG.tmp-0ld0ne", "a whole copy");
    for (const auto& c : cases)
        if (!fs::exists(dir / c.name))
            TempFolder::WriteFile(dir / c.name, "x");
    fs::create_directory(dir / "doc.aECG.tmp-Fo1der");
    EXPECT_EQ(RemoveAbandonedTemporaries(path), 2u);
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(dir / "doc.aECG.tmp-Fo1der")) << "a folder is no writer's temporary";
    EXPECT_EQ(TempFolder::ReadFile(path), "document");
    // Once its writer is gone, its temporary goes too.
    live.Kill();
    EXPECT_EQ(RemoveAbandonedTemporaries(path), 1u);
    EXPECT_FALSE(fs::exists(dir / "doc.aECG.tmp-L1veOn"));
    EXPECT_EQ(RemoveAbandonedTemporaries(dir / "missing/doc.aECG"), 0u);
}

} // namespace
