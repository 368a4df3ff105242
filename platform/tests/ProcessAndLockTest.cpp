#include "platform/ChildProcess.h"
#include "platform/SingleInstanceLock.h"

#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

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

TEST(SingleInstanceLock, FolderThatCannotBeMadeLeavesTheAnswerOpen)
{
    TempFolder folder;
    TempFolder::WriteFile(folder / "file", "");
    CSingleInstanceLock lock;
    EXPECT_EQ(lock.Acquire(folder / "file/sub", "x.lock"), CSingleInstanceLock::Result::Unavailable);
    EXPECT_FALSE(lock.IsHeld());
}

TEST(ChildProcess, ArgumentsReachTheProgramUnchanged)
{
    TempFolder folder;
    const std::string out = folder / "out; rm -rf x";
    CChildProcess process;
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
