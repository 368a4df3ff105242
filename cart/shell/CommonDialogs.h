// The small modal dialogs every screen of the cart uses: the power menu,
// the power-off screen, the confirm dialog with its countdown and the
// archive-space check behind two of its messages, the screen saver, the
// "Save Over" notice and the program-update screen; and the key-up
// handling that every dialog procedure runs before its own keys.
//
// Threads: the dialogs run on the GUI thread. The countdown and the screen
// saver's tick run on their own threads, reach their dialog only through
// posted messages and are joined before their dialog's routine returns.
// CloseConfirmDialog may be called from any thread.
#pragma once

#include "cart/gui/Gui.h"

#include <functional>

// Program messages of the cart.
inline constexpr UINT MSG_CART_CLOCKTICK = 0x144;
inline constexpr UINT MSG_CART_SETTINGS_CHANGED = 0x2804;
inline constexpr UINT MSG_CART_SWITCH_SYNC = 0x2808;
// The main screen stops drawing the connection icon (the power goes off).
inline constexpr UINT MSG_CART_ICONS_OFF = 0x2880;
// A program update has begun on the sync link (first parameter: the package
// size): the main screen opens the update screen over what is shown.
inline constexpr UINT MSG_CART_PROGRAM_UPDATE = 0x2881;
inline constexpr int IDC_USB_DISK_REMOVED = 0x2010;
// The sync changed the archive: the main screen redraws its case counter.
inline constexpr int IDC_CASE_COUNT_CHANGED = 0x2011;

// Power menu buttons (also its results).
inline constexpr int IDC_POWER_TURNOFF = 8196;
inline constexpr int IDC_POWER_REBOOT = 8197;
inline constexpr int IDC_POWER_LAMPOFF = 8198;

// Confirm message numbers.
enum ConfirmMessage : int {
    kConfirmSpaceWillBeFull = 1,
    kConfirmSpaceFull = 2,
    kConfirmDrift001OneBoot = 3,
    kConfirmProhibited = 4,
    kConfirmNoUsbPrinter = 5,
    kConfirmPrintFailed = 6,
    kConfirmReportSent = 7,
    kConfirmStorageModeDisk = 8,
    kConfirmNoUsbDisk = 9,
    kConfirmDiskPulledOut = 10,
    kConfirmNoSdCard = 11,
    kConfirmGainInfoIncomplete = 12,
    kConfirmPatientTableDamaged = 13,
};

// Opens the power menu and acts on the choice: "Turn Off" sends the
// switch-off command three times, "Reboot" dims the backlight and reboots,
// "Lamp Off" dims the backlight. Results: the chosen button (8196, 8197,
// 8198) or IDCANCEL.
int PowerMenuDialog(HWND owner);

// Sends the switch-off command to the key and power board three times,
// 0.5 s apart.
void SwitchOffThreeTimes();
// Dims the backlight, waits 1 s and reboots the system.
void DimAndReboot();

// Shows the low-power notice, closes the archive and the printer, has the
// key and power board cut the power and ends the process with status 0.
// Does not return.
[[noreturn]] void ShowPowerOffScreen(HWND owner);

// Shows the text of a confirm message until "Yes" or the end of its
// three-second countdown. Results: 0.
int ConfirmDialog(HWND owner, int message);
// Ends a shown confirm dialog (from any thread) and forgets it.
void CloseConfirmDialog();
// The language text of a confirm message; null for an unknown number.
const char* ConfirmMessageText(int message);

// Archive space check. Results: 0 enough space (or the file system cannot
// be measured); 1 less than a quarter free; 2 cases were deleted to free
// space.
int CheckDiskSpace();
// The same with the measurement and the deletion given: measure fills
// total and free KiB and returns 0 when it fails; deleteOldest removes the
// n oldest cases.
int CheckDiskSpaceWith(const std::function<int(unsigned& totalKiB, unsigned& freeKiB)>& measure,
                       const std::function<void(int n)>& deleteOldest);
// The check with the confirm dialog. Results: 10 without a dialog when at
// least a quarter is free; 0 when the file system cannot be measured;
// else the end code of the confirm dialog shown (message 1 or 2).
int CheckDiskSpaceWarn(HWND owner);

// Runs the screen saver until a tap or a key. Results: 1, or the
// identifier of the command that ended it.
int ShowScreenSaver(HWND owner);

// Shows the "Save Over" notice until "OK". Results: 1.
int ShowValidateDialog(HWND owner);

// Stores the package size and version text for the program update and runs
// the update screen, whose procedure receives and installs it.
void ShowUpdateDialog(HWND owner, int packageSize, const char* versionText);

// The key-ups every dialog handles before its own keys: 25 then Up opens
// the screen saver; 32 switches off; 47 opens the screen saver; 16 shows
// the power-off screen; 17 opens the power menu; 2 (not the charging
// animation's) sounds the low-battery alarm; 3..8 and the animation's 2 go
// on to the owner. mark is the dialog's own memory of a key 25. Results:
// true when the key was handled (the dialog does nothing more with it).
// Start-up installs it as the common key handler (cart/base/CommonKeys.h).
bool ShellCommonKeyUp(HWND hDlg, WPARAM wParam, LPARAM lParam, int& mark);
