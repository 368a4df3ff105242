/*
 * Draws the lead names in a grey column beside the wave view and lets the mouse drag, hide and
 * rearrange the leads. A lead's place is kept as a fraction of the wave area's height, so
 * LabelRect can work out its pixels afresh, and painting and hit testing both rely on that
 * rectangle. Changes go to the wave view as well as to the column's own shown flags, positions and
 * colours. A drag runs from BeginDrag through DragTo to EndDrag, which stores the new fraction.
 */
#include "workstation/modules/common/ui/CModuleLeadColumn.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/LeadNames.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/review/ui/CWaveView.h"

#include <wx/dcbuffer.h>
#include <wx/menu.h>

#include <algorithm>

namespace {

const wxColour kBackground(128, 128, 128);
const wxColour kShownName(255, 255, 255);
// The column ends this far above the wave area's bottom: a name is not
// dropped onto the time marks.
constexpr int kBottomMargin_px = 18;

} // namespace

const wxColour CModuleLeadColumn::kDraggedName(128, 255, 128);
const wxColour CModuleLeadColumn::kDraggedLead(0, 128, 0);
// Also a state: LabelRect keeps a hidden lead's name on the column while it has this colour, so
// that a second right click can show the lead again.
const wxColour CModuleLeadColumn::kHiddenName(185, 185, 185);

// The vectors are sized from the clamped m_leadCount, so it must be declared before them.
// Positions start at 0, which puts the names on top of each other until Arrange or ShowLeads runs.
CModuleLeadColumn::CModuleLeadColumn(wxWindow* parent, CWaveView* wave, int leadCount, const wxString& face)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(kWidth, -1)), m_wave(wave),
      m_leadCount(std::clamp(leadCount, 1, 18)), m_shown(static_cast<size_t>(m_leadCount), 1),
      m_positions(static_cast<size_t>(m_leadCount), 0.0), m_colours(static_cast<size_t>(m_leadCount), kShownName),
      m_font(wxFontInfo(wxSize(0, 14)).FaceName(face).Weight(wxFONTWEIGHT_SEMIBOLD))
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(kWidth, -1));
    Bind(wxEVT_PAINT, &CModuleLeadColumn::OnPaint, this);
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
    // The capture is already gone here, so the drag ends at its last place without ReleaseMouse.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { EndDrag(); });
    // A right press on a name is kept from the toolkit, which would open the
    // context menu on it; the release then hides or shows the lead.
    Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) {
        if (HitLabel(e.GetPosition()) < 0)
            e.Skip();
    });
    Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& e) {
        if (!ToggleLeadAt(e.GetPosition()))
            e.Skip();
    });
    Bind(wxEVT_CONTEXT_MENU, &CModuleLeadColumn::OnContextMenu, this);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent& e) { RunMenuCommand(e.GetId()); }, kIdSmart, kIdShowAll);
}

int CModuleLeadColumn::LabelHeight() const
{
    // The height of "aVL" in the name font, made even.
    wxClientDC dc(const_cast<CModuleLeadColumn*>(this));
    dc.SetFont(m_font);
    // An even height halves exactly where LabelRect and Fraction go between top and centre: 17
    // becomes 16, half of it 8.
    return dc.GetTextExtent("aVL").y / 2 * 2;
}

int CModuleLeadColumn::AreaTop() const
{
    // The two windows may start at different heights, so the wave's top is brought into this
    // column's coordinates by way of the screen.
    return m_wave->ClientToScreen(wxPoint(0, 0)).y - ClientToScreen(wxPoint(0, 0)).y + wave::kLabelBand;
}

int CModuleLeadColumn::AreaHeight() const
{
    return m_wave->WaveAreaHeight();
}

double CModuleLeadColumn::Fraction(int labelTop) const
{
    // Measures at the name's centre: with the area's top at 50 and a height of 16, a label top of
    // 242 gives pixel 200.
    return m_wave->PixelToRatio(labelTop + LabelHeight() / 2 - AreaTop());
}

// Empty for an index out of range and for a hidden lead without its grey name. Position 0.25 in an
// area 800 high starting at 50, with names 16 high, gives top 50 + 200 - 8 = 242.
wxRect CModuleLeadColumn::LabelRect(int lead) const
{
    if (lead < 0 || lead >= m_leadCount ||
        (m_shown[static_cast<size_t>(lead)] == 0 && m_colours[static_cast<size_t>(lead)] != kHiddenName))
        return wxRect();
    const int h = LabelHeight();
    const int top = m_dragged == lead
                        ? m_dragTop
                        : AreaTop() + static_cast<int>(AreaHeight() * m_positions[static_cast<size_t>(lead)]) - h / 2;
    return wxRect(1, top, kWidth - 2, h);
}

wxColour CModuleLeadColumn::LabelColour(int lead) const
{
    return lead >= 0 && lead < m_leadCount ? m_colours[static_cast<size_t>(lead)] : kShownName;
}

// Where names overlap, the lowest lead index wins.
int CModuleLeadColumn::HitLabel(const wxPoint& at) const
{
    for (int i = 0; i < m_leadCount; ++i)
        if (LabelRect(i).Contains(at))
            return i;
    return -1;
}

// Mode 0 is the smart arrangement, 1 the average one. The wave view gets arrays of 18 whatever the
// lead count, the leads beyond it marked as not shown. Resetting the colours also takes the grey
// names of hidden leads off the column.
void CModuleLeadColumn::Arrange(int mode)
{
    m_mode = mode;
    std::vector<int> shown = m_shown;
    shown.resize(18, 0);
    double positions[18] = {};
    m_wave->ArrangeLeads(shown.data(), positions, mode, 1);
    for (int i = 0; i < m_leadCount; ++i) {
        m_positions[static_cast<size_t>(i)] = positions[i];
        m_colours[static_cast<size_t>(i)] = kShownName;
    }
    Refresh(false);
}

void CModuleLeadColumn::ShowLeads(const std::vector<int>& shown)
{
    // Leads beyond the end of the list count as hidden.
    for (int i = 0; i < m_leadCount; ++i)
        m_shown[static_cast<size_t>(i)] = i < static_cast<int>(shown.size()) ? shown[static_cast<size_t>(i)] : 0;
    Arrange(m_mode);
}

bool CModuleLeadColumn::BeginDrag(const wxPoint& at)
{
    const int lead = HitLabel(at);
    if (lead < 0 || m_shown[static_cast<size_t>(lead)] == 0)
        return false;
    // Taken before m_dragged is set, as LabelRect would then return the old m_dragTop.
    const wxRect rect = LabelRect(lead);
    m_dragged = lead;
    // Keeps the name from jumping to the pointer: pressed at 250 on a name with top 242, the
    // offset is 8, and a move to 300 puts the top at 292.
    m_grabOffset = at.y - rect.y;
    m_dragTop = rect.y;
    m_colours[static_cast<size_t>(lead)] = kDraggedName;
    m_wave->SetLeadPosition(Fraction(rect.y), lead, kDraggedLead);
    Refresh(false);
    return true;
}

void CModuleLeadColumn::DragTo(const wxPoint& at)
{
    if (m_dragged < 0)
        return;
    const int top = at.y - m_grabOffset;
    // Only inside the column; outside it the name stays where it was.
    if (top < AreaTop() || top + LabelHeight() > AreaTop() + AreaHeight() - kBottomMargin_px)
        return;
    m_dragTop = top;
    m_wave->SetLeadPosition(Fraction(top), m_dragged, kDraggedLead);
    Refresh(false);
}

// Does nothing without a drag, so a plain click or a second call is harmless.
void CModuleLeadColumn::EndDrag()
{
    if (m_dragged < 0)
        return;
    const int lead = m_dragged;
    const double fraction = Fraction(m_dragTop);
    m_positions[static_cast<size_t>(lead)] = fraction;
    m_colours[static_cast<size_t>(lead)] = kShownName;
    m_dragged = -1;
    m_wave->SetLeadPosition(fraction, lead, *wxBLACK);
    m_wave->ClearLeadHighlight();
    Refresh(false);
}

bool CModuleLeadColumn::ToggleLeadAt(const wxPoint& at)
{
    const int lead = HitLabel(at);
    // A lead being dragged is refused: EndDrag would give it the shown colour, and its name would
    // vanish while hidden.
    if (lead < 0 || lead == m_dragged)
        return false;
    int& shown = m_shown[static_cast<size_t>(lead)];
    shown = shown != 0 ? 0 : 1;
    m_colours[static_cast<size_t>(lead)] = shown != 0 ? kShownName : kHiddenName;
    m_wave->SetLeadVisible(lead, shown);
    Refresh(false);
    return true;
}

void CModuleLeadColumn::RunMenuCommand(int id)
{
    if (id == kIdSmart || id == kIdAverage) {
        Arrange(id == kIdSmart ? 0 : 1);
    } else if (id == kIdShowAll) {
        std::fill(m_shown.begin(), m_shown.end(), 1);
        // With a callback set, arranging and repainting are left to it.
        if (onShowAll)
            onShowAll();
        else
            Arrange(m_mode);
    }
}

void CModuleLeadColumn::OnContextMenu(wxContextMenuEvent&)
{
    wxMenu menu;
    menu.Append(kIdSmart, "&Smart Arrangement");
    menu.Append(kIdAverage, "&Average Arrangement");
    menu.AppendSeparator();
    menu.Append(kIdShowAll, "Show A&ll");
    TranslateMenu(&menu, "IDR_SIGN_MENU");
    PopupMenu(&menu);
}

void CModuleLeadColumn::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(kBackground));
    dc.Clear();
    dc.SetFont(m_font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int h = LabelHeight();
    // The units of the beat-label band's two rows: the rate, then the gain.
    dc.SetTextForeground(kShownName);
    const auto centred = [&](const wxString& text, int y) {
        const wxSize extent = dc.GetTextExtent(text);
        dc.DrawText(text, std::max(0, (size.x - extent.x) / 2), y);
    };
    centred("bpm", 2);
    centred(wxString::FromUTF8(g_language.GetString("IDC_UNIT_MM")), AreaTop() - h - 1);
    for (int i = 0; i < m_leadCount; ++i) {
        const wxRect rect = LabelRect(i);
        // Hidden leads without a grey name have no rectangle and are passed over.
        if (rect.IsEmpty())
            continue;
        dc.SetTextForeground(m_colours[static_cast<size_t>(i)]);
        const wxString name = g_leadNames[i];
        const wxSize extent = dc.GetTextExtent(name);
        dc.DrawText(name, rect.x + std::max(0, (rect.width - extent.x) / 2), rect.y + (rect.height - extent.y) / 2);
    }
}
