// The three settings files: defaults, read and write orders, passwords.
#include "cart/base/tests/CartFolder.h"

#include "cart/base/Settings.h"
#include "cart/base/UiTextTable.h"
#include "cart/gui/EtcFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The exact text a full write must give. Tests compare it as one string, so the order of the keys,
// their spelling and the last newline all count.
const char* const kDefaultSettingsFile =
    "[SETTINGS]\n"
    "language=English\ndemo=0\nscreensaver=0\nlamp=5\nlight=3\nautodown=0\nbattery=2\nkeysound=1\n"
    "lowpassfilter=0\necgac=0\necgemg=0\necgdft=0\nptiinput=2\necgstyle=1\nleadmode=0\necggain=2\n"
    "ecgspeed=4\nprintmode=3\nprintarrange=1\nprintlength=0\nprintrlength=0\nprintqrs=0\nprintperiod=0\n"
    "printdata=0\nhospitaldata=\nsaveprint=0\nprintarrhythmia=0\nanalylead=10\nanalypremature=78\n"
    "analypause=2000\nanalytachg=100\nanalybrady=60\nanalyhrsound=0\nanalyarrhythmia=0\nprintwidth=1\n"
    "printdevice=0\nprintstvector=0\nbackgroudsquare=1\nshowleadlost=0\npaceLead=1\nstoragedevice=0\n"
    "printsyncmode=0\nUSBPrinttype=1\ngathersettingslock=1\nhandreversed=0\nlastrace=0\n";

class SettingsTest : public ::testing::Test {
protected:
    // The settings, the passwords and the platform number are globals that outlive a test. Without
    // this reset the language or password set by one test would decide the result of the next.
    void TearDown() override
    {
        g_Settings = DeviceSettings();
        g_Passwords = PasswordSettings();
        g_platform = 0;
    }
    CartFolder folder;
};

// ReadSettings fails on a file without keys but still puts defaults into the fields: the three
// values changed beforehand are gone from what WriteSettings stores afterwards.
TEST_F(SettingsTest, EmptyFileIsRewrittenWithEveryDefaultInWriteOrder)
{
    folder.WriteProgram("settings.ini", "");
    DeviceSettings settings;
    settings.printarrange = 0;
    settings.USBPrinttype = 7;
    settings.manual200 = 1;
    EXPECT_EQ(ReadSettings(settings), -1);
    ASSERT_EQ(WriteSettings(settings), 0);
    EXPECT_EQ(folder.ReadProgram("settings.ini"), kDefaultSettingsFile);

    // A file that is not there gives the same -1 as one that is empty, so callers cannot tell the
    // two apart by the result.
    DeviceSettings missing;
    std::filesystem::remove(folder.Program("settings.ini"));
    EXPECT_EQ(ReadSettings(missing), -1);
}

TEST_F(SettingsTest, MissingKeysKeepTheirDefaults)
{
    // The file has the section but few keys, which counts as a successful read, unlike the empty
    // file. Of the 80 letters 63 come back, as a 64 byte field with its terminator would hold.
    folder.WriteProgram("settings.ini", "[SETTINGS]\necgspeed=2\nhospitaldata=" + std::string(80, 'h') +
                                            "\nlanguage=Chinese\nlamp=0x10\nlight=oops\n");
    DeviceSettings settings;
    ASSERT_EQ(ReadSettings(settings), 0);
    EXPECT_EQ(settings.ecgspeed, 2);
    EXPECT_STREQ(settings.language, "Chinese");
    EXPECT_EQ(std::strlen(settings.hospitaldata), 63u);
    // Base 0 lets the prefix choose the number system, so 0x10 is read as 16.
    EXPECT_EQ(settings.lamp, 16) << "numbers read with base 0";
    EXPECT_EQ(settings.analypause, 2000);
    EXPECT_EQ(settings.gathersettingslock, 1);
    EXPECT_EQ(settings.paceLead, 1);
}

TEST_F(SettingsTest, WriterStopsAtTheFirstKeyItCannotWrite)
{
    folder.WriteProgram("settings.ini", "");
    DeviceSettings settings;
    // A line break cannot be stored in a one-line value, so this makes the write fail in the
    // middle of the key order.
    std::strcpy(settings.hospitaldata, "line\nbreak");
    EXPECT_EQ(WriteSettings(settings), -1);
    const std::string text = folder.ReadProgram("settings.ini");
    // A failed write is not undone: the keys before hospitaldata are in the file, while it and
    // saveprint, the next in order, are not.
    EXPECT_NE(text.find("printdata=0\n"), std::string::npos);
    EXPECT_EQ(text.find("hospitaldata"), std::string::npos);
    EXPECT_EQ(text.find("saveprint"), std::string::npos);

    // One key can still be stored in the half-written file. It is read back by the plain file
    // function, so the check does not depend on ReadSettings.
    EXPECT_EQ(WriteSettingsKey("storagedevice", 1), ETC_OK);
    int value = 0;
    EXPECT_EQ(GetIntValueFromEtcFile(folder.Program("settings.ini").c_str(), "SETTINGS", "storagedevice", &value), 0);
    EXPECT_EQ(value, 1);
}

TEST_F(SettingsTest, SyncEndpointNeedsAllThreeKeys)
{
    DavaSettings dava;
    EXPECT_EQ(ReadDavaSettings(dava), -1);
    // With portsync missing the result is -1, yet the two keys found are taken over and the port
    // has its default. Writing that back completes the section, so the second read succeeds.
    folder.WriteProgram("settings.ini", "[RORO]\nsyncindex=1\nhostsync=10.0.0.2\n");
    EXPECT_EQ(ReadDavaSettings(dava), -1);
    EXPECT_EQ(dava.syncindex, 1);
    EXPECT_STREQ(dava.hostsync, "10.0.0.2");
    EXPECT_STREQ(dava.portsync, "6000");
    ASSERT_EQ(WriteDavaSettings(dava), 0);
    DavaSettings again;
    EXPECT_EQ(ReadDavaSettings(again), 0);
    EXPECT_STREQ(again.portsync, "6000");
}

TEST_F(SettingsTest, BackgroundWriteOrderAndPlatformBaudRate)
{
    BkSettings bk;
    EXPECT_EQ(ReadBkSettings(bk), -1);
    // The platform has to be set before the write: the expected baudrate=9 follows from it, as the
    // test never assigns that field.
    g_platform = 1;
    ASSERT_EQ(WriteBkSettings(bk), 0);
    EXPECT_EQ(folder.ReadProgram("background.ini"),
              "[BKGROUND]\nprintreportnotes=1\nindicate=0\nanimal=0\nbaudrate=9\nnoanaly=0\nmultisignal=1\n"
              "inputcontrol=0\nshowpatientinfo=0\nexportcontrol=0\nmarkoverlost=1\nQTc_Mode=1000\n"
              "InspectFixturePcsync=0\ncornell=1\ndft001hz_switch=0\ndft067hz_switch=0\n");
    BkSettings read;
    // Cleared so that the 9 checked below cannot be left over from construction.
    read.baudrate = 0;
    EXPECT_EQ(ReadBkSettings(read), 0);
    EXPECT_EQ(read.baudrate, 9);

    folder.WriteProgram("background.ini", "[BKGROUND]\nQTc_Mode=123456\ndft001hz_switch=1\n");
    BkSettings cut;
    ReadBkSettings(cut);
    // The five bytes include the terminator, so four characters of 123456 are kept.
    EXPECT_STREQ(cut.QTc_Mode, "1234") << "read as at most 5 bytes";
    EXPECT_EQ(cut.dft001hz_switch, 1);
}

TEST_F(SettingsTest, DefaultPasswordIsStoredAsSaltedHashOnly)
{
    folder.WriteProgram("background.ini", "[BKGROUND]\nindicate=0\n");
    PasswordSettings read;
    EXPECT_LT(ReadPasswords(read), 0);
    ASSERT_EQ(WritePasswords(g_DefaultPasswords), 0);
    // The raw file is searched, not the parsed fields, so a clear password anywhere in it would be
    // found. The prefix $6$ marks a SHA-512 crypt string.
    const std::string text = folder.ReadProgram("background.ini");
    EXPECT_EQ(text.find("407315"), std::string::npos);
    EXPECT_NE(text.find("paswddata=$6$"), std::string::npos);
    EXPECT_NE(text.find("oldpaswddata=\n"), std::string::npos);

    // CheckManufacturerPassword gets only the typed text, so the stored hash must first be loaded
    // into the shared g_Passwords.
    EXPECT_EQ(ReadPasswords(g_Passwords), 0);
    EXPECT_TRUE(CheckManufacturerPassword("407315"));
    EXPECT_FALSE(CheckManufacturerPassword("407316"));
    EXPECT_FALSE(CheckManufacturerPassword(""));
}

TEST_F(SettingsTest, ClearPasswordOfAnOlderFileIsHashedWhenRead)
{
    folder.WriteProgram("background.ini", "[PASSWORDS]\npaswddata=123456\n");
    // The read has a side effect: it replaces the clear password in the file by its hash, even
    // though the result is negative for the other key.
    EXPECT_LT(ReadPasswords(g_Passwords), 0) << "oldpaswddata is missing";
    EXPECT_EQ(folder.ReadProgram("background.ini").find("123456"), std::string::npos);
    EXPECT_TRUE(CheckManufacturerPassword("123456"));

    ASSERT_EQ(SetManufacturerPassword("7654321"), 0);
    EXPECT_TRUE(CheckManufacturerPassword("7654321"));
    EXPECT_FALSE(CheckManufacturerPassword("123456"));
    // A fresh object read from the file must match the global, which shows that setting a password
    // changes both memory and file.
    PasswordSettings again;
    ReadPasswords(again);
    EXPECT_STREQ(again.paswddata, g_Passwords.paswddata);
    EXPECT_EQ(SetManufacturerPassword(""), -1);

    char first[128], second[128];
    ASSERT_TRUE(HashPassword("same", first, sizeof first));
    ASSERT_TRUE(HashPassword("same", second, sizeof second));
    // Because of the salt, two hashes of one password cannot be compared as strings; a check has
    // to hash the typed text with the stored salt.
    EXPECT_STRNE(first, second) << "every hash has its own salt";
}

TEST_F(SettingsTest, OemTextsFromTheLanguageSectionThenGeneral)
{
    folder.WriteProgram("oem/information.sys",
                        "[GENERAL]\nPRODUCT=General product\nCOMPANY=General company\nURL=www.example.com\n"
                        "TEL=123\n[RUSSIAN]\nPRODUCT=Russian product\nURL=ignored\n");
    // GetInfoFromFile takes no argument, so the language is set first. Russian finds the section
    // [RUSSIAN], COMPANY falls back to [GENERAL], and URL is taken from [GENERAL] even though the
    // language section has one.
    std::strcpy(g_Settings.language, "Russian");
    EXPECT_EQ(GetInfoFromFile(), 0);
    EXPECT_STREQ(g_Info.product, "Russian product");
    EXPECT_STREQ(g_Info.company, "General company");
    EXPECT_STREQ(g_Info.legal, "");
    EXPECT_STREQ(g_Info.url, "www.example.com");
    EXPECT_STREQ(g_Info.tel, "123");
    EXPECT_STREQ(g_Info.version, (std::string(UiText(TextGroup::MainMenu, "Version:")) + " 1.6.16-TVX").c_str());
}

} // namespace
