// The placeholder page of a screen whose own code is not in this build yet:
// its title on the title bar and a "Return" button; the common keys work on
// it as on every screen.
#pragma once

#include "cart/gui/Gui.h"

// The placeholder page's procedure: the dialog's caption is its title. It
// makes its own "Return" button (identifier 2) and ends with 1 on Return,
// the New key or commands 1 and 2.
LRESULT PlaceholderDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

// Runs a placeholder page in the rectangle given. Results: its end code.
int ShowPlaceholderScreen(HWND owner, const char* title, int x, int y, int w, int h);
