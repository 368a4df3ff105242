// The About screen (product, version, OEM texts, build time) with its
// buttons to the firmware version screen and the password-guarded service
// entry, and the factory service dialogs behind it: the manufacturer
// password, the manufacturer menu with its upgrades and switches, and the
// factory switches page.
//
// The service entry and the hidden key sequence of the About screen both
// ask for the manufacturer password (kept only as a salted hash); nothing
// here starts a login shell.
#pragma once

#include "cart/gui/Gui.h"

#include <string>

// About screen.
inline constexpr int IDC_ABOUT_RETURN = 2;
inline constexpr int IDC_ABOUT_SERVICE = 8203;
inline constexpr int IDC_ABOUT_FIRMINFO = 8204;

// Password dialog.
inline constexpr int IDC_PASSWORD_EDIT = 2650;
inline constexpr int IDC_PASSWORD_OK = 2651;
inline constexpr int IDC_PASSWORD_CANCEL = 2652;
inline constexpr int kPasswordLimit = 7;

// Set-password dialog.
inline constexpr int IDC_SETPASSWORD_EDIT = 43817;

// Manufacturer menu.
inline constexpr int IDC_MFR_UPGRADE_PROGRAM = 61472;
inline constexpr int IDC_MFR_UPGRADE_OEM = 61473;
inline constexpr int IDC_MFR_SET_PASSWORD = 61474;
inline constexpr int IDC_MFR_SPI_BAUDRATE = 61475;
inline constexpr int IDC_MFR_NO_ANALYSIS = 61476;
inline constexpr int IDC_MFR_UPGRADE_BOARD = 61488;
inline constexpr int IDC_MFR_IMPORT_CSV = 61498;
inline constexpr int IDC_MFR_PARAMETERS = 61499;
inline constexpr int IDC_MFR_MANUAL_200 = 61497;

// Factory switches.
inline constexpr int IDC_SWITCH_PCSYNC = 61502;
inline constexpr int IDC_SWITCH_DFT001 = 61503;
inline constexpr int IDC_SWITCH_DFT067 = 61504;
inline constexpr int IDC_SWITCH_QTC = 61505;
inline constexpr int IDC_SWITCH_TSCAL = 61506;

// The hidden sequence of the About screen: ten keys, then one more (18
// shows the maker's texts, 25 asks for the password and opens the
// manufacturer menu).
inline constexpr int kAboutSequence[10] = {103, 103, 108, 108, 105, 106, 105, 106, 50, 50};

int ShowAboutDialog(HWND owner);
int ShowVersionDialog(HWND owner);
// Results: 1 when the manufacturer password was right, else 0.
int ShowPasswordDialog(HWND owner);
int ShowSetPasswordDialog(HWND owner);
int ShowManufacturerDialog(HWND owner);
int ShowSwitchDialog(HWND owner);

// "Build." followed by the year, month, day, hour, minute and second of
// the compiler's date ("Nov  1 2023") and time ("12:49:30") run together.
std::string FormatBuildTime(const char* prefix, const char* date, const char* time);
// The caption of the SPI speed button for a baudrate value.
const char* SpiBaudRateCaption(int baudrate);
// A text cut into lines of at most width bytes (at the line ends too).
std::string WrapLines(const std::string& text, size_t width, int* lines);

// The step of the hidden sequence after a key: the next step, or 0 for a
// key out of order (a first key of the sequence starts it again).
int NextAboutStep(int step, int key);
