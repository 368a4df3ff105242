/*
 * Paints a folder caption above a column of icon items and turns mouse input into a hover frame, a
 * scroll or a message to the owner. Painting, hit testing and scrolling share one geometry: item
 * rectangles are worked out from the header height, the index and the current spacing, in
 * unscrolled coordinates. The arrows are kept in client coordinates, so they stay at the edges
 * while the items move. Adding an item or resizing the bar chooses the spacing again and resets
 * the scrolled height.
 */
#include "workstation/app/COutlookBar.h"

#include "workstation/core/UserMessages.h"
#include "workstation/core/ui/UserMessageEvent.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

namespace {

const wxColour kBackground(58, 110, 165);
const wxColour kHeader(88, 140, 195);
const wxColour kText(255, 255, 255);
constexpr int kIcon_px = 32;
constexpr int kScrollStep_px = 12;
constexpr int kArrow_px = 14;

} // namespace

COutlookBar::COutlookBar(wxWindow* parent, wxWindowID id)
    : wxScrolled<wxPanel>(parent, id, wxDefaultPosition, wxDefaultSize,
                          wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE | wxVSCROLL)
{
    // Only vertical scrolling; the items are as wide as the bar.
    SetScrollRate(0, kScrollStep_px);
    ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_DEFAULT);
    // wxAutoBufferedPaintDC, used in OnPaint, requires this style; OnPaint then has to fill the
    // whole background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(kBackground);
    SetForegroundColour(kText);
    Bind(wxEVT_PAINT, &COutlookBar::OnPaint, this);
    Bind(wxEVT_MOTION, &COutlookBar::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
        m_hover = -1;
        Refresh();
    });
    Bind(wxEVT_LEFT_UP, &COutlookBar::OnLeftUp, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        UpdateVirtualSize();
        Refresh();
        event.Skip();
    });
    // The arrows follow the scrolled position: a scroll repaints the whole
    // bar once it has moved.
    const auto repaintAfter = [this](auto& event) {
        // Skipping lets the scrolled window still handle the event; without it the bar would not
        // move. The repaint is queued so that it runs after that handling.
        event.Skip();
        CallAfter([this] { Refresh(); });
    };
    Bind(wxEVT_MOUSEWHEEL, repaintAfter);
    Bind(wxEVT_SCROLLWIN_TOP, repaintAfter);
    Bind(wxEVT_SCROLLWIN_BOTTOM, repaintAfter);
    Bind(wxEVT_SCROLLWIN_LINEUP, repaintAfter);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, repaintAfter);
    Bind(wxEVT_SCROLLWIN_PAGEUP, repaintAfter);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, repaintAfter);
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, repaintAfter);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, repaintAfter);
}

void COutlookBar::SetFolderCaption(const wxString& caption)
{
    m_folderCaption = caption;
    Refresh();
}

int COutlookBar::AddItem(const wxString& caption, const wxBitmap& largeIcon)
{
    // Items are only appended, so an index handed out here stays valid and is the number a click
    // reports.
    m_items.push_back({caption, largeIcon});
    UpdateVirtualSize();
    Refresh();
    return static_cast<int>(m_items.size()) - 1;
}

void COutlookBar::SetItemCaption(int index, const wxString& caption)
{
    if (index >= 0 && index < GetItemCount()) {
        m_items[static_cast<size_t>(index)].caption = caption;
        Refresh();
    }
}

wxString COutlookBar::GetItemCaption(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_items[static_cast<size_t>(index)].caption : wxString();
}

void COutlookBar::SetSpacing(bool compact)
{
    m_compact = compact;
    m_iconGap_px = compact ? 4 : 10;
    m_labelGap_px = compact ? 3 : 4;
    m_itemGap_px = compact ? 4 : 12;
}

int COutlookBar::HeaderHeight() const
{
    return GetCharHeight() + 10;
}

int COutlookBar::ItemHeight() const
{
    // Room for a caption of two lines where one has its own line break.
    int lines = 1;
    for (const Item& item : m_items)
        lines = std::max(lines, item.caption.Freq('\n') + 1);
    // One height serves all the items, set by the caption with the most lines, two at most, so a
    // position is a plain multiple of the index. With a character height of 16 and one-line
    // captions, the loose spacing gives 10 + 32 + 4 + 16 + 12 = 74 pixels and the tight one 4 + 32
    // + 3 + 16 + 4 = 59.
    return m_iconGap_px + kIcon_px + m_labelGap_px + std::min(lines, 2) * GetCharHeight() + m_itemGap_px;
}

void COutlookBar::UpdateVirtualSize()
{
    // The measurement starts from the loose spacing each time, so a bar that has grown can leave
    // the tight one. With a header of 26 and six items of 74, the content needs 470 pixels: a bar
    // 400 high turns compact and needs 26 + 6 * 59 = 380. A bar without a height yet stays loose.
    SetSpacing(false);
    const int height = GetClientSize().y;
    if (height > 0 && HeaderHeight() + GetItemCount() * ItemHeight() > height)
        SetSpacing(true);
    SetVirtualSize(wxSize(-1, HeaderHeight() + GetItemCount() * ItemHeight()));
}

bool COutlookBar::MoreAbove() const
{
    return CalcUnscrolledPosition(wxPoint(0, 0)).y > 0;
}

bool COutlookBar::MoreBelow() const
{
    return CalcUnscrolledPosition(wxPoint(0, GetClientSize().y)).y < GetVirtualSize().y;
}

wxRect COutlookBar::UpArrowRect() const
{
    return wxRect(GetClientSize().x - kArrow_px - 6, 2, kArrow_px + 4, kArrow_px);
}

wxRect COutlookBar::DownArrowRect() const
{
    return wxRect(GetClientSize().x - kArrow_px - 6, GetClientSize().y - kArrow_px - 2, kArrow_px + 4, kArrow_px);
}

wxRect COutlookBar::GetItemRect(int index) const
{
    return wxRect(0, HeaderHeight() + index * ItemHeight(), GetClientSize().x, ItemHeight());
}

int COutlookBar::HitTest(const wxPoint& point) const
{
    // A visible arrow covers the item beneath it, so its area counts as no item, for hovering as
    // well as for clicks.
    if ((MoreAbove() && UpArrowRect().Contains(point)) || (MoreBelow() && DownArrowRect().Contains(point)))
        return -1;
    const wxPoint unscrolled = CalcUnscrolledPosition(point);
    for (int i = 0; i < GetItemCount(); ++i) {
        if (GetItemRect(i).Contains(unscrolled))
            return i;
    }
    return -1;
}

void COutlookBar::ScrollToItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return;
    const wxRect item = GetItemRect(index);
    const int top = CalcUnscrolledPosition(wxPoint(0, 0)).y;
    const int height = GetClientSize().y;
    // Scroll positions count in steps of 12 pixels. Going up rounds down, so the item's top is not
    // cut off; going down rounds up, so its last row shows. For an item ending at row 469 in a bar
    // 300 high, (470 - 300 + 11) / 12 = 15 steps, or 180 pixels, where 170 were needed.
    if (item.GetTop() < top)
        Scroll(-1, item.GetTop() / kScrollStep_px);
    else if (item.GetBottom() >= top + height)
        Scroll(-1, (item.GetBottom() + 1 - height + kScrollStep_px - 1) / kScrollStep_px);
    Refresh();
}

void COutlookBar::ClickItem(int index)
{
    if (index < 0 || index >= GetItemCount() || m_owner == nullptr)
        return;
    SendUserMessage(m_owner, WM_OUTBAR_NOTIFY, 1, index);
}

void COutlookBar::OnMotion(wxMouseEvent& event)
{
    const int hover = HitTest(event.GetPosition());
    // Repaints only when the pointer crosses to another item, not on each movement.
    if (hover != m_hover) {
        m_hover = hover;
        Refresh();
    }
}

void COutlookBar::OnLeftUp(wxMouseEvent& event)
{
    // An arrow scrolls by one item.
    const int step = (ItemHeight() + kScrollStep_px - 1) / kScrollStep_px;
    const int at = CalcUnscrolledPosition(wxPoint(0, 0)).y / kScrollStep_px;
    if (MoreAbove() && UpArrowRect().Contains(event.GetPosition())) {
        // Scroll takes -1 as "leave this axis alone", so the result must not drop below 0: from
        // position 6, a step of 7 would otherwise give -1 and the bar would stay put.
        Scroll(-1, std::max(0, at - step));
        Refresh();
        return;
    }
    if (MoreBelow() && DownArrowRect().Contains(event.GetPosition())) {
        Scroll(-1, at + step);
        Refresh();
        return;
    }
    // A click beside the items yields -1, which ClickItem ignores.
    ClickItem(HitTest(event.GetPosition()));
}

void COutlookBar::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(kBackground));
    dc.Clear();
    // From here drawing is in unscrolled coordinates, matching GetItemRect; the device origin is
    // put back before the arrows are drawn.
    DoPrepareDC(dc);

    // The folder's caption as a button across the top.
    const wxRect header(0, 0, size.x, HeaderHeight());
    dc.SetPen(wxPen(kHeader.ChangeLightness(80)));
    dc.SetBrush(wxBrush(kHeader));
    dc.DrawRectangle(header);
    dc.SetFont(GetFont().Bold());
    dc.SetTextForeground(kText);
    dc.DrawLabel(m_folderCaption, header, wxALIGN_CENTER);

    dc.SetFont(GetFont());
    for (int i = 0; i < GetItemCount(); ++i) {
        const Item& item = m_items[static_cast<size_t>(i)];
        const wxRect rect = GetItemRect(i);
        const int iconX = (size.x - kIcon_px) / 2;
        const int iconY = rect.y + m_iconGap_px;
        if (i == m_hover) {
            dc.SetPen(wxPen(kText));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(iconX - 3, iconY - 3, kIcon_px + 6, kIcon_px + 6);
        }
        // An item without a valid bitmap keeps the icon's room, so the captions stay in line.
        if (item.icon.IsOk())
            dc.DrawBitmap(item.icon, iconX, iconY, true);
        const wxRect label(rect.x + 2, iconY + kIcon_px + m_labelGap_px, rect.width - 4, 2 * GetCharHeight());
        dc.DrawLabel(item.caption, label, wxALIGN_CENTER_HORIZONTAL | wxALIGN_TOP);
    }

    // Arrows where more items lie beyond the shown part.
    dc.SetDeviceOrigin(0, 0);
    dc.SetPen(wxPen(kHeader.ChangeLightness(60)));
    dc.SetBrush(wxBrush(kText));
    if (MoreAbove()) {
        const wxRect r = UpArrowRect();
        const wxPoint up[3] = {{r.x + 2, r.GetBottom()}, {r.GetRight() - 2, r.GetBottom()}, {r.x + r.width / 2, r.y}};
        dc.DrawPolygon(3, up);
    }
    if (MoreBelow()) {
        const wxRect r = DownArrowRect();
        const wxPoint down[3] = {{r.x + 2, r.y}, {r.GetRight() - 2, r.y}, {r.x + r.width / 2, r.GetBottom()}};
        dc.DrawPolygon(3, down);
    }
}
