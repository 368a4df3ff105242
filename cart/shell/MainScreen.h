// The cart's main screen: a 3 x 3 menu of picture buttons, the "New" panel
// on the right and a title strip with the storage gauge, the case total,
// the sync icon, the clock and the battery icon. It starts the sync link,
// keeps the clock and battery current, takes the board keys and opens
// every other screen; at power-on it goes straight into a new recording.
#pragma once

#include "cart/archive/PatientDatabase.h"
#include "cart/gui/Gui.h"

#include <atomic>

inline constexpr int kMenuItems = 9;

struct MainMenu {
    int selected;
    const char* icon[kMenuItems];
    const char* iconSelected[kMenuItems];
    const char* caption[kMenuItems];
    const char* description[kMenuItems];
    RECT rect[kMenuItems];
};

// The menu of the open main screen (GUI thread only); null when closed.
extern MainMenu* g_MainMenu;

extern std::atomic<HWND> g_hMainWnd;     // HWND_INVALID while no main screen
extern std::atomic<int> g_bMainIconsOn;  // the connection icon may be drawn
extern std::atomic<int> g_bMenuBusy;     // an item's screen is open
extern std::atomic<int> g_bClockRun;     // the clock thread may run
extern std::atomic<int> g_ClockBlink;    // the clock shows its colon
extern std::atomic<int> g_bKeyPSeen;     // the last key was 25
extern std::atomic<int> g_bFullSeenOnce; // one charged report was seen
extern std::atomic<int> g_DavaConnected; // set by the sync links
extern std::atomic<int> g_WifiSignal;    // set by the network link

// The main screen's dialog procedure.
LRESULT MainDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the main screen until switch-off and waits for its clock thread.
// Results: the dialog's end code.
int RunMainScreen(HWND owner);

// One recording with patient data, by the ptiinput setting.
void StartGather(HWND hMainWnd);

void DrawClock(HWND hWnd);
void DrawConnectionIcon(HWND hWnd);
// DrawConnectionIcon when the icons are on (the network link calls it).
void UpdateDavaIcon(HWND hWnd);
// The language text "Total" and ": count" on the title strip.
void DrawCaseTotal(HDC hdc, int count, gal_pixel textColor, gal_pixel backColor);
// Redraws the old item plain and the new one highlighted; selects it.
void MoveMenuSelection(HWND hWnd, MainMenu* menu, int index);
// Sends the clock tick to the main screen every 0.5 s while it runs.
void ClockTickThread();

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

// The battery state machine of the main screen for one battery report
// (key codes 2..8); the caller draws what it says.
struct BatteryStep {
    bool redraw = false; // draw the icon of iconState
    int iconState = 0;
    bool stopAnimation = false;
    bool startAnimation = false; // from g_PrevBatteryState
    bool lowAlarm = false;       // CheckLowBatteryAlarm with the state
};
BatteryStep BatteryReport(int keyCode, uint32_t param);
