/*
 * Turns raw mouse events into one of four states and paints the button from that state. The
 * constructor's event lambdas deal with mouse capture and call the pointer handlers, which change
 * m_nState and ask for a repaint. OnPaint then derives the edge, icon, caption colour and offset
 * from the state alone. A click needs a press followed by a release inside the client area, so
 * OnPress has to come before OnRelease for an event to be sent.
 */
#include "workstation/controls/ui/CTransParentButton.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

CTransParentButton::CTransParentButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                                       const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE)
{
    SetLabel(label);
    // wxAutoBufferedPaintDC in OnPaint requires this style, which also stops the system from
    // erasing the background before each paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent&) { OnEnter(); });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
        // While the button holds the capture, leaving it does not end the press: the pointer may
        // come back and still complete the click.
        if (!HasCapture())
            OnLeave();
    });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
        CaptureMouse();
        OnPress();
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        // The capture is given up before OnRelease, because the click handler that it runs may
        // open a dialog that needs the mouse.
        if (HasCapture())
            ReleaseMouse();
        OnRelease(GetClientRect().Contains(event.GetPosition()));
    });
    // When the system takes the capture away no button-up will follow, so the pressed state is
    // dropped here without a click.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { OnLeave(); });
}

void CTransParentButton::SetIcons(const wxBitmap& normal, const wxBitmap& hover)
{
    m_iconNormal = normal;
    m_iconHover = hover;
    m_hasIcons = true;
    InvalidateBestSize();
    Refresh();
}

void CTransParentButton::SetAlign(int align)
{
    m_nAlign = align;
    Refresh();
}

void CTransParentButton::OnEnter()
{
    // A pressed button stays pressed when the pointer comes back during a capture; changing to
    // hover here would make OnRelease ignore the click.
    if (!IsEnabled() || m_nState == kPressed)
        return;
    m_nState = kHover;
    Refresh();
}

void CTransParentButton::OnLeave()
{
    m_nState = kNormal;
    Refresh();
}

void CTransParentButton::OnPress()
{
    if (!IsEnabled())
        return;
    m_nState = kPressed;
    Refresh();
}

void CTransParentButton::OnRelease(bool inside)
{
    // A release without a press on this button, such as one that began elsewhere, sends nothing.
    if (!IsEnabled() || m_nState != kPressed)
        return;
    m_nState = inside ? kReleased : kNormal;
    Refresh();
    if (inside) {
        wxCommandEvent click(wxEVT_BUTTON, GetId());
        click.SetEventObject(this);
        ProcessWindowEvent(click);
    }
}

wxSize CTransParentButton::DoGetBestSize() const
{
    wxSize text = GetTextExtent(GetLabel());
    wxSize icon = m_hasIcons && m_iconNormal.IsOk() ? m_iconNormal.GetSize() : wxSize(0, 0);
    // With a 40x13 caption and a 16x16 icon, the side-by-side layout gives 40+16+15 = 71 wide and
    // 16+10 = 26 high.
    if (m_nAlign == 1)
        return wxSize(std::max(text.x, icon.x) + 2 * m_nMarginX, text.y + icon.y + 3 * m_nMarginY);
    return wxSize(text.x + icon.x + 3 * m_nMarginX, std::max(text.y, icon.y) + 2 * m_nMarginY);
}

void CTransParentButton::OnPaint()
{
    wxAutoBufferedPaintDC dc(this);
    const wxRect r = GetClientRect();
    // What lies behind: the parent's background (the window system gives
    // no read-back of the pixels under a window).
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    const bool enabled = IsEnabled();
    // A disabled button is drawn as normal whatever m_nState still holds.
    const int state = enabled ? m_nState : kNormal;
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    if (enabled && state != kNormal) {
        const bool sunken = state == kPressed;
        dc.SetPen(wxPen(sunken ? shadow : light));
        // DrawLine leaves out its end point, so each line starts on the corner the one before it
        // missed; the last runs to GetRight() + 1 to fill the bottom right corner.
        dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetLeft(), r.GetTop());
        dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetTop());
        dc.SetPen(wxPen(sunken ? light : shadow));
        dc.DrawLine(r.GetRight(), r.GetTop(), r.GetRight(), r.GetBottom());
        dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetRight() + 1, r.GetBottom());
    }
    // Icon and caption move one pixel right and down together while pressed.
    const int shift = state == kPressed ? 1 : 0;
    const wxBitmap& icon = (state == kNormal || !enabled) ? m_iconNormal : m_iconHover;
    const wxSize iconSize = m_hasIcons && icon.IsOk() ? icon.GetSize() : wxSize(0, 0);
    const wxString caption = GetLabel();
    dc.SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_SWISS)));
    const wxSize text = caption.empty() ? wxSize(0, 0) : dc.GetTextExtent(caption);

    wxPoint iconAt;
    wxPoint textAt;
    if (caption.empty()) {
        iconAt = wxPoint((r.width - iconSize.x) / 2, (r.height - iconSize.y) / 2);
    } else if (m_nAlign == 0) {
        iconAt = wxPoint(m_nMarginX, (r.height - iconSize.y) / 2);
        // The caption is centred in the space right of the icon: width 100, text 40 and icon 16
        // give 5+16+(100-40-5-16)/2 = 40.
        textAt = wxPoint(m_nMarginX + iconSize.x + (r.width - text.x - m_nMarginX - iconSize.x) / 2,
                         (r.height - text.y) / 2);
    } else {
        iconAt = wxPoint((r.width - iconSize.x) / 2, m_nMarginY);
        textAt = wxPoint((r.width - text.x) / 2,
                         m_nMarginY + iconSize.y + (r.height - text.y - m_nMarginY - iconSize.y) / 2);
    }
    if (m_hasIcons && icon.IsOk()) {
        const wxBitmap drawn = enabled ? icon : icon.ConvertToDisabled();
        dc.DrawBitmap(drawn, iconAt.x + shift, iconAt.y + shift, true);
    }
    if (!caption.empty()) {
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        if (!enabled)
            dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
        else if (state == kHover || state == kReleased)
            dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
        else
            dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
        dc.DrawText(caption, textAt.x + shift, textAt.y + shift);
    }
}
