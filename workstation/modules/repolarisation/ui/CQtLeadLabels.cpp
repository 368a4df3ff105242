/*
 * Draws the lead names beside the wave pane and lets the user move, hide and arrange the leads
 * from them. m_shown and m_positions hold the state of each lead; a position is a fraction of the
 * wave area's height, so painting and hit testing turn it into pixels through AreaTop and
 * AreaHeight. A drag runs from OnLeftDown through OnMotion to EndDrag, with m_dragged at -1
 * outside it. Each change is passed to the wave pane at once and the column is then repainted.
 */
#include "workstation/modules/repolarisation/ui/CQtLeadLabels.h"

#include "workstation/core/LeadNames.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/review/ui/CWaveView.h"
#include "workstation/modules/repolarisation/ui/QtStleTexts.h"

#include <wx/dcbuffer.h>
#include <wx/menu.h>

#include <algorithm>

namespace {

const wxColour kColumnGrey(128, 128, 128);
const wxColour kDragGreen(128, 255, 128);
const wxColour kHiddenGrey(185, 185, 185);
constexpr int kLabelHeight = 15;

} // namespace

CQtLeadLabels::CQtLeadLabels(wxWindow* parent, CWaveView& wave, int leads)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(kWidth_px, -1), wxBORDER_NONE), m_wave(wave),
      m_leads(std::clamp(leads, 1, 18))
{
    // wxAutoBufferedPaintDC needs this style set before the first paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(kWidth_px, -1));
    for (int i = 0; i < 18; ++i) {
        m_shown[i] = 1;
        // The middle of equal bands: with 12 leads the first name stands at 1/24 and the last at
        // 23/24 of the height.
        m_positions[i] = (2.0 * i + 1) / (2.0 * m_leads);
    }
    Bind(wxEVT_PAINT, &CQtLeadLabels::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CQtLeadLabels::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CQtLeadLabels::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CQtLeadLabels::OnLeftUp, this);
    Bind(wxEVT_RIGHT_UP, &CQtLeadLabels::OnRightUp, this);
    Bind(wxEVT_CONTEXT_MENU, &CQtLeadLabels::OnContextMenu, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CQtLeadLabels::OnCaptureLost, this);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ArrangeLeads(0); }, kIdSmart);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ArrangeLeads(1); }, kIdAverage);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ShowAll(); }, kIdShowAll);
}

// The two windows need not start at the same height, so the offset is taken from their screen
// positions.
int CQtLeadLabels::AreaTop() const
{
    return m_wave.GetScreenPosition().y - GetScreenPosition().y + wave::kLabelBand;
}

int CQtLeadLabels::AreaHeight() const
{
    // At least 1, because OnMotion divides by it.
    return std::max(m_wave.GetClientSize().y - wave::kLabelBand, 1);
}

// The pane is given the two arrays themselves, and the repaint then places the names by what
// m_positions holds after the call.
void CQtLeadLabels::ArrangeLeads(int mode)
{
    m_mode = mode;
    m_wave.ArrangeLeads(m_shown, m_positions, mode, 1);
    Refresh(false);
}

void CQtLeadLabels::ShowAll()
{
    for (int i = 0; i < m_leads; ++i)
        m_shown[i] = 1;
    ArrangeLeads(m_mode);
}

void CQtLeadLabels::ToggleLead(int lead)
{
    if (lead < 0 || lead >= m_leads)
        return;
    m_shown[lead] = m_shown[lead] != 0 ? 0 : 1;
    m_wave.SetLeadVisible(lead, m_shown[lead]);
    Refresh(false);
}

// A name is hit within 7 px above or below its centre. Where names overlap, the lead with the
// lower index wins. Hidden leads are found too, so that a right click can show them again.
int CQtLeadLabels::LeadAt(int y) const
{
    for (int i = 0; i < m_leads; ++i) {
        const int centre = AreaTop() + static_cast<int>(AreaHeight() * m_positions[i]);
        if (std::abs(y - centre) <= kLabelHeight / 2)
            return i;
    }
    return -1;
}

void CQtLeadLabels::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(kColumnGrey));
    dc.Clear();
    dc.SetFont(wxFont(wxFontInfo(8).Bold().FaceName("Times New Roman")));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxWHITE);
    dc.DrawText("bpm", 2, 2);
    // Just above the wave area, but not higher than y = 16, which keeps it clear of the "bpm"
    // line.
    dc.DrawText(QtStleText("IDC_UNIT_MM", "ms"), 2, std::max(AreaTop() - kLabelHeight, 16));
    const int width = GetClientSize().x;
    for (int i = 0; i < m_leads; ++i) {
        const int centre = AreaTop() + static_cast<int>(AreaHeight() * m_positions[i]);
        if (m_shown[i] == 0 && i != m_dragged) {
            dc.SetTextForeground(kHiddenGrey);
        } else {
            dc.SetTextForeground(i == m_dragged ? kDragGreen : *wxWHITE);
        }
        const wxString name = g_leadNames[i];
        const wxSize extent = dc.GetTextExtent(name);
        dc.DrawText(name, width - 2 - extent.x, centre - extent.y / 2);
    }
}

void CQtLeadLabels::OnLeftDown(wxMouseEvent& event)
{
    const int lead = LeadAt(event.GetY());
    if (lead < 0 || m_shown[lead] == 0)
        return;
    m_dragged = lead;
    // The distance from the name's centre to the click, kept so the name does not jump: centre 100
    // and click 104 give 4, and a move to 110 puts the centre at 106.
    m_grab = event.GetY() - (AreaTop() + static_cast<int>(AreaHeight() * m_positions[lead]));
    // With the mouse captured, the moves and the release arrive even when the pointer leaves this
    // narrow column.
    CaptureMouse();
    m_wave.SetLeadPosition(m_positions[lead], lead, wxColour(0, 128, 0));
    Refresh(false);
}

void CQtLeadLabels::OnMotion(wxMouseEvent& event)
{
    if (m_dragged < 0)
        return;
    // Past the column's ends the name stays at its last place inside.
    const int centre = event.GetY() - m_grab;
    if (centre < AreaTop() || centre > AreaTop() + AreaHeight() - kLabelHeight)
        return;
    m_positions[m_dragged] = static_cast<double>(centre - AreaTop()) / AreaHeight();
    m_wave.SetLeadPosition(m_positions[m_dragged], m_dragged, wxColour(0, 128, 0));
    Refresh(false);
}

// Shared by a normal release and a lost capture. The lead gets its black colour back only if a
// drag was running, as a plain click also ends here.
void CQtLeadLabels::EndDrag()
{
    if (m_dragged >= 0) {
        m_wave.SetLeadPosition(m_positions[m_dragged], m_dragged, *wxBLACK);
        m_wave.ClearLeadHighlight();
    }
    m_dragged = -1;
    Refresh(false);
}

void CQtLeadLabels::OnLeftUp(wxMouseEvent&)
{
    if (HasCapture())
        ReleaseMouse();
    EndDrag();
}

void CQtLeadLabels::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The capture is already gone, so ReleaseMouse must not be called here.
    EndDrag();
}

void CQtLeadLabels::OnRightUp(wxMouseEvent& event)
{
    const int lead = LeadAt(event.GetY());
    if (lead >= 0)
        ToggleLead(lead);
    else
        event.Skip(); // the context menu
}

void CQtLeadLabels::OnContextMenu(wxContextMenuEvent& event)
{
    const wxPoint at = ScreenToClient(event.GetPosition());
    // Tested again, so a menu event over a name opens no menu; there the right click hides or
    // shows the lead.
    if (LeadAt(at.y) >= 0)
        return;
    wxMenu menu;
    menu.Append(kIdSmart, "&Smart Arrangement");
    menu.Append(kIdAverage, "&Average Arrangement");
    menu.AppendSeparator();
    menu.Append(kIdShowAll, "Show A&ll");
    TranslateMenu(&menu, "IDR_SIGN_MENU");
    PopupMenu(&menu, at);
}
