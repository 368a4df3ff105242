/*
 * Draws the X, Y and Z leads of the beat as three rows on a grid, with the playback's progress and
 * the six boundary markers over them, and lets the user drag those markers or pick speed and gain
 * from a menu. The strip turns samples into pixels for painting, hit testing and dragging alike,
 * so all of them must use the same client width. The boundaries are read from the editor at each
 * use; changes only request a repaint, and callbacks tell the owner about finished drags and menu
 * choices.
 */
#include "workstation/modules/vector/ui/CVcgWavePane.h"

#include "workstation/core/CLanguage.h"
#include "workstation/modules/vector/CVcgBoundaryEditor.h"
#include "workstation/modules/vector/CVcgMarkerDrag.h"
#include "workstation/modules/vector/VcgPlayback.h"
#include "workstation/modules/vector/ui/VcgMarkerTips.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/dcbuffer.h>
#include <wx/menu.h>

#include <algorithm>

namespace {

wxString VcgText(const char* key, const char* english)
{
    const std::string text = g_language.GetString(key);
    return wxString::FromUTF8(text.empty() ? english : text);
}

// lead indexes the tables unchecked, so it must be 0 to 2. The setting is read on every call, so a
// change shows at the next paint.
const char* AxisLetter(int lead)
{
    static const char* const kStandard[3] = {"X", "Y", "Z"};
    static const char* const kOther[3] = {"Vx", "Vy", "Vz"};
    return CSystemSettingStore::FrankStandard != 0 ? kStandard[lead] : kOther[lead];
}

const char* const kMarkerTags[6] = {"P1", "P2", "Q", "S", "T1", "T2"};

} // namespace

CVcgWavePane::CVcgWavePane(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN | wxFULL_REPAINT_ON_RESIZE),
      m_drag(std::make_unique<CVcgMarkerDrag>())
{
    // wxAutoBufferedPaintDC requires this style; Render clears the whole background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_strip.SetSpeed(50);
    m_strip.SetGain(m_gainIndex);
    Bind(wxEVT_PAINT, &CVcgWavePane::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CVcgWavePane::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CVcgWavePane::OnMouse, this);
    Bind(wxEVT_MOTION, &CVcgWavePane::OnMouse, this);
    Bind(wxEVT_LEAVE_WINDOW, &CVcgWavePane::OnMouse, this);
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
        // A menu opened from the keyboard carries no pointer position, so it is placed near the
        // pane's top left corner.
        const wxPoint at =
            event.GetPosition() == wxDefaultPosition ? wxPoint(10, 10) : ScreenToClient(event.GetPosition());
        OnContextMenu(at);
    });
    // The capture is already gone here, so the drag is cancelled without ReleaseMouse. The owner
    // is still told, as after a normal release.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        if (m_drag->Active()) {
            m_drag->Cancel();
            Refresh();
            if (onBoundariesChanged)
                onBoundariesChanged();
        }
    });
}

CVcgWavePane::~CVcgWavePane()
{
    // wxWidgets does not allow a window to be destroyed while it holds the mouse capture.
    if (HasCapture())
        ReleaseMouse();
}

void CVcgWavePane::SetEditor(CVcgBoundaryEditor* editor)
{
    // A running drag belongs to the previous editor, so it ends before the editor is replaced.
    m_drag->Cancel();
    m_editor = editor;
    if (m_editor != nullptr) {
        // The strip gets the samples together with the P onset and T offset as they stand at this
        // moment.
        const auto& b = m_editor->GetBoundaries();
        m_strip.SetBeat(m_editor->X().data(), m_editor->Y().data(), m_editor->Z().data(), m_editor->SampleCount(),
                        b[CCalcVcgPara::kPOn], b[CCalcVcgPara::kTOff]);
    } else {
        m_strip.SetBeat(nullptr, nullptr, nullptr, 0, 0, 0);
    }
    Refresh();
}

bool CVcgWavePane::SetSpeed(int speed_mm_s)
{
    if (!m_strip.SetSpeed(speed_mm_s))
        return false;
    Refresh();
    return true;
}

// Index 1 to 4 stands for 10 to 40 mm/mV. A refused index returns false and leaves the old gain
// and picture in place.
bool CVcgWavePane::SetGainIndex(int index)
{
    if (index < 1 || index > 4 || !m_strip.SetGain(index))
        return false;
    m_gainIndex = index;
    Refresh();
    return true;
}

void CVcgWavePane::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void CVcgWavePane::Render(wxDC& dc)
{
    const wxRect c = GetClientRect();
    dc.SetBackground(wxBrush(wxColour(239, 247, 255)));
    dc.Clear();
    const wxPen minor(wxColour(208, 223, 240)), major(wxColour(159, 192, 224));
    // Lines lie 4 pixels apart, and every fifth, at 20, 40 and so on from the edge, takes the
    // darker pen.
    for (int x = c.x + 4; x <= c.GetRight(); x += 4) {
        dc.SetPen((x - c.x) % 20 == 0 ? major : minor);
        dc.DrawLine(x, c.y, x, c.GetBottom() + 1);
    }
    for (int y = c.y + 4; y <= c.GetBottom(); y += 4) {
        dc.SetPen((y - c.y) % 20 == 0 ? major : minor);
        dc.DrawLine(c.x, y, c.GetRight() + 1, y);
    }
    dc.SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_SWISS)));
    dc.SetBackgroundMode(wxTRANSPARENT);
    const int charHeight = dc.GetCharHeight(), charWidth = dc.GetCharWidth();
    // One playback step covers two samples: at step 10, samples up to 20 are drawn as played. The
    // value -1 lets no sample from 0 up qualify.
    const int played = m_playback != nullptr && m_playback->Playing() ? 2 * m_playback->Step() : -1;
    for (int lead = 0; lead < 3; ++lead) {
        // The rows sit at one, three and five sixths of the height: 100, 300 and 500 for a height
        // of 600.
        const int rowY = c.y + (c.height / 6) * (2 * lead + 1);
        dc.SetPen(wxPen(wxColour(0, 128, 255), 1, wxPENSTYLE_SHORT_DASH));
        const int baseY = rowY + charHeight / 2 - 5;
        dc.DrawLine(c.x + c.width / 10 + 2 * charWidth, baseY, c.GetRight(), baseY);
        const std::vector<VcgStripPoint> trace = m_strip.Trace(lead, c.width);
        std::vector<wxPoint> points, traced;
        for (const VcgStripPoint& p : trace) {
            points.emplace_back(c.x + p.x, rowY + p.dy);
            // The played part is held within the pane's height, while the black trace may run past
            // it and be cut off by the window.
            if (p.sample <= played)
                traced.emplace_back(c.x + p.x, std::clamp(rowY + p.dy, c.y, c.GetBottom() - 1));
        }
        // A polyline needs at least two points, so an empty or single-point trace draws nothing.
        if (points.size() > 1) {
            dc.SetPen(*wxBLACK_PEN);
            dc.DrawLines(static_cast<int>(points.size()), points.data());
        }
        if (traced.size() > 1) {
            dc.SetPen(wxPen(wxColour(0, 128, 255), 2));
            dc.DrawLines(static_cast<int>(traced.size()), traced.data());
        }
        dc.SetTextForeground(wxColour(0, 0, 255));
        dc.DrawText(AxisLetter(lead), c.x + c.width / 12, rowY - 5 - charHeight / 2);
    }
    const wxString scale = wxString::Format("%d", m_strip.Speed()) + VcgText("IDC_UNIT_SPEED", "mm/s") + "  " +
                           wxString::Format("%d", m_gainIndex * 10) + VcgText("IDC_UNIT_GAIN", "mm/mV");
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(scale, c.GetRight() - 5 - dc.GetTextExtent(scale).x, c.y + 5);
    if (m_editor == nullptr || m_editor->SampleCount() == 0)
        return;
    const std::array<int, 6> markers = m_strip.MarkerX(m_editor->GetBoundaries().data(), c.width);
    for (int i = 0; i < 6; ++i) {
        const int x = c.x + markers[static_cast<size_t>(i)];
        const bool hot = m_editor->Dragged() == i || m_hovered == i;
        const wxColour colour = hot ? wxColour(255, 0, 0) : wxColour(160, 0, 160);
        dc.SetPen(wxPen(colour, 1, wxPENSTYLE_SHORT_DASH));
        dc.DrawLine(x, c.y, x, c.GetBottom());
        dc.SetTextForeground(colour);
        // Markers with odd indexes (P2, S, T2) are labelled one text line lower, which keeps the
        // tags of close neighbours apart.
        dc.DrawText(kMarkerTags[i], x + 2, c.y + c.height / 3 - charHeight + (i % 2) * charHeight);
    }
}

// A press starts a drag only if Press accepts it; until the release, moves go to the drag.
// Everything else falls through to the hover handling at the end.
void CVcgWavePane::OnMouse(wxMouseEvent& event)
{
    const wxPoint at = event.GetPosition();
    const wxRect c = GetClientRect();
    if (event.LeftDown()) {
        if (m_editor != nullptr &&
            m_drag->Press(m_editor, m_strip, m_editor->GetBoundaries().data(), c.width, at.x - c.x)) {
            CaptureMouse();
            Refresh();
        }
        return;
    }
    if (event.Dragging() && m_drag->Active()) {
        if (m_drag->Move(m_strip, c.width, at.x - c.x))
            Refresh();
        return;
    }
    if (event.LeftUp() && m_drag->Active()) {
        // Thanks to the capture the release arrives even from outside the pane; Release is told
        // whether the pointer was still inside.
        if (HasCapture())
            ReleaseMouse();
        m_drag->Release(c.Contains(at));
        Refresh();
        if (onBoundariesChanged)
            onBoundariesChanged();
        return;
    }
    // Leaving the pane, or having no samples, counts as no marker, which also resets the cursor
    // and tooltip. Comparing with the last marker avoids a repaint on every mouse move.
    int marker = -1;
    if (!event.Leaving() && m_editor != nullptr && m_editor->SampleCount() > 0)
        marker = VcgMarkerAt(m_strip.MarkerX(m_editor->GetBoundaries().data(), c.width), at.x - c.x);
    if (marker != m_hovered) {
        m_hovered = marker;
        SetCursor(marker >= 0 ? wxCursor(wxCURSOR_SIZEWE) : wxNullCursor);
        if (marker >= 0)
            SetToolTip(VcgMarkerTip(marker));
        else
            UnsetToolTip();
        Refresh();
    }
}

// The ids of each group must be consecutive, because the choice is turned back into a value by its
// offset: kIdSpeed25 + 2 gives 75 mm/s. Closing the menu without choosing changes nothing.
void CVcgWavePane::OnContextMenu(const wxPoint& at)
{
    // The menu owns its submenus.
    auto* speed = new wxMenu;
    auto* gain = new wxMenu;
    for (int i = 0; i < 4; ++i) {
        speed->AppendCheckItem(kIdSpeed25 + i,
                               wxString::Format("%d ", 25 * (i + 1)) + VcgText("IDC_UNIT_SPEED", "mm/s"));
        speed->Check(kIdSpeed25 + i, m_strip.Speed() == 25 * (i + 1));
        gain->AppendCheckItem(kIdGain10 + i, wxString::Format("%d ", 10 * (i + 1)) + VcgText("IDC_UNIT_GAIN", "mm/mV"));
        gain->Check(kIdGain10 + i, m_gainIndex == i + 1);
    }
    wxMenu menu;
    menu.AppendSubMenu(speed, VcgText("IDS_VCG_STRIPSPEED", "Speed"));
    menu.AppendSubMenu(gain, VcgText("IDS_VCG_STRIPGAIN", "Gain"));
    const int chosen = GetPopupMenuSelectionFromUser(menu, at);
    bool changed = false;
    if (chosen >= kIdSpeed25 && chosen <= kIdSpeed100)
        changed = SetSpeed(25 * (chosen - kIdSpeed25 + 1));
    else if (chosen >= kIdGain10 && chosen <= kIdGain40)
        changed = SetGainIndex(chosen - kIdGain10 + 1);
    // Only a menu choice reports here; SetSpeed and SetGainIndex called directly do not notify the
    // owner.
    if (changed && onScaleChanged)
        onScaleChanged();
}
