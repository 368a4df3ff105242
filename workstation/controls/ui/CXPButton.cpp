/*
 * Draws a push button wholly by itself and turns mouse input into wxEVT_BUTTON. The handlers bound
 * in the constructor pass pointer events to OnEnter, OnLeave, OnPress and OnRelease, which change
 * the hover and pressed flags and ask for a repaint. OnPaint holds no state of its own: it works
 * out the colours afresh from those flags, the focus, the default look and the enabled state. A
 * click needs a press on the enabled button followed by a release inside it.
 */
#include "workstation/controls/ui/CXPButton.h"

#include <wx/dcbuffer.h>
#include <wx/renderer.h>

namespace {

struct FaceColours {
    wxColour faceTop, faceBottom, innerTop, innerBottom;
};

} // namespace

CXPButton::CXPButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE)
{
    SetLabel(label);
    // wxAutoBufferedPaintDC requires this style. The system then no longer erases the background,
    // so OnPaint has to fill the whole area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent&) { OnEnter(); });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) { OnLeave(); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
        SetFocus();
        // With the mouse captured, the release arrives even when the pointer has left the button,
        // and OnRelease can then drop the press instead of leaving it stuck.
        CaptureMouse();
        OnPress();
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        if (HasCapture())
            ReleaseMouse();
        OnRelease(GetClientRect().Contains(event.GetPosition()));
    });
    // No button-up follows a lost capture, so the press ends here without a click. wxWidgets
    // expects a window that captures the mouse to handle this event.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        m_pressed = false;
        Refresh();
    });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        event.Skip();
        Refresh();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        event.Skip();
        Refresh();
    });
}

void CXPButton::OnEnter()
{
    m_hover = true;
    Refresh();
}

void CXPButton::OnLeave()
{
    m_hover = false;
    Refresh();
}

void CXPButton::OnPress()
{
    if (!IsEnabled())
        return;
    m_pressed = true;
    Refresh();
}

void CXPButton::OnRelease(bool inside)
{
    // A release without an accepted press, as on a disabled button or after a lost capture, sends
    // nothing.
    if (!m_pressed)
        return;
    // Cleared before the event goes out, so click handlers already see IsPressed() as false.
    m_pressed = false;
    Refresh();
    if (inside && IsEnabled()) {
        wxCommandEvent click(wxEVT_BUTTON, GetId());
        click.SetEventObject(this);
        ProcessWindowEvent(click);
    }
}

wxSize CXPButton::DoGetBestSize() const
{
    const wxSize text = GetTextExtent(GetLabel());
    // OnPaint centres the label, so this leaves 12 pixels on each side and 6 above and below: a 40
    // x 15 text gives 64 x 27.
    return wxSize(text.x + 24, text.y + 12);
}

void CXPButton::OnPaint()
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    const wxRect r = GetClientRect();
    const bool enabled = IsEnabled();
    const bool focused = HasFocus();

    // Later rows of the state table win.
    FaceColours colours {wxColour(233, 238, 241), wxColour(226, 223, 214), wxColour(252, 252, 251),
                         wxColour(236, 235, 230)};
    bool stateRow = false;
    if (focused || m_default) {
        colours.faceTop = wxColour(206, 231, 255);
        colours.faceBottom = wxColour(105, 130, 238);
        stateRow = true;
    }
    if (m_hover) {
        colours.faceTop = wxColour(255, 240, 207);
        colours.faceBottom = wxColour(229, 151, 0);
        stateRow = true;
    }
    // Focus and hover change only the face, while pressed and disabled replace the inner panel's
    // colours too.
    if (m_pressed) {
        colours = {wxColour(209, 204, 193), wxColour(242, 241, 238), wxColour(229, 228, 221), wxColour(226, 226, 218)};
        stateRow = true;
    }
    if (!enabled) {
        const wxColour flat(245, 244, 234);
        colours = {flat, flat, flat, flat};
        stateRow = true;
    }

    if (enabled) {
        dc.SetPen(wxPen(wxColour(226, 222, 203)));
        dc.DrawLine(r.GetLeft(), r.GetTop() + 1, r.GetLeft(), r.GetBottom());
        dc.SetPen(wxPen(wxColour(248, 247, 242)));
        dc.DrawLine(r.GetLeft() + 2, r.GetBottom(), r.GetRight(), r.GetBottom());
        dc.GradientFillLinear(wxRect(r.x + 1, r.y, r.width - 1, r.height - 1), wxColour(220, 214, 194),
                              wxColour(245, 244, 235), wxSOUTH);
    }
    dc.GradientFillLinear(wxRect(r.x + 2, r.y + 2, r.width - 4, r.height - 4), colours.faceTop, colours.faceBottom,
                          wxSOUTH);
    // Only the left edge moves with the state. At width 80 the panel spans x 2 to 75 in the normal
    // state and 4 to 75 in the others.
    const int innerLeft = stateRow ? r.x + 4 : r.x + 2;
    dc.GradientFillLinear(wxRect(innerLeft, r.y + 4, r.GetRight() - 3 - innerLeft, r.height - 8), colours.innerTop,
                          colours.innerBottom, wxSOUTH);
    if (focused)
        wxRendererNative::Get().DrawFocusRect(this, dc, wxRect(r).Deflate(3));
    // Without the transparent brush the rounded rectangles would fill over the gradients.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    const wxRect outline = wxRect(r).Deflate(1);
    dc.SetPen(wxPen(enabled ? wxColour(122, 149, 168) : wxColour(216, 213, 199)));
    dc.DrawRoundedRectangle(outline, 2);
    // Same rectangle with a rounder corner: it covers the straight sides of the first outline,
    // whose softer colour stays visible only at the corners.
    dc.SetPen(wxPen(enabled ? wxColour(0, 60, 116) : wxColour(201, 199, 186)));
    dc.DrawRoundedRectangle(outline, 3);

    dc.SetFont(GetFont());
    dc.SetTextForeground(enabled ? *wxBLACK : wxColour(161, 161, 146));
    wxRect label = r;
    if (m_pressed)
        label.Offset(1, 1);
    dc.DrawLabel(GetLabel(), label, wxALIGN_CENTRE);
}
