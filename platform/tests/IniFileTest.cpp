/*
 * Checks an INI reader and writer by what it answers and by the exact bytes it leaves on disk.
 * Each test makes its own TempFolder, writes a file there, then goes through the free functions,
 * which take the path on each call, or through a CIniFile object, which keeps a copy of what it
 * read. Several tests mix the two on one file, so both are held to the same rules. Expected file
 * texts are derived from kSettings, which makes a stray change to another line show up as a
 * difference.
 */
#include "platform/IniFile.h"

#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <thread>

namespace {

// Built by appending: GCC 12 warns falsely on literal + std::string here.
std::string Name(const char* prefix, int number)
{
    std::string name(prefix);
    name += std::to_string(number);
    return name;
}

// Holds the awkward cases on purpose: CR LF line ends, a key before the first section, a key
// repeated in another letter case, and a section repeated the same way. The write tests search
// this text for "Count=12" and for the blank line before "; signal", so keep those in place when
// adding lines.
const char* const kSettings = "; hospital settings\r\n"
                              "orphan=before any section\r\n"
                              "[Hospital]\r\n"
                              "Name = City Clinic \r\n"
                              "Quoted=\"  spaced  \"\r\n"
                              "Empty=\r\n"
                              "; the count below is edited by hand\r\n"
                              "Count=12\r\n"
                              "\r\n"
                              "; signal section\r\n"
                              "[SIGNALS]\r\n"
                              "Gain=10\r\n"
                              "gain=20\r\n"
                              "[hospital]\r\n"
                              "Name=Second copy\r\n"
                              "Extra=never read\r\n";

// Reading must have no side effects: a missing file counts as empty, not as a read error, and
// asking for values does not create it.
TEST(IniFile, MissingFileReadsAsEmpty)
{
    TempFolder dir;
    const std::string path = dir / "none.ini";
    EXPECT_EQ(GetPrivateProfileString("A", "B", "fallback", path), "fallback");
    EXPECT_EQ(GetPrivateProfileInt("A", "B", 42, path), 42);
    EXPECT_TRUE(GetPrivateProfileSectionNames(path).empty());
    CIniFile ini(path);
    EXPECT_FALSE(ini.HasReadError());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(IniFile, LookupFollowsProfileRules)
{
    TempFolder dir;
    const std::string path = dir / "Settings.ini";
    TempFolder::WriteFile(path, kSettings);
    CIniFile ini(path);
    // Case-insensitive names, blanks trimmed, first section and first key win.
    EXPECT_EQ(ini.GetString("HOSPITAL", "name"), "City Clinic");
    EXPECT_EQ(ini.GetString("signals", "GAIN"), "10");
    // Extra stands in the second [hospital], which is not merged into the first one.
    EXPECT_FALSE(ini.HasKey("Hospital", "Extra"));
    // Quotes go, the blanks inside them stay.
    EXPECT_EQ(ini.GetString("Hospital", "Quoted"), "  spaced  ");
    // An empty value is a value; the default only stands in for a missing key.
    EXPECT_EQ(ini.GetString("Hospital", "Empty", "dflt"), "");
    // The default is trimmed at its end just as a value from the file would be.
    EXPECT_EQ(ini.GetString("Hospital", "Missing", "dflt  "), "dflt");
    // Comments and lines before the first section are no keys.
    EXPECT_FALSE(ini.HasKey("Hospital", "; the count below is edited by hand"));
    // An empty section name does not reach the lines above the first header.
    EXPECT_EQ(ini.GetString("", "orphan", "none"), "none");
    // The listing gives the spelling of the file, and the second [hospital] adds no entry.
    EXPECT_EQ(ini.GetSectionNames(), (std::vector<std::string> {"Hospital", "SIGNALS"}));
    EXPECT_EQ(ini.GetKeyNames("signals"), (std::vector<std::string> {"Gain"}));
    // Values are listed as GetString would return them, so Quoted has lost its quotes and kept its
    // inner blanks. Comment lines and blank lines are left out.
    EXPECT_EQ(GetPrivateProfileSection("Hospital", path),
              (std::vector<std::string> {"Name=City Clinic", "Quoted=  spaced  ", "Empty=", "Count=12"}));
}

// The listings once compared every name with all names before it; a large
// section must still list each key once, first spelling, in file order.
TEST(IniFile, LargeSectionAndManySectionsListCorrectly)
{
    TempFolder dir;
    const std::string path = dir / "big.ini";
    constexpr int kKeys = 50000;
    std::string data = "[Big]\n";
    for (int i = 0; i < kKeys; ++i)
        data.append(Name("Key", i)).append("=").append(std::to_string(i)).append("\n");
    // Repeats Key0, Key1000 and so on in capitals, 50 keys in total. They must neither lengthen
    // the listing nor replace the first value.
    for (int i = 0; i < kKeys; i += 1000)
        data.append(Name("KEY", i)).append("=repeat\n");
    for (int i = 0; i < kKeys; ++i)
        data.append("[").append(Name("S", i)).append("]\nk=v\n");
    // Both headers repeat sections that exist already, in another letter case, so the section
    // count must not grow.
    data.append("[BIG]\nKey0=second section\n[s7]\n");
    TempFolder::WriteFile(path, data);
    const CIniFile ini(path);

    const auto pairs = ini.GetSection("big");
    ASSERT_EQ(pairs.size(), static_cast<size_t>(kKeys));
    // Keys 0 and 1000 have a later repeat, the others have none. A listing that took the last
    // value would give "repeat" for those two.
    for (int i : {0, 1, 999, 1000, kKeys - 1}) {
        EXPECT_EQ(pairs[static_cast<size_t>(i)].first, Name("Key", i));
        EXPECT_EQ(pairs[static_cast<size_t>(i)].second, std::to_string(i));
    }
    const auto names = ini.GetSectionNames();
    ASSERT_EQ(names.size(), static_cast<size_t>(kKeys) + 1);
    EXPECT_EQ(names.front(), "Big");
    // Big takes index 0 and S0 index 1, so S7 is at index 8. The same extra entry is the + 1 in
    // the size above.
    EXPECT_EQ(names[8], "S7");
    EXPECT_EQ(names.back(), Name("S", kKeys - 1));
}

TEST(IniFile, IntegerValues)
{
    TempFolder dir;
    const std::string path = dir / "n.ini";
    struct Case {
        const char* value;
        int expected;
    };
    // A number is read up to the first character that does not fit, so "12abc" gives 12 and "abc"
    // gives 0. The default 99 appears just where the value is empty, also when it is an empty pair
    // of quotes. Numbers too large for an int stop at its limits instead of wrapping round.
    const Case cases[] = {
        {"12", 12},
        {" -7 ", -7},
        {"+5", 5},
        {"0x1F", 31},
        {"12abc", 12},
        {"abc", 0},
        {"", 99},
        {"\"\"", 99},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    std::string data = "[N]\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        data.append(Name("k", static_cast<int>(i))).append("=").append(cases[i].value).append("\n");
    TempFolder::WriteFile(path, data);
    CIniFile ini(path);
    // The file has k0, k1 and so on under [N]; asking for K0 under "n" tests the letter case rule
    // for integers too.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ini.GetInt("n", Name("K", static_cast<int>(i)), 99), cases[i].expected) << cases[i].value;
}

TEST(IniFile, WriteChangesOnlyItsLine)
{
    TempFolder dir;
    const std::string path = dir / "Settings.ini";
    TempFolder::WriteFile(path, kSettings);
    // Names in another letter case find the existing line, and the file keeps its own spelling
    // "Count".
    ASSERT_TRUE(WritePrivateProfileString("hospital", "COUNT", "13", path));
    std::string expected = kSettings;
    // 8 is the length of "Count=12". The comment line above it in the text says "count" in small
    // letters, so the search does not stop there.
    expected.replace(expected.find("Count=12"), 8, "Count=13");
    EXPECT_EQ(TempFolder::ReadFile(path), expected);
    // Writing the value it already has leaves the file alone.
    ASSERT_TRUE(WritePrivateProfileString("Hospital", "Count", "13", path));
    EXPECT_EQ(TempFolder::ReadFile(path), expected);
}

TEST(IniFile, WriteAddsKeysAndSections)
{
    TempFolder dir;
    const std::string path = dir / "Settings.ini";
    TempFolder::WriteFile(path, kSettings);
    CIniFile ini(path);
    ASSERT_TRUE(ini.WriteString("Hospital", "Ward", "3 East"));
    ASSERT_TRUE(ini.WriteInt("NewOne", "Value", -4));
    std::string expected = kSettings;
    // After the section's last key, before the comment that leads the next section.
    expected.insert(expected.find("\r\n\r\n; signal") + 2, "Ward=3 East\r\n");
    // A new section goes to the end after a blank line, with the CR LF line ends the file already
    // uses.
    expected += "\r\n[NewOne]\r\nValue=-4\r\n";
    EXPECT_EQ(TempFolder::ReadFile(path), expected);
    // The object's copy follows its own writes.
    EXPECT_EQ(ini.GetInt("newone", "value", 0), -4);
    // A second object has to read the file again, so this shows the key on disk and not just in
    // the first object's copy.
    EXPECT_EQ(CIniFile(path).GetString("Hospital", "Ward"), "3 East");
}

TEST(IniFile, NewFileAndUnterminatedLastLine)
{
    TempFolder dir;
    const std::string fresh = dir / "fresh.ini";
    // With no file to copy the style from, lines end in a plain LF and no blank line precedes the
    // first section.
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", fresh));
    EXPECT_EQ(TempFolder::ReadFile(fresh), "[S]\nk=v\n");

    const std::string cut = dir / "cut.ini";
    // The last line has no line end. Without one added first, the new key would run into it as
    // "a=1b=2".
    TempFolder::WriteFile(cut, "[S]\na=1");
    ASSERT_TRUE(WritePrivateProfileString("S", "b", "2", cut));
    EXPECT_EQ(TempFolder::ReadFile(cut), "[S]\na=1\nb=2\n");

    // The three bytes of a UTF-8 byte order mark stand before the first header. Reading must skip
    // them to see [S], and writing must put them back.
    const std::string bom = dir / "bom.ini";
    TempFolder::WriteFile(bom, "\xEF\xBB\xBF[S]\na=1\n");
    EXPECT_EQ(GetPrivateProfileString("S", "a", "", bom), "1");
    ASSERT_TRUE(WritePrivateProfileString("S", "a", "2", bom));
    EXPECT_EQ(TempFolder::ReadFile(bom), "\xEF\xBB\xBF[S]\na=2\n");
}

TEST(IniFile, DeleteKeyAndSection)
{
    TempFolder dir;
    const std::string path = dir / "Settings.ini";
    TempFolder::WriteFile(path, kSettings);
    ASSERT_TRUE(DeletePrivateProfileKey("signals", "GAIN", path));
    // Both Gain and gain are gone. Removing just the first would bring the second one, 20, into
    // force.
    EXPECT_EQ(GetPrivateProfileKeyNames("SIGNALS", path), std::vector<std::string> {});
    EXPECT_TRUE(CIniFile(path).HasSection("Signals"));

    ASSERT_TRUE(DeletePrivateProfileSection("HOSPITAL", path));
    // Both copies of the section are gone, with their comments. "; signal section" goes too,
    // because a section reaches up to the next header. The lines before the first section stay.
    EXPECT_EQ(TempFolder::ReadFile(path), "; hospital settings\r\norphan=before any section\r\n[SIGNALS]\r\n");

    const std::string missing = dir / "missing.ini";
    // Deleting what is not there succeeds, and creates no file.
    EXPECT_TRUE(DeletePrivateProfileKey("A", "b", missing));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// Each refused text would read back as something else: a ']' ends the header early, a '=' splits
// the key, a leading '[' looks like a header, and a line break in a value starts new lines. The
// final comparison shows that a refusal leaves every byte as it was.
TEST(IniFile, RefusesWhatWouldBreakTheFile)
{
    TempFolder dir;
    const std::string path = dir / "Settings.ini";
    TempFolder::WriteFile(path, kSettings);
    EXPECT_FALSE(WritePrivateProfileString("A]B", "k", "v", path));
    EXPECT_FALSE(WritePrivateProfileString("", "k", "v", path));
    EXPECT_FALSE(WritePrivateProfileString("S", "a=b", "v", path));
    EXPECT_FALSE(WritePrivateProfileString("S", "[x", "v", path));
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "line\n[Injected]\nkey=1", path));
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "cr\r", path));
    EXPECT_EQ(TempFolder::ReadFile(path), kSettings);
}

TEST(IniFile, FailedWritesKeepTheOldFile)
{
    TempFolder dir;
    // No folder: nothing is created.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", dir / "no/such/folder.ini"));
    // A path that cannot be read is never overwritten.
    std::filesystem::create_directory(dir / "folder.ini");
    // A folder in the file's place gives a read error, unlike a missing file. Taken as empty, it
    // would let a write go ahead with the old content lost.
    CIniFile ini(dir / "folder.ini");
    EXPECT_TRUE(ini.HasReadError());
    EXPECT_FALSE(ini.WriteString("S", "k", "v"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.ini"));
    // No temporary files are left behind.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++entries;
    // The one entry is folder.ini itself, so the first failed write has not made the folder "no"
    // either.
    EXPECT_EQ(entries, 1u);
}

TEST(IniFile, ConcurrentWritersLoseNothing)
{
    TempFolder dir;
    const std::string path = dir / "shared.ini";
    constexpr int kThreads = 6;
    constexpr int kKeys = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // threads run. The rest is captured by reference and outlives the threads, which are
        // joined below.
        threads.emplace_back([&, t] {
            for (int k = 0; k < kKeys; ++k) {
                // The threads share three sections but have separate keys. A writer that read the
                // file before another's write and saved after it would drop that key.
                WritePrivateProfileString(Name("S", k % 3), Name("t", t) + Name("k", k), std::to_string(t * 1000 + k),
                                          path);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    CIniFile ini(path);
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeys; ++k) {
            // For t = 2 and k = 7 this expects 2007 under S1, key t2k7. The default -1 is no
            // written value, so a lost key shows.
            EXPECT_EQ(ini.GetInt(Name("S", k % 3), Name("t", t) + Name("k", k), -1), t * 1000 + k);
        }
    }
}

} // namespace
