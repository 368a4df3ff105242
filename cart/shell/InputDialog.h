// Editing one text field of a dialog on the on-screen keyboard; a numeric
// field's result is brought into its range.
#pragma once

#include "cart/gui/Gui.h"

#include <string>

// Edits field id of hDlg on the keyboard in mode (0 full, 1 numbers only,
// 2 letters without digits) and writes the result back into the field. In
// mode 1 with a non-zero minimum the text is clamped to the range of the
// two bounds (either order); a value clamped to 0 stays "0".
void InputDialog(HWND hDlg, int id, int mode, int minimum, int maximum);

// The clamping rule on its own: the text InputDialog writes back.
std::string ClampedInputText(const std::string& text, int mode, int minimum, int maximum);
