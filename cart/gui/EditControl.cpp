/*
 * Runs two single-line text boxes from one class, which differ in whether text is placed by font
 * widths or in fixed cells. Messages change m_text through Insert, Erase or MSG_SETTEXT, and these
 * end in SetCaret, which scrolls, moves the system caret and redraws. The caret and the first
 * visible position are byte offsets that have to sit on character boundaries. Span does the
 * measuring for scrolling, caret placement and mouse hits, so it must agree with the advances used
 * in Paint.
 */
#include "cart/gui/EditControl.h"

#include "cart/gui/ControlDrawing.h"
#include "cart/gui/TextLayout.h"
#include "cart/gui/ThemeConfig.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kMaxText = 4096; // bytes, when no limit is set

// Made on the first call and shared by the controls that use it, so no single control may destroy
// it.
PLOGFONT MonoFont()
{
    static PLOGFONT font = CreateLogFont("ttf", "fixed", "UTF-8", FONT_WEIGHT_REGULAR, 'r', 'n', 'n', 'n', 'n', 16, 0);
    return font;
}

// Empty text passes too.
bool IsDigits(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::unique_ptr<CControl> CEditControl::CreateSledit(HWND)
{
    return std::make_unique<CEditControl>(false);
}

std::unique_ptr<CControl> CEditControl::CreateEdit(HWND)
{
    return std::make_unique<CEditControl>(true);
}

int CEditControl::CharCells(uint32_t cp, bool isRussian)
{
    return !isRussian && IsWideChar(cp) ? 2 : 1;
}

// Adds up cells until the next character would go over, so a wide one is never split. With "a"
// followed by a three-byte wide character, 2 cells fit 1 byte and 3 cells fit 4 bytes. With the
// Russian flag set, 2 cells fit all 4.
size_t CEditControl::FitBytes(std::string_view text, size_t start, int cells, bool isRussian)
{
    size_t pos = std::min(start, text.size());
    int used = 0;
    while (pos < text.size()) {
        size_t next = pos;
        int need = CharCells(DecodeUtf8(text, next), isRussian);
        if (used + need > cells)
            break;
        used += need;
        pos = next;
    }
    return pos - std::min(start, text.size());
}

// The tables are static, so the returned pointer stays valid. The count differs, four colours
// without focus and three with it, and callers must loop by it.
const gal_pixel* CEditControl::FrameColors(bool focused, int themeMode, int* count)
{
    static const gal_pixel kPlain[] = {MakePixel(0, 0, 0), MakePixel(164, 164, 164), MakePixel(196, 196, 196),
                                       MakePixel(128, 128, 128)};
    static const gal_pixel kGreen[] = {MakePixel(0, 165, 79), MakePixel(0, 134, 69), MakePixel(0, 102, 59)};
    static const gal_pixel kTeal[] = {MakePixel(0, 192, 128), MakePixel(0, 128, 128), MakePixel(0, 64, 128)};
    if (!focused) {
        *count = 4;
        return kPlain;
    }
    *count = 3;
    return themeMode == 1 ? kGreen : kTeal;
}

// A limit of 0 means none was set; a larger one than kMaxText is capped here.
size_t CEditControl::Limit() const
{
    return m_limit ? std::min(m_limit, kMaxText) : kMaxText;
}

RECT CEditControl::TextArea(HWND hwnd) const
{
    RECT r = Client(hwnd);
    // On the left and right, 5 pixels clear the up to four nested lines that Paint draws at
    // offsets 0 to 3.
    int inset = m_cells ? 3 : 5;
    return RECT {r.left + inset, r.top + 2, r.right - inset, r.bottom - 2};
}

// Uses a throwaway memory DC just to measure "0" in the window's font. The result is at least 1
// because Paint divides by it.
int CEditControl::CellWidth(HWND hwnd) const
{
    HDC hdc = CreateMemDC(1, 1);
    SelectFont(hdc, GetWindowFont(hwnd));
    SIZE size;
    GetTextExtent(hdc, "0", 1, &size);
    DeleteMemDC(hdc);
    return std::max(1, static_cast<int>(size.cx));
}

// Clamps both ends to the text first, so a reversed range measures 0. In password mode what counts
// is the mask, one sign for each character and not for each byte.
int CEditControl::Span(HWND hwnd, size_t from, size_t to) const
{
    std::string_view text(m_text);
    from = std::min(from, text.size());
    to = std::min(std::max(to, from), text.size());
    bool password = (GetWindowStyle(hwnd) & ES_PASSWORD) != 0;
    if (m_cells) {
        int cells = 0;
        for (size_t pos = from; pos < to;)
            cells += password ? (DecodeUtf8(text, pos), 1) : CharCells(DecodeUtf8(text, pos), GetIsRussian() != 0);
        return cells * CellWidth(hwnd);
    }
    HDC hdc = CreateMemDC(1, 1);
    SelectFont(hdc, GetWindowFont(hwnd));
    SIZE size {0, 0};
    if (password) {
        size_t chars = 0;
        for (size_t pos = from; pos < to; DecodeUtf8(text, pos))
            ++chars;
        std::string mask(chars, m_passwordChar);
        GetTextExtent(hdc, mask.c_str(), -1, &size);
    } else {
        std::string part(text.substr(from, to - from));
        GetTextExtent(hdc, part.c_str(), -1, &size);
    }
    DeleteMemDC(hdc);
    return size.cx;
}

// Scrolls by the least amount needed. A caret left of the view becomes its start; otherwise whole
// characters are dropped from the left until the caret fits.
void CEditControl::KeepCaretVisible(HWND hwnd)
{
    int width = std::max(1, RECTW(TextArea(hwnd)));
    if (m_caret < m_first)
        m_first = m_caret;
    // One pixel of the width is kept free for the caret itself, which is 1 wide.
    while (m_first < m_caret && Span(hwnd, m_first, m_caret) > width - 1)
        m_first += Utf8CharLength(m_text, m_first);
}

void CEditControl::PlaceCaret(HWND hwnd)
{
    // The system caret exists only between MSG_SETFOCUS and MSG_KILLFOCUS.
    if (!m_focused)
        return;
    RECT area = TextArea(hwnd);
    HDC hdc = CreateMemDC(1, 1);
    SelectFont(hdc, GetWindowFont(hwnd));
    int height = GetFontHeight(hdc);
    DeleteMemDC(hdc);
    SetCaretPos(hwnd, area.left + Span(hwnd, m_first, m_caret), area.top + (RECTH(area) - height) / 2);
}

// Limits pos to the text but does not check for a character boundary, so callers must pass one.
// Scrolling comes first because PlaceCaret measures from m_first.
void CEditControl::SetCaret(HWND hwnd, size_t pos)
{
    m_caret = std::min(pos, m_text.size());
    KeepCaretVisible(hwnd);
    PlaceCaret(hwnd);
    Redraw(hwnd);
}

// Filters the text, then inserts as many whole characters as the limit allows. Returns true if at
// least one went in, even when the rest was cut.
bool CEditControl::Insert(HWND hwnd, std::string_view text)
{
    if (m_readOnly)
        return false;
    // Whole characters only, no line breaks, nothing beyond the limit.
    std::string clean;
    for (size_t pos = 0; pos < text.size();) {
        size_t start = pos;
        uint32_t cp = DecodeUtf8(text, pos);
        if (cp < 0x20 || cp == 0x7F)
            continue;
        // U+FFFD can stand for a broken byte or be real text; only the real one is spelled EF BF
        // BD in the input.
        if (cp == 0xFFFD && text.substr(start, pos - start) != "\xEF\xBF\xBD")
            continue; // a byte that is no UTF-8
        clean.append(text.substr(start, pos - start));
    }
    // A single character that is no digit refuses the whole insertion, not just itself.
    if ((GetWindowStyle(hwnd) & ES_NUMBER) && !IsDigits(clean))
        return false;
    // The limit may have been lowered below the present length; the test keeps the unsigned
    // subtraction from wrapping.
    size_t room = Limit() > m_text.size() ? Limit() - m_text.size() : 0;
    size_t take = 0;
    while (take < clean.size()) {
        size_t next = take + Utf8CharLength(clean, take);
        // With 4 bytes of room, a two-byte character followed by a three-byte one gives take = 2,
        // and the second is cut.
        if (next > room)
            break;
        take = next;
    }
    bool cut = take < clean.size();
    if (take > 0) {
        m_text.insert(m_caret, clean, 0, take);
        // The caret is moved before the parent is told, so a handler of EN_CHANGE sees text and
        // caret in step. EN_MAXTEXT may follow for the same insertion.
        SetCaret(hwnd, m_caret + take);
        Notify(hwnd, EN_CHANGE);
    }
    if (cut)
        Notify(hwnd, EN_MAXTEXT);
    return take > 0;
}

void CEditControl::Erase(HWND hwnd, size_t from, size_t to)
{
    // An empty range ends here too, so no EN_CHANGE is sent when nothing is removed.
    if (m_readOnly || from >= to || to > m_text.size())
        return;
    m_text.erase(from, to - from);
    SetCaret(hwnd, from);
    Notify(hwnd, EN_CHANGE);
}

// Picks the boundary nearest to x by comparing with the middle of each character. With the area
// starting at 5 and characters 8 wide, the first middle lies at 9: x = 8 gives the position before
// it, x = 10 the one after.
size_t CEditControl::PositionAt(HWND hwnd, int x) const
{
    RECT area = TextArea(hwnd);
    size_t pos = m_first;
    while (pos < m_text.size()) {
        size_t next = pos + Utf8CharLength(m_text, pos);
        int mid = (Span(hwnd, m_first, pos) + Span(hwnd, m_first, next)) / 2;
        if (area.left + mid > x)
            break;
        pos = next;
    }
    return pos;
}

LRESULT CEditControl::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_CREATE: {
        DWORD style = GetWindowStyle(hwnd);
        m_readOnly = (style & ES_READONLY) != 0;
        // Only the default control font is replaced; a font chosen by the program stays.
        if (m_cells && GetWindowFont(hwnd) == GetSystemFont(SYSLOGFONT_CONTROL))
            SetWindowFont(hwnd, MonoFont());
        std::string caption = Caption(hwnd);
        // The caption takes the same path as later texts, so control characters and the limit are
        // handled alike.
        OnMessage(hwnd, MSG_SETTEXT, 0, reinterpret_cast<LPARAM>(caption.c_str()));
        return 0;
    }
    case MSG_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        m_text.clear();
        m_caret = m_first = 0;
        // Quietly: a program setting the text is no user change.
        std::string clean;
        std::string_view in = text ? text : "";
        for (size_t pos = 0; pos < in.size();) {
            size_t start = pos;
            uint32_t cp = DecodeUtf8(in, pos);
            if (cp >= 0x20 && cp != 0x7F && clean.size() + (pos - start) <= Limit())
                clean.append(in.substr(start, pos - start));
        }
        m_text = clean;
        SetCaret(hwnd, m_text.size());
        return 0;
    }
    case MSG_GETTEXT: {
        return static_cast<LRESULT>(CopyTextOut(m_text, reinterpret_cast<char*>(lParam), static_cast<size_t>(wParam)));
    }
    case MSG_GETTEXTLENGTH:
        return static_cast<LRESULT>(m_text.size());
    case EM_LIMITTEXT:
        // Takes effect on later changes; text already present is not shortened.
        m_limit = static_cast<size_t>(wParam);
        return 0;
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(m_limit ? m_limit : kMaxText);
    case EM_SETREADONLY:
        m_readOnly = wParam != 0;
        Redraw(hwnd);
        return 0;
    case EM_SETPASSWORDCHAR:
        m_passwordChar = static_cast<char>(wParam ? wParam : '*');
        Redraw(hwnd);
        return 0;
    case EM_GETCARETPOS:
        // The first value is the line, which is 0 in a one-line control; the second is the caret
        // as a byte offset.
        if (wParam)
            *reinterpret_cast<int*>(wParam) = 0;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = static_cast<int>(m_caret);
        return static_cast<LRESULT>(m_caret);
    case EM_SETCARETPOS: {
        // Never inside a character.
        SetCaret(hwnd, Utf8CharStart(m_text, static_cast<size_t>(std::max<LPARAM>(lParam, 0))));
        return 0;
    }
    case EM_INSERTTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        if (!text)
            return 0;
        // A wParam of 0 means the whole string; otherwise it is the most bytes to read.
        size_t len = wParam ? strnlen(text, static_cast<size_t>(wParam)) : std::strlen(text);
        return Insert(hwnd, std::string_view(text, len)) ? 1 : 0;
    }
    case MSG_CHAR: {
        // Up to four bytes of one character, low byte first.
        std::string c;
        // The first zero byte ends the character. The two bytes C3 A9 arrive as 0xA9C3.
        for (int i = 0; i < 4; ++i) {
            auto byte = static_cast<char>((wParam >> (8 * i)) & 0xFF);
            if (!byte)
                break;
            c += byte;
        }
        Insert(hwnd, c);
        return 0;
    }
    case MSG_KEYDOWN:
        switch (static_cast<int>(wParam)) {
        case SCANCODE_CURSORBLOCKLEFT:
            SetCaret(hwnd, Utf8PrevChar(m_text, m_caret));
            return 0;
        case SCANCODE_CURSORBLOCKRIGHT:
            if (m_caret < m_text.size())
                SetCaret(hwnd, m_caret + Utf8CharLength(m_text, m_caret));
            return 0;
        case SCANCODE_HOME:
            SetCaret(hwnd, 0);
            return 0;
        case SCANCODE_END:
            SetCaret(hwnd, m_text.size());
            return 0;
        case SCANCODE_BACKSPACE:
            Erase(hwnd, Utf8PrevChar(m_text, m_caret), m_caret);
            return 0;
        case SCANCODE_REMOVE:
            if (m_caret < m_text.size())
                Erase(hwnd, m_caret, m_caret + Utf8CharLength(m_text, m_caret));
            return 0;
        case SCANCODE_ENTER:
            Notify(hwnd, EN_ENTER);
            return 0;
        default:
            return 0;
        }
    case MSG_GETDLGCODE:
        // One line: Left and Right move the caret, Up and Down lead out.
        if (wParam == SCANCODE_CURSORBLOCKUP || wParam == SCANCODE_CURSORBLOCKDOWN)
            return DLGC_WANTCHARS | DLGC_HASSETSEL;
        return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    case MSG_SETFOCUS: {
        // Must be set before PlaceCaret, which does nothing without focus.
        m_focused = true;
        HDC hdc = CreateMemDC(1, 1);
        SelectFont(hdc, GetWindowFont(hwnd));
        int height = GetFontHeight(hdc);
        DeleteMemDC(hdc);
        CreateCaret(hwnd, nullptr, 1, height);
        PlaceCaret(hwnd);
        ShowCaret(hwnd);
        Redraw(hwnd);
        Notify(hwnd, EN_SETFOCUS);
        return 0;
    }
    case MSG_KILLFOCUS:
        m_focused = false;
        DestroyCaret(hwnd);
        Redraw(hwnd);
        Notify(hwnd, EN_KILLFOCUS);
        return 0;
    case MSG_LBUTTONDOWN:
        if (!IsWindowEnabled(hwnd))
            return 0;
        SetFocus(hwnd);
        SetCaret(hwnd, PositionAt(hwnd, LOSWORD(static_cast<uintptr_t>(lParam))));
        Notify(hwnd, EN_CLICKED);
        return 0;
    case MSG_FONTCHANGED:
        // New widths move every character, so the scroll position and caret are worked out again
        // before the base class handles the message.
        KeepCaretVisible(hwnd);
        PlaceCaret(hwnd);
        return CControl::OnMessage(hwnd, message, wParam, lParam);
    default:
        return CControl::OnMessage(hwnd, message, wParam, lParam);
    }
}

void CEditControl::Paint(HWND hwnd, HDC hdc)
{
    RECT r = Client(hwnd);
    bool enabled = IsWindowEnabled(hwnd);
    gal_pixel background = PIXEL_lightwhite;
    if (!enabled)
        background = kFaceColor;
    else if (m_cells && m_focused)
        background = WindowElementColor(GetThemeMode() == 1 ? 1 : 0);
    SetBrushColor(hdc, background);
    FillBox(hdc, 0, 0, RECTW(r), RECTH(r));
    if (m_cells) {
        DrawSunkenFrame(hdc, r);
    } else {
        int count = 0;
        const gal_pixel* colors = FrameColors(m_focused, GetThemeMode(), &count);
        // Each colour is a frame one pixel inside the one before it.
        for (int i = 0; i < count; ++i) {
            SetPenColor(hdc, colors[i]);
            Rectangle(hdc, i, i, r.right - 1 - i, r.bottom - 1 - i);
        }
    }

    RECT area = TextArea(hwnd);
    ClipRectIntersect(hdc, &area);
    SetBkMode(hdc, BM_TRANSPARENT);
    SetTextColor(hdc, enabled ? PIXEL_black : kDisabledTextColor);
    int y = area.top + (RECTH(area) - GetFontHeight(hdc)) / 2;
    bool password = (GetWindowStyle(hwnd) & ES_PASSWORD) != 0;
    std::string_view text(m_text);
    int cellWidth = CellWidth(hwnd);
    // "edit" shows the characters whose cells fit, counted from the first
    // visible byte; "sledit" draws on and lets the clip cut the last one.
    size_t end = text.size();
    // Masked text skips this cut, since it is laid out one cell per character whatever its real
    // width. An area of 50 with cells of 8 holds 6 cells.
    if (m_cells && !password)
        end = m_first + FitBytes(text, m_first, RECTW(area) / cellWidth, GetIsRussian() != 0);
    int x = area.left;
    for (size_t pos = m_first; pos < end && x < area.right;) {
        size_t start = pos;
        uint32_t cp = DecodeUtf8(text, pos);
        std::string glyph = password ? std::string(1, m_passwordChar) : std::string(text.substr(start, pos - start));
        int advance;
        if (m_cells) {
            // The cell width sets the advance, not what TextOut returns, so the characters stay
            // where Span expects them.
            advance = (password ? 1 : CharCells(cp, GetIsRussian() != 0)) * cellWidth;
            TextOut(hdc, x, y, glyph.c_str());
        } else {
            advance = TextOut(hdc, x, y, glyph.c_str());
        }
        x += advance;
    }
}
