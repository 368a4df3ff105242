/*
 * Checks a store of typed values under key paths with backslashes, kept in one text file in a
 * given folder. Most tests write through one CRegistryStore and read through a second one on the
 * same folder, so the answers come from disk. The file is read at first use and not in the
 * constructor, which lets tests put a prepared file in place after making the store. Problems met
 * while loading come out through TakeLoadReport.
 */
#include "platform/RegistryStore.h"

#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

// A path relative to the program's own key; the store takes the full path for the same key as
// well.
const std::string kHospital = "Setting\\Hospital";

// The order of a directory listing is not fixed, so callers should rely on the number and content
// of the copies, not on their positions.
std::vector<std::string> DamagedCopies(const TempFolder& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.find(".damaged-") != std::string::npos)
            names.push_back(name);
    }
    return names;
}

TEST(RegistryStore, ValuesSurviveAReload)
{
    TempFolder dir;
    // The length is given because the text contains a NUL byte, where a plain literal would end.
    // Quotes, backslashes and line breaks have a meaning in the file format and must come back
    // unchanged.
    const std::string awkward("quote\" back\\slash\nline\0nul \xE4\xB8\xAD \xFF", 28);
    const std::vector<std::uint8_t> blob = {0x00, 0x7F, 0x80, 0xFF, '"', '\\'};
    {
        // This store is gone before the next one opens the folder, so nothing can be answered from
        // its memory.
        CRegistryStore store(dir.Path());
        ASSERT_TRUE(store.SetString(kHospital, "Name", awkward));
        ASSERT_TRUE(store.SetString(kHospital, "", ""));
        // The largest values show that numbers are kept unsigned: read as signed, both would be
        // -1.
        ASSERT_TRUE(store.SetDword(kHospital, "Max", 0xFFFFFFFFu));
        ASSERT_TRUE(store.SetQword(kHospital, "Big", 0xFFFFFFFFFFFFFFFFull));
        ASSERT_TRUE(store.SetBinary(kHospital, "Blob", blob));
        ASSERT_TRUE(store.SetBinary("Setting\\Empty", "None", {}));
        EXPECT_TRUE(store.TakeLoadReport().empty());
    }
    CRegistryStore store(dir.Path());
    std::string text;
    std::uint32_t dword = 0;
    std::uint64_t qword = 0;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(store.GetString(kHospital, "NAME", text));
    EXPECT_EQ(text, awkward);
    ASSERT_TRUE(store.GetString(kHospital, "", text));
    EXPECT_EQ(text, "");
    ASSERT_TRUE(store.GetDword(kHospital, "Max", dword));
    EXPECT_EQ(dword, 0xFFFFFFFFu);
    ASSERT_TRUE(store.GetQword(kHospital, "Big", qword));
    EXPECT_EQ(qword, 0xFFFFFFFFFFFFFFFFull);
    ASSERT_TRUE(store.GetBinary(kHospital, "Blob", bytes));
    EXPECT_EQ(bytes, blob);
    ASSERT_TRUE(store.GetBinary("setting\\empty", "none", bytes));
    EXPECT_TRUE(bytes.empty());
    // Names come back in the order they were first set, not sorted. The empty name is a value like
    // the others.
    EXPECT_EQ(store.EnumValueNames(kHospital), (std::vector<std::string> {"Name", "", "Max", "Big", "Blob"}));
    EXPECT_TRUE(store.TakeLoadReport().empty());
    // Only the owner may read the store.
    EXPECT_EQ(std::filesystem::status(store.GetFilePath()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(RegistryStore, KeyPathsAndTypes)
{
    TempFolder dir;
    CRegistryStore store(dir.Path());
    // The empty path means the program's own key, which does not exist until something is stored
    // below it.
    EXPECT_FALSE(store.KeyExists(""));
    ASSERT_TRUE(store.SetDword("SOFTWARE\\Norvane\\Corvel V2.0.2\\Setting\\Hospital", "Count", 7));
    // The full path and the path below the program's key name one key, in any letter case.
    EXPECT_TRUE(store.KeyExists(""));
    EXPECT_TRUE(store.KeyExists(kProgramRegistryKey));
    EXPECT_TRUE(store.KeyExists("setting\\HOSPITAL\\"));
    std::uint32_t count = 0;
    // A leading backslash and a doubled one make no difference to the path.
    ASSERT_TRUE(store.GetDword("\\Setting\\\\Hospital", "count", count));
    EXPECT_EQ(count, 7u);
    // A value of another type is no answer; out stays as it was.
    std::string text = "kept";
    EXPECT_FALSE(store.GetString(kHospital, "Count", text));
    EXPECT_EQ(text, "kept");
    std::uint64_t wide = 5;
    EXPECT_FALSE(store.GetQword(kHospital, "Count", wide));
    EXPECT_EQ(wide, 5u);
    EXPECT_FALSE(store.GetDword(kHospital, "Missing", count));
    EXPECT_FALSE(store.GetDword("Setting\\Nowhere", "Count", count));
    // Other programs' keys are not ours to keep.
    EXPECT_FALSE(store.SetDword("SOFTWARE\\Other\\Program", "x", 1));
    // The key above the program's own is not reported, though the full path runs through it.
    EXPECT_FALSE(store.KeyExists("SOFTWARE\\Norvane"));
    // The data must fit the type, also when the value is handed over ready made.
    EXPECT_FALSE(store.SetValue(kHospital, "bad", RegValue {RegType::Dword, "abc"}));
}

TEST(RegistryStore, KeysCreateEnumerateDelete)
{
    TempFolder dir;
    CRegistryStore store(dir.Path());
    // Creating a deep key creates the keys above it, so Setting and Backup exist from here on.
    ASSERT_TRUE(store.CreateKey("Setting\\Backup\\Deep"));
    ASSERT_TRUE(store.SetString("Setting\\Hospital", "Name", "x"));
    ASSERT_TRUE(store.SetString("Favorite\\ListColumn", "Width", "80"));
    // Subkeys come in the order of their creation, so Setting stands before Favorite.
    EXPECT_EQ(store.EnumSubKeys(""), (std::vector<std::string> {"Setting", "Favorite"}));
    EXPECT_EQ(store.EnumSubKeys("SETTING"), (std::vector<std::string> {"Backup", "Hospital"}));
    EXPECT_TRUE(store.EnumSubKeys("Nowhere").empty());

    ASSERT_TRUE(store.DeleteValue("Setting\\Hospital", "NAME"));
    EXPECT_TRUE(store.EnumValueNames("Setting\\Hospital").empty());
    // Deleting a key takes its whole subtree along, and leaves its neighbours alone.
    ASSERT_TRUE(store.DeleteKey("setting"));
    EXPECT_FALSE(store.KeyExists("Setting\\Backup\\Deep"));
    EXPECT_FALSE(store.KeyExists("Setting"));
    EXPECT_TRUE(store.KeyExists("Favorite\\ListColumn"));
    EXPECT_TRUE(store.DeleteKey("Setting")); // already gone

    CRegistryStore reread(dir.Path());
    EXPECT_EQ(reread.EnumSubKeys(""), std::vector<std::string> {"Favorite"});
}

TEST(RegistryStore, DamagedFilesAreMovedAsideAndTheStoreStartsEmpty)
{
    // Each text breaks one rule: no content, a wrong first line, a value before any key, a dword
    // one above 4294967295, a negative one, an odd number of hex digits, an open quote, an unknown
    // escape, a key outside the program's own, and an unknown type.
    const char* const damaged[] = {
        "",
        "not a store\n",
        "CorvellaRegistry 1\n  dword \"x\" 1\n",
        "CorvellaRegistry 1\nkey \"\"\n  dword \"x\" 4294967296\n",
        "CorvellaRegistry 1\nkey \"\"\n  dword \"x\" -1\n",
        "CorvellaRegistry 1\nkey \"\"\n  binary \"x\" hex:abc\n",
        "CorvellaRegistry 1\nkey \"\"\n  string \"x\" \"open\n",
        "CorvellaRegistry 1\nkey \"\"\n  string \"x\" \"bad \\q escape\"\n",
        "CorvellaRegistry 1\nkey \"SOFTWARE\\\\Other\"\n",
        "CorvellaRegistry 1\nkey \"\"\n  float \"x\" 1.5\n",
    };
    for (const char* text : damaged) {
        TempFolder dir;
        CRegistryStore store(dir.Path());
        TempFolder::WriteFile(store.GetFilePath(), text);
        // This call triggers the load, so it has to come before the report is taken.
        EXPECT_FALSE(store.KeyExists("")) << text;
        EXPECT_NE(store.TakeLoadReport().find("damaged"), std::string::npos) << text;
        const auto copies = DamagedCopies(dir);
        ASSERT_EQ(copies.size(), 1u) << text;
        // The copy holds the damaged text byte for byte, so its content can still be recovered by
        // hand.
        EXPECT_EQ(TempFolder::ReadFile(dir / copies[0]), text);
        // The store goes on working with a fresh file.
        ASSERT_TRUE(store.SetDword("", "Version", 2));
        CRegistryStore reread(dir.Path());
        std::uint32_t version = 0;
        EXPECT_TRUE(reread.GetDword("", "Version", version));
        // An empty report here shows that the file written after the damage loads without
        // complaint.
        EXPECT_TRUE(reread.TakeLoadReport().empty());
    }
}

TEST(RegistryStore, DamageTwiceInOneSecondKeepsBothCopies)
{
    TempFolder dir;
    CRegistryStore store(dir.Path());
    TempFolder::WriteFile(store.GetFilePath(), "first damage");
    // Called for its side effect: it makes the store read the file and move it aside.
    store.KeyExists("");
    store.SetFolder(dir.Path()); // read again
    TempFolder::WriteFile(store.GetFilePath(), "second damage");
    store.KeyExists("");
    const auto copies = DamagedCopies(dir);
    ASSERT_EQ(copies.size(), 2u);
    // Different contents show that the second copy got a name of its own and did not replace the
    // first.
    EXPECT_NE(TempFolder::ReadFile(dir / copies[0]), TempFolder::ReadFile(dir / copies[1]));
}

TEST(RegistryStore, HandWrittenFileWithCommentsAndCrLf)
{
    TempFolder dir;
    CRegistryStore store(dir.Path());
    // Lines starting with '#', blank lines and CR LF line ends are accepted. \x41 is the letter A,
    // so the name reads "A A".
    TempFolder::WriteFile(store.GetFilePath(), "CorvellaRegistry 1\r\n# note\r\n\r\nkey \"Setting\\\\Hospital\"\r\n"
                                               "  string \"Name\" \"A \\x41\"\r\n  dword \"N\" 12\r\n");
    std::string name;
    ASSERT_TRUE(store.GetString(kHospital, "Name", name));
    EXPECT_EQ(name, "A A");
    EXPECT_TRUE(store.KeyExists("Setting")); // parents exist with their children
    EXPECT_TRUE(store.TakeLoadReport().empty());
}

TEST(RegistryStore, FailedWriteChangesNothing)
{
    TempFolder dir;
    TempFolder::WriteFile(dir / "file", "x");
    CRegistryStore store(dir / "file/store"); // the folder cannot be made
    EXPECT_FALSE(store.SetDword("", "Version", 2));
    std::uint32_t version = 0;
    // A value that could not be saved is not kept in memory either; otherwise it would be seen now
    // and be gone after a restart.
    EXPECT_FALSE(store.GetDword("", "Version", version));
    EXPECT_FALSE(store.KeyExists(""));
    // The report is not limited to damaged content: a path that cannot be used gives one too.
    EXPECT_FALSE(store.TakeLoadReport().empty());
}

TEST(RegistryStore, BatchWritesOnceAndUndoesOnFailure)
{
    TempFolder dir;
    CRegistryStore store(dir.Path());
    {
        CRegistryStore::Batch batch(store);
        for (std::uint32_t i = 0; i < 50; ++i)
            ASSERT_TRUE(store.SetDword(kHospital, std::string("v") + std::to_string(i), i));
        // The 50 values are held in memory, and no file appears before Commit.
        EXPECT_FALSE(std::filesystem::exists(store.GetFilePath()));
        ASSERT_TRUE(batch.Commit());
    }
    EXPECT_EQ(CRegistryStore(dir.Path()).EnumValueNames(kHospital).size(), 50u);

    TempFolder other;
    TempFolder::WriteFile(other / "file", "x");
    CRegistryStore broken(other / "file/store");
    // Declared after the store it refers to, so it is destroyed first.
    CRegistryStore::Batch batch(broken);
    ASSERT_TRUE(broken.SetDword(kHospital, "a", 1));
    // Inside a batch the new values can be read before they are saved.
    EXPECT_TRUE(broken.KeyExists(kHospital));
    EXPECT_FALSE(batch.Commit());
    // The failed Commit has taken back the change in memory, so the store again agrees with what
    // is on disk.
    EXPECT_FALSE(broken.KeyExists(kHospital));
}

// The threads share one store object, so this tests its own locking. Each thread writes 20 values
// under its own key, and each set has to save the others' values along with its own.
TEST(RegistryStore, ConcurrentSettersLoseNothing)
{
    TempFolder dir;
    CRegistryStore store(dir.Path());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&store, t] {
            for (std::uint32_t i = 0; i < 20; ++i)
                store.SetDword(std::string("Thread") + std::to_string(t), std::string("v") + std::to_string(i), i);
        });
    }
    for (auto& thread : threads)
        thread.join();
    CRegistryStore reread(dir.Path());
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(reread.EnumValueNames(std::string("Thread") + std::to_string(t)).size(), 20u);
}

TEST(RegistryStore, DefaultFolderFollowsXdgConfigHome)
{
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because setenv below may make the pointer from getenv invalid.
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/some/config", 1);
    EXPECT_EQ(CRegistryStore::DefaultFolder(), "/some/config/Norvane/Corvel V2.0.2");
    ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    // A relative XDG_CONFIG_HOME counts as not set, and the folder falls back to .config below
    // HOME. That can be checked just where HOME is an absolute path.
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        EXPECT_EQ(CRegistryStore::DefaultFolder(), std::string(home) + "/.config/Norvane/Corvel V2.0.2");
    }
    // Set and unset are restored separately, since a variable with an empty value is not the same
    // as none. Later tests in this process see the same environment.
    if (saved)
        ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
