/*
 * Runs one control that, by the window's style bits, is a drop-down list, a spin box over items or
 * a spin box over a number range. The style is read afresh on each call, while the items and the
 * number live side by side, and the style decides which of them is shown. OnMessage changes that
 * state, refits the width when texts, range, format or font change, and asks for a repaint, which
 * draws what Shown returns. Setting the selection or value by message notifies nobody; user input
 * and CB_SPIN report CBN_SELCHANGE after a real change.
 */
#include "cart/gui/ComboBoxControl.h"

#include "cart/gui/ControlDrawing.h"
#include "cart/gui/PopupList.h"
#include "cart/gui/TextLayout.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kItemText = 128; // bytes CB_GETLBTEXT writes at most

} // namespace

std::unique_ptr<CControl> CComboBoxControl::Create(HWND)
{
    return std::make_unique<CComboBoxControl>();
}

// Walks the format once and counts the conversions that consume an argument. "%d%%" and "%03d min"
// pass; "%s", "%*d" and "%d:%d" do not.
bool CComboBoxControl::IsIntegerFormat(const std::string& format)
{
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        // A lone "%" at the end has no conversion letter and is refused.
        if (++i >= format.size())
            return false;
        if (format[i] == '%')
            continue;
        while (i < format.size() && std::strchr("-+ 0#", format[i]))
            ++i;
        // Width and precision may have three digits each, so "%999d" passes and "%1000d" does not.
        for (int digits = 0; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
            if (++digits > 3)
                return false;
        if (i < format.size() && format[i] == '.') {
            ++i;
            for (int digits = 0; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
                if (++digits > 3)
                    return false;
        }
        // Length letters such as the "l" of "%ld" are refused here too, because the argument
        // printed is a plain int.
        if (i >= format.size() || !std::strchr("diuxXo", format[i]))
            return false;
        ++conversions;
    }
    return conversions == 1;
}

bool CComboBoxControl::IsSpin(HWND hwnd) const
{
    return (GetWindowStyle(hwnd) & CBS_TYPEMASK) == CBS_SPINLIST;
}

bool CComboBoxControl::IsAutoSpin(HWND hwnd) const
{
    return IsSpin(hwnd) && (GetWindowStyle(hwnd) & CBS_AUTOSPIN);
}

std::string CComboBoxControl::Shown(HWND hwnd) const
{
    if (IsAutoSpin(hwnd)) {
        char text[kItemText];
        // A format may ask for more than the buffer holds: "%200d" is accepted, but snprintf cuts
        // its text to 127 characters.
        std::snprintf(text, sizeof text, m_format.c_str(), m_value);
        return text;
    }
    return m_items.CurrentText();
}

RECT CComboBoxControl::ArrowArea(HWND hwnd) const
{
    RECT r = Client(hwnd);
    // The arrow area is square up to a height of 30 and stays 30 wide beyond it: a box 24 high
    // gets 24, one 40 high gets 30.
    int width = std::min(RECTH(r), 30);
    return RECT {r.right - width, r.top, r.right, r.bottom};
}

RECT CComboBoxControl::TextBox(HWND hwnd) const
{
    RECT r = Client(hwnd);
    return RECT {8, 2, ArrowArea(hwnd).left - 4, r.bottom - 2};
}

void CComboBoxControl::FitWidth(HWND hwnd)
{
    std::vector<std::string> texts = m_items.Texts();
    if (IsAutoSpin(hwnd)) {
        // Only the two ends are measured, as a decimal number with the most characters lies at one
        // of them: for -10 to 5 that is "-10".
        for (int value : {m_min, m_max}) {
            char text[kItemText];
            std::snprintf(text, sizeof text, m_format.c_str(), value);
            texts.push_back(text);
        }
    }
    // The last argument is the width that text cannot use. In a box 200 by 30 the text runs from 8
    // to 166, which leaves 200 - 158 = 42.
    m_width.Fit(hwnd, texts, RECTW(Client(hwnd)) - RECTW(TextBox(hwnd)));
}

bool CComboBoxControl::Spin(HWND hwnd, bool up, int steps)
{
    bool loop = (GetWindowStyle(hwnd) & CBS_AUTOLOOP) != 0;
    if (IsAutoSpin(hwnd)) {
        // A step past an end lands on an end, without carrying the remainder over. With a range of
        // 0 to 100, a value of 98 and a step of 5, 103 becomes 0 when looping and 100 otherwise.
        long next = static_cast<long>(m_value) + (up ? 1L : -1L) * steps;
        if (next > m_max)
            next = loop ? m_min : m_max;
        if (next < m_min)
            next = loop ? m_max : m_min;
        // Standing still at an end counts as no change, which spares the caller a CBN_SELCHANGE.
        if (next == m_value)
            return false;
        m_value = static_cast<int>(next);
    } else {
        int count = m_items.Count();
        if (count == 0)
            return false;
        int current = m_items.Current();
        int next = (current < 0 ? 0 : current) + (up ? 1 : -1) * steps;
        if (next >= count)
            next = loop ? 0 : count - 1;
        if (next < 0)
            next = loop ? count - 1 : 0;
        if (next == current)
            return false;
        m_items.SetCurrent(next);
    }
    Redraw(hwnd);
    return true;
}

// The parent hears CBN_DROPDOWN, then CBN_CLOSEUP, then CBN_SELENDCANCEL or CBN_SELENDOK, and
// CBN_SELCHANGE last if another item was chosen. An empty list does not open and reports nothing.
void CComboBoxControl::Open(HWND hwnd)
{
    if (m_items.Count() == 0)
        return;
    Notify(hwnd, CBN_DROPDOWN);
    int chosen = RunPopupList(hwnd, m_items.Texts(), m_items.Current());
    // The window may have been destroyed while the list was open, so nothing more is drawn or
    // reported for it then.
    if (!IsWindow(hwnd))
        return;
    Notify(hwnd, CBN_CLOSEUP);
    if (chosen < 0) {
        Notify(hwnd, CBN_SELENDCANCEL);
        return;
    }
    // Compared before SetCurrent, which would make both sides equal.
    bool changed = chosen != m_items.Current();
    m_items.SetCurrent(chosen);
    Redraw(hwnd);
    Notify(hwnd, CBN_SELENDOK);
    if (changed)
        Notify(hwnd, CBN_SELCHANGE);
}

LRESULT CComboBoxControl::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        const char* text = reinterpret_cast<const char*>(lParam);
        // wParam is unsigned; going through intptr_t brings a caller's -1 back as -1.
        int at = message == CB_ADDSTRING ? -1 : static_cast<int>(static_cast<intptr_t>(wParam));
        at = m_items.Insert(at, text ? text : "");
        FitWidth(hwnd);
        Redraw(hwnd);
        return at;
    }
    case CB_DELETESTRING:
        if (!m_items.Erase(static_cast<int>(wParam)))
            return CB_ERR;
        FitWidth(hwnd);
        Redraw(hwnd);
        return m_items.Count();
    case CB_RESETCONTENT:
        m_items.Clear();
        FitWidth(hwnd);
        Redraw(hwnd);
        return CB_OKAY;
    case CB_GETCOUNT:
        return m_items.Count();
    case CB_GETCURSEL:
        return m_items.Current();
    case CB_SETCURSEL: {
        auto index = static_cast<int>(static_cast<intptr_t>(wParam));
        if (!m_items.SetCurrent(index))
            return CB_ERR;
        Redraw(hwnd);
        return index;
    }
    case CB_GETLBTEXT: {
        long n = m_items.CopyOut(static_cast<int>(wParam), reinterpret_cast<char*>(lParam), kItemText);
        return n < 0 ? CB_ERR : n;
    }
    case CB_GETLBTEXTLEN: {
        char text[kItemText];
        // Uses the same bounded copy as CB_GETLBTEXT, so both messages return the same number for
        // an item.
        long n = m_items.CopyOut(static_cast<int>(wParam), text, sizeof text);
        return n < 0 ? CB_ERR : n;
    }
    case CB_SETSPINRANGE: {
        auto low = static_cast<int>(static_cast<intptr_t>(wParam));
        auto high = static_cast<int>(lParam);
        // A reversed range is refused with the old one kept; std::clamp below also requires low <=
        // high.
        if (low > high)
            return CB_ERR;
        m_min = low;
        m_max = high;
        // The value is pulled into the new range: 50 becomes 20 when the range is set to 0 to 20.
        m_value = std::clamp(m_value, m_min, m_max);
        FitWidth(hwnd);
        Redraw(hwnd);
        return CB_OKAY;
    }
    case CB_GETSPINRANGE:
        if (wParam)
            *reinterpret_cast<int*>(wParam) = m_min;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = m_max;
        return CB_OKAY;
    case CB_SETSPINVALUE: {
        auto value = static_cast<int>(static_cast<intptr_t>(wParam));
        // Unlike a change of range, a value outside the limits is refused, not clamped.
        if (value < m_min || value > m_max)
            return CB_ERR;
        m_value = value;
        Redraw(hwnd);
        return CB_OKAY;
    }
    case CB_GETSPINVALUE:
        // A spin box over items, like a drop-down list, answers with the index of its selection.
        return IsAutoSpin(hwnd) ? m_value : m_items.Current();
    case CB_SETSPINPACE:
        // A step of 0 would never move the value and a negative one would swap up and down, so the
        // smallest is 1.
        m_step = std::max(1, static_cast<int>(static_cast<intptr_t>(wParam)));
        m_page = std::max(1, static_cast<int>(lParam));
        return CB_OKAY;
    case CB_SPIN:
        if (Spin(hwnd, wParam == 0, m_step))
            Notify(hwnd, CBN_SELCHANGE);
        return CB_OKAY;
    case CB_SETSPINFORMAT: {
        const char* format = reinterpret_cast<const char*>(lParam);
        // Checked before it is stored, because Shown and FitWidth later hand the format to
        // snprintf with a single int.
        if (!format || std::strlen(format) > 64 || !IsIntegerFormat(format))
            return CB_ERR;
        m_format = format;
        FitWidth(hwnd);
        Redraw(hwnd);
        return CB_OKAY;
    }
    case MSG_GETTEXT:
        // Answers with the text on display, not with the window's caption.
        return static_cast<LRESULT>(
            CopyTextOut(Shown(hwnd), reinterpret_cast<char*>(lParam), static_cast<size_t>(wParam)));
    case MSG_GETTEXTLENGTH:
        return static_cast<LRESULT>(Shown(hwnd).size());
    case MSG_GETDLGCODE:
        return DLGC_WANTCHARS;
    case MSG_LBUTTONDOWN: {
        if (!IsWindowEnabled(hwnd))
            return 0;
        SetFocus(hwnd);
        int x = LOSWORD(static_cast<uintptr_t>(lParam));
        int y = HISWORD(static_cast<uintptr_t>(lParam));
        RECT arrows = ArrowArea(hwnd);
        if (IsSpin(hwnd) && PtInRect(arrows, x, y)) {
            // The split is the same middle that Paint uses for the two arrow buttons: in a box 30
            // high, y = 14 steps up and y = 15 steps down.
            bool up = y < (arrows.top + arrows.bottom) / 2;
            if (Spin(hwnd, up, m_step))
                Notify(hwnd, CBN_SELCHANGE);
            return 0;
        }
        Notify(hwnd, CBN_CLICKED);
        // The parent's answer to CBN_CLICKED may have destroyed the window, hence the test before
        // opening the list.
        if (!IsSpin(hwnd) && IsWindow(hwnd))
            Open(hwnd);
        return 0;
    }
    case MSG_KEYDOWN:
        if (IsSpin(hwnd) && (wParam == SCANCODE_PAGEUP || wParam == SCANCODE_PAGEDOWN)) {
            if (Spin(hwnd, wParam == SCANCODE_PAGEUP, m_step))
                Notify(hwnd, CBN_SELCHANGE);
        }
        return 0;
    case MSG_KEYUP:
        // The list opens on the release, so the key-up of the opening key is already used when the
        // list appears.
        if (!IsSpin(hwnd) && (wParam == SCANCODE_ENTER || wParam == SCANCODE_SPACE))
            Open(hwnd);
        return 0;
    case MSG_SETFOCUS:
    case MSG_KILLFOCUS:
        Redraw(hwnd);
        Notify(hwnd, message == MSG_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
        return 0;
    case MSG_FONTCHANGED:
        // Text widths depend on the font, so the fit is redone before the base class handles the
        // message and repaints.
        FitWidth(hwnd);
        return CControl::OnMessage(hwnd, message, wParam, lParam);
    default:
        return CControl::OnMessage(hwnd, message, wParam, lParam);
    }
}

void CComboBoxControl::Paint(HWND hwnd, HDC hdc)
{
    RECT r = Client(hwnd);
    bool enabled = IsWindowEnabled(hwnd);
    bool focused = HasFocus(hwnd);
    SetBrushColor(hdc, enabled ? PIXEL_lightwhite : kFaceColor);
    FillBox(hdc, 0, 0, RECTW(r), RECTH(r));
    DrawSunkenFrame(hdc, r);
    RECT arrows = ArrowArea(hwnd);
    SetBrushColor(hdc, kFaceColor);
    // Inset by 2 pixels at the top, right and bottom to leave the two-pixel sunken frame visible.
    FillBox(hdc, arrows.left, arrows.top + 2, RECTW(arrows) - 2, RECTH(arrows) - 4);
    gal_pixel ink = enabled ? PIXEL_black : kDisabledTextColor;
    if (IsSpin(hwnd)) {
        int mid = (arrows.top + arrows.bottom) / 2;
        DrawRaisedFrame(hdc, RECT {arrows.left, arrows.top + 2, arrows.right - 2, mid});
        DrawRaisedFrame(hdc, RECT {arrows.left, mid, arrows.right - 2, arrows.bottom - 2});
        DrawSpinArrow(hdc, RECT {arrows.left, arrows.top + 2, arrows.right - 2, mid}, true, ink);
        DrawSpinArrow(hdc, RECT {arrows.left, mid, arrows.right - 2, arrows.bottom - 2}, false, ink);
    } else {
        DrawRaisedFrame(hdc, RECT {arrows.left, arrows.top + 2, arrows.right - 2, arrows.bottom - 2});
        DrawDropArrow(hdc, arrows, ink);
    }
    RECT inner = TextBox(hwnd);
    if (focused) {
        // The highlight reaches a little past the text on both sides.
        SetBrushColor(hdc, kSelectionColor);
        FillBox(hdc, inner.left - 4, inner.top + 2, RECTW(inner) + 6, RECTH(inner) - 4);
    }
    std::string shown = Shown(hwnd);
    SetBkMode(hdc, BM_TRANSPARENT);
    // Focus takes precedence over the disabled colour, since the text then stands on the dark
    // selection colour.
    SetTextColor(hdc, focused ? PIXEL_lightwhite : ink);
    DrawChoiceText(hdc, shown, inner, DT_LEFT);
}
