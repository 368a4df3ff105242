// The key-ups every dialog of the cart handles before its own keys (the
// power key, the screen saver, switch-off, battery reports) lead to the
// shell's dialogs. Screens below the shell reach them through the handler
// the shell installs at start-up, so they need not know the shell; the
// toolkit's default dialog procedure runs the same handler on the key-ups a
// dialog leaves to it, so no dialog goes without them.
#pragma once

#include "cart/gui/GuiTypes.h"

// mark is the dialog's own memory of the key before. Results: true when the
// key was handled (the dialog does nothing more with it).
using CommonKeyHandler = DialogKeyUpHook;

// Installs the handler (start-up, before the first window; null removes it).
void SetCommonKeyHandler(CommonKeyHandler handler);

// Runs the installed handler. Results: its result; false when none is
// installed.
bool HandleCommonKeyUp(HWND hDlg, WPARAM wParam, LPARAM lParam, int& mark);
