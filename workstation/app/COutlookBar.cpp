#include "workstation/app/COutlookBar.h"

#include "workstation/core/UserMessages.h"
#include "workstation/core/ui/UserMessageEvent.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace {

const wxColour kBackground(58, 110, 165);
const wxColour kHeader(88, 140, 195);
const wxColour kText(255, 255, 255);
constexpr int kIcon_px = 32;
constexpr int kScrollStep_px = 12;

} // namespace

COutlookBar::COutlookBar(wxWindow* parent, wxWindowID id)
    : wxScrolled<wxPanel>(parent, id, wxDefaultPosition, wxDefaultSize,
                          wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE | wxVSCROLL)
{
    // Only vertical scrolling; the items are as wide as the bar.
    SetScrollRate(0, kScrollStep_px);
    ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_DEFAULT);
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
}

void COutlookBar::SetFolderCaption(const wxString& caption)
{
    m_folderCaption = caption;
    Refresh();
}

int COutlookBar::AddItem(const wxString& caption, const wxBitmap& largeIcon)
{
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

void COutlookBar::SetCompact(bool compact)
{
    m_iconGap_px = compact ? 4 : 10;
    m_labelGap_px = compact ? 3 : 4;
    m_itemGap_px = compact ? 4 : 12;
    UpdateVirtualSize();
    Refresh();
}

int COutlookBar::HeaderHeight() const
{
    return GetCharHeight() + 10;
}

int COutlookBar::ItemHeight() const
{
    return m_iconGap_px + kIcon_px + m_labelGap_px + 2 * GetCharHeight() + m_itemGap_px;
}

void COutlookBar::UpdateVirtualSize()
{
    SetVirtualSize(wxSize(-1, HeaderHeight() + GetItemCount() * ItemHeight()));
}

wxRect COutlookBar::GetItemRect(int index) const
{
    return wxRect(0, HeaderHeight() + index * ItemHeight(), GetClientSize().x, ItemHeight());
}

int COutlookBar::HitTest(const wxPoint& point) const
{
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
    if (item.GetTop() < top)
        Scroll(-1, item.GetTop() / kScrollStep_px);
    else if (item.GetBottom() >= top + height)
        Scroll(-1, (item.GetBottom() + 1 - height + kScrollStep_px - 1) / kScrollStep_px);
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
    if (hover != m_hover) {
        m_hover = hover;
        Refresh();
    }
}

void COutlookBar::OnLeftUp(wxMouseEvent& event)
{
    ClickItem(HitTest(event.GetPosition()));
}

void COutlookBar::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(kBackground));
    dc.Clear();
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
        if (item.icon.IsOk())
            dc.DrawBitmap(item.icon, iconX, iconY, true);
        const wxRect label(rect.x + 2, iconY + kIcon_px + m_labelGap_px, rect.width - 4, 2 * GetCharHeight());
        dc.DrawLabel(item.caption, label, wxALIGN_CENTER_HORIZONTAL | wxALIGN_TOP);
    }
}
