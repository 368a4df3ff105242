#pragma once

// The term-selection dialog's saved place over a review window
// (workstation/core/TreePosFile.h) applied to a window, on the displays
// that are there now.

#include "workstation/core/TreePosFile.h"

#include <string>
#include <vector>

class wxWindow;

// Results: the work areas of the connected displays, the first display first.
std::vector<ScreenRect> DisplayWorkAreas();

// Saves the window's screen rectangle. Results: true when written.
bool SaveWindowTreePos(const std::string& path, const wxWindow* window);

// Moves the window to its saved rectangle (no narrower than it is now, and
// onto a display when the saved place lies on none).
// Results: true when moved; false when the file holds no usable rectangle.
bool RestoreWindowTreePos(const std::string& path, wxWindow* window);
