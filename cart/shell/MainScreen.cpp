/*
 * Draws the menu screen, keeps its selection and turns messages into actions. MainDlgProc finds
 * the MainScreen object through the window's user data and passes messages to Handle, which sends
 * them on to painting, taps, keys, the sync link or settings. A tap becomes a synthetic Enter key,
 * so touch and keyboard share EnterKey. The rules for key moves, hit tests, icon choice, sync
 * switching and battery reports are plain functions that return a result, and the window code
 * carries it out. A separate thread only sends clock ticks; it must be told to stop while the
 * window closes and be joined after that.
 */
#include "cart/shell/MainScreen.h"

#include "cart/acquisition/AcquisitionStart.h"
#include "cart/archive/ArchiveScreens.h"
#include "cart/sync/SyncLinks.h"
#include "cart/base/CartHelpers.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/InputCodes.h"
#include "cart/base/LanguageTexts.h"
#include "cart/base/ScreenDrawing.h"
#include "cart/base/Settings.h"
#include "cart/base/ToolkitFlags.h"
#include "cart/base/UiTextTable.h"
#include "cart/printer/PrinterPort.h"
#include "cart/shell/BatteryAlarm.h"
#include "cart/shell/CommandHelper.h"
#include "cart/shell/CommonDialogs.h"
#include "cart/shell/IdleTimers.h"
#include "cart/shell/InputEngine.h"
#include "cart/shell/AboutDialogs.h"
#include "cart/shell/AnalyzeDialog.h"
#include "cart/shell/DateTimeDialog.h"
#include "cart/shell/SettingsDialogs.h"
#include "cart/shell/ShellCommand.h"
#include "cart/shell/StartUp.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>

namespace {

// A key message with code kRemoteStartKey starts a recording only when its lParam equals this
// value exactly; with another lParam the key goes to the default dialog procedure.
constexpr uint32_t kRemoteStartParam = 0x00010001;
constexpr int kRemoteStartKey = 10;
// Three pixels less each way than an item's 145 x 140 rectangle, so a plain picture drawn 3 pixels
// in ends exactly at the rectangle's right and bottom edge.
constexpr int kIconWidth = 142;
constexpr int kIconHeight = 137;
// The menu's frame is (12, 65)-(509, 595); inside it, the items.
constexpr RECT kMenuFrame {12, 65, 509, 595};
// The area that may be cleared without wiping the frame's lines: the left and top move in by one
// pixel, while right and bottom are exclusive in a fill and so already stop short of the line.
constexpr RECT kMenuInside {kMenuFrame.left + 1, kMenuFrame.top + 1, kMenuFrame.right, kMenuFrame.bottom};

// One menu entry; group and caption together are the key of the translated caption, while the
// description is looked up under TextGroup::MainMenu whatever the group.
struct MenuItemDef {
    TextGroup group;
    const char* caption;
    const char* description;
    RECT rect;
};

// The position in this table is the item's identity: kIcons, kIconsSelected, the cases of
// OpenMenuItem and the arithmetic of MenuIndexAfterKey rely on the same order, row by row with
// three items to a row. Columns and rows both step by 170 pixels. The English texts serve as
// lookup keys for UiText, so rewording one here changes what is looked up. The "\\n" in them is a
// backslash and an n, not a line feed.
const MenuItemDef kMenuItemDefs[kMenuItems] = {
    {TextGroup::MainMenu,
     "New",
     "Include: \\n   Input information \\n   Sampling ECG \\n   Print report",
     {15, 96, 160, 236}},
    {TextGroup::MainMenu,
     "Archive",
     "Include:\\n  Query Archive\\n  Review Archive\\n  Delete Archive",
     {185, 96, 330, 236}},
    {TextGroup::MainMenu, "Figure", "View Figure:\\n    Placement", {355, 96, 500, 236}},
    {TextGroup::DateTime, "Date And Time", "View and Modify: Current date---Current time", {15, 266, 160, 406}},
    {TextGroup::SystemSetup,
     "System Setup",
     "Include: Language---Back-light---Key Sound---Demo-mode---Auto-PowerOff,etc",
     {185, 266, 330, 406}},
    {TextGroup::SampleSetup,
     "Sample Setup",
     "Include:\\n  Filter\\n  Style\\n  Gain\\n  Speed,etc",
     {355, 266, 500, 406}},
    {TextGroup::AnalysisSetup,
     "Analysis Setup",
     "Include:\\n  HR Lead\\n  Premature\\n  Pause Time\\n  Tachycardia,etc",
     {15, 436, 160, 576}},
    {TextGroup::PrintSetup, "Print Setup", "Include: Print Mode---Report Style,etc", {185, 436, 330, 576}},
    {TextGroup::MainMenu, "About", "Include: Product information---Company information", {355, 436, 500, 576}},
};

// Indexed like kMenuItemDefs; these are the plain pictures, and the array below holds the
// highlighted ones.
const char* const kIcons[kMenuItems] = {
    "res-color/c0_j.bmp", "res-color/c1_j.bmp", "res-color/c2_j.bmp", "res-color/c3_j.bmp", "res-color/c4_j.bmp",
    "res-color/c5_j.bmp", "res-color/c6_j.bmp", "res-color/c7_j.bmp", "res-color/c8_j.bmp",
};
const char* const kIconsSelected[kMenuItems] = {
    "res-color/c0_jj.bmp", "res-color/c1_jj.bmp", "res-color/c2_jj.bmp", "res-color/c3_jj.bmp", "res-color/c4_jj.bmp",
    "res-color/c5_jj.bmp", "res-color/c6_jj.bmp", "res-color/c7_jj.bmp", "res-color/c8_jj.bmp",
};

gal_pixel TitleBlue(HDC hdc)
{
    return RGB2Pixel(hdc, 0, 0, 160);
}

// Draws a picture of the program folder stretched into the box. Results:
// false when it cannot be loaded.
bool DrawPicture(HDC hdc, const char* name, int x, int y, int w, int h)
{
    BITMAP picture {};
    if (LoadBitmapFromFile(hdc, &picture, CartProgramFile(name).c_str()) != ERR_BMP_OK)
        return false;
    FillBoxWithBitmap(hdc, x, y, w, h, &picture);
    UnloadBitmap(&picture);
    return true;
}

// Draws over what is already there and clears nothing, so a caller that changes an item's state
// must first clear the rectangle and the 5 pixels on each side that a highlighted caption may use,
// as MoveMenuSelection does.
void DrawMenuItem(HDC hdc, const MainMenu& menu, int index, bool highlighted)
{
    const RECT& r = menu.rect[index];
    if (highlighted) {
        DrawPicture(hdc, menu.iconSelected[index], r.left, r.top, kIconWidth, kIconHeight);
        SetPenColor(hdc, PIXEL_darkgray);
        Rectangle(hdc, r.left, r.top, r.right - 6, r.bottom - 6);
        // Five L-shaped lines along the bottom and right edges form a shadow that lightens
        // outwards: grey runs 90, 120, 150, 180, 210, and each line lies one pixel further out,
        // from bottom - 5 to bottom - 1.
        for (int k = 0; k < 5; ++k) {
            const uint8_t grey = static_cast<uint8_t>(90 + 30 * k);
            SetPenColor(hdc, RGB2Pixel(hdc, grey, grey, grey));
            MoveTo(hdc, r.left + k + 1, r.bottom - 5 + k);
            LineTo(hdc, r.right - 5 + k, r.bottom - 5 + k);
            LineTo(hdc, r.right - 5 + k, r.top + k + 1);
        }
    } else {
        DrawPicture(hdc, menu.icon[index], r.left + 3, r.top + 3, kIconWidth, kIconHeight);
    }
    // The caption covers the lowest 30 pixels of the rectangle and is drawn last so that it lies
    // over the picture.
    const int widen = highlighted ? 5 : 0;
    DrawCentredLine(hdc, menu.caption[index], RECT {r.left - widen, r.bottom - 30, r.right + widen, r.bottom},
                    highlighted ? PIXEL_blue : PIXEL_lightgray);
}

// Switches screen saver, backlight timeout and automatic power-off together. Recordings are
// bracketed with 0 and 1 so that none of the three cuts in while no key is pressed.
void EnableIdleTimers(uint8_t on)
{
    EnableScreenSaverTimer(on);
    EnableBacklightTimer(on);
    EnableAutoPowerOff(on);
}

// Runs the screen of items 1 to 8 and returns when it closes. Index 0 has no case here because
// EnterKey starts the recording itself.
void OpenMenuItem(HWND hDlg, int index)
{
    switch (index) {
    case 1:
        // The archive can end with a request to restart the cart; any other result just returns to
        // the menu.
        if (ArchiveDialog(hDlg, 0) == kArchiveRestartCart) {
            SetBacklight(kBacklightDim);
            CART_LOG("System rebooting!!!\n");
            RunShellCommand("reboot");
        }
        break;
    case 2:
        ShowPlacementDialog(hDlg);
        break;
    case 3:
        ShowDateTimeDialog(hDlg);
        break;
    case 4:
        ShowSystemDialog(hDlg);
        break;
    case 5:
        ShowEcgDispDialog(hDlg);
        break;
    case 6:
        ShowAnalyzeDialog(hDlg);
        break;
    case 7:
        ShowPrintDialog(hDlg);
        break;
    case 8:
        ShowAboutDialog(hDlg);
        break;
    default:
        break;
    }
}

} // namespace

// Destroying a std::thread that is still joinable ends the program, so the thread is joined here
// as well; after Run this finds nothing left to do.
MainScreen::~MainScreen()
{
    StopClock();
}

// The object's address travels as the dialog parameter and reaches MainDlgProc with
// MSG_INITDIALOG. The object must therefore outlive the dialog, which holds because the call
// returns only once the dialog has ended.
int MainScreen::Run(HWND owner)
{
    CTRLDATA controls[] = {
        {CTRL_STATIC, WS_NONE, 0, 0, 1, 1, 65535, "", 0, 0},
    };
    DLGTEMPLATE dialog {WS_NONE, WS_EX_NONE, 0, 0, 1009, 600, "TVX-EKG", nullptr, nullptr, 0, controls, 0};
    dialog.controlnr = static_cast<int>(std::size(controls));
    const int end = DialogBoxIndirectParam(&dialog, owner, MainDlgProc, reinterpret_cast<LPARAM>(this));
    // The join belongs here and not in the window's procedure: the clock thread may be inside
    // SendMessage, waiting for the GUI thread to answer.
    StopClock();
    return end;
}

// Draws the local time as hours and minutes and flips m_clockColon for the next call. The flip
// happens on each draw, so a repaint between two ticks also advances the blinking.
void MainScreen::DrawClock(HDC hdc)
{
    const time_t seconds = time(nullptr);
    tm now {};
    localtime_r(&seconds, &now);
    char text[16];
    std::snprintf(text, sizeof text, m_clockColon ? "%02d:%02d" : "%02d %02d", now.tm_hour, now.tm_min);
    // The box is cleared first: a colon and a blank differ in width.
    SetBrushColor(hdc, TitleBlue(hdc));
    FillBox(hdc, 909, 31, 60, 28);
    SetBkMode(hdc, BM_OPAQUE);
    SetBkColor(hdc, TitleBlue(hdc));
    SetTextColor(hdc, RGB2Pixel(hdc, 250, 250, 250));
    RECT box {909, 31, 969, 59};
    DrawText(hdc, text, -1, &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    m_clockColon = !m_clockColon;
}

namespace {
constexpr RECT kConnectionIcon {857, 33, 893, 54};
} // namespace

// Draws nothing when ConnectionIconFor returns null, which leaves the title strip's blue in place.
void MainScreen::DrawConnectionIcon(HDC hdc)
{
    if (const char* picture = ConnectionIconFor(m_syncConnected, g_DavaSettings.syncindex, m_wifiSignal))
        DrawPicture(hdc, picture, kConnectionIcon.left, kConnectionIcon.top, RECTW(kConnectionIcon),
                    RECTH(kConnectionIcon));
}

void MainScreen::ConnectionStateChanged()
{
    // The title strip's icon place is repainted from the strip's blue.
    InvalidateRect(m_window, &kConnectionIcon, FALSE);
}

// Paints back to front: the black ground and the frame, the blue title strip, the strip's
// contents, the menu items and last the right pane. Moving the strip's fill further down would
// wipe the clock, gauge, battery icon and case total.
void MainScreen::Paint(HDC hdc)
{
    SetBrushColor(hdc, PIXEL_black);
    FillBox(hdc, 5, 30, 1004, 570);
    SetPenColor(hdc, PIXEL_lightgray);
    MoveTo(hdc, 5, 60);
    LineTo(hdc, 1010, 60);
    Rectangle(hdc, kMenuFrame.left, kMenuFrame.top, kMenuFrame.right, kMenuFrame.bottom);
    SetBrushColor(hdc, TitleBlue(hdc));
    FillBox(hdc, 5, 30, 1005, 30);
    // The clock after the strip, so a repaint never hides it until the
    // next tick.
    DrawClock(hdc);
    DrawStorageBarMain(hdc);
    DrawBatteryIcon(hdc, m_battery.State());
    DrawCaseTotal(hdc, GetPatientCount(), RGB2Pixel(hdc, 250, 250, 250), TitleBlue(hdc));

    for (int i = 0; i < kMenuItems; ++i)
        DrawMenuItem(hdc, m_menu, i, i == m_menu.selected);

    DrawTitleBar(hdc, 513, 65, 1004, 95);
    // The right pane takes caption and description of item 0 whatever is selected.
    DrawCentredLine(hdc, m_menu.caption[0], RECT {514, 66, 1001, 93}, PIXEL_lightwhite);
    DrawPicture(hdc, "res-color/blank.bmp", 692, 33, 36, 21);
    if (m_iconsOn)
        DrawConnectionIcon(hdc);
    BITMAP gather {};
    if (LoadBitmapFromFile(hdc, &gather, CartProgramFile("res-color/gather.bmp").c_str()) == ERR_BMP_OK) {
        // Centres the picture in the 491 pixel wide pane: a picture 291 pixels wide would start at
        // 513 + 100 = 613.
        FillBoxWithBitmap(hdc, 513 + (491 - gather.bmWidth) / 2, 261, gather.bmWidth - 1, gather.bmHeight - 1, &gather);
        UnloadBitmap(&gather);
    }
    SetTextColor(hdc, RGB2Pixel(hdc, 200, 200, 200));
    RECT description {514, 110, 1001, 276};
    DrawLanguageText(hdc, m_menu.description[0], &description, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
    SetPenColor(hdc, PIXEL_lightgray);
    Rectangle(hdc, 513, 65, 1004, 595);
}

// EndDialog gives 0 to the modal loop, and Run returns that value to its caller.
void MainScreen::SwitchOff()
{
    SwitchOffThreeTimes();
    EndDialog(m_window, 0);
}

// The test avoids a needless redraw when New is already selected.
void MainScreen::SelectFirstItem()
{
    if (m_menu.selected != 0)
        MoveMenuSelection(m_window, &m_menu, 0);
}

// The E key's way into a recording, which works whatever item is selected. StartGather blocks
// until the recording is over, so the UI state and the idle timers are restored only afterwards.
void MainScreen::NewRecording()
{
    EnableIdleTimers(0);
    SetDavaUiState(1);
    StartGather(m_window);
    SelectFirstItem();
    SetDavaUiState(0);
    EnableIdleTimers(1);
}

// A recording started by the workstation: no patient dialog; a recording
// that left no samples is removed again.
void MainScreen::RemoteStart()
{
    EnableIdleTimers(0);
    SetDavaUiState(1);
    PatientInfo record {};
    FormatCaseTimes(record);
    GetNextPatientNum(&record);
    // The recording dialog works on the global g_Patient, so the new record is copied there first;
    // the local copy keeps the case number for the file check below.
    g_Patient = record;
    const int result = StartGatherDialog(m_window, &g_Patient);
    // The sample file is looked for after the recording: one chosen before
    // it would never be the ".ecg" the recording writes, and the check
    // would remove a good case.
    const std::string folder = GetArchiveDir();
    // Two file types are possible: ".ecg" is tried first, and ".recg" is taken when no such file
    // exists.
    std::string samples = folder + record.szID + ".ecg";
    if (!StatFileExists(samples.c_str()))
        samples = folder + record.szID + ".recg";
    if (GetFileSize(samples.c_str()) == 0)
        DeleteCaseFiles(record.szID);
    // A result of 10 is passed on as the Q key, which opens the power-off screen, just as
    // StartGather does.
    if (result == 10)
        SendMessage(m_window, MSG_KEYUP, kScanQ, 0);
    SelectFirstItem();
    SetDavaUiState(0);
    EnableIdleTimers(1);
}

// Opens the selected item, from the Enter key or from a tap. The UI state is 2 while a menu screen
// is open, 1 during a recording and 0 again at the end. Only the recording stops the idle timers;
// they keep running under the other screens.
void MainScreen::EnterKey()
{
    SetDavaUiState(2);
    if (m_menu.selected == 0) {
        EnableIdleTimers(0);
        SetDavaUiState(1);
        StartGather(m_window);
        SetDavaUiState(0);
        EnableIdleTimers(1);
    } else {
        // While this is set, Tap ignores touches on the main window, so a second item cannot be
        // opened by touch under the one that is showing.
        m_menuBusy = true;
        OpenMenuItem(m_window, m_menu.selected);
        m_menuBusy = false;
        // The right pane always presents New: the menu comes back on it,
        // whatever keys the closed screen sent on its way out.
        SelectFirstItem();
    }
    SetDavaUiState(0);
}

// Acts only on the three choices below; closing the power menu in another way changes nothing.
void MainScreen::PowerKey()
{
    CART_LOG("Get Power Button\n");
    switch (PowerMenuDialog(m_window)) {
    case IDC_POWER_TURNOFF:
        SwitchOff();
        break;
    case IDC_POWER_REBOOT:
        DimAndReboot();
        break;
    case IDC_POWER_LAMPOFF:
        SetBacklight(kBacklightDim);
        break;
    default:
        break;
    }
}

// Carries out what BatteryIcon::Report decided. The animation is stopped before the icon is drawn,
// so the steady icon is what follows it, and the alarm check comes after the icon shows the new
// level.
void MainScreen::Battery(int key, LPARAM lParam)
{
    const BatteryStep step = m_battery.Report(key, static_cast<uint32_t>(lParam));
    if (step.stopAnimation)
        StopChargeAnimation();
    if (step.redraw) {
        HDC hdc = GetClientDC(m_window);
        DrawBatteryIcon(hdc, step.iconState);
        ReleaseDC(hdc);
    }
    if (step.lowAlarm)
        CheckLowBatteryAlarm(m_window, step.iconState);
    if (step.startAnimation)
        StartChargeAnimation(m_window, m_battery.PreviousState());
}

// Results: true when the key was handled.
bool MainScreen::KeyUp(WPARAM wParam, LPARAM lParam)
{
    const int key = static_cast<int>(LOWORD(wParam));
    // The P mark lasts for exactly one key: it is read and cleared on each key, and only P sets it
    // again. P followed directly by cursor up moves the selection and then shows the screen saver;
    // with another key in between it only moves.
    const bool afterP = m_keyPSeen;
    m_keyPSeen = false;
    const int moved = MenuIndexAfterKey(m_menu.selected, key);
    if (moved >= 0) {
        MoveMenuSelection(m_window, &m_menu, moved);
        if (key == kScanCursorUp && afterP)
            ShowScreenSaver(m_window);
        return true;
    }
    // Seven consecutive codes stand for the battery states 0 to 6.
    if (key >= kScan1 && key <= kScan1 + 6) {
        Battery(key, lParam);
        return true;
    }
    switch (key) {
    case kScanP:
        m_keyPSeen = true;
        return false;
    case kScanEnter:
        EnterKey();
        return true;
    case kScanE:
        NewRecording();
        return true;
    case kScanW:
        PowerKey();
        return true;
    case kScanD:
        SwitchOff();
        return true;
    case kScanV:
        ShowScreenSaver(m_window);
        return true;
    case kScanQ:
        ShowPowerOffScreen(m_window);
    case kRemoteStartKey:
        if (static_cast<uint32_t>(lParam) == kRemoteStartParam) {
            RemoteStart();
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Handles a touch in client coordinates. A hit selects the item and opens it at once, a touch on
// the right pane does nothing, and one elsewhere redraws the current selection.
void MainScreen::Tap(int x, int y)
{
    if (m_menuBusy)
        return;
    const int hit = MenuItemAt(m_menu, x, y);
    if (hit >= 0) {
        // Both the old and the new item are invalidated before the selection changes, since
        // afterwards the old index is no longer known.
        InvalidateRect(m_window, &m_menu.rect[m_menu.selected], TRUE);
        InvalidateRect(m_window, &m_menu.rect[hit], TRUE);
        m_menu.selected = hit;
        // SendMessage returns only when the item's screen has closed, so code added after it would
        // run on return to the menu.
        SendMessage(m_window, MSG_KEYUP, kScanEnter, 0);
    } else if (!(x >= 513 && x <= 1003 && y >= 65 && y <= 594)) {
        MoveMenuSelection(m_window, &m_menu, m_menu.selected);
    }
}

// Tells the user, falls back to storage device 0 and restarts the cart.
void MainScreen::UsbDiskRemoved()
{
    ConfirmDialog(m_window, kConfirmDiskPulledOut);
    std::atomic_ref<int>(g_Settings.storagedevice).store(0);
    // The value in g_Settings is lost with the reboot, so it is also written to the stored
    // settings, and this must happen before the command runs.
    WriteSettingsKey("storagedevice", 0);
    SetBacklight(kBacklightDim);
    CART_LOG("System rebooting!!!\n");
    RunShellCommand("reboot");
}

// Marks the link as disconnected and then changes it as SyncSwitchFor directs. The icon is reset
// even when the returned step asks for nothing.
void MainScreen::SwitchSyncLink(int parameter)
{
    m_syncConnected = 0;
    ConnectionStateChanged();
    const SyncSwitch step = SyncSwitchFor(parameter, g_DavaSettings.syncindex);
    // Links are closed before one is started. With syncindex 1 and parameter 0, Wi-Fi is stopped
    // and started again in one pass, so the reverse order would end the link just opened.
    if (step.closeUsb)
        CloseDava();
    if (step.stopWifi)
        StopWifiDava();
    if (step.startWifi) {
        SetWifiMainWindow(m_window);
        StartWifiDava(g_DavaSettings.hostsync, g_DavaSettings.portsync);
    }
    if (step.startUsbBridge) {
        SetDavaMainWindow(m_window);
        StartUsbDava(CartPath(CartPathId::SyncPortBridge).c_str());
    }
}

// Applies changed settings to the running screen. The language is loaded before the case total is
// drawn because the word "Total" comes from the language texts.
void MainScreen::SettingsChanged()
{
    LoadLanguage(g_Settings.language);
    ReadProductName();
    HDC hdc = GetClientDC(m_window);
    DrawCaseTotal(hdc, GetPatientCount(), RGB2Pixel(hdc, 250, 250, 250), TitleBlue(hdc));
    ReleaseDC(hdc);
    ApplyLampTimeout();
    ApplyScreenSaverTimeout();
    ApplyAutoPowerOffTimeout();
}

// Sets up the window, the menu, the timers and the sync link, then starts a recording. The order
// matters: later steps use m_window and the filled menu, and the last line does not return until
// that first recording is over.
void MainScreen::Init(HWND hDlg)
{
    // Set before anything else because the clock thread and the drawing code read it.
    m_window = hDlg;
    SetWindowBkColor(hDlg, PIXEL_black);
    SetBrushColor(HDC_SCREEN, PIXEL_black);
    FillBox(HDC_SCREEN, 0, 0, 1009, 600);
    // The start-up picture goes for good: the main screen covers the desktop.
    SetDesktopPictureHook(nullptr);
    SendMessage(HWND_DESKTOP, MSG_ERASEDESKTOP, 0, 0);

    SetKeyTargetWindow(hDlg);
    SetDavaMainWindow(hDlg);
    FillMainMenu(m_menu);

    // The patient check runs before the damage notice is fetched, so the user hears of a damaged
    // table before the first recording.
    CheckPatients();
    if (!TakeDamagedDatabaseNotice().empty())
        ConfirmDialog(hDlg, kConfirmPatientTableDamaged);

    ApplyScreenSaverTimeout();
    SetCharsetByLanguage();
    CheckDiskSpaceWarn(hDlg);
    ApplyLampTimeout();
    ApplyAutoPowerOffTimeout();
    ApplyBacklight();
    EnableIdleTimers(1);

    SetDavaUiState(0);
    m_menuBusy = false;

    // USB is started only when both values are 0; any other combination starts Wi-Fi. This uses
    // SyncPort, whereas a later switch to USB in SwitchSyncLink uses SyncPortBridge.
    if (g_DavaSettings.syncindex == 0 && g_BkSettings.InspectFixturePcsync == 0) {
        SetDavaMainWindow(hDlg);
        StartUsbDava(CartPath(CartPathId::SyncPort).c_str());
    } else {
        SetWifiMainWindow(hDlg);
        StartWifiDava(g_DavaSettings.hostsync, g_DavaSettings.portsync);
    }

    StartClock();
    // Sent, not posted: KeyUp runs NewRecording inside this call. Set-up added below this line
    // would wait until the recording has ended.
    SendMessage(hDlg, MSG_KEYUP, kScanE, 0);
}

void MainScreen::StartClock()
{
    // Assigning to a std::thread that is still joinable ends the program, so an earlier thread is
    // joined first.
    StopClock();
    {
        std::lock_guard<std::mutex> lock(m_clockLock);
        m_clockRun = true;
    }
    m_clockThread = std::thread([this] { ClockTickThread(); });
}

// Only asks the thread to end and never waits for it, so the GUI thread may call it while the
// window is being destroyed.
void MainScreen::RequestClockStop()
{
    {
        // The flag changes under the lock, so the thread cannot miss the wake-up between testing
        // the flag and going to sleep.
        std::lock_guard<std::mutex> lock(m_clockLock);
        m_clockRun = false;
    }
    m_clockWake.notify_all();
}

// May be called repeatedly: without a joinable thread it only clears the flag.
void MainScreen::StopClock()
{
    RequestClockStop();
    if (m_clockThread.joinable())
        m_clockThread.join();
}

// Sends a tick, then sleeps for up to half a second. It ends when m_clockRun is cleared or the
// window is gone, and it touches no drawing itself, since DrawClock must run on the GUI thread.
void MainScreen::ClockTickThread()
{
    const HWND window = m_window;
    std::unique_lock<std::mutex> lock(m_clockLock);
    while (m_clockRun) {
        if (!IsWindow(window))
            break;
        // The lock must be free during SendMessage, which waits for the GUI thread. If the GUI
        // thread were in RequestClockStop waiting for this lock, both would wait forever.
        lock.unlock();
        SendMessage(window, MSG_CART_CLOCKTICK, 0, 0);
        lock.lock();
        // The condition makes a stop request end the wait at once and sends spurious wake-ups back
        // to sleep for the rest of the 500 ms.
        m_clockWake.wait_for(lock, std::chrono::milliseconds(500), [this] { return !m_clockRun; });
    }
}

// Returning 0 marks a message as dealt with; those that leave the switch by break, such as
// unhandled keys and MSG_DESTROY, also go to the default dialog procedure.
LRESULT MainScreen::Handle(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_INITDIALOG:
        Init(hDlg);
        return 0;
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        Paint(hdc);
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_CART_CLOCKTICK: {
        HDC hdc = GetClientDC(hDlg);
        if (hdc != HDC_INVALID) {
            DrawClock(hdc);
            ReleaseDC(hdc);
        }
        return 0;
    }
    case MSG_CART_ICONS_OFF:
        m_iconsOn = false;
        ConnectionStateChanged();
        return 0;
    case MSG_CART_PROGRAM_UPDATE: {
        // Over whatever screen is in front, so that nothing is used while
        // the program is replaced.
        const HWND front = GetActiveWindow();
        ShowUpdateDialog(front != HWND_NULL && IsWindow(front) ? front : hDlg, static_cast<int>(wParam),
                         UpdateVersionText().c_str());
        return 0;
    }
    case MSG_LBUTTONDOWN:
        Tap(LOSWORD(static_cast<uintptr_t>(lParam)), HISWORD(static_cast<uintptr_t>(lParam)));
        return 0;
    case MSG_KEYUP:
        if (KeyUp(wParam, lParam))
            return 0;
        break;
    case MSG_CART_SETTINGS_CHANGED:
        SettingsChanged();
        return 0;
    case MSG_CART_SWITCH_SYNC:
        SwitchSyncLink(static_cast<int>(LOWORD(wParam)));
        return 0;
    case MSG_COMMAND:
        if (LOWORD(wParam) == IDC_USB_DISK_REMOVED) {
            UsbDiskRemoved();
            return 0;
        }
        // The count itself is not in the message: the repaint asks GetPatientCount for it.
        if (LOWORD(wParam) == IDC_CASE_COUNT_CHANGED) {
            InvalidateRect(hDlg, nullptr, FALSE);
            return 0;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, IDCANCEL);
            return 0;
        }
        break;
    case MSG_DESTROY:
        // The clock thread may be waiting on this thread in SendMessage:
        // it is told to end here and joined once the dialog returned.
        RequestClockStop();
        IpcClose();
        SetKeyTargetWindow(0);
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

// Links the window to its object. The pointer arrives with MSG_INITDIALOG and is stored before
// that message is handled, so Init already runs on the object.
LRESULT MainDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MSG_INITDIALOG)
        SetWindowUserData(hDlg, reinterpret_cast<void*>(lParam));
    MainScreen* screen = static_cast<MainScreen*>(GetWindowUserData(hDlg));
    // Covers messages that come before MSG_INITDIALOG or after MSG_DESTROY, when no object is
    // attached.
    if (screen == nullptr)
        return DefaultDialogProc(hDlg, message, wParam, lParam);
    const LRESULT result = screen->Handle(hDlg, message, wParam, lParam);
    // Detached only after Handle has seen MSG_DESTROY, because that handler still needs the object
    // to stop the clock.
    if (message == MSG_DESTROY)
        SetWindowUserData(hDlg, nullptr);
    return result;
}

int RunMainScreen(HWND owner)
{
    MainScreen screen;
    return screen.Run(owner);
}

// Copies the tables into the menu and looks up the texts in the language in force at the time of
// the call.
void FillMainMenu(MainMenu& menu)
{
    menu.selected = 0;
    for (int i = 0; i < kMenuItems; ++i) {
        menu.icon[i] = kIcons[i];
        menu.iconSelected[i] = kIconsSelected[i];
        menu.caption[i] = UiText(kMenuItemDefs[i].group, kMenuItemDefs[i].caption);
        menu.description[i] = UiText(TextGroup::MainMenu, kMenuItemDefs[i].description);
        menu.rect[i] = kMenuItemDefs[i].rect;
    }
}

// Treats the items as one ring of nine, where down adds 3 and up adds 6, which is 3 back. Up from
// 1 gives 7 and down from 7 gives 10 % 9 = 1. Left and right cross row ends: left from 0 gives 8,
// right from 2 gives 3.
int MenuIndexAfterKey(int selected, int key)
{
    switch (key) {
    case kScanCursorUp:
        return (selected + 6) % kMenuItems;
    case kScanCursorLeft:
        return (selected + 8) % kMenuItems;
    case kScanCursorRight:
        return (selected + 1) % kMenuItems;
    case kScanCursorDown:
        return (selected + 3) % kMenuItems;
    default:
        return -1;
    }
}

// The touch area is larger than the item: 15 pixels more on each side and 30 below. Neighbouring
// columns therefore overlap by 5 pixels, and the lower index wins: x = 172, y = 100 fits items 0
// and 1 and gives 0. Rows do not overlap, as the first ends before y = 266, where the second
// begins.
int MenuItemAt(const MainMenu& menu, int x, int y)
{
    for (int i = 0; i < kMenuItems; ++i) {
        const RECT& r = menu.rect[i];
        if (x >= r.left - 15 && x < r.right + 15 && y >= r.top && y < r.bottom + 30)
            return i;
    }
    return -1;
}

// A null result means that nothing is drawn, which is different from the blank picture used for
// USB without a connection.
const char* ConnectionIconFor(int connected, int syncindex, int signal)
{
    if (connected == 0) {
        if (syncindex == 1)
            return "res-color/wifi0.bmp";
        return syncindex == 0 ? "res-color/blank.bmp" : nullptr;
    }
    if (connected != 1)
        return nullptr;
    if (syncindex == 0)
        return "res-color/cp2102.bmp";
    if (syncindex != 1)
        return nullptr;
    // Negative signals have their own scale, where values nearer to zero are better: -72 fails the
    // -69 test, passes -74 and gives wifi4. Below -84 the weakest picture is used.
    if (signal < 0) {
        if (signal >= -69)
            return "res-color/wifi5.bmp";
        if (signal >= -74)
            return "res-color/wifi4.bmp";
        if (signal >= -79)
            return "res-color/wifi3.bmp";
        if (signal >= -84)
            return "res-color/wifi2.bmp";
        return "res-color/wifi1.bmp";
    }
    // Zero and positive signals rise with quality, in steps of ten: 25 gives wifi3, while 10 and 0
    // give wifi1.
    if (signal > 40)
        return "res-color/wifi5.bmp";
    if (signal > 30)
        return "res-color/wifi4.bmp";
    if (signal > 20)
        return "res-color/wifi3.bmp";
    if (signal > 10)
        return "res-color/wifi2.bmp";
    return "res-color/wifi1.bmp";
}

// Decides only and touches no link. Combinations that are not listed return a step with all flags
// false, for example syncindex 0 with a parameter other than 0.
SyncSwitch SyncSwitchFor(int parameter, int syncindex)
{
    SyncSwitch step;
    if (syncindex == 1) {
        switch (parameter) {
        case 0:
            step.closeUsb = step.stopWifi = step.startWifi = true;
            break;
        case 1:
            step.stopWifi = step.startUsbBridge = true;
            break;
        case 2:
            step.closeUsb = step.startWifi = true;
            break;
        default:
            break;
        }
    } else if (syncindex == 0 && parameter == 0) {
        step.closeUsb = step.stopWifi = step.startUsbBridge = true;
    }
    return step;
}

// Turns one report into instructions for the caller and remembers what the next report depends on.
// Take the states 3, 5, 6, 6: 3 is drawn and remembered, 5 starts the animation from 3, the first
// 6 is only noted, and the second stops the animation, draws the full icon and sets the remembered
// level to 4.
BatteryStep BatteryIcon::Report(int keyCode, uint32_t param)
{
    BatteryStep step;
    const int state = keyCode - kScan1;
    m_state = state;
    step.iconState = state;
    // A report with this mark only changes the picture. It returns before the remembered level and
    // the full mark are touched, so it cannot pass for a real battery level.
    if (param == kChargeAnimationMark) {
        step.redraw = true;
        return step;
    }
    // A plain level means the battery is not charging: the animation ends, and this is the only
    // case that asks for the low battery check.
    if (state <= 4) {
        step.stopAnimation = true;
        step.redraw = true;
        step.lowAlarm = true;
        m_previousState = state;
        m_fullSeenOnce = false;
    } else if (state == 5) {
        step.startAnimation = true;
        m_fullSeenOnce = false;
    } else if (m_fullSeenOnce) {
        step.stopAnimation = true;
        step.redraw = true;
        m_previousState = 4;
    } else {
        // A single full report is not acted on yet; a level or charging report in between clears
        // this mark, and the wait for a second one starts again.
        m_fullSeenOnce = true;
    }
    return step;
}

// Makes one recording and returns when it is over. With ptiinput 0 the patient's data is asked for
// first, with 1 it is asked for afterwards, and with other values not at all.
void StartGather(HWND hMainWnd)
{
    PatientInfo record {};
    FormatCaseTimes(record);
    GetNextPatientNum(&record);
    int result = 1;
    if (g_Settings.ptiinput == 0) {
        // Leaving the patient dialog without confirming it cancels the whole recording.
        if (PatientInfoDialog(hMainWnd, &record, 0, -1, -1) != 1)
            return;
        g_Patient = record;
        result = StartGatherDialog(hMainWnd, &g_Patient);
    } else if (g_Settings.ptiinput == 1) {
        char before[sizeof record.szID] = "";
        // The newest ID is noted before the recording, so that the comparison afterwards shows
        // whether a case was really added.
        GetLastPatientID(before, sizeof before);
        g_Patient = record;
        result = StartGatherDialog(hMainWnd, &g_Patient);
        char last[sizeof record.szID] = "";
        // The same ID as before means that no new case was stored; the dialog is skipped then, as
        // it would otherwise edit an older patient's record.
        if (GetLastPatientID(last, sizeof last) && std::strcmp(last, before) != 0) {
            CART_LOG("last SzID:%s\n", last);
            // The record is read back from the database, so the dialog edits what was stored; it
            // is written again only when the user confirms.
            if (std::unique_ptr<PatientInfo> saved = GetPatientByID(last)) {
                CART_LOG("pPati->szID:%s\n", saved->szID);
                if (PatientInfoDialog(hMainWnd, saved.get(), 2, -1, -1) == 1)
                    UpdatePatientInfo(saved.get());
            }
        }
    } else {
        g_Patient = record;
        result = StartGatherDialog(hMainWnd, &g_Patient);
    }
    if (result == 10)
        SendMessage(hMainWnd, MSG_KEYUP, kScanQ, 0);
}

// Fills the whole field before drawing, so a shorter number leaves no digits of a longer one
// behind. The previous brush colour is put back, whereas the text colour and background mode stay
// changed.
void DrawCaseTotal(HDC hdc, int count, gal_pixel textColor, gal_pixel backColor)
{
    const gal_pixel oldBrush = SetBrushColor(hdc, backColor);
    FillBox(hdc, 205, 30, 352, 30);
    SetBrushColor(hdc, oldBrush);
    char text[64];
    std::snprintf(text, sizeof text, "%s: %d", UiText(TextGroup::MainMenu, "Total"), count);
    SetBkMode(hdc, BM_TRANSPARENT);
    SetTextColor(hdc, textColor);
    RECT box {205, 30, 557, 60};
    DrawText(hdc, text, -1, &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

// Draws straight to the window without waiting for a paint message. A null menu or an index
// outside 0 to 8 is ignored, and without a device context the selection stays as it was.
void MoveMenuSelection(HWND hWnd, MainMenu* menu, int index)
{
    if (menu == nullptr || index < 0 || index >= kMenuItems)
        return;
    HDC hdc = GetClientDC(hWnd);
    if (hdc == HDC_INVALID)
        return;
    const int old = menu->selected;
    // Both places are cleared before either item is drawn, so clearing one cannot cut into the
    // other's fresh picture. For item 0 the left edge 15 - 5 = 10 is cut to 13, just inside the
    // frame.
    for (int i : {old, index}) {
        // The highlighted caption is 5 pixels wider on each side; what is
        // cleared for it stays inside the menu's frame.
        const RECT& r = menu->rect[i];
        RECT clear;
        if (!IntersectRect(&clear, RECT {r.left - 5, r.top, r.right + 5, r.bottom}, kMenuInside))
            continue;
        SetBrushColor(hdc, PIXEL_black);
        FillBox(hdc, clear.left, clear.top, RECTW(clear), RECTH(clear));
    }
    // The old item is drawn first, so when both indices are equal the item ends up highlighted;
    // Tap uses this to refresh the current selection.
    DrawMenuItem(hdc, *menu, old, false);
    DrawMenuItem(hdc, *menu, index, true);
    menu->selected = index;
    ReleaseDC(hdc);
}
