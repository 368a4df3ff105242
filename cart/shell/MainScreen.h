// The cart's main screen: a 3 x 3 menu of picture buttons, the "New" panel
// on the right and a title strip with the storage gauge, the case total,
// the sync icon, the clock and the battery icon. It starts the sync link,
// keeps the clock and battery current, takes the board keys and opens
// every other screen; at power-on it goes straight into a new recording.
#pragma once

#include "cart/archive/PatientDatabase.h"
#include "cart/gui/Gui.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

inline constexpr int kMenuItems = 9;

struct MainMenu {
    int selected;
    const char* icon[kMenuItems];
    const char* iconSelected[kMenuItems];
    const char* caption[kMenuItems];
    const char* description[kMenuItems];
    RECT rect[kMenuItems];
};

// The main screen's dialog procedure: it hands every message to the
// MainScreen that opened the window.
LRESULT MainDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

// Runs a main screen until switch-off and waits for its clock thread.
// Results: the dialog's end code.
int RunMainScreen(HWND owner);

// One recording with patient data, by the ptiinput setting.
void StartGather(HWND hMainWnd);

// The language text "Total" and ": count" on the title strip.
void DrawCaseTotal(HDC hdc, int count, gal_pixel textColor, gal_pixel backColor);
// Redraws the old item plain and the new one highlighted; selects it.
void MoveMenuSelection(HWND hWnd, MainMenu* menu, int index);

// Fills a menu with its pictures, texts and rectangles, item 0 selected.
void FillMainMenu(MainMenu& menu);
// The item a key moves the selection to (the grid wraps); -1 when the key
// moves nothing.
int MenuIndexAfterKey(int selected, int key);
// The item a tap at (x, y) hits; -1 for none.
int MenuItemAt(const MainMenu& menu, int x, int y);
// The picture of the connection icon; null when none is drawn.
const char* ConnectionIconFor(int connected, int syncindex, int signal);

// What a switch of the sync link does, by the message's parameter and the
// syncindex setting.
struct SyncSwitch {
    bool closeUsb = false;
    bool stopWifi = false;
    bool startWifi = false;
    bool startUsbBridge = false; // the USB link on the bridge's port
};
SyncSwitch SyncSwitchFor(int parameter, int syncindex);

// What the main screen does for one battery report; the caller draws it.
struct BatteryStep {
    bool redraw = false; // draw the icon of iconState
    int iconState = 0;
    bool stopAnimation = false;
    bool startAnimation = false; // from the state before charging
    bool lowAlarm = false;       // CheckLowBatteryAlarm with the state
};

// The battery icon's state machine over the reports of the key and power
// board (key codes 2..8).
class BatteryIcon {
public:
    BatteryStep Report(int keyCode, uint32_t param);

    // 0..4 charge levels, 5 charging, 6 charged.
    int State() const { return m_state; }
    // The level before charging began, where the animation starts.
    int PreviousState() const { return m_previousState; }

private:
    int m_state = 0;
    int m_previousState = 1;
    bool m_fullSeenOnce = false;
};

// The open main screen: its menu, title strip, clock thread and the board
// keys. One object per run of the screen; the window's user data points at
// it while the window lives. Everything but the clock thread runs on the
// GUI thread.
class MainScreen {
public:
    MainScreen() = default;
    ~MainScreen();
    MainScreen(const MainScreen&) = delete;
    MainScreen& operator=(const MainScreen&) = delete;

    // Runs the screen until switch-off and waits for its clock thread.
    // Results: the dialog's end code.
    int Run(HWND owner);

    LRESULT Handle(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void Init(HWND hDlg);
    void Paint(HDC hdc);
    void DrawClock(HDC hdc);
    void DrawConnectionIcon(HDC hdc);
    // Has the connection icon drawn anew after its state changed.
    void ConnectionStateChanged();
    bool KeyUp(WPARAM wParam, LPARAM lParam);
    void Battery(int key, LPARAM lParam);
    void Tap(int x, int y);
    void EnterKey();
    void NewRecording();
    void RemoteStart();
    void PowerKey();
    void SwitchOff();
    void SelectFirstItem();
    void SettingsChanged();
    void SwitchSyncLink(int parameter);
    void UsbDiskRemoved();
    void StartClock();
    void RequestClockStop();
    // Stops the clock thread and waits for it (not on the GUI thread while
    // the window lives).
    void StopClock();
    // Sends the clock tick to the window every 0.5 s until StopClock.
    void ClockTickThread();

    HWND m_window = HWND_INVALID;
    MainMenu m_menu {};
    BatteryIcon m_battery;
    bool m_iconsOn = true;     // the connection icon may be drawn
    bool m_menuBusy = false;   // an item's screen is open
    bool m_keyPSeen = false;   // the last key was 25
    bool m_clockColon = false; // the clock shows its colon next
    int m_syncConnected = 0;   // the sync links' state (none set it yet)
    int m_wifiSignal = 0;

    std::mutex m_clockLock;
    std::condition_variable m_clockWake;
    bool m_clockRun = false;
    std::thread m_clockThread;
};
