// The common dialogs on the toolkit's memory screen with scripted input:
// the confirm countdown, the archive space check, the screen saver, the
// power menu, the "Save Over" notice, the common keys and the power-off
// screen.
#include "cart/base/tests/CartFolder.h"

#include "cart/archive/ArchiveScreens.h"
#include "cart/base/CartHelpers.h"
#include "cart/base/CommonKeys.h"
#include "cart/base/InputCodes.h"
#include "cart/base/LanguageTexts.h"
#include "cart/base/PlaceholderScreen.h"
#include "cart/base/Settings.h"
#include "cart/base/UiTextTable.h"
#include "cart/gui/tests/GuiFixture.h"
#include "cart/gui/tests/ScreenChecks.h"
#include "cart/shell/BatteryAlarm.h"
#include "cart/shell/CommonDialogs.h"
#include "cart/shell/InputEngine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>
#include <unistd.h>
#include <sys/wait.h>
#include <csignal>

namespace {

using Clock = std::chrono::steady_clock;

class CommonDialogsTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        SetCommonKeyHandler(ShellCommonKeyUp);
        std::filesystem::copy(SOURCE_ROOT_DIR "/resources/cart/language", folder.Program("language"));
        ASSERT_EQ(LoadLanguage("English"), 1);
        alarms = 0;
        SetBatteryAlarmStarter([this] { ++alarms; });
        ResetBatteryAlarm();
        g_Settings.battery = 2;
    }
    void TearDown() override
    {
        SetBatteryAlarmStarter({});
        ResetBatteryAlarm();
        SetShellDelayPercent(100);
        g_Settings = DeviceSettings();
        ClearUiTexts();
        SetCommonKeyHandler(nullptr);
        GuiFixture::TearDown();
    }

    // Waits (on another thread) until a window of that caption is active.
    static bool WaitActive(const std::string& caption, int timeoutMs = 5000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            const HWND active = GetActiveWindow();
            if (active != HWND_NULL && GetWindowTextString(active) == caption)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    CartFolder folder;
    std::atomic<int> alarms {0};
};

TEST(DiskSpaceTest, FreeShareDecidesAndDeletionStopsAtTenPercent)
{
    struct Disk {
        unsigned total = 1000;
        unsigned free = 0;
        unsigned freedPerDeletion = 0;
        int deletions = 0;
        bool failAfterDeletion = false;
    };
    auto check = [](Disk& disk) {
        return CheckDiskSpaceWith(
            [&](unsigned& total, unsigned& free) {
                if (disk.failAfterDeletion && disk.deletions > 0)
                    return 0;
                total = disk.total;
                free = disk.free;
                return 1;
            },
            [&](int n) {
                EXPECT_EQ(n, 10);
                ++disk.deletions;
                disk.free += disk.freedPerDeletion;
            });
    };
    Disk roomy {1000, 300};
    EXPECT_EQ(check(roomy), 0);
    EXPECT_EQ(roomy.deletions, 0);
    Disk tight {1000, 200};
    EXPECT_EQ(check(tight), 1);
    EXPECT_EQ(tight.deletions, 0);
    Disk full {1000, 50, 20};
    EXPECT_EQ(check(full), 2);
    EXPECT_EQ(full.deletions, 3) << "10 % free after three rounds";
    Disk stuck {1000, 50, 0};
    EXPECT_EQ(check(stuck), 2);
    EXPECT_EQ(stuck.deletions, 11) << "at most eleven rounds";
    Disk gone {1000, 50, 0, 0, true};
    EXPECT_EQ(check(gone), 2);
    EXPECT_EQ(gone.deletions, 1) << "a failed measurement stops the deletion";
    Disk unmeasured {0, 0};
    EXPECT_EQ(check(unmeasured), 0) << "a file system of size 0 is not divided by";
    EXPECT_EQ(CheckDiskSpaceWith([](unsigned&, unsigned&) { return 0; }, [](int) { FAIL(); }), 0);
}

TEST_F(CommonDialogsTest, ConfirmClosesItselfAfterCountingDown)
{
    SetShellDelayPercent(5);
    testing::internal::CaptureStderr();
    const auto start = Clock::now();
    EXPECT_EQ(ConfirmDialog(HWND_DESKTOP, kConfirmProhibited), 0);
    const auto took = Clock::now() - start;
    const std::string log = testing::internal::GetCapturedStderr();
    const size_t three = log.find("nCount:3"), two = log.find("nCount:2"), one = log.find("nCount:1");
    ASSERT_NE(three, std::string::npos) << log;
    ASSERT_NE(two, std::string::npos) << log;
    ASSERT_NE(one, std::string::npos) << log;
    EXPECT_LT(three, two);
    EXPECT_LT(two, one);
    EXPECT_EQ(Count(log, "nCount:"), 3u);
    EXPECT_GE(took, std::chrono::milliseconds(140));
}

TEST_F(CommonDialogsTest, YesOrACloseFromAnotherThreadEndsItAtOnce)
{
    // The key comes once the dialog shows, so a loaded machine cannot hand it
    // to the window before.
    std::thread presser([this] {
        if (WaitActive("Confirm Dialog"))
            m_input.KeyPress(SCANCODE_ENTER);
    });
    auto start = Clock::now();
    EXPECT_EQ(ConfirmDialog(HWND_DESKTOP, kConfirmPrintFailed), 0);
    presser.join();
    // Well below the three-second countdown, with room for a loaded machine.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));

    // The first dialog's window may still read as active when this one opens,
    // so the closer asks until the dialog has ended. A starved closer can miss
    // the window on a loaded machine; a close that never works misses every time.
    bool closedEarly = false;
    for (int attempt = 0; attempt < 3 && !closedEarly; ++attempt) {
        std::atomic<bool> ended {false};
        std::thread closer([&ended] {
            while (!ended) {
                if (WaitActive("Confirm Dialog", 200))
                    CloseConfirmDialog();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        start = Clock::now();
        EXPECT_EQ(ConfirmDialog(HWND_DESKTOP, kConfirmNoUsbDisk), 0);
        ended = true;
        closer.join();
        closedEarly = Clock::now() - start < std::chrono::milliseconds(2500);
    }
    EXPECT_TRUE(closedEarly) << "a close from another thread ends the dialog before its countdown";
    CloseConfirmDialog(); // nothing shown: nothing happens
}

TEST_F(CommonDialogsTest, ConfirmTextsAreTheLanguageTextsOfTheirNumbers)
{
    EXPECT_STREQ(ConfirmMessageText(4), "Prohibited operation!");
    EXPECT_STREQ(ConfirmMessageText(6), "Print failed.");
    EXPECT_EQ(std::string(ConfirmMessageText(10)).rfind("U Disk pulled out when using!", 0), 0u);
    EXPECT_EQ(std::string(ConfirmMessageText(1)).rfind("The space will be full!", 0), 0u);
    EXPECT_EQ(std::string(ConfirmMessageText(kConfirmPatientTableDamaged)).rfind("The patient table was damaged", 0),
              0u);
    EXPECT_EQ(ConfirmMessageText(0), nullptr);
    EXPECT_EQ(ConfirmMessageText(14), nullptr);
}

TEST_F(CommonDialogsTest, ScreenSaverEndsOnUpNotOnBatteryReports)
{
    SetCartPath(CartPathId::ProgramDir, SOURCE_ROOT_DIR "/resources/cart");
    PostMessage(HWND_DESKTOP, MSG_KEYUP, kScan1, 0);
    PostMessage(HWND_DESKTOP, MSG_KEYUP, kScan1, static_cast<LPARAM>(kChargeAnimationMark));
    PostMessage(HWND_DESKTOP, MSG_KEYUP, kScan1 + 3, 0);
    std::thread snapshot([this] {
        if (WaitActive("ScreenSaver")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            SaveScreenPng(SnapshotPath("screensaver-logo.png").c_str());
        }
        m_input.KeyPress(SCANCODE_CURSORBLOCKUP);
    });
    EXPECT_EQ(ShowScreenSaver(HWND_DESKTOP), 1);
    snapshot.join();
    EXPECT_EQ(alarms, 1) << "only the board's own low-battery report sounds the alarm";
}

TEST_F(CommonDialogsTest, ScreenSaverWithoutLogoShowsTheTimeAlone)
{
    std::thread driver([this] {
        int lit = 0;
        if (WaitActive("ScreenSaver")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            for (int y = 0; y < 600; y += 2)
                for (int x = 0; x < 1009; x += 2)
                    lit += GetPixel(HDC_SCREEN, x, y) != PIXEL_black;
        }
        EXPECT_GT(lit, 5) << "the time is drawn";
        EXPECT_LT(lit, 600) << "and nothing else";
        m_input.Tap(500, 300);
    });
    EXPECT_EQ(ShowScreenSaver(HWND_DESKTOP), 1);
    driver.join();
}

std::vector<UINT> g_mainMessages;

LRESULT MainScreenStandIn(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= MSG_USER)
        g_mainMessages.push_back(message);
    return DefaultMainWinProc(hWnd, message, wParam, lParam);
}

TEST_F(CommonDialogsTest, PowerKeyOnTurnOffSwitchesOff)
{
    SetShellDelayPercent(5);
    g_mainMessages.clear();
    const HWND main = MakeMainWindow(0, 0, 1024, 600, PIXEL_black, MainScreenStandIn);
    ASSERT_NE(main, HWND_INVALID);
    SetKeyTargetWindow(main);
    m_input.KeyPress(kScanW);
    EXPECT_EQ(PowerMenuDialog(HWND_DESKTOP), IDC_POWER_TURNOFF);
    EXPECT_EQ(g_mainMessages, std::vector<UINT> {MSG_CART_ICONS_OFF}) << "the main screen hides its sync icon";
    SetKeyTargetWindow(0);
    DestroyMainWindow(main);

    m_input.Tap(411 + 96, 382 + 25);
    EXPECT_EQ(PowerMenuDialog(HWND_DESKTOP), IDCANCEL);

    m_input.KeyPress(SCANCODE_TAB);
    m_input.KeyPress(SCANCODE_TAB);
    m_input.KeyPress(SCANCODE_ENTER);
    EXPECT_EQ(PowerMenuDialog(HWND_DESKTOP), IDC_POWER_LAMPOFF);
}

// What the window below the power menu received: clicks of its button
// (under the menu's Cancel) and the releases of taps on its own area.
struct BelowWindow {
    std::atomic<int> clicks {0};
    std::atomic<int> markers {0};
};

constexpr int kBelowButton = 0x7A01;

LRESULT BelowWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* below = static_cast<BelowWindow*>(GetWindowUserData(hWnd));
    if (below && message == MSG_COMMAND && LOWORD(wParam) == kBelowButton && HIWORD(wParam) == BN_CLICKED)
        ++below->clicks;
    if (below && message == MSG_LBUTTONUP)
        ++below->markers;
    return DefaultMainWinProc(hWnd, message, wParam, lParam);
}

// Eight processes that keep every core busy while they live.
class BusyProcesses {
public:
    BusyProcesses()
    {
        for (pid_t& child : m_children) {
            child = fork();
            if (child == 0)
                for (volatile unsigned spin = 0;; spin = spin + 1) {
                }
        }
    }
    ~BusyProcesses()
    {
        for (pid_t child : m_children)
            if (child > 0) {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
    }

private:
    pid_t m_children[8] {};
};

// A tap's press and its release belong to one window. What went wrong,
// beside a loaded machine: the power menu closed before its Cancel's
// release arrived, and the release (with the finger's last moves) pressed
// the button of the dialog below, which opened a dialog of its own.
TEST_F(CommonDialogsTest, ATapOnThePowerMenuPressesNothingBelowIt)
{
    const BusyProcesses load;
    const HWND main = MakeMainWindow(0, 0, 1024, 600, PIXEL_black, BelowWindowProc);
    ASSERT_NE(main, HWND_INVALID);
    BelowWindow below;
    SetWindowUserData(main, &below);
    ASSERT_NE(CreateWindow(CTRL_BUTTON, "Below", WS_VISIBLE | BS_PUSHBUTTON, kBelowButton, 411, 382, 192, 50, main, 0),
              HWND_INVALID);
    const POINT cancel {411 + 96, 382 + 25};
    // Waits for the marker tap on the window below: every pointer event
    // queued before it has then been handled.
    auto settle = [&](int markers) {
        m_input.Tap(100, 100);
        return screenchecks::WaitUntil([&] {
            ProcessPendingMessages();
            return below.markers.load() > markers;
        });
    };

    // The menu closes while the finger is still on its Cancel.
    std::atomic<bool> closedFirst {false};
    std::thread driver([&] {
        if (!WaitActive("Close"))
            return;
        const HWND menu = GetActiveWindow();
        m_input.TouchDown(cancel.x, cancel.y);
        m_input.WaitDrained(5000);
        PostMessage(menu, MSG_COMMAND, IDCANCEL, 0);
        closedFirst = screenchecks::WaitUntil([&] { return !IsWindow(menu); });
        m_input.TouchMove(cancel.x + 1, cancel.y + 1);
        m_input.TouchUp(cancel.x + 1, cancel.y + 1);
    });
    EXPECT_EQ(PowerMenuDialog(HWND_DESKTOP), IDCANCEL);
    driver.join();
    EXPECT_TRUE(closedFirst);
    ASSERT_TRUE(settle(0));
    EXPECT_EQ(below.clicks.load(), 0) << "the release of a press on the closed menu pressed the button below";

    // A whole tap on Cancel closes the menu and nothing else.
    std::thread tapper([&] {
        if (WaitActive("Close"))
            m_input.Tap(cancel.x, cancel.y);
    });
    EXPECT_EQ(PowerMenuDialog(HWND_DESKTOP), IDCANCEL);
    tapper.join();
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(below.clicks.load(), 0) << "a tap on Cancel pressed the button below";

    // The button below still takes a tap of its own.
    m_input.Tap(cancel.x, cancel.y);
    EXPECT_TRUE(screenchecks::WaitUntil([&] {
        ProcessPendingMessages();
        return below.clicks.load() == 1;
    }));
    DestroyMainWindow(main);
}

TEST_F(CommonDialogsTest, SaveOverNoticeEndsOnOk)
{
    m_input.KeyPress(SCANCODE_CURSORBLOCKUP);
    m_input.KeyPress(SCANCODE_CURSORBLOCKDOWN);
    m_input.KeyPress(SCANCODE_ENTER);
    EXPECT_EQ(ShowValidateDialog(HWND_DESKTOP), 1);
}

std::vector<int> g_ownerKeys;

LRESULT OwnerProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MSG_KEYUP)
        g_ownerKeys.push_back(static_cast<int>(wParam));
    return DefaultMainWinProc(hWnd, message, wParam, lParam);
}

TEST_F(CommonDialogsTest, DialogsPassBatteryReportsToTheirOwner)
{
    g_ownerKeys.clear();
    const HWND owner = MakeMainWindow(0, 0, 1024, 600, PIXEL_black, OwnerProc);
    ASSERT_NE(owner, HWND_INVALID);
    m_input.KeyPress(kScan1 + 2);
    m_input.KeyPress(kScan1);
    m_input.KeyPress(kScanE);
    EXPECT_EQ(ShowPlaceholderScreen(owner, "Page", 0, 0, 1009, 600), 1);
    EXPECT_EQ(g_ownerKeys, std::vector<int> {kScan1 + 2});
    EXPECT_EQ(alarms, 1);
    DestroyMainWindow(owner);
}

// The update screen shows what the link's thread reports and closes after
// the update ended. What went wrong: the screen only logged the package and
// closed at once, and nothing showed a running update.
TEST_F(CommonDialogsTest, UpdateScreenFollowsTheReportedProgressAndCloses)
{
    BeginUpdateProgress("1.07", 140000);
    std::thread link([] {
        if (!WaitActive("Update Dialog"))
            return;
        ReportUpdateProgress(kUpdateReceiving, 50, "downloading the program...");
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < end && GetPixel(HDC_SCREEN, 205 + 200, 258 + 10) != PIXEL_lightwhite)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(SaveScreenPng(SnapshotPath("update-screen-receiving.png").c_str()));
        ReportUpdateProgress(kUpdateInstalling, 100, "decompressing the program...");
        ReportUpdateProgress(kUpdateDone, 100, "update the program end!");
    });
    const auto start = Clock::now();
    ShowUpdateDialog(HWND_DESKTOP, 140000, "1.07");
    link.join();
    EXPECT_TRUE(CurrentUpdateProgress().ended);
    EXPECT_EQ(CurrentUpdateProgress().received, 100);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15)) << "the screen closes after the end";
}

// When the update ended, its end text stands whole and alone inside the
// frame below the heading, and the frames, the title and the heading are
// as they were before. What went wrong: the end step cleared a box over the
// frame's left line, the heading's start and half the download line, and
// wrote its text into the heading's row.
TEST_F(CommonDialogsTest, UpdateScreenEndKeepsItsFrameAndHeadingWhole)
{
    using namespace screenchecks;
    // On the screen: strips over the outer and inner frame lines (the top one
    // with the title and its line) and the heading's box.
    const std::vector<RECT> kept {
        {6, 31, 1009, 62}, {6, 31, 17, 600}, {997, 31, 1009, 600}, {6, 588, 1009, 600}, {201, 114, 857, 142},
    };
    const RECT belowHeading {16, 143, 999, 590};
    const RECT downloadLine {201, 171, 857, 228};
    const std::string endText = "update the program end!";
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(LoadLanguage(language), 1);
        BeginUpdateProgress("1.07", 140000);
        std::vector<std::vector<gal_pixel>> before;
        std::vector<std::vector<gal_pixel>> after;
        std::vector<gal_pixel> below;
        gal_pixel paper = 0;
        int endWhole = -1;
        bool shownToTheEnd = false;
        std::thread link([&] {
            const HWND screen = WaitForActive("Update Dialog");
            if (screen == HWND_NULL)
                return;
            ReportUpdateProgress(kUpdateReceiving, 100, "download the program end!");
            ReportUpdateProgress(kUpdateInstalling, 100, "decompressing the program...");
            // The install bar full: the last progress is on the screen.
            if (!WaitUntil([] { return GetPixel(HDC_SCREEN, 800, 460) == PIXEL_lightwhite; }) || !WaitDrawn(screen)) {
                ReportUpdateProgress(kUpdateFailed, 0, "no progress shown"); // closes the screen
                return;
            }
            for (const RECT& area : kept)
                before.push_back(GrabScreen(area));
            const std::vector<gal_pixel> download = GrabScreen(downloadLine);
            paper = GetPixel(HDC_SCREEN, 500, 550);
            endWhole = PixelsOfText(GetWindowFont(screen), endText, PIXEL_lightwhite, paper);
            EXPECT_TRUE(
                SaveScreenPng(SnapshotPath(std::string("update-screen-before-end-") + language + ".png").c_str()));
            ReportUpdateProgress(kUpdateDone, 100, endText);
            if (!WaitUntil([&] { return PixelsChanged(download, GrabScreen(downloadLine)) > 0; }) || !WaitDrawn(screen))
                return;
            for (const RECT& area : kept)
                after.push_back(GrabScreen(area));
            below = GrabScreen(belowHeading);
            // The pictures are of the update screen only while it is still up.
            shownToTheEnd = GetActiveWindow() == screen;
            EXPECT_TRUE(SaveScreenPng(SnapshotPath(std::string("update-screen-end-") + language + ".png").c_str()));
        });
        ShowUpdateDialog(HWND_DESKTOP, 140000, "1.07");
        link.join();
        ASSERT_TRUE(shownToTheEnd) << "the end was not seen on the update screen";
        ASSERT_EQ(after.size(), kept.size());
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(PixelsChanged(before[i], after[i]), 0)
                << "area (" << kept[i].left << ", " << kept[i].top << ", " << kept[i].right << ", " << kept[i].bottom
                << ") changed at the end";
        const auto shown = std::count_if(below.begin(), below.end(), [&](gal_pixel p) { return p != paper; });
        EXPECT_EQ(shown, endWhole) << "below the heading: the end text alone, whole";
    }
}

TEST_F(CommonDialogsTest, ReviewScreenOpensAndReturns)
{
    std::thread driver([this] {
        if (WaitActive("Review"))
            m_input.KeyPress(kScanE);
        else
            PostQuitMessage(HWND_DESKTOP);
    });
    EXPECT_EQ(ReviewDialog(HWND_DESKTOP), 1);
    driver.join();
}

TEST_F(CommonDialogsTest, PowerOffScreenEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SetShellDelayPercent(1);
    EXPECT_EXIT(ShowPowerOffScreen(HWND_DESKTOP), testing::ExitedWithCode(0), "power off");
}

} // namespace
