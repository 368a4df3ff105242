// Every picture the cart's code names by file is shipped in its resources:
// the lead-off pop-up once showed a black box because its picture was
// neither drawn by the picture generator nor shipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The picture names of the program's sources (tests left out), with the
// numbered names written by a format ("power%d") for each number given.
std::set<std::string> PicturesNamedInSources()
{
    const std::regex literal("\"((res-color|oem)/[A-Za-z0-9_%]+\\.bmp)\"");
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(SOURCE_ROOT_DIR "/cart")) {
        const std::string path = entry.path().string();
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h") || path.find("/tests/") != std::string::npos)
            continue;
        std::ifstream in(path);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it)
            names.insert((*it)[1].str());
    }
    return names;
}

TEST(ShippedPicturesTest, EveryPictureTheCodeNamesIsShipped)
{
    const std::set<std::string> named = PicturesNamedInSources();
    // The scan itself works: these are named by the placement screens, the
    // lead-off pop-up, the menu and the title bar.
    for (const char* known : {"res-color/placement_iec.bmp", "res-color/placement_aami.bmp",
                              "res-color/placement_lost.bmp", "res-color/c0_j.bmp", "oem/logo.bmp"})
        EXPECT_EQ(named.count(known), 1u) << known << " is no longer found in the sources";
    for (const std::string& name : named) {
        if (name.find('%') != std::string::npos) {
            // The battery pictures by state: 0 to 4 and 6 (charging).
            for (int state : {0, 1, 2, 3, 4, 6}) {
                char numbered[64];
                std::snprintf(numbered, sizeof numbered, name.c_str(), state);
                EXPECT_TRUE(fs::is_regular_file(SOURCE_ROOT_DIR "/resources/cart/" + std::string(numbered)))
                    << numbered << " is named by the code but not shipped";
            }
            continue;
        }
        const fs::path file = SOURCE_ROOT_DIR "/resources/cart/" + name;
        ASSERT_TRUE(fs::is_regular_file(file)) << name << " is named by the code but not shipped";
        std::ifstream in(file, std::ios::binary);
        char magic[2] = {};
        in.read(magic, 2);
        EXPECT_TRUE(magic[0] == 'B' && magic[1] == 'M') << name << " is not a BMP file";
    }
}

} // namespace
