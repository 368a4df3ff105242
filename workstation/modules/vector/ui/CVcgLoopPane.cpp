/*
 * Draws the averaged Frank beat as vector loops: tab 0 shows three planes and a strip of the
 * leads, another tab shows a single plane, at rest or in playback. A paint runs from OnPaint
 * through Render, which branches on m_tab and reads samples and boundaries from the editor.
 * Drawing also records where letters, titles and loop centres ended up, and later steps of the
 * same paint place the note and the loops by them, so their order matters. Mouse input acts on tab
 * 0: the strip's boundary markers are dragged through m_drag, and the end of a drag is reported
 * through onBoundariesChanged.
 */
#include "workstation/modules/vector/ui/CVcgLoopPane.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/ui/DrawingUtils.h"
#include "workstation/modules/vector/CVcgBoundaryEditor.h"
#include "workstation/modules/vector/CVcgMarkerDrag.h"
#include "workstation/modules/vector/VcgLoopSteps.h"
#include "workstation/modules/vector/VcgPaneLayout.h"
#include "workstation/modules/vector/VcgPlayback.h"
#include "workstation/modules/vector/ui/PlanePicture.h"
#include "workstation/modules/vector/ui/VcgMarkerTips.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>

#include <algorithm>
#include <cmath>

namespace {

// The scale is 40 pixels per mV, so a count stands for 0.09 / 40 = 0.00225 mV. The loops multiply
// this by m_gain: 400 counts are 36 pixels at gain 1 and 72 at gain 2.
constexpr double kPixelsPerCount = 0.09; // at 10 mm/mV, 4 pixels per mm

// Lead must be 0, 1 or 2, as it indexes the tables unchecked. The setting is read on each call, so
// a change shows with the next paint.
const char* AxisLetter(int lead)
{
    static const char* const kStandard[3] = {"X", "Y", "Z"};
    static const char* const kOther[3] = {"Vx", "Vy", "Vz"};
    return CSystemSettingStore::FrankStandard != 0 ? kStandard[lead] : kOther[lead];
}

// Title keys of the plane codes (0 frontal, 1 right sagittal, 2 horizontal).
wxString PlaneTitle(int planeCode)
{
    // The keys are out of numeric order because the plane codes put right sagittal (160) before
    // horizontal (159). Both tables must keep the order of the codes.
    static const char* const kKeys[3] = {"IDS_TXT_158", "IDS_TXT_160", "IDS_TXT_159"};
    static const char* const kEnglish[3] = {"Frontal", "Right sagittal", "Horizontal"};
    const std::string text = g_language.GetString(kKeys[planeCode]);
    // A missing or empty translation falls back to the English title, so the layout has a text to
    // measure.
    return wxString::FromUTF8(text.empty() ? kEnglish[planeCode] : text);
}

// A lead other than 0 or 1 gives z; LeadData makes the same choice, so a point and its reference
// sample come from the same lead.
float LeadOf(const VcgLoopPoint& p, int lead)
{
    return lead == 0 ? p.x : lead == 1 ? p.y : p.z;
}

const float* LeadData(const CVcgBoundaryEditor& e, int lead)
{
    return lead == 0 ? e.X().data() : lead == 1 ? e.Y().data() : e.Z().data();
}

// The callers pass the shades from bright to dark, and DrawLoopArrow receives the three pens in
// that order.
void MakePens(wxPen pens[3], const wxColour& a, const wxColour& b, const wxColour& c)
{
    pens[0] = wxPen(a);
    pens[1] = wxPen(b);
    pens[2] = wxPen(c);
}

// Marker tags in boundary order.
const char* const kMarkerTags[6] = {"P1", "P2", "Q", "S", "T1", "T2"};

} // namespace

// The layout depends on the whole client size, hence the full repaint on resize. The pane owns
// m_drag and deletes it in the destructor; the editor is only borrowed.
CVcgLoopPane::CVcgLoopPane(wxWindow* parent, int tab)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE), m_tab(tab),
      m_drag(new CVcgMarkerDrag)
{
    // wxAutoBufferedPaintDC needs this background style; Render clears the whole pane itself, so
    // no separate erase is wanted.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_strip.SetSpeed(CVcgStrip::kOverviewSpeed_mm_s);
    m_strip.SetGain(CVcgStrip::kOverviewGainFactor);
    Bind(wxEVT_PAINT, &CVcgLoopPane::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CVcgLoopPane::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CVcgLoopPane::OnMouse, this);
    Bind(wxEVT_MOTION, &CVcgLoopPane::OnMouse, this);
    Bind(wxEVT_LEFT_DCLICK, &CVcgLoopPane::OnMouse, this);
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
        HideTip();
        event.Skip();
    });
    m_tipTimer.SetOwner(this);
    // Bound without a timer id, so a second timer owned by this pane would also land in
    // OnTipTimer.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTipTimer(); });
    // wxWidgets expects a window that captures the mouse to handle losing it. The capture is
    // already gone here, so the drag is cancelled without ReleaseMouse, and the owner is told so
    // that its list and panes follow the boundaries again.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        if (m_drag->Active()) {
            m_drag->Cancel();
            if (onBoundariesChanged)
                onBoundariesChanged();
        }
    });
}

// The timer must not fire into a half-destroyed pane, and a window must not be destroyed while it
// holds the mouse capture.
CVcgLoopPane::~CVcgLoopPane()
{
    m_tipTimer.Stop();
    if (HasCapture())
        ReleaseMouse();
    delete m_drag;
}

// Attaches the editor whose beat is drawn; null detaches it and leaves empty axes with a note. A
// running drag is cancelled first, because it was started on the previous editor.
void CVcgLoopPane::SetEditor(CVcgBoundaryEditor* editor)
{
    m_drag->Cancel();
    m_editor = editor;
    if (m_editor != nullptr) {
        const auto& b = m_editor->GetBoundaries();
        m_strip.SetBeat(m_editor->X().data(), m_editor->Y().data(), m_editor->Z().data(), m_editor->SampleCount(),
                        b[CCalcVcgPara::kPOn], b[CCalcVcgPara::kTOff]);
    } else {
        m_strip.SetBeat(nullptr, nullptr, nullptr, 0, 0, 0);
    }
    Refresh();
}

// Scales the loops only; the strip has its own gain, set in the constructor.
void CVcgLoopPane::SetGain(double gain)
{
    m_gain = gain;
    Refresh();
}

void CVcgLoopPane::SetTear(int tear)
{
    m_tear = std::clamp(tear, 0, 3);
    Refresh();
}

// Choices 0, 1 and 2 show the P, QRS or T part alone and 3 shows them together. DrawPlaneStep
// applies the choice on the plane pages; the overview does not use it.
void CVcgLoopPane::SetLoopChoice(int choice)
{
    m_loopChoice = std::clamp(choice, 0, 3);
    Refresh();
}

namespace {

// The overview's quadrants of a client rectangle: frontal, right sagittal,
// horizontal, strip.
void OverviewQuadrants(const wxRect& c, wxRect q[4])
{
    // GetRight and GetBottom name the last pixel inside, so 1 is added to get outer edges. A 400
    // by 300 client at the origin gives a first quadrant from (5, 5) that is 194 by 144, and a
    // second starting at x = 201, which leaves a gap of 2 pixels.
    const int l = c.x, t = c.y, r = c.GetRight() + 1, b = c.GetBottom() + 1;
    const int w = c.width, h = c.height;
    // Sizes stop at 0, so a very small pane gives empty quadrants instead of negative widths.
    const auto rect = [](int left, int top, int right, int bottom) {
        return wxRect(wxPoint(left, top), wxSize(std::max(0, right - left), std::max(0, bottom - top)));
    };
    q[0] = rect(l + 5, t + 5, l + w / 2 - 1, t + h / 2 - 1);
    q[1] = rect(l + w / 2 + 1, t + 5, r - 5, t + h / 2 - 1);
    q[2] = rect(l + 5, t + h / 2 + 1, l + w / 2 - 1, b - 5);
    q[3] = rect(l + w / 2 + 1, t + h / 2 + 1, r - 5, b - 5);
}

} // namespace

// Gives 0 to 2 for the planes, in the order of the plane codes, and 3 for the strip. The margin,
// the gaps between quadrants and the plane pages give -1.
int CVcgLoopPane::QuadrantAt(const wxPoint& point) const
{
    if (m_tab != 0)
        return -1;
    wxRect q[4];
    OverviewQuadrants(GetClientRect(), q);
    for (int i = 0; i < 4; ++i)
        if (q[i].Contains(point))
            return i;
    return -1;
}

wxRect CVcgLoopPane::StripArea() const
{
    // This must stay the same rectangle that DrawOverview hands to DrawOverviewStrip. If the two
    // insets differed, the mouse would find the markers beside where they are drawn.
    return QuadrantRect(3).Deflate(5);
}

wxRect CVcgLoopPane::QuadrantRect(int quadrant) const
{
    wxRect q[4];
    OverviewQuadrants(GetClientRect(), q);
    return q[std::clamp(quadrant, 0, 3)];
}

// Both times are at least 1 ms. They are used when the timer is next started; a wait already
// running keeps its length.
void CVcgLoopPane::SetTipTimes(int delay_ms, int shown_ms)
{
    m_tipDelay_ms = std::max(1, delay_ms);
    m_tipShown_ms = std::max(1, shown_ms);
}

const wxBitmap& CVcgLoopPane::PlanePicture(int planeCode, const wxSize& size)
{
    // The pages number the planes as the pictures do (VcgPagePlaneCode is
    // its own inverse).
    const int code = std::clamp(planeCode, 0, 2);
    // One picture is kept for each plane and redrawn when the wanted size changes. A picture that
    // could not be made is tried again at the next call, and the callers test IsOk before drawing.
    wxBitmap& picture = m_planePictures[code];
    if (!picture.IsOk() || picture.GetSize() != size) {
        picture = DrawPlanePictureBitmap(VcgPagePlaneCode(code), size);
        // Drawn over the grid, whose lines show through its black.
        if (picture.IsOk())
            picture.SetMask(new wxMask(picture, *wxBLACK));
    }
    return picture;
}

void CVcgLoopPane::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

// Takes the target as a plain wxDC, so the drawing does not depend on a paint event. Everything is
// drawn from scratch except a running playback, which reuses its kept picture.
void CVcgLoopPane::Render(wxDC& dc)
{
    const wxRect client = GetClientRect();
    // The drawing below appends to both lists. Left uncleared they would grow with each paint, and
    // NoteRoom would place the message by letters of an earlier layout.
    m_noteLines.clear();
    m_letterRects.clear();
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    if (m_tab == 0)
        DrawOverview(dc, client);
    else
        DrawPlane(dc, client);
    // This comes after the axes because NoteRoom works from the letter and title rectangles they
    // have just recorded.
    if (m_editor == nullptr || m_editor->SampleCount() == 0) {
        // A case without an averaged Frank beat says so instead of empty
        // axes; a damaged diagnosis file is named, never passed off as none.
        const bool damaged = m_editor != nullptr && m_editor->BeatFile() == CCalcVcgPara::BeatFile::Damaged;
        const std::string text = g_language.GetString(damaged ? "IDS_VCG_BADBEAT" : "IDS_VCG_NOBEAT");
        const wxString note =
            wxString::FromUTF8(!text.empty() ? text
                               : damaged ? "The Frank diagnosis file of this case is damaged: re-analyse the case to "
                                           "show its loops."
                                         : "This case has no averaged Frank beat: there are no loops to show.");
        DrawNote(dc, note, NoteRoom(dc, client));
    }
}

wxRect CVcgLoopPane::NoteRoom(wxDC& dc, const wxRect& client) const
{
    // The overview keeps it inside the strip's quadrant, right of the axis
    // letters, clear of the planes and their titles.
    if (m_tab == 0) {
        const wxRect strip = StripArea();
        // The strip writes its letters in this same font, so the character width measured here
        // matches, and the note starts no further left than the strip's dashed base lines.
        dc.SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS)));
        int left = strip.x + strip.width / 10 + 2 * dc.GetCharWidth();
        // The list also holds the letters of the three planes; only those inside the strip push
        // the left edge. A letter ending at x = 240 moves it to at least 245.
        for (const wxRect& letter : m_letterRects)
            if (strip.Contains(letter))
                left = std::max(left, letter.GetRight() + 5);
        return wxRect(wxPoint(left, strip.y + 4), wxPoint(strip.GetRight() - 4, strip.GetBottom() - 4));
    }
    // A plane page: above its title and the vertical axis letter, and as far
    // from the left edge as the horizontal axis letter is from the right, so
    // the message stays centred.
    wxRect room = wxRect(client).Deflate(10);
    if (m_letterRects.size() < 2)
        return room;
    // The order is that of DrawPlaneAxes, which draws the horizontal axis letter first and the
    // vertical one second.
    const wxRect& horizontal = m_letterRects[0];
    const wxRect& vertical = m_letterRects[1];
    const wxRect& title = m_titleRects[std::clamp(m_tab - 1, 0, 2)];
    // With the client's last pixel at 599 and the letter starting at 580, the inset is 599 - 580 +
    // 4 = 23 pixels on both sides.
    const int inset = std::max(10, client.GetRight() - horizontal.x + 4);
    const int bottom = std::min({room.GetBottom(), vertical.y - 4, title.y - 4});
    return wxRect(wxPoint(client.x + inset, room.y), wxPoint(client.GetRight() - inset, bottom));
}

// Wraps the message in the largest type that fits, shortens what still does not, and draws it
// centred. The lines as drawn go to m_noteLines, from which NoteRect takes its area; an empty room
// draws and records nothing.
void CVcgLoopPane::DrawNote(wxDC& dc, const wxString& note, const wxRect& room)
{
    if (room.IsEmpty())
        return;
    // The message wrapped between words in a type size. Results: how many
    // lines are wider than the room (a word that does not fit whole).
    constexpr int kLargest_pt = 10, kSmallest_pt = 6;
    std::vector<wxString> lines;
    int height = 0;
    // Each call replaces lines and height and leaves its font set on the DC, so the last call
    // decides what is measured and drawn below. Height counts a gap of 2 after each line, the last
    // one too, hence the height - 2 in the comparisons.
    const auto wrap = [&](int size) {
        dc.SetFont(wxFont(wxFontInfo(size).Bold()));
        lines = WrapTextToWidth(dc, note, room.width, OverlongPiece::Keep);
        height = 0;
        int wide = 0;
        for (const wxString& line : lines) {
            const wxSize extent = dc.GetTextExtent(line);
            height += extent.y + 2;
            wide += extent.x > room.width ? 1 : 0;
        }
        return wide;
    };
    // The largest type, down to a smallest, in which the lines fit the
    // room's height and no word is too wide but those too wide even in the
    // smallest type.
    const int tooWide = wrap(kSmallest_pt);
    int size = kLargest_pt;
    // wrap has to stand left of the height test, because it sets the height that the test reads.
    while (size > kSmallest_pt && !(wrap(size) <= tooWide && height - 2 <= room.height))
        --size;
    // The loop ends at the smallest size without wrapping in it, so lines and font still belong to
    // 7 points, or to nothing that fits. This wrap brings them to 6 points.
    if (size == kSmallest_pt)
        wrap(kSmallest_pt);
    // What the room cannot hold is cut with a sign: a word too wide ends in
    // an ellipsis where it is cut (the message goes on after it), and the
    // last line the room's height holds ends in one when more would follow.
    const wxString ellipsis = wxString::FromUTF8("\u2026");
    const auto cut = [&](wxString& line) {
        // The ellipsis is measured together with the text, so the shortened line fits with its
        // sign. In a room narrower than the ellipsis the text runs empty and the sign alone
        // remains.
        while (!line.empty() && dc.GetTextExtent(line + ellipsis).x > room.width)
            line.RemoveLast();
        line += ellipsis;
    };
    for (wxString& line : lines)
        if (dc.GetTextExtent(line).x > room.width)
            cut(line);
    if (height - 2 > room.height) {
        size_t kept = 0;
        int used = 0;
        for (; kept < lines.size(); ++kept) {
            const int line = dc.GetTextExtent(lines[kept]).y;
            if (kept > 0 && used + line > room.height)
                break;
            used += line + 2;
        }
        lines.resize(kept);
        // A line already cut for its width carries the ellipsis and does not get a second one.
        if (!lines.back().EndsWith(ellipsis))
            cut(lines.back());
        height = used;
    }
    dc.SetTextForeground(wxColour(255, 200, 0));
    // The solid black behind the letters keeps the grid lines from running through the message.
    dc.SetBackgroundMode(wxSOLID);
    dc.SetTextBackground(*wxBLACK);
    // Centred; a room lower than one line clips it.
    int y = room.y + std::max(0, (room.height - height) / 2);
    dc.SetClippingRegion(room);
    for (const wxString& line : lines) {
        const wxSize extent = dc.GetTextExtent(line);
        const wxRect at(room.x + std::max(0, (room.width - extent.x) / 2), y, extent.x, extent.y);
        dc.DrawText(line, at.x, at.y);
        m_noteLines.push_back({line, at});
        y += extent.y + 2;
    }
    dc.DestroyClippingRegion();
    dc.SetBackgroundMode(wxTRANSPARENT);
}

// The area covered by the note of the last paint; empty when that paint drew none.
wxRect CVcgLoopPane::NoteRect() const
{
    wxRect all;
    for (const NoteLine& line : m_noteLines)
        all.Union(line.rect);
    return all;
}

namespace {

// The layout functions calculate in VcgRect and VcgSize, free of wxWidgets types; these helpers
// convert at the border.
VcgRect ToVcg(const wxRect& r)
{
    return {r.x, r.y, r.width, r.height};
}

wxRect ToWx(const VcgRect& r)
{
    return wxRect(r.x, r.y, r.width, r.height);
}

// Measures in the font set on the DC at that moment, so the caller must select the font it will
// draw with beforehand.
VcgSize Extent(wxDC& dc, const wxString& text)
{
    const wxSize size = dc.GetTextExtent(text);
    return {size.x, size.y};
}

} // namespace

void CVcgLoopPane::DrawPlaneAxes(wxDC& dc, const wxRect& r, int planeCode)
{
    const int l = r.x, t = r.y, right = r.GetRight(), b = r.GetBottom();
    const int w = r.width, h = r.height;
    const int cx = l + w / 2, cy = t + h / 2;
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // The polar grid: a ring every millimetre, bright every 5.
    dc.SetClippingRegion(r);
    // The rings go on to half the width times 1.414, the half diagonal of a square, so that they
    // reach into its corners: at a width of 400 the last radius is 280. What passes the edges is
    // clipped.
    for (int radius = 4; radius < (w / 2) * 1.414; radius += 4) {
        dc.SetPen(wxPen(radius % 20 == 0 ? wxColour(80, 80, 80) : wxColour(40, 40, 40)));
        dc.DrawCircle(cx, cy, radius);
    }
    dc.DestroyClippingRegion();
    dc.SetPen(wxPen(wxColour(128, 128, 128)));
    dc.DrawLine(l, cy, right, cy);
    dc.DrawLine(cx, t, cx, b);
    dc.DrawLine(right, cy, right - 8, cy - 4);
    dc.DrawLine(right, cy, right - 8, cy + 4);
    dc.DrawLine(cx, b, cx - 4, b - 8);
    dc.DrawLine(cx, b, cx + 4, b - 8);
    // Dividing by 1.732 is multiplying by the tangent of 30 degrees. At a width of 400, k is 115
    // over a run of 200, which is a spoke 30 degrees off the horizontal; k2 does the same from the
    // vertical axis. Together with the axes this makes a spoke every 30 degrees.
    const int k = static_cast<int>(w / 1.732 / 2), k2 = static_cast<int>(h / 1.732 / 2);
    dc.SetClippingRegion(r);
    dc.DrawLine(cx - 1, cy - 1, l, cy - k);
    dc.DrawLine(cx - 1, cy - 1, right, cy + k);
    dc.DrawLine(cx - 1, cy - 1, l, cy + k);
    dc.DrawLine(cx - 1, cy - 1, right, cy - k);
    dc.DrawLine(cx - 1, cy - 1, cx - k2, t);
    dc.DrawLine(cx - 1, cy - 1, cx + k2, b);
    dc.DrawLine(cx - 1, cy - 1, cx + k2, t);
    dc.DrawLine(cx - 1, cy - 1, cx - k2, b);
    dc.DestroyClippingRegion();
    // The picture in the top left corner.
    const int code = std::clamp(planeCode, 0, 2);
    m_pictureRects[code] = wxRect(l + 5, t + 5, 51, 69);
    if (const wxBitmap& picture = PlanePicture(code, m_pictureRects[code].GetSize()); picture.IsOk())
        dc.DrawBitmap(picture, l + 5, t + 5, true);
    int horizontal = 0, vertical = 1;
    VcgPlaneLeads(planeCode, horizontal, vertical);
    const wxString across = AxisLetter(horizontal), down = AxisLetter(vertical);
    const wxString title = PlaneTitle(planeCode);
    const wxFont letterFont(wxFontInfo(10).Family(wxFONTFAMILY_SWISS)), titleFont(wxFontInfo(10).Bold());
    // Each text is measured in the font it is drawn with, and all are measured before the layout,
    // which places them in relation to each other.
    dc.SetFont(letterFont);
    const VcgSize acrossSize = Extent(dc, across), downSize = Extent(dc, down);
    dc.SetFont(titleFont);
    const VcgPlanePage page = LayoutPlanePage(ToVcg(r), acrossSize, downSize, Extent(dc, title));
    dc.SetTextForeground(*wxWHITE);
    dc.SetBackgroundMode(wxTRANSPARENT);
    dc.SetFont(letterFont);
    // Across must come before down: NoteRoom reads the two rectangles by their position in the
    // list.
    DrawAxisLetter(dc, across, ToWx(page.across));
    DrawAxisLetter(dc, down, ToWx(page.down));
    DrawTitle(dc, title, titleFont, ToWx(page.title), code);
}

// Draws one quadrant without its loop: axes, picture, letters, title and the four percentages. The
// layout chosen here is kept in m_planes, and DrawOverview centres the loop by it.
void CVcgLoopPane::DrawOverviewPlane(wxDC& dc, const wxRect& quadrant, int planeCode)
{
    const int code = std::clamp(planeCode, 0, 2);
    const float* shares = m_editor != nullptr ? m_editor->Shares() : nullptr;
    static const char* const kQuadrants[4] = {"I", "II", "III", "IV"};
    wxString values[4];
    // The shares lie in groups of four, one group for each plane code: quadrant III (i = 2) of the
    // horizontal plane (code 2) is shares[10]. Without shares the texts show 0.00%.
    for (int i = 0; i < 4; ++i)
        values[i] = wxString::Format("%s: %2.2f%%", kQuadrants[i], shares != nullptr ? shares[4 * code + i] : 0.0f);
    int horizontal = 0, vertical = 1;
    VcgPlaneLeads(code, horizontal, vertical);
    const wxString across = AxisLetter(horizontal), down = AxisLetter(vertical);
    const wxString title = PlaneTitle(code);
    // The largest type, down to a smallest, in which every text stands
    // whole and clear; a quadrant smaller than the window allows takes the
    // smallest.
    wxFont textFont, titleFont;
    VcgOverviewPlane layout;
    // Each size is measured and laid out anew, and the first clear layout ends the search. If none
    // is clear, the fonts and the layout of size 6 stay in force, so text and rectangles still
    // belong together.
    for (int size = 8; size >= 6; --size) {
        textFont = wxFont(wxFontInfo(size).Family(wxFONTFAMILY_SWISS));
        titleFont = wxFont(wxFontInfo(size).Bold());
        VcgPlaneTexts texts;
        dc.SetFont(textFont);
        for (int i = 0; i < 4; ++i)
            texts.values[i] = Extent(dc, values[i]);
        texts.across = Extent(dc, across);
        texts.down = Extent(dc, down);
        dc.SetFont(titleFont);
        texts.title = Extent(dc, title);
        layout = LayoutOverviewPlane(ToVcg(quadrant), texts);
        if (layout.clear)
            break;
    }
    m_planes[code] = layout;

    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(*wxWHITE_PEN);
    const int cx = layout.centreX, cy = layout.centreY;
    dc.DrawLine(layout.left, cy, layout.right, cy);
    dc.DrawLine(cx, layout.top, cx, layout.bottom);
    dc.DrawLine(layout.right, cy, layout.right - 8, cy - 4);
    dc.DrawLine(layout.right, cy, layout.right - 8, cy + 4);
    dc.DrawLine(cx, layout.bottom, cx - 4, layout.bottom - 8);
    dc.DrawLine(cx, layout.bottom, cx + 4, layout.bottom - 8);
    m_pictureRects[code] = ToWx(layout.picture);
    if (!layout.picture.Empty())
        if (const wxBitmap& picture = PlanePicture(code, m_pictureRects[code].GetSize()); picture.IsOk())
            dc.DrawBitmap(picture, layout.picture.x, layout.picture.y, true);
    dc.SetTextForeground(*wxWHITE);
    dc.SetBackgroundMode(wxTRANSPARENT);
    dc.SetFont(textFont);
    DrawAxisLetter(dc, across, ToWx(layout.across));
    DrawAxisLetter(dc, down, ToWx(layout.down));
    // The QRS loop's share of each quadrant; I lies right of and below the
    // centre (the vertical axis points down).
    for (int i = 0; i < 4; ++i) {
        m_valueRects[code][i] = ToWx(layout.values[i]);
        dc.DrawText(values[i], layout.values[i].x, layout.values[i].y);
    }
    DrawTitle(dc, title, titleFont, ToWx(layout.title), code);
}

void CVcgLoopPane::DrawTitle(wxDC& dc, const wxString& title, const wxFont& font, const wxRect& at, int planeCode)
{
    dc.SetFont(font);
    dc.SetTextForeground(wxColour(144, 151, 255));
    dc.DrawText(title, at.GetPosition());
    m_titleRects[std::clamp(planeCode, 0, 2)] = at;
}

// Draws in the font and colour already set. The recorded rectangles follow the order of the calls,
// on which NoteRoom relies.
void CVcgLoopPane::DrawAxisLetter(wxDC& dc, const wxString& letter, const wxRect& at)
{
    dc.DrawText(letter, at.GetPosition());
    m_letterRects.push_back(at);
}

void CVcgLoopPane::DrawOverview(wxDC& dc, const wxRect& client)
{
    wxRect q[4];
    OverviewQuadrants(client, q);
    const wxColour grey(196, 196, 196);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(grey));
    for (const wxRect& r : q)
        dc.DrawRectangle(r);
    // The strip looks raised (it takes the mouse) except in the one paint
    // after a press, which shows the pressed quadrant.
    if (m_bPressed) {
        DrawQuadrantLook(dc, m_rcPressed, m_nPressed);
        // Cleared during the paint itself, so the next repaint, whatever its cause, returns to the
        // raised strip.
        m_bPressed = false;
    } else {
        DrawQuadrantLook(dc, q[3], 0);
    }

    const int n = m_editor != nullptr ? m_editor->SampleCount() : 0;
    wxPen green[3];
    MakePens(green, wxColour(0, 255, 0), wxColour(0, 127, 0), wxColour(0, 80, 0));
    for (int code = 0; code < 3; ++code) {
        // This must run before the loop is drawn, since it sets the centre in m_planes that is
        // read below. It also runs without a beat, so the axes still appear.
        DrawOverviewPlane(dc, q[code], code);
        if (n == 0)
            continue;
        int horizontal = 0, vertical = 1;
        VcgPlaneLeads(code, horizontal, vertical);
        const auto& b = m_editor->GetBoundaries();
        // The sample at the QRS onset is the origin of the loops, so it falls on the centre. It is
        // limited to the last sample, to stay inside the arrays.
        const int e = std::min(n - 1, b[CCalcVcgPara::kQrsOn]);
        const float* hl = LeadData(*m_editor, horizontal);
        const float* vl = LeadData(*m_editor, vertical);
        const double g = kPixelsPerCount * m_gain;
        const double cx = m_planes[code].centreX, cy = m_planes[code].centreY;
        const int steps = VcgLoopStepCount(m_tear, n);
        for (int j = 0; j < steps; ++j) {
            VcgLoopStep s;
            if (!VcgLoopStepAt(m_tear, j, m_editor->X().data(), m_editor->Y().data(), m_editor->Z().data(), n, s))
                break;
            // A sample of 500 counts against 100 at the QRS onset lies (500 - 100) * 0.09 = 36
            // pixels right of the centre at gain 1. Screen y grows downwards, so a positive
            // vertical lead goes down, as its axis arrow points.
            const float x = static_cast<float>(cx + (LeadOf(s.point, horizontal) - hl[e]) * g);
            const float y = static_cast<float>(cy + (LeadOf(s.point, vertical) - vl[e]) * g);
            const float px = static_cast<float>(cx + (LeadOf(s.previous, horizontal) - hl[e]) * g);
            const float py = static_cast<float>(cy + (LeadOf(s.previous, vertical) - vl[e]) * g);
            const int i = s.sample;
            // Boundaries 0 to 5 are P1, P2, Q, S, T1 and T2. QRS samples become arrows; those from
            // P1 to before Q and from S to before T2 are single dots.
            if (b[2] <= i && i < b[3]) {
                DrawLoopArrow(dc, px, py, x, y, green);
            } else if ((b[0] <= i && i < b[2]) || (b[3] <= i && i < b[5])) {
                dc.SetPen(green[0]);
                dc.DrawPoint(static_cast<int>(x), static_cast<int>(y));
            }
        }
    }
    DrawOverviewStrip(dc, q[3].Deflate(5));
    // The tip is drawn last, so that it lies over the strip and the planes.
    DrawMarkerTip(dc, client);
}

void CVcgLoopPane::DrawQuadrantLook(wxDC& dc, const wxRect& r, int style)
{
    // Lines end before their end point; r and b lie just outside.
    const int l = r.x, t = r.y, right = r.x + r.width, b = r.y + r.height;
    const wxColour light(240, 240, 240);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(light));
    dc.DrawRectangle(r);
    // The style picks which inner edges get a second line: bottom and right for 0, left, right and
    // bottom for 1, top, right and bottom for 2, a darker full frame otherwise. For a rectangle
    // 100 wide at x = 0 the border is at 99 and the inner line at right - 2 = 98.
    switch (style) {
    case 0:
        dc.DrawLine(l, b - 2, right - 1, b - 2);
        dc.DrawLine(right - 2, t, right - 2, b);
        break;
    case 1:
        dc.DrawLine(l + 1, b - 2, right - 1, b - 2);
        dc.DrawLine(l + 1, t + 1, l + 1, b - 1);
        dc.DrawLine(right - 2, t + 1, right - 2, b - 1);
        break;
    case 2:
        dc.DrawLine(l + 1, t + 1, right - 1, t + 1);
        dc.DrawLine(right - 2, t + 1, right - 2, b - 1);
        dc.DrawLine(l + 1, b - 2, right - 1, b - 2);
        break;
    default:
        dc.SetPen(wxPen(wxColour(196, 196, 196)));
        dc.DrawRectangle(wxRect(r).Deflate(1));
        break;
    }
}

void CVcgLoopPane::DrawMarkerTip(wxDC& dc, const wxRect& client)
{
    if (m_tipMarker < 0)
        return;
    // Below and right of the pointer, kept inside the pane.
    const wxString text = VcgMarkerTip(m_tipMarker);
    dc.SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS)));
    const wxSize extent = dc.GetTextExtent(text);
    const wxSize size(std::max(50, extent.x + 8), std::max(16, extent.y + 2));
    // The upper limit is raised to at least the lower one, because std::clamp needs them in order
    // even when the pane is smaller than the tip. With the right edge at 599, a tip 80 wide asked
    // for at 560 moves to 519.
    const int x = std::clamp(m_tipAt.x, client.x, std::max(client.x, client.GetRight() - size.x));
    const int y = std::clamp(m_tipAt.y + 26, client.y, std::max(client.y, client.GetBottom() - size.y));
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(wxColour(255, 255, 225)));
    dc.DrawRectangle(x, y, size.x, size.y);
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxTRANSPARENT);
    dc.DrawText(text, x + 4, y + (size.y - extent.y) / 2);
}

// One timer serves two waits, told apart by m_tipMarker: below 0 the pointer's rest on a marker
// has ended and the tip appears, otherwise the display time is over. Hiding keeps m_hovered, so
// OnMouse does not start the wait again while the pointer stays on that marker.
void CVcgLoopPane::OnTipTimer()
{
    if (m_tipMarker >= 0) {
        // Shown long enough; the next tip waits until the pointer comes
        // back onto a marker.
        m_tipMarker = -1;
        Refresh();
        return;
    }
    if (m_hovered < 0)
        return;
    m_tipMarker = m_hovered;
    m_tipAt = m_hoverAt;
    ++m_tipsShown;
    m_tipTimer.StartOnce(m_tipShown_ms);
    Refresh();
}

// Ends a pending wait as well as a visible tip, and forgets the hovered marker so that the next
// move over it starts anew. It repaints only if a tip was showing.
void CVcgLoopPane::HideTip()
{
    m_tipTimer.Stop();
    m_hovered = -1;
    if (m_tipMarker >= 0) {
        m_tipMarker = -1;
        Refresh();
    }
}

void CVcgLoopPane::DrawOverviewStrip(wxDC& dc, const wxRect& a)
{
    if (a.width <= 0 || a.height <= 0)
        return;
    dc.SetPen(wxPen(wxColour(35, 35, 35)));
    for (int x = a.x; x <= a.GetRight(); x += 4)
        if ((x - a.x) % 20 != 0)
            dc.DrawLine(x, a.y, x, a.GetBottom());
    for (int y = a.y; y <= a.GetBottom(); y += 4)
        if ((y - a.y) % 20 != 0)
            dc.DrawLine(a.x, y, a.GetRight(), y);
    dc.SetPen(wxPen(wxColour(65, 65, 65)));
    for (int x = a.x; x <= a.GetRight(); x += 20)
        dc.DrawLine(x, a.y, x, a.GetBottom());
    for (int y = a.y; y <= a.GetBottom(); y += 20)
        dc.DrawLine(a.x, y, a.GetRight(), y);

    dc.SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS)));
    const int charHeight = dc.GetCharHeight(), charWidth = dc.GetCharWidth();
    for (int lead = 0; lead < 3; ++lead) {
        // The rows are centred at one, three and five sixths of the height: 50, 150 and 250 in a
        // strip 300 high.
        const int rowY = a.y + (a.height / 6) * (2 * lead + 1);
        dc.SetPen(wxPen(wxColour(0, 128, 255), 1, wxPENSTYLE_SHORT_DASH));
        const int baseY = rowY + charHeight / 2 - 5;
        dc.DrawLine(a.x + a.width / 10 + 2 * charWidth, baseY, a.GetRight(), baseY);
        const std::vector<VcgStripPoint> trace = m_strip.Trace(lead, a.width);
        // A polyline needs two points. Deflections beyond the strip are flattened at its edge
        // instead of running into the neighbouring quadrants.
        if (trace.size() > 1) {
            std::vector<wxPoint> points;
            points.reserve(trace.size());
            for (const VcgStripPoint& p : trace)
                points.emplace_back(a.x + p.x, std::clamp(rowY + p.dy, a.y, a.GetBottom()));
            dc.SetPen(wxPen(wxColour(0, 255, 0)));
            dc.DrawLines(static_cast<int>(points.size()), points.data());
        }
        dc.SetTextForeground(*wxWHITE);
        const wxString letter = AxisLetter(lead);
        DrawAxisLetter(dc, letter,
                       wxRect(wxPoint(a.x + a.width / 10, rowY - 5 - charHeight / 2), dc.GetTextExtent(letter)));
    }
    if (m_editor == nullptr || m_editor->SampleCount() == 0)
        return;
    // The positions come from the editor's current boundaries and count from the strip's left
    // edge, the same origin OnMouse uses for the pointer.
    const std::array<int, 6> markers = m_strip.MarkerX(m_editor->GetBoundaries().data(), a.width);
    for (int i = 0; i < 6; ++i) {
        const int x = a.x + markers[static_cast<size_t>(i)];
        if (x < a.x || x > a.GetRight())
            continue;
        const bool dragged = m_editor->Dragged() == i;
        dc.SetPen(wxPen(dragged ? wxColour(255, 255, 0) : wxColour(255, 128, 64), 1, wxPENSTYLE_SHORT_DASH));
        dc.DrawLine(x, a.y, x, a.GetBottom());
        dc.SetTextForeground(dragged ? wxColour(255, 255, 0) : wxColour(255, 128, 64));
        // Odd markers have their tag one text line lower, so the tags of close neighbours such as
        // Q and S do not cover each other.
        dc.DrawText(kMarkerTags[i], x + 2, a.y + 2 + (i % 2) * charHeight);
    }
}

// Adds one step of the loop to a plane page, both for the full loop and for playback. The caller
// must have checked that there is an editor with samples, since both are used here untested.
void CVcgLoopPane::DrawPlaneStep(wxDC& dc, const wxRect& r, int planeCode, int step)
{
    const int n = m_editor->SampleCount();
    VcgLoopStep s;
    if (!VcgLoopStepAt(m_tear, step, m_editor->X().data(), m_editor->Y().data(), m_editor->Z().data(), n, s))
        return;
    int horizontal = 0, vertical = 1;
    VcgPlaneLeads(planeCode, horizontal, vertical);
    const auto& b = m_editor->GetBoundaries();
    const int e = std::min(n - 1, b[CCalcVcgPara::kQrsOn]);
    const float* hl = LeadData(*m_editor, horizontal);
    const float* vl = LeadData(*m_editor, vertical);
    const double g = kPixelsPerCount * m_gain;
    // The client's centre is also that of the axes, which are drawn in the client less 5 pixels on
    // each side: 400 / 2 = 200, and 5 + 390 / 2 = 200.
    const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    const float x = static_cast<float>(cx + (LeadOf(s.point, horizontal) - hl[e]) * g);
    const float y = static_cast<float>(cy + (LeadOf(s.point, vertical) - vl[e]) * g);
    // A step whose end point lies outside the frame is left out whole, so no arrow ends on or
    // beyond the border.
    if (!wxRect(r).Deflate(5).Contains(static_cast<int>(x), static_cast<int>(y)))
        return;
    const float px = static_cast<float>(cx + (LeadOf(s.previous, horizontal) - hl[e]) * g);
    const float py = static_cast<float>(cy + (LeadOf(s.previous, vertical) - vl[e]) * g);
    const int i = s.sample;
    const bool all = m_loopChoice == 3;
    wxPen pens[3];
    // The ranges meet without overlap, so a sample gets one colour. With Q at 200 and S at 250,
    // sample 199 is yellow, 200 to 250 are green and 251 is red. A part that is not chosen falls
    // through to the return.
    if (b[0] <= i && i < b[2] && (m_loopChoice == 0 || all))
        MakePens(pens, wxColour(255, 255, 0), wxColour(127, 127, 0), wxColour(80, 80, 0));
    else if (b[2] <= i && i <= b[3] && (m_loopChoice == 1 || all))
        MakePens(pens, wxColour(0, 255, 0), wxColour(0, 127, 0), wxColour(0, 80, 0));
    else if (b[3] < i && i <= b[5] && (m_loopChoice == 2 || all))
        MakePens(pens, wxColour(255, 0, 0), wxColour(127, 0, 0), wxColour(80, 0, 0));
    else
        return;
    DrawLoopArrow(dc, px, py, x, y, pens);
}

void CVcgLoopPane::DrawPlaneBackground(wxDC& dc, const wxRect& client)
{
    const wxRect s = wxRect(client).Deflate(5);
    DrawPlaneAxes(dc, s, std::clamp(m_tab - 1, 0, 2));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(wxColour(196, 196, 196)));
    dc.DrawRectangle(s);
}

void CVcgLoopPane::DrawPlane(wxDC& dc, const wxRect& client)
{
    // While playback runs it paints the page alone; otherwise background and loop are drawn here
    // in full.
    if (RenderPlayback(dc, client))
        return;
    DrawPlaneBackground(dc, client);
    if (m_editor == nullptr || m_editor->SampleCount() == 0)
        return;
    const int planeCode = std::clamp(m_tab - 1, 0, 2);
    const int steps = VcgLoopStepCount(m_tear, m_editor->SampleCount());
    for (int j = 1; j < steps; ++j)
        DrawPlaneStep(dc, client, planeCode, j);
}

// Keeps the loop drawn so far in a bitmap and adds only the steps of the new ticks, so a paint
// does not repeat the whole loop. False means that nothing was drawn and DrawPlane must do it; the
// bitmap is then dropped, and the next playback starts from a new one.
bool CVcgLoopPane::RenderPlayback(wxDC& dc, const wxRect& client)
{
    if (m_playback == nullptr || !m_playback->Playing() || m_editor == nullptr || m_editor->SampleCount() == 0 ||
        client.width <= 0 || client.height <= 0) {
        m_playbackPicture = wxBitmap();
        return false;
    }
    // The key gathers what shapes steps already in the picture. If one of these values changes,
    // for instance a boundary, the picture is started over and the ticks so far are drawn again.
    PlaybackKey key;
    key.size = client.GetSize();
    key.tear = m_tear;
    key.gain = m_gain;
    key.loopChoice = m_loopChoice;
    key.boundaries = m_editor->GetBoundaries();
    key.samples = m_editor->SampleCount();
    const int tick = m_playback->Step();
    {
        // A tick lower than the last one drawn means the playback began again, and the picture
        // with it. Setting m_playbackTick to -1 makes the loop below start at tick 0.
        if (!m_playbackPicture.IsOk() || !(key == m_playbackKey) || tick < m_playbackTick) {
            m_playbackPicture = wxBitmap(client.width, client.height);
            // A bitmap can be selected into only one memory DC at a time. This one ends with its
            // block before the next selects the same bitmap, and that one ends before DrawBitmap
            // uses it.
            wxMemoryDC picture(m_playbackPicture);
            picture.SetBackground(*wxBLACK_BRUSH);
            picture.Clear();
            DrawPlaneBackground(picture, client);
            m_playbackKey = key;
            m_playbackTick = -1;
        }
        wxMemoryDC picture(m_playbackPicture);
        const int planeCode = std::clamp(m_tab - 1, 0, 2);
        // Paints may be fewer than ticks: if the picture stands at 4 and playback at 7, the steps
        // of 5, 6 and 7 are added together.
        for (int t = m_playbackTick + 1; t <= tick; ++t)
            for (int step : VcgStepsOfTick(m_tear, t))
                DrawPlaneStep(picture, client, planeCode, step);
        m_playbackTick = tick;
    }
    dc.DrawBitmap(m_playbackPicture, client.x, client.y);
    return true;
}

// Handles the overview's presses, drags, double clicks and hovering; the plane pages take no mouse
// input. Positions are passed on relative to the strip's left edge, as the markers are.
void CVcgLoopPane::OnMouse(wxMouseEvent& event)
{
    const wxPoint at = event.GetPosition();
    if (m_tab != 0)
        return;
    const wxRect strip = StripArea();
    const int width = strip.width;
    if (event.LeftDClick()) {
        const int quadrant = QuadrantAt(at);
        // Quadrants 0, 1 and 2 open tabs 1, 2 and 3, since tab 0 is the overview itself. A double
        // click on the strip opens nothing.
        if (quadrant >= 0 && quadrant < 3 && onOpenPlane)
            onOpenPlane(quadrant == 0 ? 1 : quadrant == 1 ? 2 : 3);
        return;
    }
    if (event.LeftDown()) {
        HideTip();
        if (const int quadrant = QuadrantAt(at); quadrant >= 0) {
            m_nPressed = quadrant;
            m_rcPressed = QuadrantRect(quadrant);
            m_bPressed = true;
            Refresh();
        }
        // Press says whether a drag began. Only then is the mouse captured, so that moves and the
        // release still arrive when the pointer leaves the pane.
        if (m_editor != nullptr && strip.Contains(at) &&
            m_drag->Press(m_editor, m_strip, m_editor->GetBoundaries().data(), width, at.x - strip.x)) {
            CaptureMouse();
            Refresh();
        }
        return;
    }
    if (event.Dragging() && m_drag->Active()) {
        if (m_drag->Move(m_strip, width, at.x - strip.x))
            Refresh();
        return;
    }
    if (event.LeftUp() && m_drag->Active()) {
        // The capture goes back before the callback runs, and the callback follows Release, so the
        // owner reads the boundaries as the drag left them.
        if (HasCapture())
            ReleaseMouse();
        m_drag->Release(strip.Contains(at));
        Refresh();
        if (onBoundariesChanged)
            onBoundariesChanged();
        return;
    }
    if (event.Moving()) {
        const int marker = strip.Contains(at) && m_editor != nullptr && m_editor->SampleCount() > 0
                               ? VcgMarkerAt(m_strip.MarkerX(m_editor->GetBoundaries().data(), width), at.x - strip.x)
                               : -1;
        SetCursor(marker >= 0 ? wxCursor(wxCURSOR_SIZEWE) : wxNullCursor);
        // A tip shows after the pointer rested on a marker a while; leaving
        // the marker takes it away.
        if (marker != m_hovered) {
            // HideTip sets m_hovered to -1, so the new marker has to be stored after it.
            HideTip();
            if (marker >= 0) {
                m_hovered = marker;
                m_tipTimer.StartOnce(m_tipDelay_ms);
            }
        }
        // Updated with each move, so the tip appears where the pointer last was and not where it
        // entered the marker.
        m_hoverAt = at;
    }
}
