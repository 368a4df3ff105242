// The settings dialogs of the main menu: ECG display with its advanced
// page, print setup with its advanced page, and the system settings. Each
// shows the [SETTINGS] values of settings.ini in selectors; OK stores them
// in g_Settings and writes every key ("%d") through the settings file
// calls, stopping at the first failed write; Back or Cancel stores nothing.
#pragma once

#include "cart/gui/Gui.h"

#include <string>
#include <vector>

// Control identifiers.
inline constexpr int IDC_ECGDISP_FIRST = 0xD00; // 0xD00..0xD07 selectors
inline constexpr int IDC_ECGDISP_DEFAULT = 0xD08;
inline constexpr int IDC_ECGDISP_ADVANCED = 0xD09;
inline constexpr int IDC_ECGDISP_OK = 0xD0A;
inline constexpr int IDC_ECGDISP_BACK = 0xD0B;

inline constexpr int IDC_PRINT_FIRST = 0xA00; // 0xA00..0xA06 selectors
inline constexpr int IDC_PRINT_HOSPITAL = 0xA07;
inline constexpr int IDC_PRINT_DEFAULT = 0xA08;
inline constexpr int IDC_PRINT_ADVANCED = 0xA09;
inline constexpr int IDC_PRINT_OK = 0xA0A;
inline constexpr int IDC_PRINT_BACK = 0xA0B;

inline constexpr int IDC_ADVPRINT_FIRST = 0xA0D; // 0xA0D..0xA12 selectors
inline constexpr int IDC_ADVPRINT_DEFAULT = 0xA13;
inline constexpr int IDC_ADVPRINT_OK = 0xA14;
inline constexpr int IDC_ADVPRINT_BACK = 0xA15;

inline constexpr int IDC_ADVECG_GRID = 0xA20;
inline constexpr int IDC_ADVECG_LEADOFF = 0xA21;
inline constexpr int IDC_ADVECG_PACELEAD = 0xA22;
inline constexpr int IDC_ADVECG_LOCK = 0xA23;
inline constexpr int IDC_ADVECG_DEFAULT = 0xA13;
inline constexpr int IDC_ADVECG_OK = 0xA14;
inline constexpr int IDC_ADVECG_CANCEL = 0xA15;

inline constexpr int IDC_SYSTEM_FIRST = 0x601; // 0x601..0x607 selectors
inline constexpr int IDC_SYSTEM_KEYSOUND = 0x608;
inline constexpr int IDC_SYSTEM_DEMO = 0x609;
inline constexpr int IDC_SYSTEM_DEFAULT = 0x60B;
inline constexpr int IDC_SYSTEM_SYNC_SETUP = 0x60C; // the sync settings
inline constexpr int IDC_SYSTEM_OK = 0x60D;
inline constexpr int IDC_SYSTEM_BACK = 0x60E;

// The dialogs; each returns the id of the button that ended it.
int ShowEcgDispDialog(HWND owner);
int ShowAdvEcgDispDialog(HWND owner);
int ShowPrintDialog(HWND owner);
int ShowAdvPrintDialog(HWND owner);
int ShowSystemDialog(HWND owner);

// The drift filter list in the language: two entries without the new 1298
// board, else the list of the two factory drift switches.
std::vector<std::string> DriftFilterTexts(bool new1298);
