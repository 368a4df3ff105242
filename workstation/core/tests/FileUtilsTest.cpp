/*
 * Checks the file helpers against real files in a temporary program folder: existence and size,
 * making, deleting, copying, moving and listing. Deletion gets the most attention, since it works
 * only strictly inside the data folders, which depend on the program folder set in SetUp and on
 * folders added with AddDataFolder. Both settings outlive a test, so TearDown clears them. Copy
 * and move of a tree share one function, and its last argument chooses between them.
 */
#include "workstation/core/FileUtils.h"

#include "platform/ProgramFolder.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { SetProgramFolder(m_program.Path()); }
    void TearDown() override
    {
        SetProgramFolder("");
        ClearDataFolders();
    }
    // Makes a small case folder below the program folder.
    std::string MakeCase(const std::string& id)
    {
        // The case lies under Archive because DeleteFolderTree accepts folders there. Its
        // subfolder makes the tree functions go down a level.
        const std::string folder = m_program / ("Archive/" + id);
        fs::create_directories(folder + "/sub");
        TempFolder::WriteFile(folder + "/ecg.kdx", "ecg");
        TempFolder::WriteFile(folder + "/sub/pmsW.kdx", "pms");
        return folder;
    }

    TempFolder m_program;
};

TEST_F(FileUtilsTest, ExistenceAndSize)
{
    TempFolder::WriteFile(m_program / "five", "12345");
    TempFolder::WriteFile(m_program / "empty", "");
    EXPECT_FALSE(PathExists(""));
    EXPECT_TRUE(PathExists(m_program / "five"));
    EXPECT_TRUE(PathExists(m_program.Path()));
    EXPECT_FALSE(PathExists(m_program / "missing"));
    EXPECT_EQ(GetFileLength(m_program / "five"), 5u);
    EXPECT_EQ(GetFileLength(m_program / "empty"), 0u);
    // A length of 0 can mean an empty file, a missing one or a folder, so callers who care must
    // ask PathExists or DirectoryExists as well.
    EXPECT_EQ(GetFileLength(m_program / "missing"), 0u);
    EXPECT_EQ(GetFileLength(m_program.Path()), 0u);
    EXPECT_TRUE(DirectoryExists(m_program.Path()));
    EXPECT_TRUE(DirectoryExists(m_program.Path() + "/"));
    EXPECT_FALSE(DirectoryExists(m_program / "five"));
    EXPECT_FALSE(DirectoryExists(""));
}

// A chooser starts in the stored folder, or the nearest one above it that
// is there: a missing folder left it showing nothing.
TEST_F(FileUtilsTest, NearestExistingFolder)
{
    const std::string here = m_program.Path();
    fs::create_directories(here + "/backups/ward1");
    TempFolder::WriteFile(here + "/backups/notes", "a file, not a folder");
    // The search climbs as many levels as needed: ward2/daily/ecg ends at backups. A plain file on
    // the way, like notes, does not count as a folder. Paths that do not start at the root and
    // lead to nothing existing give an empty result, and a trailing slash is dropped.
    const struct {
        std::string folder, nearest;
    } cases[] = {
        {here + "/backups/ward1", here + "/backups/ward1"},
        {here + "/backups/ward1/", here + "/backups/ward1"},
        {here + "/backups/ward2/daily/ecg", here + "/backups"},
        {here + "/backups/notes/ward3", here + "/backups"},
        {"/no-such-root-folder/of/this/machine", "/"},
        {"/", "/"},
        {"D:\\Hospital\\Backups", ""},
        {"relative/missing", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearestExistingFolder(c.folder), c.nearest) << c.folder;
}

TEST_F(FileUtilsTest, MakeDirectoryPath)
{
    const std::string deep = m_program / "a/b/c";
    EXPECT_TRUE(MakeDirectoryPath(deep + "/"));
    EXPECT_TRUE(DirectoryExists(deep));
    // A folder that is already there counts as success, so callers need not check first.
    EXPECT_TRUE(MakeDirectoryPath(deep));
    // A path without a slash is refused rather than made in the working directory.
    EXPECT_FALSE(MakeDirectoryPath("no-slash-at-all"));
    EXPECT_FALSE(MakeDirectoryPath(""));
    TempFolder::WriteFile(m_program / "file", "x");
    // A plain file in the middle of the path cannot be entered, so the call must report failure.
    EXPECT_FALSE(MakeDirectoryPath(m_program / "file/below"));
}

TEST_F(FileUtilsTest, DeleteFolderTreeRemovesACaseFolder)
{
    const std::string folder = MakeCase("0000001");
    // On POSIX systems removing a file needs write permission on its folder, not on the file.
    fs::permissions(folder + "/ecg.kdx", fs::perms::owner_read); // read-only files go too
    EXPECT_TRUE(DeleteFolderTree(folder + "/"));
    EXPECT_FALSE(fs::exists(folder));
    // The parent stays, although this case was the only thing in it.
    EXPECT_TRUE(fs::exists(m_program / "Archive"));
}

TEST_F(FileUtilsTest, DeleteFolderTreeKeepsDotEntries)
{
    const std::string folder = MakeCase("0000002");
    TempFolder::WriteFile(folder + "/.hidden", "kept");
    // A dot entry is never deleted, so the folder cannot be emptied, and false tells the caller
    // that it is still there.
    EXPECT_FALSE(DeleteFolderTree(folder));
    EXPECT_EQ(TempFolder::ReadFile(folder + "/.hidden"), "kept");
}

// The length guard alone would let "/home" through; only folders strictly
// inside the program's data folders may be deleted.
TEST_F(FileUtilsTest, DeleteFolderTreeRefusesFoldersOutsideTheDataFolders)
{
    TempFolder outside;
    TempFolder::WriteFile(outside / "precious", "user data");
    // Both temporary folders share a parent, so "../" plus this name leads from the program folder
    // to the outside one.
    const std::string outsideName = fs::path(outside.Path()).filename().string();
    // The data folders' parent is refused as well as strangers. "Archive/.." begins like a path in
    // a data folder but names the program folder, so the check must resolve the dots first.
    const std::string refused[] = {
        "",
        "/",
        "ab/",
        m_program.Path(),
        m_program.Path() + "/",
        m_program / "Archive/..",
        outside.Path(),
        m_program / ("../" + outsideName),
    };
    // Looking at the file after each call shows which path did the damage if one is let through.
    for (const auto& path : refused) {
        EXPECT_FALSE(DeleteFolderTree(path)) << path;
        EXPECT_EQ(TempFolder::ReadFile(outside / "precious"), "user data") << path;
    }
    EXPECT_TRUE(fs::exists(m_program.Path()));

    // A plain file handed over as a folder stays.
    TempFolder::WriteFile(m_program / "Physign", "a file");
    EXPECT_FALSE(DeleteFolderTree(m_program / "Physign"));
    EXPECT_TRUE(fs::exists(m_program / "Physign"));

    // A folder the caller added as a data folder may be emptied.
    fs::create_directories(outside / "old");
    // From here on the outside folder is a data folder, so "old" lies strictly inside one and may
    // go.
    AddDataFolder(outside.Path());
    EXPECT_TRUE(DeleteFolderTree(outside / "old"));
}

TEST_F(FileUtilsTest, DeleteFolderTreeRemovesLinksNotWhatTheyPointAt)
{
    TempFolder outside;
    TempFolder::WriteFile(outside / "precious", "user data");
    const std::string folder = MakeCase("0000003");
    fs::create_directory_symlink(outside.Path(), folder + "/link");
    fs::create_symlink(outside / "precious", folder + "/filelink");
    // The links themselves are removed, so the folder ends up empty and the call succeeds, while
    // the file outside is untouched.
    EXPECT_TRUE(DeleteFolderTree(folder));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(TempFolder::ReadFile(outside / "precious"), "user data");
    // A link handed over as the folder itself is refused.
    fs::create_directory_symlink(outside.Path(), m_program / "Archive/linked");
    // The name lies inside Archive, but following the link would lead out of the data folders.
    EXPECT_FALSE(DeleteFolderTree(m_program / "Archive/linked"));
    EXPECT_EQ(TempFolder::ReadFile(outside / "precious"), "user data");
}

TEST_F(FileUtilsTest, CopyFolderTree)
{
    const std::string source = MakeCase("0000004");
    TempFolder::WriteFile(source + "/.dot", "not copied");
    const std::string target = m_program / "Copy/0000004";
    // The target comes first, then the source; false means copy. The folder Copy does not exist
    // yet and is made on the way. Skipped dot files do not make the copy a failure.
    ASSERT_TRUE(CopyFolderTree(target, source, false));
    EXPECT_EQ(TempFolder::ReadFile(target + "/ecg.kdx"), "ecg");
    EXPECT_EQ(TempFolder::ReadFile(target + "/sub/pmsW.kdx"), "pms");
    EXPECT_FALSE(fs::exists(target + "/.dot"));
    // Copying again replaces what is there.
    TempFolder::WriteFile(source + "/ecg.kdx", "newer");
    ASSERT_TRUE(CopyFolderTree(target, source, false));
    EXPECT_EQ(TempFolder::ReadFile(target + "/ecg.kdx"), "newer");
    EXPECT_FALSE(CopyFolderTree(target, m_program / "Archive/missing", false));
}

TEST_F(FileUtilsTest, MoveFolderTreeNeverReplaces)
{
    const std::string source = MakeCase("0000005");
    const std::string target = m_program / "Moved/0000005";
    fs::create_directories(target);
    TempFolder::WriteFile(target + "/ecg.kdx", "already there");
    // With true the files are moved, and one file already in the target stops that. Both versions
    // of ecg.kdx must survive, since a move that replaced one would leave no way back.
    EXPECT_FALSE(CopyFolderTree(target, source, true));
    EXPECT_EQ(TempFolder::ReadFile(target + "/ecg.kdx"), "already there");
    EXPECT_EQ(TempFolder::ReadFile(source + "/ecg.kdx"), "ecg");

    fs::remove(target + "/ecg.kdx");
    // The target folder itself still exists, now empty. Only a file of the same name blocks the
    // move, not the folder.
    ASSERT_TRUE(CopyFolderTree(target, source, true));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(TempFolder::ReadFile(target + "/ecg.kdx"), "ecg");
    EXPECT_EQ(TempFolder::ReadFile(target + "/sub/pmsW.kdx"), "pms");
}

TEST_F(FileUtilsTest, CopyAndMoveOneFile)
{
    TempFolder::WriteFile(m_program / "a", "alpha");
    EXPECT_TRUE(CopyFile(m_program / "a", m_program / "b", true));
    // The last argument forbids replacing, so the second copy fails because b now exists. MoveFile
    // has no such switch and refuses an existing target anyway.
    EXPECT_FALSE(CopyFile(m_program / "a", m_program / "b", true));
    EXPECT_TRUE(MoveFile(m_program / "b", m_program / "c"));
    EXPECT_FALSE(MoveFile(m_program / "a", m_program / "c"));
    EXPECT_EQ(TempFolder::ReadFile(m_program / "c"), "alpha");
    EXPECT_FALSE(MoveFile(m_program / "missing", m_program / "d"));
}

TEST_F(FileUtilsTest, ListFolderFiles)
{
    // The trailing slash matters: full paths are expected as this text followed directly by the
    // file name.
    const std::string folder = m_program / "CaseFilter/";
    fs::create_directories(folder + "sub.kdx");
    TempFolder::WriteFile(folder + "b.KDX", "");
    TempFolder::WriteFile(folder + "a.kdx", "");
    TempFolder::WriteFile(folder + "noext", "");
    TempFolder::WriteFile(folder + ".hidden.kdx", "");
    std::vector<std::string> files = {"kept"};
    ListFolderFiles(folder, files, "*.*", false);
    // Names are added after what the list already holds, sorted although b was created first.
    // "*.*" also matches a name without a dot, while the folder sub.kdx and the hidden file are
    // left out.
    EXPECT_EQ(files, (std::vector<std::string> {"kept", "a.kdx", "b.KDX", "noext"}));
    files.clear();
    ListFolderFiles(folder, files, "*.kdx", true);
    // The pattern ignores case, so b.KDX matches "*.kdx". With true each name gets the folder in
    // front.
    EXPECT_EQ(files, (std::vector<std::string> {folder + "a.kdx", folder + "b.KDX"}));
    files.clear();
    ListFolderFiles(m_program / "missing/", files, "*.*", true);
    EXPECT_TRUE(files.empty());
}

} // namespace
