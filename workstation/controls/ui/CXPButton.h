#pragma once

// A rounded push button with vertical colour gradients after the old XP
// look: its colours follow the state (normal, focused or default, hovered,
// pressed, disabled). A click sends wxEVT_BUTTON from the button's id.

#include <wx/control.h>

class CXPButton : public wxControl {
public:
    CXPButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

    bool IsHovered() const { return m_hover; }
    bool IsPressed() const { return m_pressed; }
    void SetDefaultLook(bool isDefault)
    {
        m_default = isDefault;
        Refresh();
    }

    // Pointer handlers, public for the tests.
    void OnEnter();
    void OnLeave();
    void OnPress();
    void OnRelease(bool inside);

protected:
    wxSize DoGetBestSize() const override;
    bool AcceptsFocus() const override { return true; }

private:
    void OnPaint();

    bool m_hover = false;
    bool m_pressed = false;
    bool m_default = false;
};
