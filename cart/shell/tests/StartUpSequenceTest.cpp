// The start-up sequence without the main screen: the settings files it
// makes or corrects and the language it falls back to.
#include "cart/base/tests/CartFolder.h"

#include "cart/archive/PatientDatabase.h"
#include "cart/base/CartHelpers.h"
#include "cart/base/Settings.h"
#include "cart/base/UiTextTable.h"
#include "cart/gui/EtcFile.h"
#include "cart/gui/tests/GuiFixture.h"
#include "cart/shell/StartUp.h"

#include <filesystem>

namespace {

// Runs the whole start-up inside a temporary folder that holds a copy of the cart's resources, so
// a test can change settings files without touching the source tree.
class StartUpSequenceTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        std::filesystem::copy(SOURCE_ROOT_DIR "/resources/cart", folder.Program(""),
                              std::filesystem::copy_options::recursive);
        // These paths lead to a file that was not created, so start-up has to get through with no
        // boards, helper socket or mounts behind them.
        for (CartPathId id :
             {CartPathId::PowerBoard, CartPathId::KeyBoard, CartPathId::PrinterBoard, CartPathId::ThermalHead,
              CartPathId::HelperSocket, CartPathId::Mounts, CartPathId::UsbMountPoint})
            SetCartPath(id, folder.File("absent"));
        // Platform detection reads this line; SmartARM3250 is what makes g_platform 1 in the test
        // below.
        SetCartPath(CartPathId::CpuInfo, folder.Write("cpuinfo", "Hardware : SmartARM3250\n"));
        SetCartPath(CartPathId::ScsiDevices, folder.Write("scsi", "Attached devices:\n"));
        SetCartPath(CartPathId::UsbArchiveDir, folder.File("mnt/tavroa_archive") + "/");
        SetCartPath(CartPathId::InternalStorage, folder.Path());
        SetShellDelayPercent(0);
        ResetPlatformDetection();
    }
    // The settings, passwords, texts and detected platform are process-wide, so they go back to
    // their defaults here; otherwise the next test would start with this one's values.
    void TearDown() override
    {
        SetShellDelayPercent(100);
        ResetPlatformDetection();
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        g_Passwords = PasswordSettings();
        ClearUiTexts();
        GuiFixture::TearDown();
    }
    std::string Value(const char* file, const char* section, const char* key)
    {
        char value[256] = "";
        GetValueFromEtcFile(folder.Program(file).c_str(), section, key, value, sizeof value);
        return value;
    }

    CartFolder folder;
};

TEST_F(StartUpSequenceTest, AMissingLanguageFallsBackToEnglishAndMissingFilesAreMade)
{
    // No language file matches this name, which forces the fallback, and demo=1 is there to be
    // turned back to 0. The background settings checked below are not written by the test.
    folder.WriteProgram("settings.ini", "[SETTINGS]\nlanguage=Klingon\ndemo=1\n");
    const char* argv[] = {"tavroa"};
    ASSERT_EQ(RunStartUp(1, argv), 0);
    EXPECT_STREQ(UiText(TextGroup::MainMenu, "Total"), "Total");
    EXPECT_STREQ(g_Settings.language, "Klingon") << "the setting itself is left as the user chose it";
    EXPECT_EQ(Value("settings.ini", "SETTINGS", "demo"), "0");
    EXPECT_EQ(Value("background.ini", "BKGROUND", "printreportnotes"), "1");
    EXPECT_EQ(Value("background.ini", "PASSWORDS", "paswddata"), g_DefaultPasswords.paswddata);
    EXPECT_STREQ(g_ProductName, "TVX-EKG");
    EXPECT_STREQ(g_PrintBoardVersion, "1.0");
    EXPECT_EQ(g_platform, 1);
    EXPECT_EQ(GetPatientCount(), 0) << "the internal archive is open";
    RunShutDown();
    // Shut-down has to let go of the database as well, or the pointer would outlive the temporary
    // folder.
    EXPECT_EQ(CurrentPatientsDatabase(), nullptr);
}

} // namespace
