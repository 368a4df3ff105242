// The power menu of the power key and the power-off screen of the key and
// power board's low-power state.
#include "cart/archive/PatientDatabase.h"
#include "cart/base/CartHelpers.h"
#include "cart/base/CartLog.h"
#include "cart/base/InputCodes.h"
#include "cart/base/ScreenDrawing.h"
#include "cart/base/UiTextTable.h"
#include "cart/printer/PrinterPort.h"
#include "cart/shell/BatteryAlarm.h"
#include "cart/shell/CommonDialogs.h"
#include "cart/shell/InputEngine.h"
#include "cart/shell/ShellCommand.h"

#include <atomic>
#include <cstdio>
#include <iterator>
#include <unistd.h>

namespace {

bool HasFocus(HWND hDlg, int id)
{
    const HWND control = GetDlgItem(hDlg, id);
    // A missing control must not count as focused, so both failure handles are ruled out before
    // the comparison.
    return control != HWND_INVALID && control != HWND_NULL && GetFocus(hDlg) == control;
}

LRESULT PowerMenuProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_INITDIALOG: {
        SetWindowUserData(hDlg, reinterpret_cast<void*>(lParam));
        SetWindowBkColor(hDlg, PIXEL_black);
        // Painted straight to the screen rather than through the dialog, because 1024 by 660
        // reaches beyond the dialog's own 1009 by 600.
        SetBrushColor(HDC_SCREEN, PIXEL_black);
        FillBox(HDC_SCREEN, 0, 0, 1024, 660);
        SetDlgItemText(hDlg, IDC_POWER_TURNOFF, UiText(TextGroup::Buttons, "Turn Off"));
        SetDlgItemText(hDlg, IDC_POWER_REBOOT, UiText(TextGroup::Buttons, "Reboot"));
        SetDlgItemText(hDlg, IDC_POWER_LAMPOFF, UiText(TextGroup::Buttons, "Lamp Off"));
        SetDlgItemText(hDlg, IDCANCEL, UiText(TextGroup::Buttons, "Cancel"));
        return 1;
    }
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        SetBrushColor(hdc, PIXEL_lightwhite);
        FillBox(hdc, 405, 182, 204, 265);
        DrawTitleBar(hdc, 405, 182, 609, 212);
        SetPenColor(hdc, PIXEL_lightgray);
        Rectangle(hdc, 405, 182, 608, 446);
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_COMMAND:
        // Code 0 is a button click; other notifications go on to default handling.
        if (HIWORD(wParam) == 0) {
            const int id = static_cast<int>(LOWORD(wParam));
            // The choice goes through the caller's variable, since PowerMenuDialog uses the
            // dialog's return value only to detect a failure to open.
            if (int* result = static_cast<int*>(GetWindowUserData(hDlg)))
                *result = id;
            EndDialog(hDlg, id);
            return 0;
        }
        break;
    case MSG_KEYUP: {
        const int key = static_cast<int>(LOWORD(wParam));
        int* result = static_cast<int*>(GetWindowUserData(hDlg));
        // With Turn Off focused, this key acts as a choice of it, and the main window is told to
        // put its icons off before the dialog ends.
        if (key == kScanW && HasFocus(hDlg, IDC_POWER_TURNOFF)) {
            if (const HWND main = KeyTargetWindow(); IsWindow(main))
                SendMessage(main, MSG_CART_ICONS_OFF, 0, 0);
            if (result)
                *result = IDC_POWER_TURNOFF;
            EndDialog(hDlg, IDC_POWER_TURNOFF);
            return 0;
        }
        if (key == kScanEnter && HasFocus(hDlg, IDC_POWER_LAMPOFF)) {
            if (result)
                *result = IDC_POWER_LAMPOFF;
            SendToKeyBoard(kBoardKeyClick);
            break; // the button's click ends the dialog
        }
        // No return is needed after this call: ShowPowerOffScreen ends the process.
        if (key == kScanQ)
            ShowPowerOffScreen(hDlg);
        // A release carrying the charge-animation mark is left out here and goes on to default
        // handling; any other one triggers a battery check.
        if (key == kScan1 && static_cast<uint32_t>(lParam) != kChargeAnimationMark) {
            CheckLowBatteryAlarm(hDlg, 0);
            return 0;
        }
        // Its arrows are the toolkit's: they walk its four buttons.
        if (key == kScanCursorUp || key == kScanCursorDown || key == kScanCursorLeft || key == kScanCursorRight)
            return DefaultDialogProc(hDlg, message, wParam, lParam);
        // The menu answers its own keys only: the keys common to the other
        // dialogs would open a second menu over it. The focused button
        // still gets the key.
        return DefaultMainWinProc(hDlg, message, wParam, lParam);
    }
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

LRESULT PowerOffProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_INITDIALOG:
        SetWindowBkColor(hDlg, PIXEL_black);
        return 1;
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        SetBrushColor(hdc, PIXEL_black);
        // Four black boxes leave a gap from 379 to 635 and from 240 to 390, which the light box
        // then fills exactly, so no area is painted twice.
        FillBox(hdc, 5, 30, 1004, 210);
        FillBox(hdc, 5, 240, 374, 150);
        FillBox(hdc, 635, 240, 375, 150);
        FillBox(hdc, 5, 390, 1004, 211);
        SetBrushColor(hdc, PIXEL_lightwhite);
        FillBox(hdc, 379, 240, 256, 150);
        SetBkMode(hdc, BM_TRANSPARENT);
        SetTextColor(hdc, PIXEL_green);
        RECT box {379, 240, 635, 390};
        DrawLanguageText(hdc, UiText(TextGroup::MainMenu, "\\nLow Power\\n\\nSystem is turning off!"), &box,
                         DT_CENTER | DT_VCENTER | DT_WORDBREAK);
        SetPenColor(hdc, PIXEL_lightgray);
        // The pen runs up the left side and along the top in light gray, then down the right side
        // and back along the bottom in dark gray, which gives a raised edge.
        MoveTo(hdc, 379, 389);
        LineTo(hdc, 379, 240);
        LineTo(hdc, 634, 240);
        SetPenColor(hdc, PIXEL_darkgray);
        LineTo(hdc, 634, 389);
        LineTo(hdc, 379, 389);
        EndPaint(hDlg, hdc);
        // This paint handler never returns, so the notice has to be pushed to the screen now.
        FlushScreen();
        // The notice stays up while the board sounds the alarm and cuts the
        // power; nothing returns from here.
        ShowPowerOffScreen(HWND_INVALID);
    }
    case MSG_KEYUP:
        return 0; // the power goes off whatever is pressed
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

} // namespace

// Pauses only between the commands: send, 500 ms, send, 500 ms, send, about one second in all.
void SwitchOffThreeTimes()
{
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            ShellSleepMs(500);
        SendToKeyBoard(kBoardSwitchOff);
    }
}

void DimAndReboot()
{
    SetBacklight(kBacklightDim);
    // Holds the dimmed screen for a second before the reboot command is issued.
    ShellSleepMs(1000);
    RunShellCommand("reboot");
}

int PowerMenuDialog(HWND owner)
{
    // Starts as cancel, so a dialog that ends without recording a choice causes no action.
    int result = IDCANCEL;
    CTRLDATA controls[] = {
        {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 411, 217, 192, 50, IDC_POWER_TURNOFF, "Turn Off", 0, 0},
        {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 411, 272, 192, 50, IDC_POWER_REBOOT, "Reboot", 0, 0},
        {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 411, 327, 192, 50, IDC_POWER_LAMPOFF, "Lamp Off", 0, 0},
        {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 411, 382, 192, 50, IDCANCEL, "Cancel", 0, 0},
    };
    DLGTEMPLATE dialog {WS_NONE, WS_EX_NONE, 0, 0, 1009, 600, "Close", nullptr, nullptr, 0, controls, 0};
    dialog.controlnr = static_cast<int>(std::size(controls));
    const int end = DialogBoxIndirectParam(&dialog, owner, PowerMenuProc, reinterpret_cast<LPARAM>(&result));
    if (end < 0)
        return IDCANCEL;
    // The action runs only after the menu has closed, so its waits do not block the dialog's
    // message handling.
    switch (result) {
    case IDC_POWER_TURNOFF:
        SwitchOffThreeTimes();
        break;
    case IDC_POWER_REBOOT:
        DimAndReboot();
        break;
    case IDC_POWER_LAMPOFF:
        // Only dims the backlight; the program carries on.
        SetBacklight(kBacklightDim);
        break;
    default:
        break;
    }
    return result;
}

// Normally runs nested: the outer call opens the notice, and its first paint calls back with
// HWND_INVALID, which skips the dialog and goes straight to the switch-off. Every path ends in
// _exit, so callers must not rely on anything after the call.
void ShowPowerOffScreen(HWND owner)
{
    static std::atomic<bool> shown {false};
    // The exchange lets one caller open the notice even if two threads arrive together; a later
    // one goes directly to the sequence. The handle is tested first, so a call with HWND_INVALID
    // leaves the flag alone.
    if (owner != HWND_INVALID && !shown.exchange(true)) {
        CTRLDATA controls[] = {
            {CTRL_STATIC, WS_NONE, 0, 0, 1, 1, 65535, "", 0, 0},
        };
        DLGTEMPLATE dialog {WS_NONE, WS_EX_NONE, 0, 0, 1009, 600, "Close", nullptr, nullptr, 0, controls, 0};
        dialog.controlnr = static_cast<int>(std::size(controls));
        // Its first paint runs the switch-off below; a screen that cannot
        // be made leaves it to this caller.
        DialogBoxIndirectParam(&dialog, owner, PowerOffProc, 0);
    }
    // Three rounds of 800 ms sound the alarm for 2.4 seconds; with the 2 seconds after it, about
    // 4.4 seconds pass before anything is closed.
    for (int i = 0; i < 3; ++i) {
        SendToKeyBoard(kBoardAlarmOn);
        ShellSleepMs(800);
    }
    SendToKeyBoard(kBoardAlarmOff);
    ShellSleepMs(2000);
    // The database and the printer are closed before the switch-off command, because the power may
    // go at any moment after it.
    CloseDatabase();
    ClosePrinter();
    SendToKeyBoard(kBoardSwitchOff);
    PostQuitMessage(HWND_DESKTOP);
    CART_LOG("power off\n");
    // Writes out all open C output streams, which _exit would otherwise drop unwritten, the log
    // line included if it is buffered there.
    std::fflush(nullptr);
    // The other threads still run: leave without running destructors under
    // them. The database and the printer are closed, the files are whole.
    _exit(0);
}
