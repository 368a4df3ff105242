/*
 * Exercises reading and writing of key=value files with [section] headers, each test in a
 * temporary folder. The read tests fix how sections, keys, spaces and line ends are matched and
 * which code reports what is missing. The write tests mostly compare the resulting file as a
 * whole, since an update has to leave the other lines alone and a refused one must change nothing.
 * The last test lets several threads write one file, then reads each key back.
 */
#include "cart/gui/EtcFile.h"

#include "cart/gui/tests/CartTempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Gathers the awkward forms: a key before the first header, spaces around the equals sign and
// after a value, an empty value, CR LF ends, and a last line without a line feed.
const char* kSample = "# settings\n"
                      "top=1\n"
                      "[SETTINGS]\n"
                      "language=English\n"
                      "  ecgspeed = 4\n"
                      "empty=\n"
                      "spaced=a b \n"
                      "\n"
                      "[RORO]\r\n"
                      "hostsync=10.0.0.2\r\n"
                      "portsync=6000"; // no final line feed

struct ReadCase {
    // Null selects the keys that stand before the first section header.
    const char* section;
    const char* key;
    int result;
    const char* value;
};

TEST(EtcFile, ReadsValuesAndReportsWhatIsMissing)
{
    CartTempFolder dir;
    std::string file = dir.Write("settings.ini", kSample);
    // Spaces around a key are dropped but those of the value are kept, so "  ecgspeed = 4" gives "
    // 4". Section names are case-sensitive.
    const ReadCase cases[] = {
        {"SETTINGS", "language", ETC_OK, "English"},
        {"SETTINGS", "ecgspeed", ETC_OK, " 4"},
        {"SETTINGS", "empty", ETC_OK, ""},
        {"SETTINGS", "spaced", ETC_OK, "a b "},
        {"RORO", "hostsync", ETC_OK, "10.0.0.2"}, // CR LF line loses its CR
        {"RORO", "portsync", ETC_OK, "6000"},     // last line without line feed
        {nullptr, "top", ETC_OK, "1"},
        {nullptr, "language", ETC_KEYNOTFOUND, ""},
        {"SETTINGS", "hostsync", ETC_KEYNOTFOUND, ""}, // belongs to another section
        {"settings", "language", ETC_SECTIONNOTFOUND, ""},
        {"GENERAL", "PRODUCT", ETC_SECTIONNOTFOUND, ""},
    };
    for (const ReadCase& c : cases) {
        char value[32] = "";
        EXPECT_EQ(GetValueFromEtcFile(file.c_str(), c.section, c.key, value, sizeof value), c.result) << c.key;
        // The text is compared on success only; the empty strings in the failing rows are not
        // checked.
        if (c.result == ETC_OK) {
            EXPECT_STREQ(value, c.value) << c.key;
        }
    }
    char value[8];
    EXPECT_EQ(GetValueFromEtcFile(dir.File("none.ini").c_str(), "SETTINGS", "language", value, 8), ETC_FILENOTFOUND);
}

TEST(EtcFile, ValueIsCutToTheBuffer)
{
    CartTempFolder dir;
    std::string file = dir.Write("a.ini", "[S]\nname=0123456789\n");
    // Five bytes hold four characters and the terminator; a cut value still counts as ETC_OK.
    char value[5] = "????";
    ASSERT_EQ(GetValueFromEtcFile(file.c_str(), "S", "name", value, sizeof value), ETC_OK);
    EXPECT_STREQ(value, "0123");
}

TEST(EtcFile, IntegersFollowStrtolBaseZero)
{
    CartTempFolder dir;
    std::string file = dir.Write("a.ini", "[S]\ndec=-42\nhex=0x10\noct=010\ntext=abc\n"
                                          "big=99999999999\nhuge=999999999999999999999999\n");
    // 0x10 reads as 16, 010 as octal 8, and text without digits as 0 with ETC_OK. The value of big
    // exceeds a 32-bit int and that of huge even 64 bits, so both report ETC_INTCONV.
    struct {
        const char* key;
        int result;
        int value;
    } cases[] = {
        {"dec", ETC_OK, -42},    {"hex", ETC_OK, 16},      {"oct", ETC_OK, 8},           {"text", ETC_OK, 0},
        {"big", ETC_INTCONV, 7}, {"huge", ETC_INTCONV, 7}, {"gone", ETC_KEYNOTFOUND, 7},
    };
    for (const auto& c : cases) {
        // Starting from 7 shows that a failed read leaves the caller's variable untouched.
        int value = 7;
        EXPECT_EQ(GetIntValueFromEtcFile(file.c_str(), "S", c.key, &value), c.result) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
}

TEST(EtcFile, WriterCreatesReplacesAndAppends)
{
    CartTempFolder dir;
    std::string file = dir.File("theme.ini");
    ASSERT_EQ(SetValueToEtcFile(file.c_str(), "machine", "machine_type", "0"), ETC_OK);
    EXPECT_EQ(dir.Read("theme.ini"), "[machine]\nmachine_type=0\n");

    // A new section goes to the end of the file, after a blank line.
    ASSERT_EQ(SetValueToEtcFile(file.c_str(), "theme", "theme_mode", "1"), ETC_OK);
    EXPECT_EQ(dir.Read("theme.ini"), "[machine]\nmachine_type=0\n\n[theme]\ntheme_mode=1\n");

    // A new key joins the end of its section, before the blank separator.
    ASSERT_EQ(SetValueToEtcFile(file.c_str(), "machine", "extra", "x"), ETC_OK);
    ASSERT_EQ(SetValueToEtcFile(file.c_str(), "machine", "machine_type", "12"), ETC_OK);
    EXPECT_EQ(dir.Read("theme.ini"), "[machine]\nmachine_type=12\nextra=x\n\n[theme]\ntheme_mode=1\n");
}

TEST(EtcFile, WriterKeepsOtherLinesByteForByte)
{
    CartTempFolder dir;
    std::string file = dir.Write("settings.ini", kSample);
    ASSERT_EQ(SetValueToEtcFile(file.c_str(), "RORO", "hostsync", "192.168.1.9"), ETC_OK);
    std::string expected = kSample;
    // Replaces just the 8 characters of the old value, so the CR behind it must survive on the
    // rewritten line too.
    expected.replace(expected.find("10.0.0.2"), 8, "192.168.1.9");
    // The last line had no line feed; the writer is expected to add one.
    EXPECT_EQ(dir.Read("settings.ini"), expected + "\n");
    // The file is the only one left in the folder: no temporary remains.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(EtcFile, WriterKeepsPermissions)
{
    CartTempFolder dir;
    std::string file = dir.Write("background.ini", "[PASSWORDS]\npaswddata=1\n");
    chmod(file.c_str(), 0600);
    ASSERT_EQ(SetValueToEtcFile(file.c_str(), "PASSWORDS", "paswddata", "2"), ETC_OK);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(EtcFile, WriterFailuresLeaveTheFileAlone)
{
    CartTempFolder dir;
    std::string missingFolder = dir.File("nofolder/settings.ini");
    EXPECT_EQ(SetValueToEtcFile(missingFolder.c_str(), "S", "k", "v"), ETC_TMPFILEFAILED);

    std::string file = dir.Write("settings.ini", "[S]\nk=v\n");
    // A value from outside must not be able to forge further keys or sections.
    EXPECT_EQ(SetValueToEtcFile(file.c_str(), "S", "k", "x\n[T]\nsecret=1"), ETC_FILEIOFAILED);
    // Written out, this key would read back as key a with the value b=1.
    EXPECT_EQ(SetValueToEtcFile(file.c_str(), "S", "a=b", "1"), ETC_FILEIOFAILED);
    EXPECT_EQ(SetValueToEtcFile(file.c_str(), "S\n", "k", "1"), ETC_FILEIOFAILED);
    EXPECT_EQ(dir.Read("settings.ini"), "[S]\nk=v\n");

    // A folder standing where the file should be cannot be rewritten.
    std::filesystem::create_directory(dir.File("busy.ini"));
    EXPECT_EQ(SetValueToEtcFile(dir.File("busy.ini").c_str(), "S", "k", "v"), ETC_FILEIOFAILED);
}

std::string KeyName(int thread, int index)
{
    // Thread 3 and index 7 give k3_7. Two ints of at most 11 characters each fit easily.
    char name[32];
    std::snprintf(name, sizeof name, "k%d_%d", thread, index);
    return name;
}

TEST(EtcFile, ConcurrentWritersKeepEveryKey)
{
    CartTempFolder dir;
    std::string file = dir.File("settings.ini");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&file, t] {
            // Each call updates the same file, which does not exist at first, so overlapping
            // updates could lose one another's keys. Results are ignored here; a lost key shows in
            // the loop after the joins.
            for (int i = 0; i < 10; ++i) {
                SetValueToEtcFile(file.c_str(), "SETTINGS", KeyName(t, i).c_str(), "1");
            }
        });
    for (auto& t : threads)
        t.join();
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < 10; ++i) {
            int value = 0;
            EXPECT_EQ(GetIntValueFromEtcFile(file.c_str(), "SETTINGS", KeyName(t, i).c_str(), &value), ETC_OK);
            EXPECT_EQ(value, 1);
        }
}

} // namespace
