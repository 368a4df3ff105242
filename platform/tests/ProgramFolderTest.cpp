/*
 * Checks how the program's folder is found and changed, and which paths count as lying inside a
 * data folder. The folder setting and the list of data folders belong to the whole process, so the
 * fixture resets both after each test.
 */
#include "platform/ProgramFolder.h"

#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class ProgramFolderTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // An empty name brings back the default, the folder of the running executable.
        SetProgramFolder("");
        ClearDataFolders();
    }
};

TEST_F(ProgramFolderTest, DefaultsToTheExecutablesFolder)
{
    const std::string exeFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(GetProgramFolder(), exeFolder);
    EXPECT_EQ(ProgramPath("log/Log.txt"), exeFolder + "/log/Log.txt");

    // The '/' at the end is dropped, and one at the start of a relative path adds no second one
    // when the two are joined.
    SetProgramFolder("/opt/corvella/");
    EXPECT_EQ(GetProgramFolder(), "/opt/corvella");
    EXPECT_EQ(ProgramPath("/Archive"), "/opt/corvella/Archive");
    SetProgramFolder("");
    EXPECT_EQ(GetProgramFolder(), exeFolder);
}

TEST_F(ProgramFolderTest, DataFoldersBoundWhatMayBeDeleted)
{
    TempFolder program;
    TempFolder outside;
    TempFolder backup;
    SetProgramFolder(program.Path());
    std::filesystem::create_directories(program / "Archive/0000001");
    std::filesystem::create_symlink(outside.Path(), program / "Archive/link");
    const std::string& p = program.Path();
    struct Case {
        std::string path;
        bool inside;
    };
    // Paths are judged by where they lead, not by their text: "/Archive/.." is the program folder
    // itself, and a link counts as its target. The folder itself is not inside, and a path need
    // not exist yet. The backup path is refused here because its folder is added further down.
    const Case cases[] = {
        {p + "/Archive/0000001", true},
        {p + "/Archive/0000001/", true},
        {p + "/tmp/not/yet/made", true},
        {p + "/Archive/./0000001", true},
        {p, false},
        {p + "/", false},
        {p + "/Archive/..", false},
        {p + "/Archive/../..", false},
        {p + "/Archive/../../etc", false},
        {p + "/Archive/link", false}, // the link leads outside
        {p + "/Archive/link/sub", false},
        {outside.Path(), false},
        {"/", false},
        {"/home", false},
        {"", false},
        {backup / "old", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsInsideDataFolder(c.path), c.inside) << c.path;

    AddDataFolder(backup.Path());
    // Accepting "/" would put every absolute path inside a data folder.
    AddDataFolder("/");
    EXPECT_TRUE(IsInsideDataFolder(backup / "old"));
    EXPECT_FALSE(IsInsideDataFolder(backup.Path()));
    EXPECT_FALSE(IsInsideDataFolder("/home")); // "/" is never a data folder

    // A folder named with a trailing '/' before it is made is the same folder.
    ClearDataFolders();
    AddDataFolder(backup / "later/");
    EXPECT_TRUE(IsInsideDataFolder(backup / "later/0000001"));
    EXPECT_FALSE(IsInsideDataFolder(backup / "later"));
    EXPECT_FALSE(IsInsideDataFolder(backup / "later/"));
}

} // namespace
