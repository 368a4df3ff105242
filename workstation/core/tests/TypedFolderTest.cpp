// A folder typed into a field is taken only when it is there; the refusal
// names what was typed.
#include "workstation/core/TypedFolder.h"

#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

TEST(TypedFolder, TheBlanksAroundAPastedPathGo)
{
    EXPECT_EQ(TypedFolderText("  /srv/ecg/in \r\n"), "/srv/ecg/in");
    EXPECT_EQ(TypedFolderText("/srv/my ecg"), "/srv/my ecg");
    EXPECT_EQ(TypedFolderText(" \t\n"), "");
}

TEST(TypedFolder, OnlyAnAbsoluteFolderThatIsThereIsTaken)
{
    TempFolder temp;
    const std::string folder = temp.Path() + "/incoming";
    std::filesystem::create_directories(folder);
    std::ofstream(temp.Path() + "/case.aECG") << "<x/>";
    EXPECT_EQ(TypedFolderRefusal(folder), "");
    EXPECT_EQ(TypedFolderRefusal(folder + "/"), "");
    EXPECT_EQ(TypedFolderRefusal("/"), "");

    // Refused, each named in its refusal.
    for (const std::string& refused : {temp.Path() + "/missing", temp.Path() + "/case.aECG", std::string("incoming")}) {
        SCOPED_TRACE(refused);
        const std::string text = TypedFolderRefusal(refused);
        EXPECT_NE(text.find(refused), std::string::npos) << text;
        EXPECT_EQ(text.find("%s"), std::string::npos) << text;
    }
    // A relative path is refused even where it names a folder from here.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(temp.Path());
    EXPECT_NE(TypedFolderRefusal("incoming"), "");
    std::filesystem::current_path(here);
}

TEST(TypedFolder, NothingTypedAsksForAFolder)
{
    const std::string text = TypedFolderRefusal("");
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find("%s"), std::string::npos);
}
