#pragma once

// A flat push button with an icon and a caption that lies over its
// parent's background: it raises its edge and changes the caption colour
// while the pointer is over it and sinks it while pressed. Pointer entry
// and exit come from the window system's enter and leave events. A click
// sends wxEVT_BUTTON from the button's id.

#include <wx/bitmap.h>
#include <wx/control.h>

class CTransParentButton : public wxControl {
public:
    enum State { kHover = 0, kNormal = 1, kReleased = 2, kPressed = 3 };

    CTransParentButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize);

    // Normal icon (normal and disabled states), hover icon (hover, released
    // and pressed states).
    void SetIcons(const wxBitmap& normal, const wxBitmap& hover);
    // 0: icon left of the caption, 1: icon above it.
    void SetAlign(int align);
    int GetState() const { return m_nState; }

    // Pointer handlers, public for the tests.
    void OnEnter();
    void OnLeave();
    void OnPress();
    void OnRelease(bool inside);

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnPaint();

    wxBitmap m_iconNormal;
    wxBitmap m_iconHover;
    bool m_hasIcons = false;
    int m_nMarginX = 5;
    int m_nMarginY = 5;
    int m_nState = kNormal;
    int m_nAlign = 0;
};
