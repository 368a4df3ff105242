/*
 * Push buttons, check boxes and radio buttons share this one control, and the type bits of the
 * window style, read anew for each message, choose between them. Mouse, key and BM_ messages
 * change two pieces of state, m_pushed (held down) and m_check (marked), and each change asks for
 * a redraw. A completed press ends in Click, which updates the mark of the automatic types before
 * it sends BN_CLICKED to be notified. Paint only reads that state and draws either a button face
 * or a small mark with text beside it.
 */
#include "cart/gui/ButtonControl.h"

#include "cart/gui/ButtonSkins.h"
#include "cart/gui/ControlDrawing.h"

#include <vector>

namespace {

DWORD Type(DWORD style)
{
    // The type is a number within these bits, not a set of flags, so it has to be masked out and
    // compared as a whole.
    return style & BS_TYPEMASK;
}
bool IsRadio(DWORD style)
{
    return Type(style) == BS_RADIOBUTTON || Type(style) == BS_AUTORADIOBUTTON;
}
bool IsCheck(DWORD style)
{
    return Type(style) == BS_CHECKBOX || Type(style) == BS_AUTOCHECKBOX;
}

} // namespace

std::unique_ptr<CControl> CButtonControl::Create(HWND)
{
    return std::make_unique<CButtonControl>();
}

// A check or radio button with BS_PUSHLIKE counts as a push button for painting only; Click and
// the group logic go by the type and still treat it as a check or radio button.
bool CButtonControl::IsPushStyle(DWORD style)
{
    DWORD type = Type(style);
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON ||
           ((IsCheck(style) || IsRadio(style)) && (style & BS_PUSHLIKE));
}

void CButtonControl::SetPushed(HWND hwnd, bool pushed)
{
    // Mouse moves and repeated key-downs call this again and again; only a real change redraws and
    // notifies.
    if (m_pushed == pushed)
        return;
    m_pushed = pushed;
    Redraw(hwnd);
    if (GetWindowStyle(hwnd) & BS_NOTIFY)
        Notify(hwnd, pushed ? BN_PUSHED : BN_UNPUSHED);
}

void CButtonControl::ClearRadioGroup(HWND hwnd)
{
    // The group: the automatic radio buttons next to this one, between
    // controls with WS_GROUP.
    std::vector<HWND> siblings = ChildControls(GetParent(hwnd));
    size_t me = 0;
    for (; me < siblings.size() && siblings[me] != hwnd; ++me) {
    }
    // A window not found among its parent's children has no group to clear.
    if (me == siblings.size())
        return;
    size_t begin = me;
    // Walks back to the group's first button. With A (WS_GROUP), B, C, D (WS_GROUP), all automatic
    // radio buttons, a click on C moves begin from 2 to 0 and stops there because A carries
    // WS_GROUP.
    while (begin > 0 && !(GetWindowStyle(siblings[begin]) & WS_GROUP) &&
           Type(GetWindowStyle(siblings[begin - 1])) == BS_AUTORADIOBUTTON)
        --begin;
    for (size_t i = begin; i < siblings.size(); ++i) {
        DWORD s = GetWindowStyle(siblings[i]);
        // The first button may carry WS_GROUP itself, so only a later one ends the group: in the
        // example above, D.
        if (i > begin && (s & WS_GROUP))
            break;
        if (Type(s) != BS_AUTORADIOBUTTON)
            break;
        // BM_SETCHECK only stores the mark and redraws, so the siblings send no BN_CLICKED of
        // their own.
        if (siblings[i] != hwnd)
            SendMessage(siblings[i], BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// The types that are not automatic keep their mark here and only send BN_CLICKED; their mark
// changes through BM_SETCHECK. A radio button already checked stays checked but still notifies.
void CButtonControl::Click(HWND hwnd)
{
    DWORD type = Type(GetWindowStyle(hwnd));
    if (type == BS_AUTOCHECKBOX) {
        m_check = m_check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        Redraw(hwnd);
    } else if (type == BS_AUTORADIOBUTTON && m_check != BST_CHECKED) {
        m_check = BST_CHECKED;
        ClearRadioGroup(hwnd);
        Redraw(hwnd);
    }
    // Sent last, so a handler that asks for BM_GETCHECK gets the new mark.
    Notify(hwnd, BN_CLICKED);
}

LRESULT CButtonControl::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD style = GetWindowStyle(hwnd);
    switch (message) {
    case MSG_CREATE:
        if (style & BS_BITMAP)
            m_image = reinterpret_cast<const BITMAP*>(GetWindowAdditionalData(hwnd));
        return 0;
    case MSG_GETDLGCODE:
        if (Type(style) == BS_DEFPUSHBUTTON)
            return DLGC_DEFPUSHBUTTON;
        if (Type(style) == BS_PUSHBUTTON)
            return DLGC_PUSHBUTTON;
        return IsRadio(style) ? DLGC_RADIOBUTTON : DLGC_BUTTON;
    case BM_GETCHECK:
        return m_check;
    case BM_SETCHECK:
        if (m_check != static_cast<int>(wParam)) {
            m_check = static_cast<int>(wParam);
            Redraw(hwnd);
        }
        return 0;
    case BM_GETSTATE:
        return m_check | (m_pushed ? BST_PUSHED : 0) | (HasFocus(hwnd) ? BST_FOCUS : 0);
    case BM_SETSTATE:
        SetPushed(hwnd, wParam != 0);
        return 0;
    case BM_CLICK:
        Click(hwnd);
        return 0;
    case BM_SETIMAGE: {
        const BITMAP* old = m_image;
        // Only the pointer is kept, so the bitmap must outlive its use here. The previous one goes
        // back to the caller, and a null lParam returns the button to its skin.
        m_image = reinterpret_cast<const BITMAP*>(lParam);
        Redraw(hwnd);
        return reinterpret_cast<LRESULT>(old);
    }
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
        if (!IsWindowEnabled(hwnd))
            return 0;
        SetFocus(hwnd);
        SetPushed(hwnd, true);
        return 0;
    case MSG_MOUSEMOVE:
        // With the left button held, dragging off the control lets it up and dragging back presses
        // it again.
        if (wParam & KS_LEFTBUTTON)
            SetPushed(hwnd, PtInRect(Client(hwnd), LOSWORD(static_cast<uintptr_t>(lParam)),
                                     HISWORD(static_cast<uintptr_t>(lParam))));
        return 0;
    case MSG_LBUTTONUP: {
        bool inside =
            PtInRect(Client(hwnd), LOSWORD(static_cast<uintptr_t>(lParam)), HISWORD(static_cast<uintptr_t>(lParam)));
        // Read before SetPushed clears it: a click needs the button still down and the pointer
        // inside at release.
        bool was = m_pushed;
        SetPushed(hwnd, false);
        if (was && inside && IsWindowEnabled(hwnd))
            Click(hwnd);
        return 0;
    }
    case MSG_KEYDOWN:
        if ((wParam == SCANCODE_SPACE || wParam == SCANCODE_ENTER) && IsWindowEnabled(hwnd))
            SetPushed(hwnd, true);
        return 0;
    case MSG_KEYUP:
        // Requiring m_pushed ignores a key-up whose key-down this button did not take.
        if ((wParam == SCANCODE_SPACE || wParam == SCANCODE_ENTER) && m_pushed) {
            SetPushed(hwnd, false);
            Click(hwnd);
        }
        return 0;
    case MSG_SETFOCUS:
    case MSG_KILLFOCUS:
        // Losing the focus drops a press in progress, so the key-up or button-up that follows does
        // not click.
        if (message == MSG_KILLFOCUS)
            m_pushed = false;
        Redraw(hwnd);
        if (style & BS_NOTIFY)
            Notify(hwnd, message == MSG_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
        return 0;
    default:
        return CControl::OnMessage(hwnd, message, wParam, lParam);
    }
}

void CButtonControl::PaintPush(HWND hwnd, HDC hdc, const RECT& r, DWORD style)
{
    bool enabled = IsWindowEnabled(hwnd);
    bool down = m_pushed || ((IsCheck(style) || IsRadio(style)) && m_check == BST_CHECKED);
    // The button's own picture comes first, then the skin for its state, then a drawn frame. An
    // own picture is the same in each state, so there only the text shows pushed or disabled.
    const BITMAP* picture = m_image;
    if (!picture) {
        SkinState state = !enabled ? SKIN_DISABLED : down ? SKIN_PUSHED : SKIN_NORMAL;
        picture = GetButtonSkin(state);
    }
    if (picture) {
        FillBoxWithBitmap(hdc, 0, 0, RECTW(r), RECTH(r), picture);
    } else {
        SetBrushColor(hdc, kFaceColor);
        FillBox(hdc, 0, 0, RECTW(r), RECTH(r));
        if (down)
            DrawSunkenFrame(hdc, r);
        else
            DrawRaisedFrame(hdc, r);
        if (Type(style) == BS_DEFPUSHBUTTON) {
            SetPenColor(hdc, PIXEL_black);
            Rectangle(hdc, 0, 0, r.right - 1, r.bottom - 1);
        }
    }
    std::string text = GetWindowTextString(hwnd);
    RECT t = r;
    if (down)
        OffsetRect(&t, 1, 1);
    SetBkMode(hdc, BM_TRANSPARENT);
    SetTextColor(hdc, enabled ? PIXEL_black : kDisabledTextColor);
    DrawText(hdc, text.c_str(), -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (HasFocus(hwnd)) {
        SetPenColor(hdc, PIXEL_black);
        FocusRect(hdc, 3, 3, r.right - 4, r.bottom - 4);
    }
}

void CButtonControl::PaintMark(HWND hwnd, HDC hdc, const RECT& r, DWORD style)
{
    bool enabled = IsWindowEnabled(hwnd);
    if (!(GetWindowExStyle(hwnd) & WS_EX_TRANSPARENT)) {
        SetBrushColor(hdc, GetWindowBkColor(hwnd));
        FillBox(hdc, 0, 0, RECTW(r), RECTH(r));
    }
    int box = 13;
    // Centres the 13-pixel mark: in a control 24 high y is 5, the mark takes rows 5 to 17, and the
    // circle's centre y + 6 is row 11.
    int y = (RECTH(r) - box) / 2;
    RECT b {0, y, box, y + box};
    SetBrushColor(hdc, enabled ? PIXEL_lightwhite : kFaceColor);
    if (IsRadio(style)) {
        FillCircle(hdc, 6, y + 6, 6);
        SetPenColor(hdc, kShadowColor);
        Circle(hdc, 6, y + 6, 6);
        if (m_check == BST_CHECKED) {
            SetBrushColor(hdc, PIXEL_black);
            FillCircle(hdc, 6, y + 6, 3);
        }
    } else {
        FillBox(hdc, 0, y, box, box);
        DrawSunkenFrame(hdc, b);
        if (m_check == BST_CHECKED) {
            SetPenColor(hdc, PIXEL_black);
            SetPenWidth(hdc, 2);
            MoveTo(hdc, 3, y + 6);
            LineTo(hdc, 5, y + 9);
            LineTo(hdc, 10, y + 3);
            // Put back so that later drawing on this context does not inherit the thick pen.
            SetPenWidth(hdc, 1);
        }
    }
    std::string text = GetWindowTextString(hwnd);
    RECT t {box + 6, 0, r.right, r.bottom};
    SetBkMode(hdc, BM_TRANSPARENT);
    SetTextColor(hdc, enabled ? PIXEL_black : kDisabledTextColor);
    DrawText(hdc, text.c_str(), -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (HasFocus(hwnd)) {
        SetPenColor(hdc, PIXEL_black);
        FocusRect(hdc, t.left - 2, 1, r.right - 1, r.bottom - 2);
    }
}

void CButtonControl::Paint(HWND hwnd, HDC hdc)
{
    RECT r = Client(hwnd);
    DWORD style = GetWindowStyle(hwnd);
    if (IsPushStyle(style))
        PaintPush(hwnd, hdc, r, style);
    else
        PaintMark(hwnd, hdc, r, style);
}
