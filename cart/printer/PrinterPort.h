// What the shell reaches of the printer: the recorder's ports (opened at
// start-up, closed at switch-off) and the electrode placement screen.
#pragma once

#include "cart/gui/GuiTypes.h"
#include "cart/printer/RecorderLink.h"

#include <atomic>

// The print subsystem's copy of the acquisition board kind.
extern std::atomic<int> g_PrintBoardIsAds1298;

// The electrode placement screen. Results: its end code.
int ShowPlacementDialog(HWND owner);
