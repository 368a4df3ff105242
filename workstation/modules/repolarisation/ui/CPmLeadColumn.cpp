/*
 * Draws a strip of lead names and turns mouse gestures on them into calls on the wave pane. Three
 * vectors indexed by lead hold the shown flag, the row's place as a fraction of the wave area and
 * the label's colour. Painting and hit testing both take their rectangles from LabelRect, so a
 * name is grabbed where it is drawn. A drag runs through BeginDrag, DragTo and EndDrag, and only
 * EndDrag stores the new fraction. Arrange replaces all fractions with the pane's own, which
 * discards dragged places.
 */
#include "workstation/modules/repolarisation/ui/CPmLeadColumn.h"

#include "workstation/core/LeadNames.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/modules/repolarisation/ui/CPMWaveView.h"

#include <wx/dcbuffer.h>
#include <wx/menu.h>

#include <algorithm>

namespace {

const wxColour kBackground(128, 128, 128);
const wxColour kShown(255, 255, 255);
const wxColour kHidden(185, 185, 185);
const wxColour kMoving(128, 255, 128);

} // namespace

// m_leadCount is declared before the vectors because they are sized from its clamped value: 0
// gives 1 and 20 gives 18, the length of the arrays Arrange hands to the pane.
CPmLeadColumn::CPmLeadColumn(wxWindow* parent, CPMWaveView* wave, int leadCount)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(kWidth, -1)), m_wave(wave),
      m_leadCount(std::clamp(leadCount, 1, 18)), m_shown(static_cast<size_t>(m_leadCount), 1),
      m_positions(static_cast<size_t>(m_leadCount), 0.0), m_colours(static_cast<size_t>(m_leadCount), kShown),
      m_font(wxFontInfo(wxSize(0, 14))
                 .FaceName("Times New Roman")
                 .Family(wxFONTFAMILY_ROMAN)
                 .Weight(wxFONTWEIGHT_SEMIBOLD))
{
    // Needed by the wxAutoBufferedPaintDC in OnPaint, which draws the whole background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(kWidth, -1));
    Bind(wxEVT_PAINT, &CPmLeadColumn::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        if (BeginDrag(e.GetPosition()))
            CaptureMouse();
    });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        if (m_dragged >= 0 && e.LeftIsDown())
            DragTo(e.GetPosition());
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
        if (HasCapture())
            ReleaseMouse();
        EndDrag();
    });
    // A capture taken by another window ends the drag at the last accepted place; EndDrag does
    // nothing when no drag is on.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { EndDrag(); });
    Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& e) {
        m_rightOnLabel = ToggleLeadAt(e.GetPosition());
        // Skipping lets the default handling go on to raise the context menu event, where
        // OnContextMenu reads the flag just set.
        e.Skip();
    });
    Bind(wxEVT_CONTEXT_MENU, &CPmLeadColumn::OnContextMenu, this);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent& e) { RunMenuCommand(e.GetId()); }, kIdSmart, kIdShowAll);
}

int CPmLeadColumn::LabelHeight() const
{
    // The height of "aVL" in the label font, made even.
    wxClientDC dc(const_cast<CPmLeadColumn*>(this));
    dc.SetFont(m_font);
    // The division comes first: a text 17 pixels high gives 8 * 2 = 16, so the h / 2 used for
    // centring loses no pixel.
    return dc.GetTextExtent("aVL").y / 2 * 2;
}

int CPmLeadColumn::RowCentre(int lead) const
{
    // With a wave area of 600 pixels and a position of 0.25 the centre lies 150 pixels below the
    // label band.
    return wave::kLabelBand + static_cast<int>(m_wave->WaveAreaHeight() * m_positions[static_cast<size_t>(lead)]);
}

wxRect CPmLeadColumn::LabelRect(int lead) const
{
    // A lead hidden by a right click has the colour kHidden and keeps its rectangle, so a second
    // click can bring it back. A lead hidden through ShowLeads has kShown as its colour and gets
    // an empty rectangle.
    if (lead < 0 || lead >= m_leadCount ||
        (m_shown[static_cast<size_t>(lead)] == 0 && m_colours[static_cast<size_t>(lead)] != kHidden))
        return wxRect();
    const int h = LabelHeight();
    // During a drag m_positions still holds the old row, so the moving name takes its top from
    // m_dragTop.
    const int top = m_dragged == lead ? m_dragTop : RowCentre(lead) - h / 2;
    return wxRect(1, top, kWidth - 2, h);
}

// Where names overlap, the lowest lead index wins; -1 means no name was hit.
int CPmLeadColumn::HitLabel(const wxPoint& at) const
{
    for (int i = 0; i < m_leadCount; ++i)
        if (LabelRect(i).Contains(at))
            return i;
    return -1;
}

void CPmLeadColumn::Arrange(int mode)
{
    m_mode = mode;
    std::vector<int> shown = m_shown;
    // Padded with zeros to 18 flags, to match the 18 positions the pane can fill.
    shown.resize(18, 0);
    double positions[18] = {};
    m_wave->ArrangeLeads(shown.data(), positions, mode, 1);
    for (int i = 0; i < m_leadCount; ++i) {
        m_positions[static_cast<size_t>(i)] = positions[i];
        // This also resets kHidden, so the grey name of a lead hidden by a click disappears at the
        // next arrangement.
        m_colours[static_cast<size_t>(i)] = kShown;
    }
    Refresh(false);
}

void CPmLeadColumn::ShowLeads(const std::vector<int>& shown)
{
    // Leads past the end of a short vector count as hidden.
    for (int i = 0; i < m_leadCount; ++i)
        m_shown[static_cast<size_t>(i)] = i < static_cast<int>(shown.size()) ? shown[static_cast<size_t>(i)] : 0;
    Arrange(m_mode);
}

bool CPmLeadColumn::BeginDrag(const wxPoint& at)
{
    const int lead = HitLabel(at);
    if (lead < 0 || m_shown[static_cast<size_t>(lead)] == 0)
        return false;
    const wxRect rect = LabelRect(lead);
    m_dragged = lead;
    // Keeps the pointer on the same spot of the name: grabbed 5 pixels below its top, a pointer at
    // y = 105 puts the top at 100.
    m_grabOffset = at.y - rect.y;
    m_dragTop = rect.y;
    m_colours[static_cast<size_t>(lead)] = kMoving;
    m_wave->SetLeadPosition(m_wave->WaveFraction(rect.y + rect.height / 2 - wave::kLabelBand), lead, kMoving);
    Refresh(false);
    return true;
}

void CPmLeadColumn::DragTo(const wxPoint& at)
{
    if (m_dragged < 0)
        return;
    const int h = LabelHeight();
    const int top = at.y - m_grabOffset;
    // Only inside the waves' area; outside the name stays where it was.
    if (top < wave::kLabelBand || top + h > wave::kLabelBand + m_wave->WaveAreaHeight())
        return;
    m_dragTop = top;
    m_wave->SetLeadPosition(m_wave->WaveFraction(top + h / 2 - wave::kLabelBand), m_dragged, kMoving);
    Refresh(false);
}

void CPmLeadColumn::EndDrag()
{
    if (m_dragged < 0)
        return;
    const int lead = m_dragged;
    const int h = LabelHeight();
    const double fraction = m_wave->WaveFraction(m_dragTop + h / 2 - wave::kLabelBand);
    // The fraction comes from the last top DragTo accepted, not from where the button was
    // released, so a release outside the wave area keeps the last place inside it.
    m_positions[static_cast<size_t>(lead)] = fraction;
    m_colours[static_cast<size_t>(lead)] = kShown;
    m_dragged = -1;
    m_wave->SetLeadPosition(fraction, lead, *wxBLACK);
    m_wave->ClearLeadHighlight();
    Refresh(false);
}

// The lead's position is left alone, so a name shown again stands in its former row.
bool CPmLeadColumn::ToggleLeadAt(const wxPoint& at)
{
    const int lead = HitLabel(at);
    if (lead < 0)
        return false;
    int& shown = m_shown[static_cast<size_t>(lead)];
    shown = shown != 0 ? 0 : 1;
    m_colours[static_cast<size_t>(lead)] = shown != 0 ? kShown : kHidden;
    m_wave->SetLeadVisible(lead, shown);
    Refresh(false);
    return true;
}

void CPmLeadColumn::RunMenuCommand(int id)
{
    if (id == kIdSmart || id == kIdAverage) {
        Arrange(id == kIdSmart ? 0 : 1);
    } else if (id == kIdShowAll) {
        // The flags are set before either path, so Arrange already counts every lead as shown.
        std::fill(m_shown.begin(), m_shown.end(), 1);
        if (onShowAll)
            onShowAll();
        else
            Arrange(m_mode);
    }
}

void CPmLeadColumn::OnContextMenu(wxContextMenuEvent&)
{
    // The click that toggled a lead also raises this event; the flag swallows that one menu and is
    // cleared for the next click.
    if (m_rightOnLabel) {
        m_rightOnLabel = false;
        return;
    }
    wxMenu menu;
    menu.Append(kIdSmart, "&Smart Arrangement");
    menu.Append(kIdAverage, "&Average Arrangement");
    menu.AppendSeparator();
    menu.Append(kIdShowAll, "Show A&ll");
    TranslateMenu(&menu, "IDR_SIGN_MENU");
    PopupMenu(&menu);
}

void CPmLeadColumn::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(kBackground));
    dc.Clear();
    dc.SetFont(m_font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int h = LabelHeight();
    // The units of the label band's two rows: the rate, then the interval.
    dc.SetTextForeground(kShown);
    const auto centred = [&](const wxString& text, int y) {
        const wxSize extent = dc.GetTextExtent(text);
        dc.DrawText(text, std::max(0, (size.x - extent.x) / 2), y);
    };
    centred("bpm", 2);
    centred(wxString::FromUTF8(g_language.GetString("IDC_UNIT_MM")), wave::kLabelBand - h - 1);
    for (int i = 0; i < m_leadCount; ++i) {
        const wxRect rect = LabelRect(i);
        if (rect.IsEmpty())
            continue;
        dc.SetTextForeground(m_colours[static_cast<size_t>(i)]);
        const wxString name = g_leadNames[i];
        const wxSize extent = dc.GetTextExtent(name);
        // A name wider than its rectangle starts at the left edge instead of outside it.
        dc.DrawText(name, rect.x + std::max(0, (rect.width - extent.x) / 2), rect.y + (rect.height - extent.y) / 2);
    }
}
