/*
 * Draws the frames, titles, labels and bitmaps of dialogs and wraps the toolkit's messages for
 * menu buttons and keyboard focus. The drawing helpers work straight on the device context they
 * get and leave the pen, text colour and background mode they set in place. The control helpers
 * look a control up by its id on every call and keep no state of their own.
 */
#include "cart/shell/DialogKit.h"

#include "cart/base/CartPaths.h"
#include "cart/base/ScreenDrawing.h"

#include <algorithm>
#include <cstdlib>

void DrawDialogFrame(HDC hdc, int w, int h)
{
    // The outline is one continuous pen path: light from the bottom left corner up and across the
    // top, then dark down the right side and back along the bottom. Each LineTo starts where the
    // last one ended, so the order of the calls decides which edge gets which colour.
    SetPenColor(hdc, PIXEL_lightgray);
    MoveTo(hdc, 0, h - 1);
    LineTo(hdc, 0, 0);
    LineTo(hdc, w - 1, 0);
    SetPenColor(hdc, PIXEL_darkgray);
    LineTo(hdc, w - 1, h - 1);
    LineTo(hdc, 0, h - 1);
}

void DrawDialogTitle(HDC hdc, int w, const char* title, gal_pixel color)
{
    DrawTitleBar(hdc, 0, 0, w, 30);
    DrawCentredLine(hdc, title, RECT {1, 1, w - 2, 28}, color);
}

void DrawTitleBarCentred(HDC hdc, int left, int top, int right, int bottom, const char* title, gal_pixel color)
{
    DrawTitleBar(hdc, left, top, right, bottom);
    DrawCentredLine(hdc, title, RECT {left + 1, top + 1, right - 2, bottom - 2}, color);
}

void DrawSeparator(HDC hdc, int x0, int x1, int y, gal_pixel color)
{
    SetPenColor(hdc, color);
    MoveTo(hdc, x0, y);
    LineTo(hdc, x1, y);
}

void DrawRightLabel(HDC hdc, const char* text, RECT box, gal_pixel color)
{
    SetBkMode(hdc, BM_TRANSPARENT);
    SetTextColor(hdc, color);
    DrawText(hdc, text, -1, &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
}

void DrawProgramBitmap(HDC hdc, const char* relativePath, int x, int y, int w, int h)
{
    BITMAP bitmap {};
    if (LoadBitmapFromFile(hdc, &bitmap, CartProgramFile(relativePath).c_str()) != 0)
        return;
    FillBoxWithBitmap(hdc, x, y, w, h, &bitmap);
    UnloadBitmap(&bitmap);
}

void FillMenuButton(HWND hDlg, int id, const std::vector<std::string>& texts)
{
    const HWND control = GetDlgItem(hDlg, id);
    if (control == HWND_NULL || control == HWND_INVALID)
        return;
    // Read before the reset, because the button is emptied next. With item 3 current and only two
    // new texts, line up is lost and item 0 is chosen instead.
    const int current = static_cast<int>(SendMessage(control, MBM_GETCURITEM, 0, 0));
    SendMessage(control, MBM_RESETCTRL, 0, 0);
    for (size_t i = 0; i < texts.size(); ++i) {
        MENUBUTTONITEM item {texts[i].c_str(), static_cast<DWORD>(i)};
        SendMessage(control, MBM_ADDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    }
    const int count = static_cast<int>(texts.size());
    SendMessage(control, MBM_SETCURITEM, static_cast<WPARAM>(current >= 0 && current < count ? current : 0), 0);
}

int MenuButtonItem(HWND hDlg, int id)
{
    return static_cast<int>(SendDlgItemMessage(hDlg, id, MBM_GETCURITEM, 0, 0));
}

void SetMenuButtonItem(HWND hDlg, int id, int item)
{
    const int count = static_cast<int>(SendDlgItemMessage(hDlg, id, MBM_GETITEMCOUNT, 0, 0));
    // The inner max keeps the upper bound at 0 for an empty button, since std::clamp needs a low
    // bound that is not above the high one. With 4 items, 9 becomes 3 and -1 becomes 0.
    SendDlgItemMessage(hDlg, id, MBM_SETCURITEM, static_cast<WPARAM>(std::clamp(item, 0, std::max(0, count - 1))), 0);
}

int FocusedId(HWND hDlg)
{
    const HWND focus = GetFocus(hDlg);
    return focus == HWND_NULL || focus == HWND_INVALID ? -1 : GetDlgCtrlID(focus);
}

void FocusControl(HWND hDlg, int id)
{
    const HWND control = GetDlgItem(hDlg, id);
    if (control != HWND_NULL && control != HWND_INVALID)
        SetFocus(control);
}

void MoveFocusInRing(HWND hDlg, const std::vector<int>& ring, bool forward)
{
    if (ring.empty())
        return;
    const int n = static_cast<int>(ring.size());
    const auto at = std::find(ring.begin(), ring.end(), FocusedId(hDlg));
    // From outside the ring the search starts one step short of its goal: forward from n - 1, so
    // the first step lands on 0, and backward from 0, so it lands on n - 1.
    int index = at == ring.end() ? (forward ? n - 1 : 0) : static_cast<int>(at - ring.begin());
    for (int step = 0; step < n; ++step) {
        // Adding n - 1 modulo n goes back one place without turning negative; with n = 4, index 0
        // becomes 3. After n steps the ring is used up and the focus stays where it was.
        index = (index + (forward ? 1 : n - 1)) % n;
        const HWND control = GetDlgItem(hDlg, ring[static_cast<size_t>(index)]);
        if (control != HWND_NULL && control != HWND_INVALID && IsWindowEnabled(control) && IsWindowVisible(control)) {
            SetFocus(control);
            return;
        }
    }
}

bool PointInControl(HWND hDlg, int id, int x, int y)
{
    const HWND control = GetDlgItem(hDlg, id);
    if (control == HWND_NULL || control == HWND_INVALID || !IsWindowVisible(control))
        return false;
    RECT r;
    GetWindowRect(control, &r);
    // The right and bottom edges are outside, so two controls that touch never both claim a point.
    // x and y must be in the coordinates GetWindowRect reports.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

int TextNumber(const std::string& text)
{
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}
