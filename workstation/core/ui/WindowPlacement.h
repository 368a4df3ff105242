#pragma once

// Where a window of the program opens: inside the work area of the display
// it belongs on (a dialog that asks for more than the screen holds opens
// cut off), centred on the window it belongs to.

#include <wx/gdicmn.h>

class wxDialog;
class wxTopLevelWindow;
class wxWindow;

// Results: the work area (the screen without the desktop's panels) of the
// display that shows `window`, else of the display of its parent, else of
// the first display.
wxRect WorkAreaOf(const wxWindow* window);

// The most the window manager's title bar and border take around a window:
// the toolkit learns their size only once the window shows.
constexpr int kWindowFrame_px = 40;

// Results: whether `window` at its size now, with the frame the window
// manager draws around it, is higher than the work area of its display: a
// window whose layout asks for more has it squeezed (buttons to a few
// pixels, choices to one) and lays its parts out more compactly instead.
bool IsTallerThanWorkArea(const wxWindow* window);

// Sets the size of `window` to `wanted`, but no larger than the work area
// of its display.
void SizeWithinWorkArea(wxTopLevelWindow* window, const wxSize& wanted);

// Centres `dialog` on the window it belongs to (its parent, else the window
// it is modal for), on the part of that window the display shows, and
// keeps it inside the work area. Once the dialog is on the screen it is
// centred again, and once more when the toolkit learns the size of the
// frame the window manager draws around it: the window manager may place
// a window where it likes as it maps it (the top-left corner, under
// openbox), and the frame's size comes only after.
void CentreOnOwner(wxDialog* dialog);
