/*
 * Shows the current item of a list on a button and lets the user pick another from a popup. A
 * press only sets m_pushed; the release inside the button, or the release of Enter or Space, calls
 * Open, which runs the popup and notifies the owner of each stage. Messages that change the items
 * or the font call FitWidth, so the width follows the texts.
 */
#include "cart/gui/MenuButtonControl.h"

#include "cart/gui/ControlDrawing.h"
#include "cart/gui/PopupList.h"

#include <algorithm>

std::unique_ptr<CControl> CMenuButtonControl::Create(HWND)
{
    return std::make_unique<CMenuButtonControl>();
}

int CMenuButtonControl::ArrowWidth(HWND hwnd)
{
    // As wide as the client is high, up to 24: a height of 20 gives 20, a height of 40 gives 24.
    // With 0, Paint draws no arrow and the text gets the room.
    return (GetWindowStyle(hwnd) & MBS_NOBUTTON) ? 0 : std::min(RECTH(Client(hwnd)), 24);
}

RECT CMenuButtonControl::TextBox(HWND hwnd)
{
    RECT r = Client(hwnd);
    // For a client 100 wide and 20 high the text runs from 6 to 100 - 20 - 4 = 76.
    return RECT {r.left + 6, r.top, r.right - ArrowWidth(hwnd) - 4, r.bottom};
}

void CMenuButtonControl::FitWidth(HWND hwnd)
{
    // The last argument is the width the text can't use, which doesn't depend on how wide the
    // button is: 100 - 70 = 30 in a client 100 by 20 with an arrow.
    m_width.Fit(hwnd, m_items.Texts(), RECTW(Client(hwnd)) - RECTW(TextBox(hwnd)));
}

// An empty list opens nothing and notifies nobody. Otherwise MBN_STARTMENU and MBN_ENDMENU enclose
// the popup; MBN_SELECTED follows for any choice, MBN_CHANGED only for a different item.
void CMenuButtonControl::Open(HWND hwnd)
{
    if (m_items.Count() == 0)
        return;
    Notify(hwnd, MBN_STARTMENU);
    int chosen = RunPopupList(hwnd, m_items.Texts(), m_items.Current());
    // The window may be destroyed while the popup is up, and this object's members must not be
    // used after that.
    if (!IsWindow(hwnd))
        return;
    Notify(hwnd, MBN_ENDMENU);
    if (chosen >= 0) {
        Notify(hwnd, MBN_SELECTED);
        if (chosen != m_items.Current()) {
            // Stored before MBN_CHANGED, so an owner that asks with MBM_GETCURITEM gets the new
            // index; during MBN_SELECTED it still gets the old one.
            m_items.SetCurrent(chosen);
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
        int at = m_items.Insert(static_cast<int>(static_cast<intptr_t>(wParam)), item->text ? item->text : "",
                                item->data, (GetWindowStyle(hwnd) & MBS_SORT) != 0);
        FitWidth(hwnd);
        Redraw(hwnd);
        return at;
    }
    case MBM_DELITEM:
        if (!m_items.Erase(static_cast<int>(wParam)))
            return MB_INV_ITEM;
        FitWidth(hwnd);
        Redraw(hwnd);
        return MB_OKAY;
    case MBM_RESETCTRL:
        m_items.Clear();
        FitWidth(hwnd);
        Redraw(hwnd);
        return MB_OKAY;
    case MBM_SETITEMDATA:
    case MBM_GETITEMDATA: {
        auto index = static_cast<int>(wParam);
        auto* item = reinterpret_cast<MENUBUTTONITEM*>(lParam);
        if (!m_items.Has(index) || !item)
            return MB_INV_ITEM;
        CTextItems::Item& mine = m_items.At(index);
        if (message == MBM_SETITEMDATA) {
            // A null text keeps the old one, while the data word is replaced in either case.
            if (item->text)
                mine.text = item->text;
            mine.data = item->data;
            FitWidth(hwnd);
            Redraw(hwnd);
        } else {
            // Lends the item's own characters: the caller must not free them, nor keep the pointer
            // past a change to the list.
            item->text = mine.text.c_str();
            item->data = mine.data;
        }
        return MB_OKAY;
    }
    case MBM_GETCURITEM:
        return m_items.Current();
    case MBM_SETCURITEM:
        if (!m_items.Has(static_cast<int>(wParam)))
            return MB_INV_ITEM;
        m_items.SetCurrent(static_cast<int>(wParam));
        Redraw(hwnd);
        return MB_OKAY;
    case MBM_GETITEMCOUNT:
        return m_items.Count();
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
        // Remembered and cleared before Open, so the button is drawn raised while the list is up,
        // and a release without a press here opens nothing.
        bool was = m_pushed;
        m_pushed = false;
        Redraw(hwnd);
        if (was &&
            PtInRect(Client(hwnd), LOSWORD(static_cast<uintptr_t>(lParam)), HISWORD(static_cast<uintptr_t>(lParam)))) {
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
    case MSG_FONTCHANGED:
        FitWidth(hwnd);
        return CControl::OnMessage(hwnd, message, wParam, lParam);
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
    int arrow = ArrowWidth(hwnd);
    if (arrow)
        DrawDropArrow(hdc, RECT {r.right - arrow - 2, 0, r.right - 2, r.bottom},
                      enabled ? PIXEL_black : kDisabledTextColor);
    // Without a current item the window's caption stands in.
    std::string text = m_items.Current() >= 0 ? m_items.CurrentText() : Caption(hwnd);
    RECT t = TextBox(hwnd);
    UINT align = (style & MBS_ALIGNLEFT) ? DT_LEFT : (style & MBS_ALIGNRIGHT) ? DT_RIGHT : DT_CENTER;
    SetBkMode(hdc, BM_TRANSPARENT);
    SetTextColor(hdc, enabled ? PIXEL_black : kDisabledTextColor);
    DrawChoiceText(hdc, text, t, align);
    if (HasFocus(hwnd)) {
        SetPenColor(hdc, PIXEL_black);
        FocusRect(hdc, 3, 3, r.right - 4, r.bottom - 4);
    }
}
