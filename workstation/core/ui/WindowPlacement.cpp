#include "workstation/core/ui/WindowPlacement.h"

#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/sizer.h>

#include <algorithm>
#include <memory>

namespace {

// Smaller than any dialog of the program, larger than the toolkit's
// placeholder size.
constexpr int kSizedAtLeast_px = 16;

void PlaceOnOwner(wxDialog* dialog)
{
    const wxRect work = WorkAreaOf(dialog);
    wxWindow* owner = dialog->GetParent() != nullptr ? dialog->GetParent() : dialog->GetParentForModalDialog();
    if (owner != nullptr && !owner->IsShownOnScreen())
        owner = nullptr;
    wxRect area = owner != nullptr ? owner->GetScreenRect() : work;
    if (area.Intersects(work))
        area.Intersect(work);
    wxRect rect = wxRect(dialog->GetSize()).CentreIn(area);
    // A dialog larger than the owner stays on the screen, its title bar first.
    rect.x = std::max(work.x, std::min(rect.x, work.GetRight() + 1 - rect.width));
    rect.y = std::max(work.y, std::min(rect.y, work.GetBottom() + 1 - rect.height));
    dialog->SetPosition(rect.GetTopLeft());
}

} // namespace

wxRect WorkAreaOf(const wxWindow* window)
{
    for (const wxWindow* w = window; w != nullptr; w = w->GetParent()) {
        const int display = wxDisplay::GetFromWindow(w);
        if (display != wxNOT_FOUND)
            return wxDisplay(static_cast<unsigned>(display)).GetClientArea();
    }
    return wxDisplay(0u).GetClientArea();
}

bool IsTallerThanWorkArea(const wxWindow* window)
{
    int height = window->GetSize().y;
    // A window the toolkit already held to the screen is as tall as its
    // sizer needs, not as it was made.
    if (wxSizer* sizer = window->GetSizer())
        height = std::max(height, sizer->CalcMin().y + height - window->GetClientSize().y);
    return height + kWindowFrame_px > WorkAreaOf(window).height;
}

void SizeWithinWorkArea(wxTopLevelWindow* window, const wxSize& wanted)
{
    const wxRect work = WorkAreaOf(window);
    window->SetSize(wxSize(std::min(wanted.x, work.width), std::min(wanted.y, work.height)));
}

void CentreOnOwner(wxDialog* dialog)
{
    PlaceOnOwner(dialog);
    // As the first window of the program maps, the toolkit sizes it for a
    // moment to its frame alone, and it learns the size of the frame the
    // window manager draws only later: the dialog is placed once it has
    // its size again, and again whenever the frame's size turns out other
    // than at the last placing. A resize by the user keeps the frame's
    // size and moves nothing.
    struct Placing {
        bool pending = false;
        wxSize frame;
    };
    auto placing = std::make_shared<Placing>();
    const auto placeWhenSized = [dialog, placing] {
        const wxSize client = dialog->GetClientSize();
        const wxSize frame = dialog->GetSize() - client;
        // A maximised window has a frame of its own and is not moved.
        if (!dialog->IsShown() || dialog->IsMaximized() || client.x < kSizedAtLeast_px || client.y < kSizedAtLeast_px)
            return;
        if (!placing->pending && frame == placing->frame)
            return;
        placing->pending = false;
        placing->frame = frame;
        PlaceOnOwner(dialog);
    };
    dialog->Bind(wxEVT_SHOW, [dialog, placing, placeWhenSized](wxShowEvent& event) {
        event.Skip();
        placing->pending = event.IsShown();
        if (event.IsShown())
            dialog->CallAfter(placeWhenSized);
    });
    dialog->Bind(wxEVT_SIZE, [dialog, placeWhenSized](wxSizeEvent& event) {
        event.Skip();
        dialog->CallAfter(placeWhenSized);
    });
}
