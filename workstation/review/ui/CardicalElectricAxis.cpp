/*
 * Draws the heart-axis dial, then a needle, an arc and the angle as text. The constructor only
 * sets up the window and binds the paint event; OnPaint redraws the whole picture from the owner's
 * angle and the range flag. Without an angle source the dial stands alone. The setters store their
 * value and do not repaint, so a change shows at the next paint.
 */
#include "workstation/review/ui/CardicalElectricAxis.h"

#include "workstation/core/NumberUtils.h"
#include "workstation/review/ui/ReviewTexts.h"

#include <wx/dcbuffer.h>

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

} // namespace

CardicalElectricAxis::CardicalElectricAxis(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(242, 235), wxBORDER_NONE)
{
    // wxAutoBufferedPaintDC needs this style, and OnPaint then clears the background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CardicalElectricAxis::OnPaint, this);
}

void CardicalElectricAxis::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const wxPoint c(115, 125);
    // The dial: the circle, the normal sector and the scale marks.
    dc.SetPen(wxPen(wxColour(120, 120, 120)));
    dc.SetBrush(wxBrush(wxColour(225, 240, 225)));
    dc.DrawCircle(c, 90);
    dc.SetBrush(wxBrush(wxColour(170, 220, 170)));
    // wxDC counts arc angles counterclockwise, against the dial's clockwise scale, so the signs
    // are turned: -90 to 30 here covers -30 to +90 there.
    dc.DrawEllipticArc(c.x - 90, c.y - 90, 180, 180, -90, 30); // normal axis, -30 to +90 degrees
    dc.SetFont(wxFont(wxFontInfo(8)));
    dc.SetTextForeground(wxColour(80, 80, 80));
    for (int degrees = -150; degrees <= 180; degrees += 30) {
        const double a = degrees * kPi / 180;
        dc.DrawLine(c.x + static_cast<int>(std::cos(a) * 84), c.y + static_cast<int>(std::sin(a) * 84),
                    c.x + static_cast<int>(std::cos(a) * 90), c.y + static_cast<int>(std::sin(a) * 90));
        int shown = degrees;
        if (m_zeroTo360 && shown < 0)
            shown += 360;
        const wxString text = wxString::Format("%d", shown);
        const wxSize extent = dc.GetTextExtent(text);
        dc.DrawText(text, c.x + static_cast<int>(std::cos(a) * 102) - extent.x / 2,
                    c.y + static_cast<int>(std::sin(a) * 102) - extent.y / 2);
    }
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(ReviewText("IDS_TXT_AXISTITLE"), 4, 2);
    if (m_pAngle == nullptr)
        return;
    const double a = m_pAngle[1];
    // No axis (a lead of the plane without signal): no needle, no angle.
    if (std::isnan(a)) {
        dc.SetFont(wxFont(wxFontInfo(10).FaceName("Times New Roman")));
        dc.DrawText("--", c.x + 8, c.y + 5);
        return;
    }
    const wxPoint n(c.x + static_cast<int>(std::cos(a) * 79), c.y + static_cast<int>(std::sin(a) * 79));
    const wxPoint l(c.x + static_cast<int>(std::cos(a / 2) * 20), c.y + static_cast<int>(std::sin(a / 2) * 20));
    // Rounds to hundredths of a degree: -0.5 rad is -28.6479, d is -2865 and the text -28.65, or
    // 331.35 in the 0 to 360 range.
    const int d = RoundToInt(a * 180 / kPi * 100);
    double shown = d / 100.0;
    int radius = 20;
    if (a < 0 && m_zeroTo360) {
        shown += 360;
        radius = 10;
    }
    const wxString text = wxString::Format("%.2f", shown) + ReviewText("IDS_TXT_026");
    dc.SetPen(wxPen(wxColour(0, 0, 255), 2));
    dc.DrawLine(c, n);
    // wxDC draws a whole ellipse when both arc angles are equal, so 0 gets no arc in the signed
    // range and a full circle in the 0 to 360 range.
    if (a != 0 || m_zeroTo360) {
        // The arc spans the shown angle from the 0-degree line.
        const double degrees = -a * 180 / kPi;
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        // The arc runs counterclockwise from its first angle: for -30 it goes from 30 the long way
        // round to 0, which spans the 330 shown.
        if (m_zeroTo360 && a < 0)
            dc.DrawEllipticArc(c.x - radius, c.y - radius, 2 * radius, 2 * radius, degrees, 0);
        else if (a > 0 || m_zeroTo360)
            dc.DrawEllipticArc(c.x - radius, c.y - radius, 2 * radius, 2 * radius, degrees, 0);
        else
            dc.DrawEllipticArc(c.x - radius, c.y - radius, 2 * radius, 2 * radius, 0, degrees);
    }
    dc.SetFont(wxFont(wxFontInfo(10).FaceName("Times New Roman")));
    dc.DrawText(text, a < 0 && m_zeroTo360 ? wxPoint(n.x - 110, l.y + 5) : wxPoint(l.x + 8, l.y + 5));
}
