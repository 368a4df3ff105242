/*
 * Draws the lead labels beside the waves and turns mouse input on them into changes of the row
 * layout. Positions and shown flags are read from the pane, while the wave view supplies the
 * geometry and receives the moves. A drag runs from OnLeftDown through OnMotion to OnLeftUp or
 * OnCaptureLost, and m_dragLead is -1 when none is running. Painting and hit testing both take
 * their y from LabelCentre, so a label is found where it is drawn.
 */
#include "workstation/review/ui/CLeadStrip.h"

#include "workstation/core/ui/CommandIds.h"

#include "workstation/review/ui/CChanView.h"
#include "workstation/review/ui/CWaveView.h"

#include <wx/dcbuffer.h>
#include <wx/menu.h>

namespace {

const wxColour kShown(255, 255, 255);
const wxColour kHidden(185, 185, 185);
const wxColour kDragged(128, 255, 128);
constexpr int kLabelHeight = 15;

} // namespace

CLeadStrip::CLeadStrip(wxWindow* parent, CChanView& pane, CWaveView& wave)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(34, -1)), m_pane(pane), m_wave(wave)
{
    // wxAutoBufferedPaintDC in OnPaint needs this style; it also keeps the toolkit from erasing
    // the strip before each paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CLeadStrip::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CLeadStrip::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CLeadStrip::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CLeadStrip::OnLeftUp, this);
    Bind(wxEVT_RIGHT_UP, &CLeadStrip::OnRightUp, this);
    Bind(wxEVT_CONTEXT_MENU, &CLeadStrip::OnContextMenu, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CLeadStrip::OnCaptureLost, this);
}

int CLeadStrip::WaveTop() const
{
    // Both values are screen coordinates, so the difference is a y in the strip even when the two
    // windows start at different heights: a wave top at 235 and a strip at 200 give 35.
    return m_wave.GetWaveRect().y - GetScreenPosition().y;
}

int CLeadStrip::WaveHeight() const
{
    return m_wave.GetClientSize().y - 35;
}

wxString CLeadStrip::LabelText(int lead) const
{
    const WaveStyle style = m_wave.GetWaveStyle();
    // With several columns one row carries several leads, so no single name would fit it.
    if (style.COL != 1)
        return wxString::FromUTF8("\xE2\x97\x86");
    return wave::DisplayName(lead, style.CABRE != 0);
}

int CLeadStrip::LabelCentre(int lead) const
{
    // The dragged label follows m_dragY instead of the pane's position. Otherwise the place is a
    // fraction of the wave height: 0.25 of 400 pixels below a top of 35 gives 135.
    if (m_dragLead == lead)
        return m_dragY;
    return static_cast<int>(WaveHeight() * m_pane.LeadPosition(lead)) + WaveTop();
}

int CLeadStrip::HitLabel(int y) const
{
    for (int lead = 0; lead < m_pane.LeadCount(); ++lead) {
        const int c = LabelCentre(lead);
        // The half height is 7 in whole pixels, so a label centred at 100 takes y 93 to 107.
        // Hidden leads cannot be grabbed, and where labels overlap the lowest lead wins.
        if (m_pane.LeadShown(lead) != 0 && y >= c - kLabelHeight / 2 && y <= c + kLabelHeight / 2)
            return lead;
    }
    return -1;
}

void CLeadStrip::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxColour(128, 128, 128)));
    dc.Clear();
    dc.SetFont(wxFont(wxFontInfo(10).FaceName("Times New Roman").Bold()));
    const int width = GetClientSize().x;
    const WaveStyle style = m_wave.GetWaveStyle();
    // In several columns only the lead rows and the added strips have labels: ROW 3 and ADD 1 give
    // four of them.
    const int rows = style.COL != 1 ? std::min(style.ROW + style.ADD, m_pane.LeadCount()) : m_pane.LeadCount();
    for (int lead = 0; lead < rows; ++lead) {
        const bool shown = m_pane.LeadShown(lead) != 0;
        // In one column a hidden lead keeps a grey label, so that a right click can bring it back.
        if (!shown && style.COL != 1)
            continue;
        dc.SetTextForeground(m_dragLead == lead ? kDragged : shown ? kShown : kHidden);
        const wxString text = LabelText(lead);
        const wxSize extent = dc.GetTextExtent(text);
        dc.DrawText(text, width - 2 - extent.x, LabelCentre(lead) - extent.y / 2);
    }
}

void CLeadStrip::OnLeftDown(wxMouseEvent& event)
{
    const int lead = HitLabel(event.GetY());
    if (lead < 0)
        return;
    m_dragLead = lead;
    m_grabOffset = event.GetY() - LabelCentre(lead);
    m_dragY = LabelCentre(lead);
    if (!HasCapture())
        CaptureMouse();
    m_wave.SetLeadPosition(m_wave.PixelToRatio(m_dragY - WaveTop()), lead, kDragged);
    Refresh(false);
}

void CLeadStrip::OnMotion(wxMouseEvent& event)
{
    if (m_dragLead < 0 || !event.LeftIsDown())
        return;
    const int y = event.GetY() - m_grabOffset;
    // A move that would push the label out of the wave area is ignored, not clamped, so the label
    // stays at its last accepted place. With a top of 35 and a height of 400, y can run from 43 to
    // 409.
    if (y - kLabelHeight / 2 <= WaveTop() || y + kLabelHeight / 2 >= WaveTop() + WaveHeight() - 18)
        return;
    m_dragY = y;
    m_wave.SetLeadPosition(m_wave.PixelToRatio(y - WaveTop()), m_dragLead, kDragged);
    Refresh(false);
}

void CLeadStrip::OnLeftUp(wxMouseEvent&)
{
    if (HasCapture())
        ReleaseMouse();
    if (m_dragLead >= 0) {
        // SetLeadPosition also marks the row as highlighted, so the highlight is cleared after the
        // last position is set.
        m_wave.SetLeadPosition(m_wave.PixelToRatio(m_dragY - WaveTop()), m_dragLead, *wxBLACK);
        m_wave.ClearLeadHighlight();
    }
    m_dragLead = -1;
    Refresh(false);
}

void CLeadStrip::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The capture is already gone here and must not be released again; the row stays where the
    // last accepted move put it.
    m_dragLead = -1;
    m_wave.ClearLeadHighlight();
    Refresh(false);
}

void CLeadStrip::OnRightUp(wxMouseEvent& event)
{
    // Unlike HitLabel this also finds hidden leads, since the click has to show them again.
    for (int lead = 0; lead < m_pane.LeadCount(); ++lead) {
        const int c = LabelCentre(lead);
        if (event.GetY() >= c - kLabelHeight / 2 && event.GetY() <= c + kLabelHeight / 2) {
            const int shown = m_pane.LeadShown(lead) != 0 ? 0 : 1;
            m_pane.SetLeadShown(lead, shown);
            m_wave.SetLeadVisible(lead, shown);
            Refresh(false);
            return;
        }
    }
    // A click beside the labels is passed on, so that the toolkit can open the context menu from
    // it.
    event.Skip();
}

void CLeadStrip::OnContextMenu(wxContextMenuEvent&)
{
    wxMenu menu;
    // Menu ids stay below the toolkit's limit (CommandIds.h).
    menu.Append(CommandId(40040), "&Smart Arrangement");
    menu.Append(CommandId(40041), "&Average Arrangement");
    menu.Append(CommandId(40042), "Show A&ll");
    const int chosen = CommandNumber(GetPopupMenuSelectionFromUser(menu));
    if (chosen == 40040 || chosen == 40041) {
        m_pane.UpdateLeadLayout(chosen == 40041 ? 1 : 0, 1);
    } else if (chosen == 40042) {
        // All leads are switched on first, so that the layout is made for the full set.
        for (int lead = 0; lead < m_pane.LeadCount(); ++lead)
            m_pane.SetLeadShown(lead, 1);
        m_pane.UpdateLeadLayout(1, 1);
    }
    Refresh(false);
}
