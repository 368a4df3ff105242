/*
 * Lets the user edit one dialog field on the on-screen keyboard. InputDialog copies the field's
 * text into a buffer, hands that to the Russian or the general keyboard, passes the outcome
 * through ClampedInputText and gives the focus back to the field.
 */
#include "cart/shell/InputDialog.h"

#include "cart/base/Settings.h"
#include "cart/shell/Keyboard.h"
#include "cart/shell/RussianKeyboard.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

std::string ClampedInputText(const std::string& text, int mode, int minimum, int maximum)
{
    if (mode != 1 || minimum == 0)
        return text;
    // std::clamp needs its bounds in order, so they are sorted first. With bounds 10 and 5 the
    // text "12" becomes "10", and an empty text, which strtol reads as 0, becomes "5".
    const int low = std::min(minimum, maximum);
    const int high = std::max(minimum, maximum);
    const long value = std::strtol(text.c_str(), nullptr, 10);
    std::printf("val=%ld minval=%d maxval=%d\n", value, minimum, maximum);
    const long fixed = std::clamp<long>(value, low, high);
    std::printf("fix val=%ld\n", fixed);
    return std::to_string(fixed);
}

void InputDialog(HWND hDlg, int id, int mode, int minimum, int maximum)
{
    const HWND field = GetDlgItem(hDlg, id);
    if (field == HWND_NULL || field == HWND_INVALID)
        return;
    const int limit = static_cast<int>(SendMessage(field, EM_GETLIMITTEXT, 0, 0));
    // A password stays hidden on the keyboard too, and typed texts are never
    // logged.
    const bool masked = (GetWindowStyle(field) & ES_PASSWORD) != 0;
    char buffer[kKeyboardTextSize] = {};
    GetWindowText(field, buffer, sizeof buffer);
    // The Russian keyboard is told only whether mode is non-zero, so modes 1 and 2 look the same
    // to it.
    if (strcasecmp(g_Settings.language, "Russian") == 0)
        RussianKeyboardDialog(hDlg, buffer, limit, mode != 0, masked);
    else
        RunKeyboard(hDlg, buffer, limit, mode, kImeSwitchable, masked);
    const std::string result = ClampedInputText(buffer, mode, minimum, maximum);
    SetWindowText(field, result.c_str());
    SetFocus(field);
}
