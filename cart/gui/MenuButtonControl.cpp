#include "cart/gui/MenuButtonControl.h"

#include "cart/gui/ControlDrawing.h"
#include "cart/gui/PopupList.h"

#include <algorithm>

std::unique_ptr<CControl> CMenuButtonControl::Create(HWND)
{
    return std::make_unique<CMenuButtonControl>();
}

void CMenuButtonControl::Open(HWND hwnd)
{
    if (m_items.empty())
        return;
    Notify(hwnd, MBN_STARTMENU);
    std::vector<std::string> texts;
    for (const Item& item : m_items)
        texts.push_back(item.text);
    int chosen = RunPopupList(hwnd, texts, m_current);
    if (!IsWindow(hwnd))
        return;
    Notify(hwnd, MBN_ENDMENU);
    if (chosen >= 0) {
        Notify(hwnd, MBN_SELECTED);
        if (chosen != m_current) {
            m_current = chosen;
            Redraw(hwnd);
            Notify(hwnd, MBN_CHANGED);
        }
    }
}

LRESULT CMenuButtonControl::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MBM_ADDITEM: {
        auto* item = reinterpret_cast<const MENUBUTTONITEM*>(lParam);
        if (!item)
            return MB_ERR;
        Item added{item->text ? item->text : "", item->data};
        int at = static_cast<int>(static_cast<intptr_t>(wParam));
        if (GetWindowStyle(hwnd) & MBS_SORT) {
            auto it = std::upper_bound(m_items.begin(), m_items.end(), added,
                                       [](const Item& a, const Item& b) { return a.text < b.text; });
            at = static_cast<int>(it - m_items.begin());
        } else if (at < 0 || at > static_cast<int>(m_items.size())) {
            at = static_cast<int>(m_items.size());
        }
        m_items.insert(m_items.begin() + at, added);
        if (m_current >= at)
            ++m_current;
        Redraw(hwnd);
        return at;
    }
    case MBM_DELITEM: {
        auto index = static_cast<int>(wParam);
        if (index < 0 || index >= static_cast<int>(m_items.size()))
            return MB_INV_ITEM;
        m_items.erase(m_items.begin() + index);
        if (m_current == index)
            m_current = -1;
        else if (m_current > index)
            --m_current;
        Redraw(hwnd);
        return MB_OKAY;
    }
    case MBM_RESETCTRL:
        m_items.clear();
        m_current = -1;
        Redraw(hwnd);
        return MB_OKAY;
    case MBM_SETITEMDATA:
    case MBM_GETITEMDATA: {
        auto index = static_cast<int>(wParam);
        auto* item = reinterpret_cast<MENUBUTTONITEM*>(lParam);
        if (index < 0 || index >= static_cast<int>(m_items.size()) || !item)
            return MB_INV_ITEM;
        Item& mine = m_items[static_cast<size_t>(index)];
        if (message == MBM_SETITEMDATA) {
            if (item->text)
                mine.text = item->text;
            mine.data = item->data;
            Redraw(hwnd);
        } else {
            item->text = mine.text.c_str();
            item->data = mine.data;
        }
        return MB_OKAY;
    }
    case MBM_GETCURITEM:
        return m_current;
    case MBM_SETCURITEM: {
        auto index = static_cast<int>(wParam);
        if (index < 0 || index >= static_cast<int>(m_items.size()))
            return MB_INV_ITEM;
        m_current = index;
        Redraw(hwnd);
        return MB_OKAY;
    }
    case MBM_GETITEMCOUNT:
        return static_cast<LRESULT>(m_items.size());
    case MSG_GETDLGCODE:
        return DLGC_BUTTON;
    case MSG_LBUTTONDOWN:
        if (!IsWindowEnabled(hwnd))
            return 0;
        SetFocus(hwnd);
        m_pushed = true;
        Redraw(hwnd);
        return 0;
    case MSG_LBUTTONUP: {
        bool was = m_pushed;
        m_pushed = false;
        Redraw(hwnd);
        if (was && PtInRect(Client(hwnd), LOSWORD(static_cast<uintptr_t>(lParam)),
                            HISWORD(static_cast<uintptr_t>(lParam)))) {
            Notify(hwnd, MBN_CLICKED);
            Open(hwnd);
        }
        return 0;
    }
    case MSG_KEYUP:
        if (wParam == SCANCODE_ENTER || wParam == SCANCODE_SPACE)
            Open(hwnd);
        return 0;
    case MSG_SETFOCUS:
    case MSG_KILLFOCUS:
        Redraw(hwnd);
        return 0;
    default:
        return CControl::OnMessage(hwnd, message, wParam, lParam);
    }
}

void CMenuButtonControl::Paint(HWND hwnd, HDC hdc)
{
    RECT r = Client(hwnd);
    DWORD style = GetWindowStyle(hwnd);
    bool enabled = IsWindowEnabled(hwnd);
    SetBrushColor(hdc, kFaceColor);
    FillBox(hdc, 0, 0, RECTW(r), RECTH(r));
    if (m_pushed)
        DrawSunkenFrame(hdc, r);
    else
        DrawRaisedFrame(hdc, r);
    int arrow = (style & MBS_NOBUTTON) ? 0 : std::min(RECTH(r), 24);
    if (arrow)
        DrawDropArrow(hdc, RECT{r.right - arrow - 2, 0, r.right - 2, r.bottom},
                      enabled ? PIXEL_black : kDisabledTextColor);
    std::string text = m_current >= 0 ? m_items[static_cast<size_t>(m_current)].text
                                      : GetWindowTextString(hwnd);
    RECT t{r.left + 6, r.top, r.right - arrow - 4, r.bottom};
    UINT align = (style & MBS_ALIGNLEFT) ? DT_LEFT : (style & MBS_ALIGNRIGHT) ? DT_RIGHT : DT_CENTER;
    SetBkMode(hdc, BM_TRANSPARENT);
    SetTextColor(hdc, enabled ? PIXEL_black : kDisabledTextColor);
    DrawText(hdc, text.c_str(), -1, &t, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (HasFocus(hwnd)) {
        SetPenColor(hdc, PIXEL_black);
        FocusRect(hdc, 3, 3, r.right - 4, r.bottom - 4);
    }
}
