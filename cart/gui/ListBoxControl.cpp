/*
 * Keeps a list of items, the current one and m_top, the index of the first row shown, and changes
 * them in answer to window messages. Clicks, keys and LB_SETCURSEL go through Select, which stores
 * the selection, scrolls it into view and redraws. Row height and visible row count are worked out
 * afresh on each use, so scrolling, hit testing and painting share the same geometry.
 */
#include "cart/gui/ListBoxControl.h"

#include "cart/gui/ControlDrawing.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kItemText = 256; // bytes LB_GETTEXT writes at most

} // namespace

std::unique_ptr<CControl> CListBoxControl::Create(HWND)
{
    return std::make_unique<CListBoxControl>();
}

// A height set by LB_SETITEMHEIGHT wins. Otherwise the window's font is measured on a throwaway 1
// by 1 memory DC and 6 pixels are added; the result isn't stored, so a new font counts from the
// next call.
int CListBoxControl::ItemHeight(HWND hwnd)
{
    if (m_itemHeight > 0)
        return m_itemHeight;
    HDC probe = CreateMemDC(1, 1);
    SelectFont(probe, GetWindowFont(hwnd));
    int height = GetFontHeight(probe) + 6;
    DeleteMemDC(probe);
    return height;
}

int CListBoxControl::VisibleRows(HWND hwnd)
{
    // Counts whole rows inside the 2-pixel frame: a client 100 high with rows of 20 gives (100 -
    // 4) / 20 = 4. Never below 1, so paging always moves and KeepInView has a row to place the
    // selection in.
    return std::max(1, (RECTH(Client(hwnd)) - 4) / std::max(1, ItemHeight(hwnd)));
}

// Scrolls no further than needed. With 4 rows and m_top 0, selecting item 6 makes m_top 6 - 4 + 1
// = 3, so items 3 to 6 show.
void CListBoxControl::KeepInView(HWND hwnd)
{
    int rows = VisibleRows(hwnd);
    int current = m_items.Current();
    if (current >= 0) {
        if (current < m_top)
            m_top = current;
        else if (current >= m_top + rows)
            m_top = current - rows + 1;
    }
    // Also runs without a selection, to pull the view back after items went away: 5 items in 4
    // rows allow an m_top of 1 at most.
    m_top = std::clamp(m_top, 0, std::max(0, m_items.Count() - rows));
}

void CListBoxControl::Select(HWND hwnd, int index, bool notify)
{
    if (!m_items.Has(index))
        return;
    // Must be read before SetCurrent overwrites the old index.
    bool changed = index != m_items.Current();
    m_items.SetCurrent(index);
    KeepInView(hwnd);
    Redraw(hwnd);
    if (notify && changed)
        Notify(hwnd, LBN_SELCHANGE);
}

LRESULT CListBoxControl::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Taken before the message is handled, so LB_DELETESTRING asks for the count again after its
    // erase.
    int count = m_items.Count();
    switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        const char* text = reinterpret_cast<const char*>(lParam);
        int at = message == LB_ADDSTRING ? -1 : static_cast<int>(static_cast<intptr_t>(wParam));
        // The answer is the index that Insert reports, which need not be the one asked for. A null
        // text is stored as an empty one.
        at = m_items.Insert(at, text ? text : "", 0, (GetWindowStyle(hwnd) & LBS_SORT) != 0);
        Redraw(hwnd);
        return at;
    }
    case LB_DELETESTRING:
        if (!m_items.Erase(static_cast<int>(wParam)))
            return LB_ERR;
        KeepInView(hwnd);
        Redraw(hwnd);
        return m_items.Count();
    case LB_RESETCONTENT:
        m_items.Clear();
        m_top = 0;
        Redraw(hwnd);
        return LB_OKAY;
    case LB_GETCOUNT:
        return count;
    case LB_GETCURSEL:
        return m_items.Current();
    case LB_SETCURSEL: {
        auto index = static_cast<int>(static_cast<intptr_t>(wParam));
        // Takes the selection away; the scroll position stays and the owner isn't notified.
        if (index == -1) {
            m_items.SetCurrent(-1);
            Redraw(hwnd);
            return LB_OKAY;
        }
        if (!m_items.Has(index))
            return LB_ERR;
        // A selection set by message is not reported to the owner, unlike one made by click or
        // key.
        Select(hwnd, index, false);
        return index;
    }
    case LB_GETTEXT: {
        long n = m_items.CopyOut(static_cast<int>(wParam), reinterpret_cast<char*>(lParam), kItemText);
        return n < 0 ? LB_ERR : n;
    }
    case LB_GETTEXTLEN: {
        char text[kItemText];
        long n = m_items.CopyOut(static_cast<int>(wParam), text, sizeof text);
        return n < 0 ? LB_ERR : n;
    }
    case LB_GETTOPINDEX:
        return m_top;
    case LB_SETTOPINDEX:
        // Moves only the view, so the selected item may end up outside it.
        m_top = std::clamp(static_cast<int>(wParam), 0, std::max(0, count - VisibleRows(hwnd)));
        Redraw(hwnd);
        return LB_OKAY;
    case LB_SETITEMHEIGHT:
        m_itemHeight = std::max(0, static_cast<int>(lParam));
        KeepInView(hwnd);
        Redraw(hwnd);
        return LB_OKAY;
    case LB_GETITEMHEIGHT:
        return ItemHeight(hwnd);
    case MSG_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTENTER;
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK: {
        if (!IsWindowEnabled(hwnd))
            return 0;
        SetFocus(hwnd);
        // The high word is y, and 2 is the frame. With m_top 3 and rows of 20, y 47 gives row 45 /
        // 20 = 2, which is item 5.
        int row = (HISWORD(static_cast<uintptr_t>(lParam)) - 2) / std::max(1, ItemHeight(hwnd));
        int index = m_top + row;
        if (row < 0 || index >= count)
            return 0;
        Select(hwnd, index, true);
        // The owner may destroy the window while it handles LBN_SELCHANGE, so the handle is tested
        // before the second notification.
        if (!IsWindow(hwnd))
            return 0;
        Notify(hwnd, message == MSG_LBUTTONDOWN ? LBN_CLICKED : LBN_DBLCLK);
        return 0;
    }
    case MSG_KEYDOWN: {
        // -1 without a selection: Down then picks item 0, Up does nothing and Page Up lands on
        // item 0 through the max.
        int current = m_items.Current();
        if (wParam == SCANCODE_CURSORBLOCKUP && current > 0)
            Select(hwnd, current - 1, true);
        else if (wParam == SCANCODE_CURSORBLOCKDOWN && current + 1 < count)
            Select(hwnd, current + 1, true);
        else if (wParam == SCANCODE_PAGEUP && count > 0)
            Select(hwnd, std::max(0, current - VisibleRows(hwnd)), true);
        else if (wParam == SCANCODE_PAGEDOWN && count > 0)
            Select(hwnd, std::min(count - 1, current + VisibleRows(hwnd)), true);
        else if (wParam == SCANCODE_ENTER)
            Notify(hwnd, LBN_ENTER);
        return 0;
    }
    case MSG_SETFOCUS:
    case MSG_KILLFOCUS:
        Redraw(hwnd);
        Notify(hwnd, message == MSG_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
        return 0;
    default:
        return CControl::OnMessage(hwnd, message, wParam, lParam);
    }
}

void CListBoxControl::Paint(HWND hwnd, HDC hdc)
{
    RECT r = Client(hwnd);
    bool enabled = IsWindowEnabled(hwnd);
    SetBrushColor(hdc, PIXEL_lightwhite);
    FillBox(hdc, 0, 0, RECTW(r), RECTH(r));
    DrawSunkenFrame(hdc, r);
    RECT inside {2, 2, r.right - 2, r.bottom - 2};
    // The loop below also draws a last row that fits only in part; the clip keeps it off the
    // frame.
    ClipRectIntersect(hdc, &inside);
    int height = ItemHeight(hwnd);
    SetBkMode(hdc, BM_TRANSPARENT);
    for (int i = m_top; i < m_items.Count(); ++i) {
        int y = 2 + (i - m_top) * height;
        if (y >= r.bottom)
            break;
        bool selected = i == m_items.Current();
        if (selected) {
            // The selection stays visible without the focus, in the shadow colour.
            SetBrushColor(hdc, HasFocus(hwnd) ? kSelectionColor : kShadowColor);
            FillBox(hdc, 2, y, RECTW(r) - 4, height);
        }
        SetTextColor(hdc, !enabled ? kDisabledTextColor : selected ? PIXEL_lightwhite : PIXEL_black);
        RECT row {6, y, r.right - 4, y + height};
        DrawText(hdc, m_items.At(i).text.c_str(), -1, &row, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}
