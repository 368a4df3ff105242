/*
 * Paints a column header and turns mouse input into sorting and resizing. A press goes to
 * DividerAt first: a hit starts a drag that OnMotion feeds to ResizeColumn and EndResize finishes,
 * and a miss becomes ClickAt. Painting and hit tests both walk the widths in m_columns from minus
 * ScrollOffset, so they must keep using the same sums to agree on where a column lies.
 */
#include "workstation/controls/ui/CSkinHeadCtrl.h"

#include "workstation/controls/ControlGeometry.h"

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/listctrl.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The skin: a blue vertical gradient, a grey left edge and a white right edge.
const wxColour kFaceTop(214, 230, 250);
const wxColour kFaceBottom(128, 168, 222);
const wxColour kLeftEdge(150, 150, 150);
const wxColour kRightEdge(255, 255, 255);
const wxColour kUnderlay(255, 85, 118);
const wxColour kArrow(255, 158, 10);
constexpr int kEdge_px = 2;

} // namespace

// The face gradient spans the whole height, so a resize has to repaint everything, not just the
// newly exposed part.
CSkinHeadCtrl::CSkinHeadCtrl(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE)
{
    // wxAutoBufferedPaintDC in OnPaint requires this background style, which also stops the
    // background from being erased first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetEncoding(wxFONTENCODING_DEFAULT);
    SetFont(font);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
    Bind(wxEVT_LEFT_DOWN, &CSkinHeadCtrl::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CSkinHeadCtrl::OnMotion, this);
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        EndResize();
        event.Skip();
    });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { EndResize(); });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
        // During a drag the resize cursor stays, even when the mouse leaves the header.
        if (m_resizing < 0)
            SetCursor(wxNullCursor);
        event.Skip();
    });
}

// Accepts null to detach. The old list's handlers are removed before the new list is stored,
// otherwise it would go on repainting this header. Since m_list is a weak reference, it turns null
// by itself when the list is destroyed.
void CSkinHeadCtrl::SetList(wxListCtrl* list)
{
    static const wxEventTypeTag<wxScrollWinEvent> kScrolls[] = {
        wxEVT_SCROLLWIN_TOP,    wxEVT_SCROLLWIN_BOTTOM,   wxEVT_SCROLLWIN_LINEUP,     wxEVT_SCROLLWIN_LINEDOWN,
        wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE};
    if (m_list)
        for (const auto& type : kScrolls)
            m_list->Unbind(type, &CSkinHeadCtrl::OnListScroll, this);
    m_list = list;
    if (m_list)
        for (const auto& type : kScrolls)
            m_list->Bind(type, &CSkinHeadCtrl::OnListScroll, this);
    Refresh();
}

// The list scrolls after its handlers ran: the columns are drawn at the
// new offset once it has.
void CSkinHeadCtrl::OnListScroll(wxScrollWinEvent& event)
{
    event.Skip();
    if (event.GetOrientation() == wxHORIZONTAL)
        CallAfter([this] { Refresh(); });
}

int CSkinHeadCtrl::ScrollOffset() const
{
    return m_list ? m_list->CalcUnscrolledPosition(wxPoint(0, 0)).x : 0;
}

// Each column owns its left pixel but not the one past its right. With widths 80 and 50 and the
// list scrolled by 30, column 0 covers -30 to 49 and column 1 covers 50 to 99; x = 100 gives -1. A
// column of width 0 is never hit.
int CSkinHeadCtrl::ColumnAt(int x) const
{
    int left = -ScrollOffset();
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (x >= left && x < left + m_columns[i].width_px)
            return static_cast<int>(i);
        left += m_columns[i].width_px;
    }
    return -1;
}

int CSkinHeadCtrl::DividerAt(int x) const
{
    int found = -1;
    // Starting at the grip distance lets one test both limit the reach and find the nearest
    // divider. With unscrolled widths 80 and 0, both dividers lie at 80: x = 82 is 2 away from
    // each and gives column 1, while x = 85 is 5 away and gives -1.
    int nearest = kDividerGrip_px;
    int right = -ScrollOffset();
    for (size_t i = 0; i < m_columns.size(); ++i) {
        right += m_columns[i].width_px;
        // On a tie the later column wins, so that a column dragged down to
        // nothing can be pulled out again.
        if (std::abs(x - right) <= nearest) {
            nearest = std::abs(x - right);
            found = static_cast<int>(i);
        }
    }
    return found;
}

void CSkinHeadCtrl::ClickAt(int x)
{
    const int column = ColumnAt(x);
    if (column < 0)
        return;
    // The arrow is set before the event is sent, so the parent's handler can already read the new
    // column and direction from this header. A newly chosen column starts ascending.
    SetSortArrow(column, column == m_nSortColumn ? !m_bSortAscending : true);
    wxListEvent event(wxEVT_LIST_COL_CLICK, GetId());
    event.SetEventObject(this);
    event.m_col = column;
    GetParent()->GetEventHandler()->ProcessEvent(event);
}

// A press on a divider takes it; anywhere else it is a click on the column.
void CSkinHeadCtrl::OnLeftDown(wxMouseEvent& event)
{
    const int divider = DividerAt(event.GetX());
    if (divider >= 0) {
        m_resizing = divider;
        m_resizeStartX = event.GetX();
        m_resizeStartWidth = m_columns[static_cast<size_t>(divider)].width_px;
        if (!HasCapture())
            CaptureMouse();
    } else {
        ClickAt(event.GetX());
    }
    event.Skip();
}

void CSkinHeadCtrl::OnMotion(wxMouseEvent& event)
{
    // The width is worked out from the start of the drag, not from the last step, so rounding at 0
    // does not add up. A column of 80 taken at x = 82 and dragged to x = 60 becomes 58; far to the
    // left it stays at 0.
    if (m_resizing >= 0 && event.LeftIsDown())
        ResizeColumn(m_resizing, std::max(0, m_resizeStartWidth + event.GetX() - m_resizeStartX));
    else if (m_resizing < 0)
        SetCursor(DividerAt(event.GetX()) >= 0 ? wxCursor(wxCURSOR_SIZEWE) : wxNullCursor);
    event.Skip();
}

void CSkinHeadCtrl::EndResize()
{
    // Every button release arrives here, including that of a plain click, which has no drag to
    // end.
    if (m_resizing < 0)
        return;
    // Cleared before the mouse is released, so a nested call finds no drag and returns.
    m_resizing = -1;
    if (HasCapture())
        ReleaseMouse();
    SetCursor(wxNullCursor);
}

void CSkinHeadCtrl::ResizeColumn(int column, int width)
{
    // The range test also covers a drag whose column has gone because SetColumns shortened the
    // list meanwhile. Stopping on an equal width avoids repaints for mouse moves that change
    // nothing.
    if (column < 0 || column >= static_cast<int>(m_columns.size()) ||
        m_columns[static_cast<size_t>(column)].width_px == width)
        return;
    m_columns[static_cast<size_t>(column)].width_px = width;
    // The header may hold more columns than the list, so the index is checked against the list as
    // well.
    if (m_list && column < m_list->GetColumnCount())
        m_list->SetColumnWidth(column, width);
    // The best size is the sum of the widths, and wxWidgets caches it until told otherwise.
    InvalidateBestSize();
    Refresh();
}

void CSkinHeadCtrl::SetColumns(std::vector<SkinHeaderColumn> columns)
{
    m_columns = std::move(columns);
    InvalidateBestSize();
    Refresh();
}

void CSkinHeadCtrl::SetSortArrow(int column, bool ascending)
{
    m_nSortColumn = column;
    m_bSortAscending = ascending;
    Refresh();
}

void CSkinHeadCtrl::SetHeight(int height)
{
    m_nHeight = height > 0 ? height : GetCharHeight();
    InvalidateBestSize();
    // A width of -1 sets no minimum, so only the height is fixed.
    SetMinSize(wxSize(-1, m_nHeight));
}

// Adds 6 pixels: a text 40 wide gives 46, and OnPaint then has 42 left inside the edges, enough to
// avoid an ellipsis.
int CSkinHeadCtrl::TitleWidth(const std::string& text) const
{
    // The title is drawn inside the edges (OnPaint), a pixel of air beside it.
    return GetTextExtent(wxString::FromUTF8(text)).x + 2 * kEdge_px + 2;
}

wxSize CSkinHeadCtrl::DoGetBestSize() const
{
    int width = 0;
    for (const SkinHeaderColumn& column : m_columns)
        width += column.width_px;
    return wxSize(width, m_nHeight);
}

void CSkinHeadCtrl::DrawColumn(wxDC& dc, const wxRect& textRect, int column)
{
    if (column != m_nSortColumn)
        return;
    // wxRect's right and bottom are the last pixels inside, while this rectangle takes the edges
    // just past them. A face of 80 at x = 0 has a text rectangle from 2 to 77, passed on as 2 and
    // 78.
    const auto triangle = SortArrowTriangle(
        {textRect.GetLeft(), textRect.GetTop(), textRect.GetRight() + 1, textRect.GetBottom() + 1}, m_bSortAscending);
    if (!triangle)
        return;
    wxPoint points[3];
    for (int i = 0; i < 3; ++i)
        points[i] = wxPoint((*triangle)[i].x, (*triangle)[i].y);
    dc.SetPen(wxPen(kArrow));
    dc.SetBrush(wxBrush(kArrow));
    dc.DrawPolygon(3, points);
}

void CSkinHeadCtrl::OnPaint()
{
    wxAutoBufferedPaintDC dc(this);
    const wxRect client = GetClientRect();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kUnderlay));
    dc.DrawRectangle(client);
    // This gradient fills the area beyond the last column and the left strip of later columns,
    // which draw no left edge. It starts one pixel in, so the underlay can show only in the first
    // pixel column.
    dc.GradientFillLinear(wxRect(client.x + 1, 0, client.width, client.height), kFaceTop, kFaceBottom, wxSOUTH);

    dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxBLACK);
    int left = -ScrollOffset();
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const wxRect face(left, 0, m_columns[i].width_px, client.height);
        // Advanced before the narrow-column exit below, so skipping a column's text does not shift
        // the ones after it.
        left += face.width;
        dc.SetPen(*wxTRANSPARENT_PEN);
        if (i == 0) {
            dc.SetBrush(wxBrush(kLeftEdge));
            dc.DrawRectangle(face.x, 0, kEdge_px, face.height);
        }
        // At 4 pixels or less the edges leave no room for a gradient.
        if (face.width > 2 * kEdge_px)
            dc.GradientFillLinear(wxRect(face.x + kEdge_px, 0, face.width - 2 * kEdge_px, face.height), kFaceTop,
                                  kFaceBottom, wxSOUTH);
        dc.SetBrush(wxBrush(kRightEdge));
        // Covers the last two pixels, 78 and 79 for a face of 80 at x = 0. A zero-width column
        // paints over the right edge of the column before it, in the same colour.
        dc.DrawRectangle(face.GetRight() + 1 - kEdge_px, 0, kEdge_px, face.height);

        const wxRect textRect = wxRect(face).Deflate(kEdge_px);
        if (textRect.width <= 0)
            continue;
        // The arrow goes first, so the title is drawn over it where they meet.
        DrawColumn(dc, textRect, static_cast<int>(i));
        const wxString text =
            wxControl::Ellipsize(wxString::FromUTF8(m_columns[i].text), dc, wxELLIPSIZE_END, textRect.width);
        dc.DrawLabel(text, textRect, wxALIGN_CENTRE_HORIZONTAL | wxALIGN_TOP);
    }
}
