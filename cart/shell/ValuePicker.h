// The value picker: a small pop-up beside a spin field in which the user
// picks a year from a grid of 18 (with two paging cells) or an hour, minute
// or second from a row of four numbers between two paging cells. The choice
// goes to the field's dialog as MSG_CART_VALUE_CHOSEN (first parameter the
// picker's window, second the number); then the picker is gone. One picker
// is open at a time; its state lives in the two records below.
#pragma once

#include "cart/gui/Gui.h"

enum ValuePickerKind : int {
    kPickYear = 1,
    kPickHour = 2,
    kPickMinute = 3,
    kPickSecond = 4,
};

inline constexpr int kValuePickerCellsMax = 20;
inline constexpr int kValuePickerFirstYear = 1970;
inline constexpr int kValuePickerLastFirstYear = 2018; // the grid ends at 2035

struct ValuePickerGrid {
    int columns = 4;
    int cellCount = 7;
    int chosen = -1;
    int highlight = -1;
};

struct ValuePickerState {
    int yearMode = 0;
    int rows = 0;
    int firstYear = 0;
    char cellText[kValuePickerCellsMax][10] = {};
    int kind = 0;
    int page = 0;
    RECT* cellRects = nullptr;
    HWND window = HWND_NULL;
    HWND field = HWND_NULL;
    int rowHeight = 0;
    int cellWidth = 0;
};

extern ValuePickerGrid g_ValuePickerGrid;
extern ValuePickerState g_ValuePickerState;

// Opens the picker for a spin field: right is the screen x of its right
// edge, top the screen y of the field's top edge; below puts it under the
// field, else over it. Results: 0.
int ShowValuePicker(HWND field, int right, int top, int cellWidth, int kind, int below);
LRESULT ValuePickerProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Ends the open picker without a choice (nothing is reported).
void CloseValuePicker(HWND hWnd);
// The open picker; HWND_NULL when none is open.
HWND GetValuePickerWindow();
void FillValuePickerCells();
void LayoutValuePickerCells(HWND hWnd);
