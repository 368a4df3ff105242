// The on-screen keyboard of the Russian interface: Russian and English
// layouts, lower and upper case, operated by touch and by the arrow keys.
// Its layout and Caps choices are kept from one opening to the next (a
// numbers-only opening resets Caps).
#pragma once

#include "cart/gui/Gui.h"

// Runs the keyboard on text (kKeyboardTextSize bytes) with the text limit in
// bytes (0 or less: none); a masked keyboard shows '*' for every character.
// Results: IDC_KB_OK when "OK" wrote the text back; IDCANCEL otherwise (text
// unchanged).
int RussianKeyboardDialog(HWND owner, char* text, int limit, bool numbersOnly, bool masked = false);

// Where an arrow key moves the focus from key (row, column).
void RussianKeyMove(bool numbersOnly, int key, int& row, int& column);
