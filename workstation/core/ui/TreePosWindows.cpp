/*
 * Connects the tree position file to live wx windows: converts wx rectangles to screen rectangles,
 * gathers the display areas and moves a window to what was loaded.
 */
#include "workstation/core/ui/TreePosWindows.h"

#include <wx/display.h>
#include <wx/window.h>

namespace {

ScreenRect ToScreenRect(const wxRect& rect)
{
    // Right and bottom lie one past the last pixel: x = 100 with width 300 gives right = 400.
    return {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
}

} // namespace

std::vector<ScreenRect> DisplayWorkAreas()
{
    std::vector<ScreenRect> areas;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i)
        areas.push_back(ToScreenRect(wxDisplay(i).GetClientArea()));
    return areas;
}

bool SaveWindowTreePos(const std::string& path, const wxWindow* window)
{
    return window && SaveTreePos(path, ToScreenRect(window->GetScreenRect()));
}

bool RestoreWindowTreePos(const std::string& path, wxWindow* window)
{
    if (!window)
        return false;
    ScreenRect rect;
    // The window's present rectangle goes in as well, so its current size must be set before this
    // call.
    if (!LoadTreePos(path, rect, ToScreenRect(window->GetScreenRect()), DisplayWorkAreas()))
        return false;
    window->SetSize(rect.left, rect.top, rect.Width(), rect.Height());
    return true;
}
