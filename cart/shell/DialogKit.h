// Small pieces the cart's settings and service dialogs share: the framed
// panel with its title bar, right-aligned labels, filling a selector with
// language texts, and focus moves over a fixed ring of controls.
#pragma once

#include "cart/base/UiTextTable.h"
#include "cart/gui/Gui.h"

#include <initializer_list>
#include <string>
#include <vector>

// The shell's program messages beyond those of CommonDialogs.h.
inline constexpr UINT MSG_CART_LANGUAGE_CHANGED = 0x2805;
inline constexpr UINT MSG_CART_RESELECT = 0x2806;
inline constexpr UINT MSG_CART_VALUE_CHOSEN = 0x2807;
inline constexpr UINT MSG_CART_SERVICE_PROGRESS = 0x3807;

// A language text of a group; occurrence counts equal keys of the group.
struct TextRef {
    TextGroup group;
    const char* key;
    int occurrence = 0;
    const char* Text() const { return UiText(group, key, occurrence); }
};

// The frame of a w x h dialog: light grey left and top, dark grey right and
// bottom.
void DrawDialogFrame(HDC hdc, int w, int h);
// The title bar over (0, 0)-(w, 30) with the title centred in colour.
void DrawDialogTitle(HDC hdc, int w, const char* title, gal_pixel color = PIXEL_lightwhite);
// A title bar over (left, top)-(right, bottom) with the title centred.
void DrawTitleBarCentred(HDC hdc, int left, int top, int right, int bottom, const char* title,
                         gal_pixel color = PIXEL_lightwhite);
// A horizontal separator line.
void DrawSeparator(HDC hdc, int x0, int x1, int y, gal_pixel color = PIXEL_darkgray);
// Text right-aligned and vertically centred in the box, transparent.
void DrawRightLabel(HDC hdc, const char* text, RECT box, gal_pixel color = PIXEL_lightgray);
// Draws a bitmap file of the program folder at (x, y) w x h; nothing when
// it cannot be loaded.
void DrawProgramBitmap(HDC hdc, const char* relativePath, int x, int y, int w, int h);

// Empties a menu button and adds the texts; the current item is kept when it
// is still there (else 0).
void FillMenuButton(HWND hDlg, int id, const std::vector<std::string>& texts);
int MenuButtonItem(HWND hDlg, int id);
void SetMenuButtonItem(HWND hDlg, int id, int item);

// Moves the focus to the next (or previous) control of the ring that is
// enabled and visible; from a control outside the ring to the first.
void MoveFocusInRing(HWND hDlg, const std::vector<int>& ring, bool forward);
int FocusedId(HWND hDlg);
void FocusControl(HWND hDlg, int id);
bool PointInControl(HWND hDlg, int id, int x, int y);

// A decimal number of a text as strtol reads it (0 when none).
int TextNumber(const std::string& text);
