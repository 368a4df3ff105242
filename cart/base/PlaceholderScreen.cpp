/*
 * Runs a simple modal page with a title and one button. ShowPlaceholderScreen starts the dialog
 * and PlaceholderDlgProc does the rest: it makes the button, paints the frame, and ends the dialog
 * on a key or command. Each dialog owns one int on the heap, kept as window user data from
 * MSG_INITDIALOG to MSG_DESTROY, as its memory for the common keys.
 */
#include "cart/base/PlaceholderScreen.h"

#include "cart/base/CommonKeys.h"
#include "cart/base/InputCodes.h"
#include "cart/base/ScreenDrawing.h"
#include "cart/base/UiTextTable.h"

#include <string>

namespace {

constexpr int kReturnWidth = 133;
constexpr int kReturnHeight = 51;

int& KeyMark(HWND hDlg)
{
    // Valid only between MSG_INITDIALOG and MSG_DESTROY; outside that time there is no int to
    // refer to.
    return *static_cast<int*>(GetWindowUserData(hDlg));
}

} // namespace

LRESULT PlaceholderDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_INITDIALOG: {
        SetWindowUserData(hDlg, new int(0));
        SetWindowBkColor(hDlg, PIXEL_black);
        RECT client;
        GetClientRect(hDlg, &client);
        // The button keeps 8 pixels from the right and bottom edges: in a client area 1024 wide it
        // starts at 1024 - 133 - 8 = 883.
        HWND back = CreateWindow(CTRL_BUTTON, UiText(TextGroup::Buttons, "Return"),
                                 WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, client.right - kReturnWidth - 8,
                                 client.bottom - kReturnHeight - 8, kReturnWidth, kReturnHeight, hDlg, 0);
        if (back != HWND_INVALID)
            SetFocus(back);
        return 0;
    }
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        RECT client;
        GetClientRect(hDlg, &client);
        DrawTitleBar(hdc, 0, 0, client.right, 30);
        DrawCentredLine(hdc, GetWindowTextString(hDlg).c_str(), RECT {1, 1, client.right - 2, 28}, PIXEL_lightwhite);
        SetPenColor(hdc, PIXEL_lightgray);
        Rectangle(hdc, 0, 0, client.right - 1, client.bottom - 1);
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_KEYUP:
        // The common keys come first, so a key they handle never closes the page.
        if (HandleCommonKeyUp(hDlg, wParam, lParam, KeyMark(hDlg)))
            return 0;
        if (LOWORD(wParam) == kScanE) {
            EndDialog(hDlg, 1);
            return 0;
        }
        break;
    case MSG_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, 1);
            return 0;
        }
        break;
    case MSG_DESTROY:
        // Setting the user data to null hands back the old pointer, so the int is freed once and
        // no stale pointer stays on the window.
        delete static_cast<int*>(SetWindowUserData(hDlg, nullptr));
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

int ShowPlaceholderScreen(HWND owner, const char* title, int x, int y, int w, int h)
{
    // The template lists no controls, because the procedure makes its button itself.
    DLGTEMPLATE dialog {WS_NONE, WS_EX_NONE, x, y, w, h, title, nullptr, nullptr, 0, nullptr, 0};
    return DialogBoxIndirectParam(&dialog, owner, PlaceholderDlgProc, 0);
}
