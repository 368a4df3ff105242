#pragma once

// Where the window manager shows a top-level window, read from the X
// server, for the window tests that run under a window manager. A test
// program takes ManagedRect.cpp into its sources and links X11.

#include <wx/gdicmn.h>
#include <wx/toplevel.h>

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
