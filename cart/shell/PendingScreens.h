// Screens the menu opens whose own code is not in this build yet. Each
// opens a placeholder page (cart/base/PlaceholderScreen.h).
#pragma once

#include "cart/gui/Gui.h"

// The menu's settings and information screens.
int ShowDateTimeDialog(HWND owner);
int ShowSystemDialog(HWND owner);
int ShowEcgDispDialog(HWND owner);
int ShowAnalyzeDialog(HWND owner);
int ShowPrintDialog(HWND owner);
int ShowAboutDialog(HWND owner);
