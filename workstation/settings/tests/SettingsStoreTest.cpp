/*
 * Tests the static settings store against a real registry file and a real Settings.ini in a
 * temporary folder. SetStorage must come first, since it tells the store where both are;
 * SaveSettings then writes the members out and LoadSettings reads them back. Between the two, most
 * tests call RestoreInitialValues or change the stored data directly, so a value that merely
 * stayed in memory can't pass for a loaded one. LoadAtStartup adds the version check, which
 * decides whether stored settings are kept or replaced by the initial values.
 */
#include "workstation/settings/CSystemSettingStore.h"

#include "platform/IniFile.h"
#include "platform/RegistryStore.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Store = CSystemSettingStore;

// A program folder and a registry store of the test's own.
class SettingsStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_temp.Path().empty());
        m_programDir = m_temp.Path() + "/";
        m_registry = std::make_unique<CRegistryStore>(m_temp / "registry");
        Store::SetStorage(m_programDir, m_registry.get());
        // The members are static and keep what an earlier test left in them.
        Store::RestoreInitialValues();
    }
    void TearDown() override
    {
        // Must happen while m_registry still exists, because the store holds a plain pointer to it
        // that outlives the fixture.
        Store::SetStorage("", nullptr);
        Store::RestoreInitialValues();
    }
    std::string Ini() const { return m_programDir + "Settings.ini"; }

    TempFolder m_temp;
    std::string m_programDir;
    std::unique_ptr<CRegistryStore> m_registry;
};

TEST_F(SettingsStoreTest, FirstRunWritesTheInitialValuesAndLoadsThemBack)
{
    // The registry is empty, so no version is found: the initial values are written, then loaded.
    // The two arguments supply Language and PrintSavePath.
    Store::LoadAtStartup("Chinese", "/home/user/Documents");
    std::string version;
    ASSERT_TRUE(m_registry->GetString("Version", "Versioninfo", version));
    EXPECT_EQ(version, "V2.0.2");
    EXPECT_EQ(Store::Versioninfo, "V2.0.2");
    EXPECT_EQ(Store::Language, "Chinese");
    EXPECT_EQ(Store::PrintSavePath, "/home/user/Documents");
    // The initial backup folder differs from the one that ApplyDefaults sets, C:\Backup, so the
    // two sets of values aren't interchangeable.
    EXPECT_EQ(Store::SavePath, "C:\\Backup3");
    EXPECT_EQ(Store::BackupPeiord, "30");
    EXPECT_EQ(Store::Custom3, "Item 3");
    EXPECT_EQ(Store::FilterPerRate, 78);
    EXPECT_EQ(Store::PreColor, 0x0080FFFF);
    EXPECT_EQ(Store::EditEnable[21], 1);
    EXPECT_EQ(Store::IMPORTSOURCE, 1);
    // Language and the import source are kept in Settings.ini. The "?" would show up if a key were
    // missing.
    EXPECT_EQ(GetPrivateProfileString("INTERFACE_SET", "Language", "?", Ini()), "Chinese");
    EXPECT_EQ(GetPrivateProfileString("FTP", "IMPORTSOURCE", "?", Ini()), "1");
    // Value names are used exactly as written, blanks and leading digits too.
    uint32_t value = 9;
    EXPECT_TRUE(m_registry->GetDword("Setting\\Print", "Print Style", value));
    EXPECT_TRUE(m_registry->GetDword("Setting\\Print", "12LeadsData", value));
    EXPECT_TRUE(m_registry->GetDword("Setting\\Signal", "EditEnable21", value));
    // The variable started at 9, so 1 proves that the read filled it.
    EXPECT_EQ(value, 1u);
    std::string item;
    // The last pick list entry and the last office exist although both are empty: every slot is
    // written, used or not.
    EXPECT_TRUE(m_registry->GetString("Setting\\Customize", "Custom4_Item200", item));
    EXPECT_TRUE(m_registry->KeyExists("Setting\\Office\\49"));
}

TEST_F(SettingsStoreTest, EveryValueRoundTripsThroughRegistryAndIni)
{
    // Each number setting gets its own value: -5 gives -4993, the next one -3993, and the sixth 7.
    // The negative ones show that the sign survives storage as an unsigned DWORD.
    int32_t next = -5;
// The settings tables are macros that expand their argument once per entry, so a setting added to
// a table is tested here without further work. The texts hold quotes, a backslash and a Chinese
// character, which the registry file must store and read back unharmed.
#define SET_NUMBER(member, subkey, name, initial, kind) Store::member = next++ * 1000 + 7;
#define SET_TEXT(member, subkey, name, initial, kind, value) Store::member = std::string(#member) + " 'x' \\ \"q\" 中";
    CORVELLA_NUMBER_SETTINGS(SET_NUMBER)
    CORVELLA_TEXT_SETTINGS(SET_TEXT)
#undef SET_NUMBER
#undef SET_TEXT
    for (int i = 0; i < Store::kPhysicianCount; ++i) {
        Store::PhysicianName[i] = "Dr " + std::to_string(i);
        Store::PhysicianPhone[i] = "555-" + std::to_string(i);
    }
    for (int i = 0; i < Store::kOfficeCount; ++i)
        Store::OfficeName[i] = "Office " + std::to_string(i);
    for (int i = 0; i < Store::kEditEnableCount; ++i)
        Store::EditEnable[i] = i % 2;
    for (int n = 0; n < Store::kCustomFieldCount; ++n) {
        Store::CustomIndex[n] = n + 3;
        for (int m = 1; m <= Store::kCustomItemsStored; ++m)
            Store::CustomItem[n][m] = std::to_string(n) + "/" + std::to_string(m);
    }
    // Slot 0 isn't used, and the line break in each title must survive the file.
    for (int k = 1; k < Store::kReportTitleSlots; ++k)
        Store::ReportTitle[k] = "Title\n" + std::to_string(k);
    // These members stand outside the two tables, as the generated checks below would otherwise
    // expect the generated values in them.
    Store::Language = "Deutsch";
    Store::ModeSmpTime = 1;
    Store::IP = "10.0.0.1";
    Store::PORT = "2121";
    Store::LOGIN = "ecg";
    // The characters =, ; and # have a meaning in ini files, so a password cut off at one of them
    // would be noticed.
    Store::PSWD = "s3cret=;#";
    Store::PATH = "/in";
    Store::LOCALPATH = "/home/ecg/in";
    Store::PASV = 1;
    Store::ANONYMOUS = 1;
    Store::IMPORTMODE = 1;
    Store::IMPORTSOURCE = 0;
    ASSERT_TRUE(Store::SaveSettings());

    Store::RestoreInitialValues();
    Store::LoadSettings();
    // Restarted at the same number because the checks go through the table in the same order and
    // work out each expected value again.
    next = -5;
#define CHECK_NUMBER(member, subkey, name, initial, kind)                                                              \
    {                                                                                                                  \
        int32_t want = next++ * 1000 + 7;                                                                              \
        if (std::string(#member) == "AgePre")                                                                          \
            want = 0; /* out of range: loads as 0 */                                                                   \
        EXPECT_EQ(Store::member, want) << #member;                                                                     \
    }
#define CHECK_TEXT(member, subkey, name, initial, kind, value)                                                         \
    EXPECT_EQ(Store::member, std::string(#member) + " 'x' \\ \"q\" 中") << #member;
    CORVELLA_NUMBER_SETTINGS(CHECK_NUMBER)
    CORVELLA_TEXT_SETTINGS(CHECK_TEXT)
#undef CHECK_NUMBER
#undef CHECK_TEXT
    EXPECT_EQ(Store::PhysicianName[10], "Dr 10");
    EXPECT_EQ(Store::PhysicianPhone[4], "555-4");
    EXPECT_EQ(Store::OfficeName[49], "Office 49");
    EXPECT_EQ(Store::EditEnable[3], 1);
    EXPECT_EQ(Store::EditEnable[4], 0);
    EXPECT_EQ(Store::CustomIndex[3], 6);
    EXPECT_EQ(Store::CustomItem[2][200], "2/200");
    EXPECT_EQ(Store::ReportTitle[14], "Title\n14");
    EXPECT_EQ(Store::Language, "Deutsch");
    EXPECT_EQ(Store::ModeSmpTime, 1);
    EXPECT_EQ(Store::LOCALPATH, "/home/ecg/in");
    EXPECT_EQ(Store::PSWD, "s3cret=;#");
    EXPECT_EQ(Store::PASV, 1);
    EXPECT_EQ(Store::IMPORTSOURCE, 0);
}

TEST_F(SettingsStoreTest, ChangedVersionResetsTheStoredSettingsButNotTheLanguage)
{
    // This differs from the current V2.0.2, so the stored 50 and the old hospital name are
    // replaced by the initial values, 78 and an empty text.
    ASSERT_TRUE(m_registry->SetString("Version", "Versioninfo", "V2.0.1"));
    ASSERT_TRUE(m_registry->SetDword("Setting\\Analysis", "FilterPerRate", 50));
    ASSERT_TRUE(m_registry->SetString("Setting\\Hospital", "HospitalName", "Old Hospital"));
    Store::LoadAtStartup("English", "/docs");
    EXPECT_EQ(Store::FilterPerRate, 78);
    EXPECT_EQ(Store::HospitalName, "");
    EXPECT_EQ(Store::Versioninfo, "V2.0.2");
    EXPECT_EQ(Store::Language, "English");

    // With the current version nothing is overwritten.
    ASSERT_TRUE(m_registry->SetDword("Setting\\Analysis", "FilterPerRate", 50));
    // Puts 78 back in memory, so the 50 below can only come from the registry.
    Store::RestoreInitialValues();
    Store::LoadAtStartup("English", "/docs");
    EXPECT_EQ(Store::FilterPerRate, 50);
}

TEST_F(SettingsStoreTest, AMissingSubkeyHidesNothingStoredAfterIt)
{
    // Whole strings: GCC 12 warns falsely on these literal assignments.
    Store::PhysicianName[0] = std::string("A");
    Store::PhysicianName[1] = std::string("B");
    Store::PhysicianName[2] = std::string("C");
    Store::PhysicianName[4] = std::string("E");
    Store::OfficeName[0] = "Cardiology";
    Store::FilterPerRate = 55;
    Store::SavePath = "/backup";
    Store::SmallBk = 0;
    ASSERT_TRUE(Store::SaveSettings());
    // Slot 3 has no name and now no subkey either. Loading must go on to slot 4, whose "E" then
    // closes up to index 3. Stopping at the first missing key would lose it.
    ASSERT_TRUE(m_registry->DeleteKey("Setting\\Physician\\3"));
    // A whole group goes missing as well; the analysis, backup and office values must load all the
    // same.
    ASSERT_TRUE(m_registry->DeleteKey("Setting\\Signal"));

    Store::RestoreInitialValues();
    Store::LoadSettings();
    EXPECT_EQ(Store::PhysicianName[2], "C");
    EXPECT_EQ(Store::PhysicianName[3], "E");
    EXPECT_EQ(Store::OfficeName[0], "Cardiology");
    EXPECT_EQ(Store::FilterPerRate, 55);
    EXPECT_EQ(Store::SavePath, "/backup");
    EXPECT_EQ(Store::SmallBk, 0);

    // The next save keeps the user's settings.
    ASSERT_TRUE(Store::SaveSettings());
    uint32_t value = 0;
    // Read from the registry itself, since the member would show 55 even if the save had written
    // something else.
    ASSERT_TRUE(m_registry->GetDword("Setting\\Analysis", "FilterPerRate", value));
    EXPECT_EQ(value, 55u);
}

TEST_F(SettingsStoreTest, LoadRulesOfSingleValues)
{
    // Writes a complete set first, so each change below is the only difference from a normal
    // store.
    ASSERT_TRUE(Store::SaveSettings());
    // Names fill the list without gaps; the index is taken as stored.
    ASSERT_TRUE(m_registry->SetString("Setting\\Physician\\0", "PhysicianName", "  Dr One "));
    // A name of blanks counts as empty, so "Dr Two" moves from subkey 2 to index 1 and brings its
    // phone, trimmed to "123".
    ASSERT_TRUE(m_registry->SetString("Setting\\Physician\\1", "PhysicianName", "   "));
    ASSERT_TRUE(m_registry->SetString("Setting\\Physician\\2", "PhysicianName", "Dr Two"));
    ASSERT_TRUE(m_registry->SetString("Setting\\Physician\\2", "PhysicianPhone", " 123 "));
    // Only two names are stored, yet the index stays 7: loading doesn't fit it to the list, so
    // code that uses it can't rely on its range.
    ASSERT_TRUE(m_registry->SetDword("Setting\\Physician", "PhysicianIndex", 7));
    // A missing number keeps its value, a missing text loads empty.
    ASSERT_TRUE(m_registry->DeleteValue("Setting\\Analysis", "FilterPerRate"));
    // SavePath has an initial value in memory, but the load replaces it with an empty text.
    // FilterPerRate, a number, keeps its 78.
    ASSERT_TRUE(m_registry->DeleteValue("Setting\\Backup", "SavePath"));
    ASSERT_TRUE(m_registry->SetString("Setting\\Customize", "Custom2", "   "));

    // Only 0 and 1 are valid: 2 and -1, which is stored as 0xFFFFFFFF, both load as 0. The restore
    // in each round keeps one result from passing for the next.
    for (int32_t agePre : {2, -1, 1}) {
        ASSERT_TRUE(m_registry->SetDword("Setting\\Interface", "AgePre", static_cast<uint32_t>(agePre)));
        Store::RestoreInitialValues();
        Store::LoadSettings();
        EXPECT_EQ(Store::AgePre, agePre == 1 ? 1 : 0) << agePre;
    }
    EXPECT_EQ(Store::PhysicianName[0], "Dr One");
    EXPECT_EQ(Store::PhysicianName[1], "Dr Two");
    EXPECT_EQ(Store::PhysicianPhone[1], "123");
    EXPECT_EQ(Store::PhysicianIndex, 7);
    EXPECT_EQ(Store::FilterPerRate, 78);
    EXPECT_EQ(Store::SavePath, "");
    // Captions aren't trimmed on loading, unlike names. It is SaveSettings that replaces a blank
    // caption, in the member as well as in the registry.
    EXPECT_EQ(Store::Custom2, "   ");

    ASSERT_TRUE(Store::SaveSettings());
    EXPECT_EQ(Store::Custom2, "Item 2");
    std::string caption;
    ASSERT_TRUE(m_registry->GetString("Setting\\Customize", "Custom2", caption));
    EXPECT_EQ(caption, "Item 2");
}

TEST_F(SettingsStoreTest, CartModelForcesPrintingThroughPdf)
{
    ASSERT_TRUE(Store::SaveSettings());
    // The model name passed in sets the member to 1 whatever is stored; the registry follows only
    // with the next save.
    Store::LoadSettings("TAVROX");
    EXPECT_EQ(Store::UsePrinterPDF, 1);
    ASSERT_TRUE(Store::SaveSettings());
    uint32_t value = 0;
    ASSERT_TRUE(m_registry->GetDword("Setting\\Print", "UsePrinterPDF", value));
    EXPECT_EQ(value, 1u);
    // Puts a 0 back, so the load with another model name shows that the stored value is taken as
    // it is.
    ASSERT_TRUE(m_registry->SetDword("Setting\\Print", "UsePrinterPDF", 0));
    Store::LoadSettings("NORVANEM1");
    EXPECT_EQ(Store::UsePrinterPDF, 0);
}

TEST_F(SettingsStoreTest, SettingsIniKeepsOtherKeysAndNeverHoldsThePassword)
{
    // A file with keys the store doesn't use, Windows line ends and a password in clear. It has
    // DefaultLanguage but no Language, so Language loads empty.
    TempFolder::WriteFile(Ini(), "[INTERFACE_SET]\r\nDefaultLanguage=Chinese\r\n[FTP]\r\nPSWD=legacy\r\n"
                                 "[IMPORT_SET]\r\nAUTO=1\r\n[USER_SET]\r\nShowLeadTip=0\r\n");
    Store::LoadSettings();
    EXPECT_EQ(Store::PSWD, "legacy");
    EXPECT_EQ(Store::ShowLeadTip, 0);
    EXPECT_EQ(Store::Language, "");
    EXPECT_EQ(Store::IMPORTSOURCE, 1);

    Store::ShowLeadTip = 1;
    ASSERT_TRUE(Store::SaveSettings());
    const CIniFile ini(Ini());
    EXPECT_FALSE(ini.HasKey("FTP", "PSWD"));
    EXPECT_EQ(ini.GetString("INTERFACE_SET", "DefaultLanguage"), "Chinese");
    EXPECT_EQ(ini.GetString("IMPORT_SET", "AUTO"), "1");
    EXPECT_EQ(ini.GetString("USER_SET", "ShowLeadTip"), "0"); // not the store's to write
    // Searches the raw text too, since HasKey would miss a password left outside its key.
    EXPECT_EQ(TempFolder::ReadFile(Ini()).find("legacy"), std::string::npos);

    // The file no longer holds the password and the member is empty, so it can only come back from
    // the registry.
    Store::PSWD.clear();
    Store::LoadSettings();
    EXPECT_EQ(Store::PSWD, "legacy");
}

// A password an administrator writes into Settings.ini after the registry
// already held one was ignored and stayed in the file in clear.
TEST_F(SettingsStoreTest, NewPasswordInSettingsIniIsTakenOverAndLeavesTheFile)
{
    // Puts a password into the registry first, so the one in the file has to win over it.
    Store::PSWD = "old";
    ASSERT_TRUE(Store::SaveSettings());
    ASSERT_TRUE(WritePrivateProfileString("FTP", "PSWD", "fresh", Ini()));
    Store::LoadSettings();
    EXPECT_EQ(Store::PSWD, "fresh");
    // No save came in between: LoadSettings itself removes the key once it has taken the password.
    EXPECT_FALSE(CIniFile(Ini()).HasKey("FTP", "PSWD"));
    // The second load finds no key in the file, so "fresh" must have replaced "old" in the
    // registry.
    Store::PSWD.clear();
    Store::LoadSettings();
    EXPECT_EQ(Store::PSWD, "fresh");
}

TEST_F(SettingsStoreTest, DefaultButtonValues)
{
    // Every member here is set away from its default. The hospital name, version, caption and
    // office number must survive; the others must go back.
    Store::HospitalName = "Kept";
    Store::SavePath = "/mine";
    Store::FilterPerRate = 1;
    Store::EditEnable[5] = 0;
    Store::Versioninfo = "V9";
    Store::Custom1 = "Page value";
    Store::OfficeNum = 12;
    Store::IMPORTSOURCE = 0;
    Store::PASV = 1;
    Store::ApplyDefaults("English", "/docs");
    EXPECT_EQ(Store::HospitalName, "Kept");
    EXPECT_EQ(Store::SavePath, "C:\\Backup");
    EXPECT_EQ(Store::PrintSavePath, "/docs");
    EXPECT_EQ(Store::FilterPerRate, 78);
    EXPECT_EQ(Store::EditEnable[5], 1);
    EXPECT_EQ(Store::Versioninfo, "V9");
    EXPECT_EQ(Store::Custom1, "Page value");
    EXPECT_EQ(Store::OfficeNum, 12);
    EXPECT_EQ(Store::Language, "English");
    EXPECT_EQ(Store::IMPORTSOURCE, 1);
    EXPECT_EQ(Store::PASV, 0);
}

} // namespace
