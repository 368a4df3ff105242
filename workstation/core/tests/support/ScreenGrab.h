#pragma once

// Pictures of windows for the window tests: read from the X server itself
// (the toolkit's screen device keeps returning its first picture of the
// root window) and saved into build/test-artifacts. A test program takes
// ScreenGrab.cpp into its sources and links X11.

#include <wx/gdicmn.h>
#include <wx/image.h>

#include <functional>
#include <string>

class wxWindow;

// A real event loop for ms milliseconds: the toolkit draws on its frame
// clock, which a yield alone does not run.
void RunEventLoopFor(int ms);

// Runs the event loop until done() holds or deadline_ms have passed.
// Results: whether done() held.
bool RunEventLoopUntil(const std::function<bool()>& done, int deadline_ms = 20000);

// The screen's pixels in rect.
wxImage GrabScreenRect(const wxRect& rect);

// Draws the window, lets it settle and saves it as
// build/test-artifacts/name (a test failure when it cannot be saved).
void SaveWindowPicture(wxWindow* window, const std::string& name);
