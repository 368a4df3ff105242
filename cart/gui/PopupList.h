// The drop-down list of menu buttons and combo boxes: a small main window
// under (or, without room, over) its control, run modally until an item is
// chosen by a tap or Enter, or the list is left by a tap outside or Esc.
#pragma once

#include "cart/gui/Gui.h"

#include <string>
#include <vector>

// Results: the chosen index; -1 when the list was left without a choice.
int RunPopupList(HWND control, const std::vector<std::string>& items, int current);
