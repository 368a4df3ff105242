// The shell's multi-column pop-up list over a selector: the items in one
// column (fewer than 4), two (4 to 9) or three (10 and more), the current
// item highlighted. A tap on an item or Enter (Esc too) chooses; the choice
// goes to the parent as MSG_CART_VALUE_CHOSEN (first parameter the list's
// window, second the position). A list ended without a choice reports
// nothing, so the selector keeps its item.
#pragma once

#include "cart/gui/Gui.h"

#include <string>
#include <vector>

struct PopupListLayout {
    int columns;
    int rows;
};
PopupListLayout PopupListLayoutFor(int count);

// Opens the list under the selector (a child of parent). Results: the
// list's window; HWND_INVALID when it cannot be made.
HWND ShowPopupList(HWND parent, HWND selector, const std::vector<std::string>& items, int current);
// Ends the open list; a selection of 0 or more is reported to the parent.
void ClosePopupList(int selection);
bool IsPopupListOpen();
