#pragma once

// Where the window manager shows a top-level window, read from the X
// server, for the window tests that run under a window manager. A test
// program takes ManagedRect.cpp into its sources and links X11.

#include <wx/gdicmn.h>
#include <wx/toplevel.h>

#include <string>
#include <vector>

struct _XDisplay;
using Display = _XDisplay;

// Where the window manager shows a top-level window: `outer` with the
// frame it draws around it, `inner` without (a frame's menu and status bar
// included). Read from the X server: the toolkit knows its windows' frames
// only roughly. The window is the topmost of those the window manager
// manages that holds the window's client area, one of the window's own
// title when there is one.
struct ManagedRect {
    wxRect outer, inner;
    bool found = false;
};

ManagedRect FindManagedRect(wxTopLevelWindow* top);

// The value of an X window property: 32-bit items into `values`, 8-bit text
// into `text` (either may be null); both left as they were when the window
// has no such property.
void ReadWindowProperty(Display* display, unsigned long window, const char* name, unsigned long wanted,
                        std::vector<unsigned long>* values, std::string* text);
