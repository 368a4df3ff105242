/*
 * Checks two ways of dealing with other processes: a lock file that lets one holder in at a time,
 * and an object that starts a program, waits for it or stops it. The lock tests set two lock
 * objects against each other in one process, and then a forked child that has changed to another
 * account. The child process tests run small system programs and judge them by exit code and by
 * the files they write.
 */
#include "platform/ChildProcess.h"
#include "platform/SingleInstanceLock.h"

#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Both locks live in one process, so the refusal must work there as well as between processes. The
// folders "made/by/lock" do not exist yet; Acquire has to make them.
TEST(SingleInstanceLock, SecondHolderIsRefusedUntilTheFirstLetsGo)
{
    TempFolder folder;
    CSingleInstanceLock first;
    CSingleInstanceLock second;
    EXPECT_EQ(first.Acquire(folder / "made/by/lock", "Corvella.lock"), CSingleInstanceLock::Result::Acquired);
    EXPECT_EQ(second.Acquire(folder / "made/by/lock", "Corvella.lock"), CSingleInstanceLock::Result::HeldElsewhere);
    first.Release();
    EXPECT_EQ(second.Acquire(folder / "made/by/lock", "Corvella.lock"), CSingleInstanceLock::Result::Acquired);
}

// No folder can be made below a regular file. The result differs from HeldElsewhere, so a caller
// can tell "cannot say" from "another one is running".
TEST(SingleInstanceLock, FolderThatCannotBeMadeLeavesTheAnswerOpen)
{
    TempFolder folder;
    TempFolder::WriteFile(folder / "file", "");
    CSingleInstanceLock lock;
    EXPECT_EQ(lock.Acquire(folder / "file/sub", "x.lock"), CSingleInstanceLock::Result::Unavailable);
    EXPECT_FALSE(lock.IsHeld());
}

// A second program on one program folder under another user account: the
// lock beside each user's settings let both run. The folder's lock file is
// made readable by every account, whatever the maker's umask, and an
// account that may not write it takes it read-only, so it is told the
// folder is held.
TEST(SingleInstanceLock, TheFoldersLockIsHeldAgainstEveryAccount)
{
    // The folder is opened to other accounts first, since the child below must be able to enter
    // it.
    TempFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    // This umask would cut a mode of 0644 down to 0600. The old one is put back before the first
    // assertion that could leave the test, as it applies to the whole process.
    const mode_t umask = ::umask(077);
    CSingleInstanceLock first;
    const CSingleInstanceLock::Result taken = first.AcquireShared(folder.Path(), "Corvella.lock");
    ::umask(umask);
    ASSERT_EQ(taken, CSingleInstanceLock::Result::Acquired);
    struct stat st {};
    ASSERT_EQ(::stat((folder / "Corvella.lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    CSingleInstanceLock second;
    EXPECT_EQ(second.AcquireShared(folder.Path(), "Corvella.lock"), CSingleInstanceLock::Result::HeldElsewhere);

    if (::geteuid() != 0)
        GTEST_SKIP() << "another account needs root to become it";
    // What another account's program finds, in a process of that account.
    const auto otherAccount = [&] {
        // The child ends with _exit, so it runs neither the test runner's exit handlers nor the
        // destructors of objects copied from the parent.
        const pid_t pid = fork();
        if (pid == 0) {
            // The group must change first: once the user is no longer root, setgid would be
            // refused. Exit code 100 marks a failed change and must stay different from the Result
            // values.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                _exit(100);
            CSingleInstanceLock lock;
            _exit(static_cast<int>(lock.AcquireShared(folder.Path(), "Corvella.lock")));
        }
        int status = 0;
        return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(otherAccount(), static_cast<int>(CSingleInstanceLock::Result::HeldElsewhere));
    first.Release();
    EXPECT_EQ(otherAccount(), static_cast<int>(CSingleInstanceLock::Result::Acquired));
}

TEST(ChildProcess, ArgumentsReachTheProgramUnchanged)
{
    TempFolder folder;
    const std::string out = folder / "out; rm -rf x";
    CChildProcess process;
    // With sh -c the first argument after the script becomes $0, here the output path, and the
    // rest become $@. printf repeats its format for each of them, so three arguments give three
    // parts ending in '|'. A second round of shell parsing would expand $HOME and split "a b".
    ASSERT_TRUE(process.Start({"/bin/sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out, "$HOME", "a b", "'q'"}));
    int code = -1;
    ASSERT_TRUE(process.Wait(5000, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(TempFolder::ReadFile(out), "$HOME|a b|'q'|");
    EXPECT_FALSE(process.IsRunning());
}

TEST(ChildProcess, StopEndsARunningProgramAndMissingProgramsFailToStart)
{
    CChildProcess process;
    ASSERT_TRUE(process.Start({"/bin/sleep", "30"}));
    EXPECT_TRUE(process.IsRunning());
    EXPECT_FALSE(process.Start({"/bin/sleep", "30"}));
    // The sleep lasts 30 seconds and the limit is 2, so the program cannot have ended by itself.
    EXPECT_TRUE(process.Stop(2000));
    EXPECT_FALSE(process.IsRunning());
    std::string error;
    EXPECT_FALSE(process.Start({"/no/such/program"}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(process.Start({}));
}

TEST(ChildProcess, OutputAndErrorGoIntoTheirFiles)
{
    TempFolder folder;
    const std::string out = folder / "out";
    const std::string err = folder / "err";
    // The old text is longer than the new one, so a file that was not emptied would read "to
    // outputand longer output".
    TempFolder::WriteFile(out, "an older and longer output");
    CChildProcess process;
    ASSERT_TRUE(process.Start({"/bin/sh", "-c", "printf 'to output'; printf 'to error' >&2"}, nullptr, {out, err}));
    int code = -1;
    ASSERT_TRUE(process.Wait(30000, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(TempFolder::ReadFile(out), "to output");
    EXPECT_EQ(TempFolder::ReadFile(err), "to error");

    // A file that cannot be made: the program does not start.
    std::string error;
    EXPECT_FALSE(process.Start({"/bin/true"}, &error, {folder / "missing/out", ""}));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(process.IsRunning());
}
