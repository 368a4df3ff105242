/*
 * Brings the cart program up in a fixed order, runs the main screen and takes everything down
 * again. Settings are read before the language, the product name and the storage choice, because
 * these depend on them; the storage choice in turn precedes opening the database. Problems with
 * the printer port, platform or language are logged and start-up goes on, whereas a storage
 * setting that cannot be written ends it. Helpers for the clock, platform and port speed replace
 * unusable input with a default or report it as unknown.
 */
#include "cart/shell/StartUp.h"

#include "cart/acquisition/AcquisitionStart.h"
#include "cart/analysis/OutsideInterpretation.h"
#include "cart/archive/CodeTables.h"
#include "cart/sync/SyncLinks.h"
#include "cart/archive/PatientDatabase.h"
#include "cart/base/CartHelpers.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/CommonKeys.h"
#include "cart/base/InputCodes.h"
#include "cart/base/LanguageTexts.h"
#include "cart/base/Settings.h"
#include "cart/gui/ButtonSkins.h"
#include "cart/gui/Gui.h"
#include "cart/archive/PrintCaseStore.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintText.h"
#include "cart/printer/PrinterPort.h"
#include "cart/shell/BatteryAlarm.h"
#include "cart/shell/CommandHelper.h"
#include "cart/shell/CommonDialogs.h"
#include "cart/shell/InputEngine.h"
#include "cart/shell/MainScreen.h"
#include "cart/shell/ShellWiring.h"
#include "cart/shell/SystemClock.h"
#include "cart/shell/UsbDisk.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/time.h>
#include <unistd.h>

char g_ProductName[49] = "";
char g_PrintBoardVersion[16] = "";

namespace {

// Set by the first detection, whether or not it succeeds, so the cpuinfo file is not opened again
// until ResetPlatformDetection clears it.
std::atomic<bool> g_platformChecked {false};

std::mutex g_desktopLock;
// Holds the text behind the pointer that DesktopPicturePath returns. Each call that gets as far as
// building the path assigns it anew, so a caller must be done with the old pointer before the next
// call.
std::string g_desktopPath;

void LoadLanguageOrEnglish()
{
    if (LoadLanguage(g_Settings.language) != 1) {
        // A cart whose language file is gone still shows readable screens.
        CART_LOG("language %s cannot be loaded; English is used\n", g_Settings.language);
        LoadLanguage("English");
    }
    // Set after loading, because the character set must be that of the language actually in use,
    // which may be the English fallback.
    textbold = PrintTextBold(LanguageCharset());
}

// The archive on the USB disk needs the disk, its mount and its database;
// otherwise the internal archive is used. Results: false when the setting
// cannot be written back.
bool ChooseStorageDevice()
{
    if (g_Settings.storagedevice != 1)
        return true;
    int device = 1;
    // Each test relies on the one before: the disk must be present to be mounted, and mounted
    // before patients.db can be looked up on it.
    if (!CheckUsbDevice()) {
        device = 0;
    } else if (!MountUDisk()) {
        device = 0;
    } else {
        const std::string database = CartPath(CartPathId::UsbArchiveDir) + "patients.db";
        if (access(database.c_str(), F_OK) != 0) {
            device = 0;
        } else {
            CART_LOG("______ File exists ______\n");
        }
    }
    // The fallback is saved as well as used. With a setting of 1 and no disk, 0 is written, and
    // the next start returns at the first test without looking for a disk until the setting is 1
    // again.
    std::atomic_ref<int>(g_Settings.storagedevice).store(device);
    return WriteSettingsKey("storagedevice", device) == 0;
}

void DiskRemoved()
{
    // The main screen, which takes the board keys, handles the removal.
    const HWND main = KeyTargetWindow();
    if (!IsWindow(main))
        return;
    InvalidateRect(main, nullptr, TRUE);
    // SendMessage returns only after the main screen has handled the removal, so the caller
    // continues with that work done.
    SendMessage(main, MSG_COMMAND, IDC_USB_DISK_REMOVED, 0);
}

} // namespace

int PrinterPortSpeed(int argc, const char* const* argv)
{
    if (argc != 2 || argv == nullptr || argv[1] == nullptr)
        return kDefaultPrinterBaud;
    errno = 0;
    char* end = nullptr;
    const long baud = std::strtol(argv[1], &end, 10);
    // The whole argument must be a number: "9600" gives 9600, while "9600x" stops at the x and an
    // empty argument has no digits, so both give the default. The INT_MAX test protects the cast
    // where long is wider than int.
    if (errno != 0 || end == argv[1] || *end != '\0' || baud <= 0 || baud > INT_MAX) {
        CART_LOG("printer speed %s is no number; %d is used\n", argv[1], kDefaultPrinterBaud);
        return kDefaultPrinterBaud;
    }
    return static_cast<int>(baud);
}

// Later calls answer from g_platform without touching the file. A first call that found no known
// board therefore leads to -1 on later calls too, as long as g_platform is 0.
int Checkplatformcpuinfo()
{
    std::printf("Checkcpuinfo\n");
    if (g_platformChecked.exchange(true))
        return g_platform != 0 ? g_platform : -1;
    FILE* stream = std::fopen(CartPath(CartPathId::CpuInfo).c_str(), "r");
    if (stream == nullptr)
        return -1;
    char line[1024];
    int result = -1;
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        if (std::strstr(line, "Hardware") == nullptr)
            continue;
        if (std::strstr(line, "SmartARM3250") != nullptr) {
            CART_LOG("ARCH is 3250\n");
            result = kPlatformSmartArm3250;
        } else if (std::strstr(line, "RK3308") != nullptr) {
            CART_LOG("ARCH is 3308\n");
            result = kPlatformRk3308;
        } else {
            CART_LOG("get platform error\n");
        }
        // The first line containing "Hardware" decides, even when it names an unknown board.
        break;
    }
    std::fclose(stream);
    if (result > 0)
        g_platform = result;
    return result;
}

void ResetPlatformDetection()
{
    g_platformChecked = false;
    g_platform = 0;
}

bool DefaultClockTime(time_t now, time_t* replacement)
{
    // A reading of 3599 is replaced, one of 3600 is kept. The null test also covers the write
    // through replacement at the end.
    if (now >= 3600 || replacement == nullptr)
        return false;
    // Day 0 of January 2016 is 31 December 2015.
    tm local {};
    local.tm_year = 2016 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 0;
    local.tm_hour = 1;
    // Lets mktime work out summer time for that date instead of taking the zeroed field as a
    // statement that none applies.
    local.tm_isdst = -1;
    const time_t value = mktime(&local);
    if (value == static_cast<time_t>(-1))
        return false;
    *replacement = value;
    return true;
}

void SetDefaultClock()
{
    // Set through the clock helper, which sets the time alone (the kernel
    // refuses a time zone with it) and writes the RK3308's hardware clock.
    const time_t now = time(nullptr);
    time_t replacement = 0;
    if (!DefaultClockTime(now, &replacement))
        return;
    if (SetSystemClock(replacement) != 0)
        CART_LOG("cannot set the clock to its default\n");
}

void ClearUsbState()
{
    g_bHasUSB = 0;
    g_bDoMount = 0;
}

const char* GetDesktopPicture()
{
    return "./oem/back.bmp";
}

const char* DesktopPicturePath()
{
    const char* picture = GetDesktopPicture();
    if (picture == nullptr || picture[0] == '\0')
        return nullptr;
    std::lock_guard<std::mutex> lock(g_desktopLock);
    g_desktopPath = CartProgramFile(picture);
    return g_desktopPath.c_str();
}

void ReadProductName()
{
    ReadOemValue("PRODUCT", true, g_ProductName, sizeof g_ProductName);
}

// The printer sink and the hooks are installed before the port is opened and the services start,
// so a callback finds its target from the beginning. Settings files that cannot be read are
// written from the values in memory. The order of the steps is part of the contract; moving one
// means checking what it reads from g_Settings or the devices.
int RunStartUp(int argc, const char* const* argv)
{
    SetCommonKeyHandler(ShellCommonKeyUp);
    ShellSleepMs(2000);
    std::snprintf(g_PrintBoardVersion, sizeof g_PrintBoardVersion, "1.0");
    const int baud = PrinterPortSpeed(argc, argv);
    SetDefaultClock();
    if (Checkplatformcpuinfo() == -1)
        CART_LOG("platform get wrong!!! platform get wrong!!! platform get wrong!!!\n");

    const std::string spi = CartPath(CartPathId::ThermalHead);
    const std::string printer = CartPath(CartPathId::PrinterBoard);
    SetPrinterStatusSink(PostPrinterStatus);
    InstallPrintCaseHooks();
    InstallShellHooks();
    InstallSyncHooks();
    // Only remembered here; the failure is logged further down and does not stop the start-up.
    const bool printerFailed = OpenSpiPort(spi.c_str(), 0, printer.c_str(), baud) == -1;
    CheckEcgVersion();

    if (ReadSettings(g_Settings) < 0)
        WriteSettings(g_Settings);
    if (ReadDavaSettings(g_DavaSettings) < 0)
        WriteDavaSettings(g_DavaSettings);
    LoadLanguageOrEnglish();
    ReadProductName();

    // Demo mode never survives a restart.
    g_Settings.demo = 0;
    // The backup settings and the passwords are read only after this write has succeeded. When it
    // fails, both keep the values they already have in memory.
    if (WriteSettingsKey("demo", 0) == 0) {
        if (ReadBkSettings(g_BkSettings) < 0) {
            WriteBkSettings(g_BkSettings);
            WritePasswords(g_DefaultPasswords);
        }
        if (ReadPasswords(g_Passwords) < 0)
            WritePasswords(g_DefaultPasswords);
    }

    IpcConnect();
    CART_LOG("PRINTER_SPI:%s  PRINTER_COM:%s\n", spi.c_str(), printer.c_str());
    if (printerFailed)
        CART_LOG(" \nOpen Printer Error\n");

    // Must come before the storage choice, which checks for the disk and mounts it; clearing the
    // flags afterwards would wipe out what that step recorded.
    ClearUsbState();
    // Only the printer and the IPC connection are closed on this path, because the USB monitor and
    // the database have not been started yet. MiniGUIAppMain does not call RunShutDown after this
    // result.
    if (!ChooseStorageDevice()) {
        CART_LOG("cannot write storagedevice\n");
        ClosePrinter();
        IpcClose();
        return -1;
    }

    // The hooks are in place before the monitor thread starts, so the first change it sees can
    // already close or open the database.
    SetUsbDiskHooks({CloseUsbDatabase, [] { OpenDatabase(); }, DiskRemoved});
    MonitorUSBThread();
    CheckEcgVersion();
    // Copied after the second version check, so the printer side works with the latest board type
    // known at start-up.
    g_PrintBoardIsAds1298 = g_bIsAds1298.load();
    OpenDatabase();
    LoadCodeTables();
    // The outside interpretation program takes over the results wherever it
    // is installed beside the program.
    g_nGrianlys = access(CartProgramFile("Ganalyzefiles/grianlys").c_str(), X_OK) == 0 ? 1 : 0;
    CART_LOG("g_nGrianlys:%d\n", g_nGrianlys.load());

    const std::string normal = CartProgramFile("res-color/btnnormal.bmp");
    const std::string pushed = CartProgramFile("res-color/btnpushed.bmp");
    LoadButtonSkins(normal.c_str(), pushed.c_str(), normal.c_str());
    SetKeySound(g_Settings.keysound);
    SetAcquisitionBoardCommand([](int code) { SendToKeyBoard(code); });
    return 0;
}

// Data and ports are closed first, then the threads are stopped, and the switch-off command goes
// out last because the power may go at any time after it.
void RunShutDown()
{
    UnloadButtonSkins();
    CloseDatabase();
    ClosePrinter();
    if (g_DavaSettings.syncindex == 0)
        CloseDava();
    else
        StopWifiDava();
    FreeCodeTables();
    // The threads of the shell end before the power goes.
    StopChargeAnimation();
    StopMonitorUSBThread();
    // Emptied only after the monitor has been stopped, as its thread is the user of these hooks.
    SetUsbDiskHooks({});
    SetAcquisitionBoardCommand({});
    SendToKeyBoard(kBoardSwitchOff);
    ShellSleepMs(500);
    PostQuitMessage(HWND_DESKTOP);
}

int MiniGUIAppMain(int argc, const char* const* argv)
{
    if (RunStartUp(argc, argv) != 0)
        return -1;
    RunMainScreen(HWND_DESKTOP);
    RunShutDown();
    return 0;
}
