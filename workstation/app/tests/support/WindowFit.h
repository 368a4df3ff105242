#pragma once

// Whether a top-level window fits the screen it opens on: it lies on the
// screen, every control it shows lies inside the part of its parents that
// shows (a control cut by a window's edge shows half of itself), and every
// label has the room its text needs. The window tests of the whole program
// use these checks on each window they open.

#include <wx/anybutton.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/control.h>
#include <wx/display.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// The screen's work area (the whole screen unless a desktop panel takes part).
inline wxRect ScreenWorkArea()
{
    return wxDisplay(0u).GetClientArea();
}

// A window's client area in screen coordinates.
inline wxRect ScreenClientRect(wxWindow* window)
{
    return wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
}

// The controls of a composite control and the pages of a scrolled window
// are its own affair (the user scrolls to the latter); books and static
// boxes hold controls of the window's own.
inline bool HoldsOwnControls(wxWindow* window)
{
    if (dynamic_cast<wxScrollHelperBase*>(window) != nullptr)
        return false;
    if (dynamic_cast<wxBookCtrlBase*>(window) != nullptr || dynamic_cast<wxStaticBox*>(window) != nullptr)
        return true;
    return dynamic_cast<wxControl*>(window) == nullptr;
}

inline bool IsLabel(wxWindow* window)
{
    return dynamic_cast<wxStaticText*>(window) != nullptr || dynamic_cast<wxCheckBox*>(window) != nullptr ||
           dynamic_cast<wxRadioButton*>(window) != nullptr || dynamic_cast<wxAnyButton*>(window) != nullptr;
}

inline std::string Describe(wxWindow* window)
{
    std::string text =
        window->GetClassInfo() != nullptr ? wxString(window->GetClassInfo()->GetClassName()).utf8_string() : "";
    const wxString label = window->GetLabel();
    if (!label.empty())
        text += " \"" + label.utf8_string() + "\"";
    text += " id " + std::to_string(window->GetId());
    return text;
}

inline std::string RectText(const wxRect& rect)
{
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + "x" +
           std::to_string(rect.height);
}

// The room a label's text needs: a button's own best size keeps a
// minimum width that short texts do not need, so a button is measured by
// its text alone.
inline int NeededLabelWidth(wxWindow* label)
{
    if (dynamic_cast<wxAnyButton*>(label) == nullptr)
        return label->GetBestSize().x;
    return label->GetTextExtent(wxControl::RemoveMnemonics(label->GetLabel())).x;
}

// `top`, which the window manager shows at `outer` with its frame and at
// `inner` without, lies inside the screen's work area, and every control
// shown inside it lies inside what its parents show of it (a pixel of a
// border aside), every label as wide as its text needs. Results: how many
// controls were checked.
inline int ExpectWindowFits(wxWindow* top, const wxRect& outer, const wxRect& inner, const std::string& what)
{
    const wxRect screen = ScreenWorkArea();
    EXPECT_TRUE(screen.Contains(outer)) << what << " lies at " << RectText(outer) << ", outside the screen's "
                                        << RectText(screen);
    int checked = 0;
    std::function<void(wxWindow*, const wxRect&)> walk = [&](wxWindow* parent, const wxRect& shown) {
        for (wxWindow* child : parent->GetChildren()) {
            if (child->IsTopLevel() || !child->IsShown())
                continue;
            // A static box where the layout put it: the toolkit reports its
            // place below its title but its whole height.
            const wxRect area = dynamic_cast<wxStaticBox*>(child) != nullptr
                                    ? wxRect(parent->ClientToScreen(child->GetPosition()), child->GetSize())
                                    : child->GetScreenRect();
            if (area.width <= 0 || area.height <= 0)
                continue; // laid out of the way on purpose
            ++checked;
            EXPECT_TRUE(wxRect(shown).Inflate(1).Contains(area))
                << what << ": " << Describe(child) << " at " << RectText(area) << " is cut; the window shows "
                << RectText(shown);
            if (IsLabel(child) && !child->GetLabel().empty()) {
                EXPECT_GE(area.width, NeededLabelWidth(child))
                    << what << ": " << Describe(child) << " is " << area.width << " wide, its text needs "
                    << NeededLabelWidth(child);
            }
            if (HoldsOwnControls(child))
                walk(child, wxRect(shown).Intersect(ScreenClientRect(child)));
        }
    };
    walk(top, wxRect(screen).Intersect(inner));
    return checked;
}

// Every book control inside `top` (a settings tree, a dialog's tabs).
inline std::vector<wxBookCtrlBase*> BooksIn(wxWindow* top)
{
    std::vector<wxBookCtrlBase*> books;
    std::function<void(wxWindow*)> walk = [&](wxWindow* parent) {
        for (wxWindow* child : parent->GetChildren()) {
            if (child->IsTopLevel())
                continue;
            if (auto* book = dynamic_cast<wxBookCtrlBase*>(child))
                books.push_back(book);
            walk(child);
        }
    };
    walk(top);
    return books;
}
