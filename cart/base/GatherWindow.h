// The acquisition screen's window while it is open: screens below it in
// the layers (the factory project dialog) reach it here. The screen sets
// it when it opens and clears it when it closes.
#pragma once

#include "cart/gui/GuiTypes.h"

// Sent to the acquisition screen when the factory switch `indicate` (the
// electrode naming of its lead-off labels) has changed.
inline constexpr UINT MSG_GATHER_INDICATE = 0x3806;

void SetGatherWindow(HWND window);
// Clears the window only when it is still the one given.
void ClearGatherWindow(HWND window);
// Results: the open acquisition screen; HWND_NULL when none is open.
HWND GatherWindow();
