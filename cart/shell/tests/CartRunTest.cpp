// The whole cart program on simulated devices: the application's main
// function runs on the test's thread (the toolkit's GUI thread) with the
// path table pointed at pseudo-terminals and temporary files, while a
// driver thread presses keys on the simulated key and power board, taps
// the scripted touch screen and saves snapshots of the screens under the
// build tree (snapshots/).
#include "cart/desktop/tests/InProcessCart.h"

#include "cart/base/CartHelpers.h"
#include "cart/base/Settings.h"
#include "cart/gui/EtcFile.h"
#include "cart/gui/Gui.h"
#include "cart/shell/CommonDialogs.h"
#include "cart/shell/InputEngine.h"
#include "cart/shell/MainScreen.h"
#include "cart/shell/StartUp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class CartRunTest : public InProcessCartTest {
protected:
    // Runs the program with a driver; a driver that gets stuck ends the
    // program with a quit, so the test fails instead of hanging.
    int Run(std::vector<const char*> args, const std::function<void()>& driver)
    {
        std::thread thread([&] {
            driver();
            if (!m_switchedOff)
                PostQuitMessage(HWND_DESKTOP);
        });
        const int result = MiniGUIAppMain(static_cast<int>(args.size()), args.data());
        thread.join();
        return result;
    }

    static bool WaitActive(const std::string& caption, int timeoutMs = 10000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            const HWND active = GetActiveWindow();
            if (active != HWND_NULL && GetWindowTextString(active) == caption)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "no \"" << caption << "\" screen but \"" << GetWindowTextString(GetActiveWindow()) << "\"";
        return false;
    }

    static bool WaitPixel(int x, int y, gal_pixel colour, int timeoutMs = 5000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            if (GetPixel(HDC_SCREEN, x, y) == colour)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << GetPixel(HDC_SCREEN, x, y) << ", not "
                      << colour;
        return false;
    }

    // Waits until every pixel of (x0, y0)-(x1, y1) shows the colour.
    // Results: true when they did; false, with the first that did not.
    static bool WaitArea(int x0, int y0, int x1, int y1, gal_pixel colour, int timeoutMs = 5000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            POINT wrong {-1, -1};
            for (int y = y0; y < y1 && wrong.x < 0; ++y)
                for (int x = x0; x < x1 && wrong.x < 0; ++x)
                    if (GetPixel(HDC_SCREEN, x, y) != colour)
                        wrong = POINT {x, y};
            if (wrong.x < 0)
                return true;
            if (Clock::now() > end) {
                ADD_FAILURE() << "pixel (" << wrong.x << ", " << wrong.y << ") is " << std::hex
                              << GetPixel(HDC_SCREEN, wrong.x, wrong.y) << ", not " << colour;
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
    }

    // The main screen is up and painted (its right panel's frame is the
    // last thing a paint draws).
    static bool WaitMainScreen()
    {
        return WaitActive("TVX-EKG") && WaitPixel(1004, 300, PIXEL_lightgray) &&
               WaitPixel(600, 45, MakePixel(0, 0, 160));
    }

    static void Snapshot(const std::string& name)
    {
        std::this_thread::sleep_for(100ms);
        const std::string folder = TEST_OUTPUT_DIR;
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(SaveScreenPng((folder + "/" + name).c_str()));
    }

    // Lit pixels of a box: text or pictures drawn there.
    static int Lit(int x0, int y0, int x1, int y1, gal_pixel background)
    {
        int lit = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                lit += GetPixel(HDC_SCREEN, x, y) != background;
        return lit;
    }

    // Power key twice: the power menu, then "Turn Off" with the focus.
    void SwitchOffWithThePowerKey()
    {
        board.PowerKey();
        if (!WaitActive("Close"))
            return;
        board.PowerKey();
        m_switchedOff = true;
    }

    int SettingsValue(const char* key)
    {
        int value = -1;
        GetIntValueFromEtcFile(folder.Program("settings.ini").c_str(), "SETTINGS", key, &value);
        return value;
    }

    std::atomic<bool> m_switchedOff {false};
};

TEST_F(CartRunTest, EnglishCartWalksItsScreensAndSwitchesOff)
{
    const int result = Run({"tavroa"}, [&] {
        // Power-on goes straight into a recording; New leaves it.
        if (!WaitActive("Gather"))
            return;
        board.ReportStatus(3);
        Press(13);
        if (!WaitMainScreen())
            return;
        Snapshot("main-en.png");
        EXPECT_EQ(GetPixel(HDC_SCREEN, 969, 37), PIXEL_lightwhite) << "battery icon";
        EXPECT_GT(Lit(909, 31, 969, 59, MakePixel(0, 0, 160)), 20) << "clock";
        EXPECT_GT(Lit(205, 31, 400, 59, MakePixel(0, 0, 160)), 20) << "case total";
        EXPECT_EQ(GetPixel(HDC_SCREEN, 100, 36), PIXEL_black) << "storage gauge frame";
        EXPECT_EQ(GetPixel(HDC_SCREEN, 16, 45), PIXEL_lightwhite) << "storage gauge";
        EXPECT_GT(Lit(520, 110, 1000, 250, PIXEL_black), 100) << "the New panel's description";
        EXPECT_EQ(GetPixel(HDC_SCREEN, 20, 97), MakePixel(236, 242, 252)) << "New is highlighted";

        // Right moves the highlight to Archive; a tap there opens it.
        Press(8);
        WaitPixel(190, 97, MakePixel(236, 242, 252));
        EXPECT_NE(GetPixel(HDC_SCREEN, 23, 100), MakePixel(236, 242, 252)) << "New is plain again";
        touch->Tap(250, 150);
        if (!WaitActive("Archive"))
            return;
        Press(3); // Enter on Return
        if (!WaitMainScreen())
            return;

        // The power menu, left with Cancel.
        board.PowerKey();
        if (!WaitActive("Close") || !WaitPixel(407, 300, PIXEL_lightwhite))
            return;
        Snapshot("power-menu-en.png");
        touch->Tap(411 + 96, 382 + 25);
        if (!WaitMainScreen())
            return;

        // P then Up: the selection moves and the screen saver starts.
        Press(2);
        Press(5);
        if (!WaitActive("ScreenSaver"))
            return;
        Snapshot("screensaver-en.png");
        Press(5);
        if (!WaitMainScreen())
            return;

        // The USB archive disk pulled out: the notice, then a reboot.
        SetShellDelayPercent(100);
        PostMessage(KeyTargetWindow(), MSG_COMMAND, IDC_USB_DISK_REMOVED, 0);
        if (!WaitActive("Confirm Dialog") || !WaitPixel(355, 218, MakePixel(0, 0, 230)))
            return;
        Snapshot("confirm-en.png");
        touch->Tap(349 + 111 + 48, 217 + 139 + 25);
        if (!WaitMainScreen())
            return;
        SetShellDelayPercent(2);
        EXPECT_TRUE(TheInputEngine().IsDimmed()) << "the backlight goes out before the reboot";

        // A key on a dark screen only lights it.
        board.PowerKey();
        for (int i = 0; i < 100 && TheInputEngine().IsDimmed(); ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_FALSE(TheInputEngine().IsDimmed());
        EXPECT_EQ(GetWindowTextString(GetActiveWindow()), "TVX-EKG");

        SwitchOffWithThePowerKey();
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(m_switchedOff);
    EXPECT_EQ(KeyTargetWindow(), 0u) << "the main screen is closed";

    // The settings files were made from their defaults.
    EXPECT_EQ(SettingsValue("lamp"), 5);
    EXPECT_EQ(SettingsValue("storagedevice"), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.Program("background.ini")));
    EXPECT_TRUE(std::filesystem::exists(folder.Program("archive/patients.db")));
    EXPECT_NE(folder.Read("calls").find("reboot"), std::string::npos);

    // Switch-off: three times from the power menu, three from the main
    // screen, once at shut-down.
    const std::vector<uint8_t> sent = board.Receive(CKeyBoardSimulator::kPower, 4096, 500);
    int switchOffs = 0;
    for (size_t i = 0; i + 1 < sent.size(); ++i)
        switchOffs += sent[i] == 0x82 && sent[i + 1] == 0x00;
    EXPECT_EQ(switchOffs, 7);
}

// The screens the menu opens stand at x 8; left of them the display showed
// a piece of the menu's title strip (x 5 to 7, y 30 to 60) for as long as
// they were open. And moving the selection away from an item of the left
// column wiped the menu's frame at x 12.
TEST_F(CartRunTest, MenuLeavesNothingBesideItsScreensAndKeepsItsFrame)
{
    const gal_pixel archiveBack = MakePixel(0, 0, 64);
    const int result = Run({"tavroa"}, [&] {
        if (!WaitActive("Gather"))
            return;
        Press(13);
        if (!WaitMainScreen())
            return;
        EXPECT_TRUE(WaitArea(12, 65, 13, 596, PIXEL_lightgray)) << "the menu's frame";
        Press(8); // from New to Archive
        if (!WaitPixel(190, 97, MakePixel(236, 242, 252)))
            return;
        EXPECT_TRUE(WaitArea(12, 65, 13, 596, PIXEL_lightgray)) << "the menu's frame after the selection moved";

        const struct {
            const char* screen;
            std::function<void()> open, leave;
            gal_pixel beside;
        } screens[] = {
            {"Gather", [&] { Press(13); }, [&] { Press(13); }, PIXEL_black},
            {"Archive", [&] { touch->Tap(250, 150); }, [&] { Press(3); }, archiveBack},
        };
        for (const auto& s : screens) {
            s.open();
            if (!WaitActive(s.screen))
                return;
            EXPECT_TRUE(WaitArea(0, 30, 8, 600, s.beside)) << s.screen;
            Snapshot(std::string("beside-") + s.screen + ".png");
            s.leave();
            if (!WaitMainScreen())
                return;
        }
        SwitchOffWithThePowerKey();
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(m_switchedOff);
}

TEST_F(CartRunTest, ChineseCartStartsOnItsSettingsAndDropsDemoAndTheMissingDisk)
{
    folder.WriteProgram("settings.ini", "[SETTINGS]\nlanguage=Chinese\ndemo=1\nstoragedevice=1\nlamp=2\n");
    const int result = Run({"tavroa", "57600"}, [&] {
        if (!WaitActive("Gather"))
            return;
        const int printer = open(board.SlavePath(CKeyBoardSimulator::kPrinter).c_str(), O_RDWR | O_NOCTTY);
        termios options {};
        EXPECT_EQ(tcgetattr(printer, &options), 0);
        EXPECT_EQ(cfgetospeed(&options), static_cast<speed_t>(B57600));
        close(printer);

        board.ReportStatus(4);
        Press(13);
        if (!WaitMainScreen())
            return;
        EXPECT_EQ(g_Settings.demo, 0);
        EXPECT_EQ(g_Settings.storagedevice, 0);
        Snapshot("main-zh.png");
        EXPECT_GT(Lit(20, 207, 150, 229, MakePixel(214, 226, 246)), 30) << "the New caption";
        SwitchOffWithThePowerKey();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(SettingsValue("demo"), 0) << "demo mode never survives a restart";
    EXPECT_EQ(SettingsValue("storagedevice"), 0) << "no USB disk: the internal archive";
    EXPECT_EQ(SettingsValue("lamp"), 2);
    EXPECT_STREQ(g_ProductName, "TVX-EKG 心电图机");
}

// The title bar's connection icon follows the sync link when RORO Set
// switches it: the red-crossed Wi-Fi icon stayed after going back to USB
// until something repainted the whole screen.
TEST_F(CartRunTest, ConnectionIconFollowsTheSyncLinkSwitch)
{
    const gal_pixel blue = MakePixel(0, 0, 160);
    const int result = Run({"tavroa"}, [&] {
        if (!WaitActive("Gather"))
            return;
        Press(13);
        if (!WaitMainScreen())
            return;
        EXPECT_TRUE(WaitArea(857, 33, 893, 54, blue)) << "USB, not connected: no icon";
        const HWND main = KeyTargetWindow();
        // The new link is stored, then the main screen switches the sync
        // (the Wi-Fi side by the switch that starts no join: a started
        // join's leave would stay pending for the tests after this one).
        auto switchTo = [&](int syncindex) {
            g_DavaSettings.syncindex = syncindex;
            SendMessage(main, MSG_CART_SWITCH_SYNC, syncindex == 1 ? 1 : 0, 0);
        };
        switchTo(1);
        // Closing the USB link first may take a while on a loaded machine.
        const auto end = Clock::now() + 20s;
        while (Lit(879, 36, 889, 46, blue) < 20 && Clock::now() < end)
            std::this_thread::sleep_for(10ms);
        EXPECT_GE(Lit(879, 36, 889, 46, blue), 20) << "the red cross of Wi-Fi not connected";
        Snapshot("main-wifi-icon.png");
        switchTo(0);
        EXPECT_TRUE(WaitArea(857, 33, 893, 54, blue)) << "back to USB: the Wi-Fi icon is gone";
        Snapshot("main-usb-icon.png");
        SwitchOffWithThePowerKey();
    });
    EXPECT_EQ(result, 0);
}

} // namespace
