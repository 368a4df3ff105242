/*
 * Holds the drawing and window helpers that the views share: grid paper, dial pointers, loop
 * arrows, bitmaps, scrolling, the lead menu, status text and line wrapping. The geometry and the
 * scroll arithmetic are computed by helpers that know nothing of windows; the functions here feed
 * them sizes and positions, then draw or apply the results. They keep no state between calls, and
 * those that need the main window look it up through the application each time.
 */
#include "workstation/core/ui/DrawingUtils.h"

#include "platform/ProgramFolder.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/LeadNames.h"
#include "workstation/core/ui/CommandIds.h"
#include "workstation/core/ui/LanguageWindows.h"

#include <wx/app.h>
#include <wx/dc.h>
#include <wx/display.h>
#include <wx/docview.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/window.h>

#include <string>

namespace {

// Puts the pen and brush of a device context back when it goes out of scope.
class DcState {
public:
    // Takes copies, not references, since the device context's own pen and brush are replaced
    // while this object lives. Font, colours and clipping are not kept.
    explicit DcState(wxDC& dc) : m_dc(dc), m_pen(dc.GetPen()), m_brush(dc.GetBrush()) {}
    ~DcState()
    {
        m_dc.SetPen(m_pen);
        m_dc.SetBrush(m_brush);
    }
    DcState(const DcState&) = delete;
    DcState& operator=(const DcState&) = delete;

private:
    wxDC& m_dc;
    wxPen m_pen;
    wxBrush m_brush;
};

void DrawSegment(wxDC& dc, const LineSegment& line)
{
    dc.DrawLine(line.x1, line.y1, line.x2, line.y2);
}

// Lead n has command 32806 + n, which CommandId moves into wx's range: lead 0 becomes 12806 and
// lead 1 becomes 12807.
constexpr int kFirstLeadMenuCommand = 32806;

} // namespace

void DrawRectOutline(wxDC& dc, int left, int top, int right, int bottom)
{
    // The first corner is repeated at the end because DrawLines does not close the figure. Unlike
    // DrawRectangle, this leaves the inside unfilled whatever the brush.
    const wxPoint points[] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}, {left, top}};
    dc.DrawLines(5, points);
}

void DrawAxisCorner(wxDC& dc, int x1, int y1, int x2, int y2)
{
    // Runs along x1 first and then along y2: (10, 10) to (60, 40) passes through (10, 40), giving
    // an L shape.
    const wxPoint points[] = {{x1, y1}, {x1, y2}, {x2, y2}};
    dc.DrawLines(3, points);
}

void DrawGridPaper(wxDC& dc, const wxRect& rect)
{
    DcState state(dc);
    const GridPaperLines lines = MakeGridPaperLines(rect.x, rect.y, rect.width, rect.height);
    dc.SetPen(wxPen(wxColour(255, 224, 223), 1));
    for (const auto& line : lines.fine)
        DrawSegment(dc, line);
    // The bold lines come second so that they stay unbroken where fine lines cross them.
    dc.SetPen(wxPen(wxColour(240, 143, 143), 1));
    for (const auto& line : lines.bold)
        DrawSegment(dc, line);
}

void DrawDialPointer(wxDC& dc, int centreX, int centreY, double angle_rad, int radius)
{
    DcState state(dc);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawEllipse(centreX - radius, centreY - radius, 2 * radius, 2 * radius);
    const auto corners = MakeDialPointerTriangle(centreX, centreY, angle_rad, radius);
    const wxPoint points[] = {{corners[0].x, corners[0].y}, {corners[1].x, corners[1].y}, {corners[2].x, corners[2].y}};
    // The disc above is outlined with the caller's pen; the triangle goes without one, so that an
    // outline does not widen it beyond its corners.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawPolygon(3, points, 0, 0, wxODDEVEN_RULE);
}

// `pens` must hold three entries, one for each segment; a movement reported as a dot uses just the
// first. The pen selected last stays in the device context, so callers that draw on must set their
// own.
void DrawLoopArrow(wxDC& dc, float x1, float y1, float x2, float y2, const wxPen pens[3])
{
    const LoopArrow arrow = MakeLoopArrow(x1, y1, x2, y2);
    if (arrow.dot) {
        dc.SetPen(pens[0]);
        DrawSegment(dc, arrow.segments[0]);
        return;
    }
    for (int k = 0; k < 3; ++k) {
        dc.SetPen(pens[k]);
        DrawSegment(dc, arrow.segments[k]);
    }
}

wxBitmap LoadResourceBitmap(int bitmapId)
{
    const wxString path = wxString::FromUTF8(ProgramPath("Bitmaps/" + std::to_string(bitmapId) + ".png"));
    if (!wxFileName::FileExists(path))
        return wxBitmap();
    // Keeps a damaged file from raising a message; the caller sees only a bitmap that is not Ok,
    // just as for a missing file.
    wxLogNull quiet;
    return wxBitmap(path, wxBITMAP_TYPE_PNG);
}

wxSize DrawResourceBitmap(wxDC& dc, const wxBitmap& bitmap, int x, int y, bool centreVertically)
{
    if (!bitmap.IsOk())
        return wxSize(0, 0);
    // With centring, `y` is the middle of the bitmap: a height of 33 moves the top up by 16
    // pixels.
    const int offset = centreVertically ? bitmap.GetHeight() / 2 : 0;
    dc.DrawBitmap(bitmap, x, y - offset, false);
    return bitmap.GetSize();
}

// Reads the file again at each call; for repeated drawing, load the bitmap once and use the
// overload above.
wxSize DrawResourceBitmap(wxDC& dc, int bitmapId, int x, int y, bool centreVertically)
{
    return DrawResourceBitmap(dc, LoadResourceBitmap(bitmapId), x, y, centreVertically);
}

ScrollState ScrollByCode(wxWindow* window, int orientation, int code, int trackPos)
{
    ScrollState state;
    if (window == nullptr)
        return state;
    // wx keeps a range and a thumb size; the highest position is range - thumb.
    state.min = 0;
    // The maximum is inclusive: a range of 100 with a thumb of 10 gives max 99 and page 10, so the
    // last position is 99 - 10 + 1 = 90.
    state.max = window->GetScrollRange(orientation) - 1;
    state.page = window->GetScrollThumb(orientation);
    state.pos = window->GetScrollPos(orientation);
    state.trackPos = trackPos;
    if (ApplyScrollCode(state, orientation == wxHORIZONTAL, code)) {
        window->SetScrollPos(orientation, state.pos, true);
        window->Refresh(false);
    }
    return state;
}

int LeadMenuCommand(int lead)
{
    return CommandId(kFirstLeadMenuCommand + lead);
}

void ShowLeadMenu(wxWindow* window, const wxPoint& point, int leadCount, int leadStandard)
{
    wxWindow* owner = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (window == nullptr || owner == nullptr)
        return;
    wxMenu menu;
    // Limits the count to the table's size and treats a negative count as 0, so the loops below
    // never read past the lead names.
    const int count = leadCount < kLeadNameCount ? std::max(0, leadCount) : kLeadNameCount;
    // Every lead is added first, so that the translation works on the full menu; the leads beyond
    // `count` are removed afterwards. A standard other than 0 or 1 skips the translation.
    for (int lead = 0; lead < kLeadNameCount; ++lead)
        menu.Append(LeadMenuCommand(lead), wxString::FromUTF8(g_leadNames[lead]));
    if (leadStandard == 0)
        TranslateMenu(&menu, "IDR_SHOWSINGLEECG_EUR");
    else if (leadStandard == 1)
        TranslateMenu(&menu, "IDR_SHOWSINGLEECG");
    for (int lead = kLeadNameCount - 1; lead >= count; --lead)
        menu.Destroy(LeadMenuCommand(lead));
    // The items carry the lead names of the program's table whatever the
    // language file says.
    for (int lead = 0; lead < count; ++lead)
        menu.SetLabel(LeadMenuCommand(lead), wxString::FromUTF8(g_leadNames[lead]));
    // The main window owns the popup, so the chosen command arrives there and not at `window`. The
    // point therefore goes from the window's coordinates through the screen's to the owner's.
    owner->PopupMenu(&menu, owner->ScreenToClient(window->ClientToScreen(point)));
}

int SetStatusText(const std::string& text)
{
    if (auto* frame = dynamic_cast<wxFrame*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr)) {
        // A frame without a status bar is passed over, so this may be called before the bar
        // exists; the result is 1 either way.
        if (frame->GetStatusBar() != nullptr)
            frame->SetStatusText(wxString::FromUTF8(text), 0);
    }
    return 1;
}

int GetScreenSizeClass()
{
    // Measures the whole first display, taskbar included, whichever display the program's window
    // is on.
    const wxRect area = wxDisplay(0u).GetGeometry();
    return ScreenSizeClass(area.width, area.height);
}

wxWindow* GetChildRectInParent(wxWindow* parent, int id, wxRect& rect)
{
    if (parent == nullptr)
        return nullptr;
    wxWindow* child = parent->FindWindow(id);
    if (child == nullptr)
        return nullptr;
    const wxRect screen = child->GetScreenRect();
    // FindWindow also searches nested children, whose own position is relative to their direct
    // parent; going through screen coordinates gives a rectangle relative to `parent` at any
    // depth. `rect` stays unchanged when null is returned.
    rect = wxRect(parent->ScreenToClient(screen.GetTopLeft()), screen.GetSize());
    return child;
}

wxView* FindViewOfClass(wxDocument* document, wxClassInfo* viewClass)
{
    if (document == nullptr || viewClass == nullptr)
        return nullptr;
    for (wxView* view : document->GetViewsVector()) {
        // Views of a derived class match too, and the first match in the document's view order
        // wins.
        if (view != nullptr && view->IsKindOf(viewClass))
            return view;
    }
    return nullptr;
}

std::vector<wxString> WrapTextToWidth(const wxDC& dc, const wxString& text, int width, OverlongPiece overlong,
                                      bool* wasOverlong)
{
    // Widths are measured with the font selected in `dc` now, so the caller must set the drawing
    // font first; with another font the lines could come out too wide or too short.
    const TextLines broken = BreakTextLines(
        text.utf8_string(), width,
        [&dc](const std::string& part) { return dc.GetTextExtent(wxString::FromUTF8(part)).x; }, overlong);
    if (wasOverlong != nullptr)
        *wasOverlong = broken.overlong;
    std::vector<wxString> lines;
    lines.reserve(broken.lines.size());
    for (const std::string& line : broken.lines)
        lines.push_back(wxString::FromUTF8(line));
    return lines;
}
