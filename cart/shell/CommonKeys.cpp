// The key-ups every dialog of the cart handles before its own keys.
#include "cart/base/InputCodes.h"
#include "cart/shell/BatteryAlarm.h"
#include "cart/shell/CommonDialogs.h"
#include "cart/shell/InputEngine.h"

// True means the key is used up and the caller must not handle it again.
bool ShellCommonKeyUp(HWND hDlg, WPARAM wParam, LPARAM lParam, int& mark)
{
    const int key = static_cast<int>(LOWORD(wParam));
    const bool animation = static_cast<uint32_t>(lParam) == kChargeAnimationMark;
    // mark is the caller's memory between key-ups: P sets it, and a cursor-up as the very next key
    // shows the screen saver. Another key in between clears it.
    if (key == kScanP) {
        mark = 1;
    } else if (key == kScanCursorUp && mark) {
        mark = 0;
        ShowScreenSaver(hDlg);
        return true;
    } else {
        mark = 0;
    }
    switch (key) {
    case kScanD:
        SendToKeyBoard(kBoardSwitchOff);
        return true;
    case kScanV:
        ShowScreenSaver(hDlg);
        return true;
    case kScanQ:
        ShowPowerOffScreen(hDlg);
    case kScanW:
        PowerMenuDialog(hDlg);
        return true;
    default:
        break;
    }
    // With the animation mark in lParam this key skips the alarm check and goes to the owner
    // below, like the keys after it.
    if (key == kScan1 && !animation) {
        CheckLowBatteryAlarm(hDlg, 0);
        return true;
    }
    if (key >= kScan1 && key <= kScan1 + 6) {
        // Battery reports belong to the main screen's icon.
        const HWND owner = GetHosting(hDlg);
        if (owner != HWND_NULL && owner != HWND_DESKTOP && IsWindow(owner))
            SendMessage(owner, MSG_KEYUP, wParam, lParam);
        return true;
    }
    return false;
}
