#pragma once

// A control that the mouse wheel must not change (a choice on a page that
// scrolls) hands the wheel on: the control never sees it, and `scroll`
// gets the turn as the class library counts it (a positive rotation away
// from the user, 120 a notch) with the lines a notch scrolls.
//
// GTK's combo box with a text field changes its entry on a wheel turned
// over its button without the class library hearing of it: the turn is
// taken from GTK before the combo box sees it.

#include <functional>

class wxWindow;

void PassWheelOn(wxWindow* control, std::function<void(int rotation, int linesPerNotch)> scroll);
