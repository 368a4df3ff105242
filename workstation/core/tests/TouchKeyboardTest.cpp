/*
 * Drives CTouchKeyboard with small shell scripts in a temporary folder, which also serves as the
 * program folder while a test runs. A script writes the arguments it was given beside itself, so a
 * test can read back how it was started. The tests follow the two switches of Start through focus
 * changes to Stop, whose result tells whether the second program was running.
 */
#include "workstation/core/TouchKeyboard.h"

#include "platform/ProgramFolder.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// A stand-in keyboard program: writes its arguments to a file and stays
// until it is told to quit.
std::string MakeProgram(const TempFolder& folder, const std::string& name)
{
    const std::string path = folder / name;
    // exec turns the shell into the sleep, so the process that was started is also the one that
    // has to be ended.
    TempFolder::WriteFile(path, "#!/bin/sh\necho \"$@\" > \"$0.args\"\nexec sleep 30\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

std::string WaitForArgs(const std::string& program)
{
    for (int i = 0; i < 400; ++i) {
        const std::string args = TempFolder::ReadFile(program + ".args");
        // The shell creates the file before echo fills it, so an empty file means "not yet". After
        // 400 rounds of 5 ms, about two seconds, the caller gets an empty text.
        if (!args.empty())
            return args;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
}

class TouchKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { SetProgramFolder(m_folder.Path()); }
    void TearDown() override { SetProgramFolder(""); }
    TempFolder m_folder;
};

} // namespace

TEST_F(TouchKeyboardTest, KeyboardProgramGetsItsArgumentAndQuitsAtTheEnd)
{
    const std::string touch = MakeProgram(m_folder, "onboard");
    // The blanks in the name show that the path reaches the system as one piece.
    const std::string padlet = MakeProgram(m_folder, "TouchPadlet with blank");
    CTouchKeyboard keyboards(touch, padlet);
    ASSERT_TRUE(keyboards.Start(false, true));
    EXPECT_EQ(WaitForArgs(padlet), "NORVANE\n");
    EXPECT_FALSE(keyboards.FollowsFocus());
    EXPECT_FALSE(keyboards.OnFieldFocus()); // focus does not open it without the setting
    EXPECT_TRUE(keyboards.Stop());
    EXPECT_FALSE(keyboards.Stop());
}

TEST_F(TouchKeyboardTest, NothingStartsWithoutTheTouchKeyboardProgram)
{
    const std::string padlet = MakeProgram(m_folder, "TouchPadlet");
    // Only the first path is missing; the second program exists and still must not start.
    CTouchKeyboard keyboards(m_folder / "missing-onboard", padlet);
    EXPECT_FALSE(keyboards.Start(true, true));
    EXPECT_FALSE(keyboards.FollowsFocus());
    EXPECT_FALSE(keyboards.OnFieldFocus());
    EXPECT_FALSE(std::filesystem::exists(padlet + ".args"));
    EXPECT_FALSE(keyboards.Stop());
}

TEST_F(TouchKeyboardTest, FocusOpensAndClosesTheTouchKeyboardOnce)
{
    const std::string touch = MakeProgram(m_folder, "onboard");
    CTouchKeyboard keyboards(touch, m_folder / "TouchPadlet");
    // False because the second program was not asked for; focus is followed all the same.
    EXPECT_FALSE(keyboards.Start(true, false));
    EXPECT_TRUE(keyboards.FollowsFocus());
    EXPECT_TRUE(keyboards.OnFieldFocus());
    EXPECT_FALSE(keyboards.OnFieldFocus()); // already open
    EXPECT_TRUE(keyboards.OnFieldFocusLost());
    EXPECT_FALSE(keyboards.OnFieldFocusLost());
    EXPECT_TRUE(keyboards.OnFieldFocus());
    EXPECT_FALSE(keyboards.Stop()); // no keyboard program ran; the touch keyboard is closed too
    EXPECT_FALSE(keyboards.OnFieldFocusLost());
}
