/*
 * Checks that a ScratchFolder makes its own folder under the given parent, or under the system
 * temporary folder when none is given, and removes it at the end of its scope.
 */
#include "platform/ScratchFolder.h"

#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(ScratchFolder, GoesWithEverythingInIt)
{
    TempFolder parent;
    std::string first, second;
    {
        ScratchFolder one("work-", parent.Path());
        ScratchFolder two("work-", parent.Path());
        first = one.Path();
        second = two.Path();
        ASSERT_FALSE(first.empty());
        EXPECT_NE(first, second) << "two folders of one prefix share nothing";
        EXPECT_EQ(fs::path(first).parent_path(), fs::path(parent.Path()));
        EXPECT_EQ(fs::path(first).filename().string().rfind("work-", 0), 0u);
        fs::create_directories(first + "/deep/er");
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // the folders are removed.
        std::ofstream(first + "/deep/er/file") << "data";
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::is_empty(parent.Path()));
}

TEST(ScratchFolder, NoPathWhereItCannotBeMade)
{
    TempFolder parent;
    const ScratchFolder missing("work-", parent.Path() + "/no/such/folder");
    // Failure shows as an empty path, not as an exception.
    EXPECT_TRUE(missing.Path().empty());
    const ScratchFolder system("corvella-scratch-test-");
    ASSERT_FALSE(system.Path().empty());
    EXPECT_EQ(fs::path(system.Path()).parent_path(), fs::temp_directory_path());
}
