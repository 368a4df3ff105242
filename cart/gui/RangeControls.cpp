/*
 * Implements a progress bar, a trackbar and a scroll bar, each over an integer range held in a
 * CRangeValue that keeps the position inside its limits. User input on the trackbar and the scroll
 * bar goes through Move and Scroll, which redraw and notify only when the position really changed.
 * Positions set by message skip that path and send no notification from here. Painting and hit
 * testing use the same geometry helpers, so a press lands on the part that is drawn there.
 * RegisterRangeControls ties the three factories to their control class names.
 */
#include "cart/gui/RangeControls.h"

#include "cart/gui/ControlDrawing.h"

#include <algorithm>
#include <cstdio>

namespace {

int X(LPARAM lParam)
{
    return LOSWORD(static_cast<uintptr_t>(lParam));
}
int Y(LPARAM lParam)
{
    return HISWORD(static_cast<uintptr_t>(lParam));
}

constexpr gal_pixel kBarColor = MakePixel(0, 128, 200);

} // namespace

void CRangeValue::SetRange(int a, int b)
{
    // The limits may come in either order: (100, 0) gives 0 to 100, and a position of 150 drops to
    // 100. The clamps in this class rely on m_min <= m_max.
    m_min = std::min(a, b);
    m_max = std::max(a, b);
    m_pos = std::clamp(m_pos, m_min, m_max);
}

bool CRangeValue::SetPos(int pos)
{
    // Compared after clamping, so asking for 120 when the position is already at a maximum of 100
    // counts as no change and the caller skips its redraw.
    const int clamped = std::clamp(pos, m_min, m_max);
    if (clamped == m_pos)
        return false;
    m_pos = clamped;
    return true;
}

// Maps m_min to start and m_max to start + length, rounding down. In a range of 0 to 100 with
// start 10 and length 180, position 25 gives 10 + 25 * 180 / 100 = 55. An empty range would divide
// by zero and yields start instead.
int CRangeValue::PixelOf(int pos, int start, int length) const
{
    if (m_max == m_min || length <= 0)
        return start;
    // The product is formed in 64 bits, as a wide range times the length can exceed an int.
    const long long offset = static_cast<long long>(std::clamp(pos, m_min, m_max) - m_min) * length;
    return start + static_cast<int>(offset / (m_max - m_min));
}

// The way back from PixelOf, rounded to the nearest position by adding half the length. With 0 to
// 100, start 10 and length 180, pixel 56 gives (46 * 100 + 90) / 180 = 26. Pixels outside the
// track give the nearer end.
int CRangeValue::PosAt(int pixel, int start, int length) const
{
    if (length <= 0)
        return m_min;
    const long long span = m_max - m_min;
    const long long offset = std::clamp(pixel - start, 0, length);
    return m_min + static_cast<int>((offset * span + length / 2) / length);
}

// ---- progress bar ----------------------------------------------------------

std::unique_ptr<CControl> CProgressBarControl::Create(HWND)
{
    return std::make_unique<CProgressBarControl>();
}

LRESULT CProgressBarControl::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case PBM_SETRANGE:
        m_value.SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
        Redraw(hwnd);
        return 0;
    case PBM_SETSTEP:
        m_step = static_cast<int>(wParam);
        return 0;
    case PBM_SETPOS:
    case PBM_DELTAPOS:
    case PBM_STEPIT: {
        // All three messages answer with the position before the change. SetPos stops at the
        // limits, without wrapping: from 95 a step of 10 in a range up to 100 ends at 100 and
        // returns 95.
        const int old = m_value.Pos();
        const int target = message == PBM_SETPOS     ? static_cast<int>(wParam)
                           : message == PBM_DELTAPOS ? old + static_cast<int>(wParam)
                                                     : old + m_step;
        if (m_value.SetPos(target))
            Redraw(hwnd);
        return old;
    }
    case PBM_GETPOS:
        return m_value.Pos();
    case MSG_GETDLGCODE:
        return DLGC_STATIC;
    default:
        return CControl::OnMessage(hwnd, message, wParam, lParam);
    }
}

void CProgressBarControl::Paint(HWND hwnd, HDC hdc)
{
    const RECT r = Client(hwnd);
    SetBrushColor(hdc, PIXEL_lightwhite);
    FillBox(hdc, 0, 0, RECTW(r), RECTH(r));
    // The bar lies 2 pixels inside the control. At a width of 104 its full length is 100, so half
    // the range ends at pixel 52 and the fill is 50 wide.
    const int end = m_value.PixelOf(m_value.Pos(), 2, RECTW(r) - 4);
    if (end > 2) {
        SetBrushColor(hdc, kBarColor);
        FillBox(hdc, 2, 2, end - 2, RECTH(r) - 4);
    }
    DrawSunkenFrame(hdc, r);
    const int span = m_value.Max() - m_value.Min();
    // An empty range has no percentage and would divide by zero; a bar lower than 16 pixels goes
    // without text. The percentage rounds down, so 2 of 3 shows as 66%.
    if (span > 0 && RECTH(r) >= 16) {
        const int percent = (m_value.Pos() - m_value.Min()) * 100 / span;
        char text[8];
        std::snprintf(text, sizeof text, "%d%%", percent);
        SetBkMode(hdc, BM_TRANSPARENT);
        SetTextColor(hdc, PIXEL_black);
        RECT t = r;
        DrawText(hdc, text, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

// ---- trackbar ---------------------------------------------------------------

std::unique_ptr<CControl> CTrackBarControl::Create(HWND)
{
    return std::make_unique<CTrackBarControl>();
}

int CTrackBarControl::TrackStart(HWND) const
{
    // The thumb reaches 8 pixels to either side of its centre, so a margin of 10 at each end keeps
    // it inside the control.
    return 10;
}

int CTrackBarControl::TrackLength(HWND hwnd) const
{
    // Takes off both margins; at least 1, so that a very narrow control still has a track to
    // divide by.
    return std::max(1, RECTW(Client(hwnd)) - 20);
}

// Used for pointer and key input. A drag that stays on the same position causes neither a redraw
// nor a notification.
void CTrackBarControl::Move(HWND hwnd, int pos)
{
    if (m_value.SetPos(pos)) {
        Redraw(hwnd);
        Notify(hwnd, TBN_CHANGE);
    }
}

LRESULT CTrackBarControl::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case TBM_SETRANGE:
        m_value.SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
        Redraw(hwnd);
        return 0;
    case TBM_GETMIN:
        return m_value.Min();
    case TBM_GETMAX:
        return m_value.Max();
    case TBM_SETPOS:
        // Not through Move, so the owner can set the position from its own TBN_CHANGE handler
        // without being notified again.
        if (m_value.SetPos(static_cast<int>(wParam)))
            Redraw(hwnd);
        return 0;
    case TBM_GETPOS:
        return m_value.Pos();
    case TBM_SETLINESIZE:
        // A step of 0 would leave the arrow keys without effect, and a negative one would turn
        // them round.
        m_line = std::max(1, static_cast<int>(wParam));
        return 0;
    case TBM_SETPAGESIZE:
        m_page = std::max(1, static_cast<int>(wParam));
        return 0;
    case MSG_GETDLGCODE:
        // Asks the dialog to leave the arrow keys to this control instead of moving the focus with
        // them.
        return DLGC_WANTARROWS;
    case MSG_LBUTTONDOWN:
        if (!IsWindowEnabled(hwnd))
            return 0;
        SetFocus(hwnd);
        m_dragging = true;
        // A press anywhere brings the thumb's centre to the pointer, and the drag goes on from
        // there.
        Move(hwnd, m_value.PosAt(X(lParam), TrackStart(hwnd), TrackLength(hwnd)));
        return 0;
    case MSG_MOUSEMOVE:
        if (m_dragging)
            Move(hwnd, m_value.PosAt(X(lParam), TrackStart(hwnd), TrackLength(hwnd)));
        return 0;
    case MSG_LBUTTONUP:
        m_dragging = false;
        return 0;
    case MSG_KEYDOWN:
        switch (static_cast<int>(wParam)) {
        case SCANCODE_CURSORBLOCKLEFT:
            Move(hwnd, m_value.Pos() - m_line);
            return 0;
        case SCANCODE_CURSORBLOCKRIGHT:
            Move(hwnd, m_value.Pos() + m_line);
            return 0;
        case SCANCODE_PAGEUP:
            Move(hwnd, m_value.Pos() - m_page);
            return 0;
        case SCANCODE_PAGEDOWN:
            Move(hwnd, m_value.Pos() + m_page);
            return 0;
        case SCANCODE_HOME:
            Move(hwnd, m_value.Min());
            return 0;
        default:
            return 0;
        }
    case MSG_SETFOCUS:
    case MSG_KILLFOCUS:
        // Paint draws the focus rectangle, so gaining or losing the focus needs a new picture.
        Redraw(hwnd);
        return 0;
    default:
        return CControl::OnMessage(hwnd, message, wParam, lParam);
    }
}

void CTrackBarControl::Paint(HWND hwnd, HDC hdc)
{
    const RECT r = Client(hwnd);
    const bool enabled = IsWindowEnabled(hwnd);
    SetBrushColor(hdc, GetWindowBkColor(hwnd));
    FillBox(hdc, 0, 0, RECTW(r), RECTH(r));
    const int mid = RECTH(r) / 2;
    const int start = TrackStart(hwnd);
    const int length = TrackLength(hwnd);
    DrawSunkenFrame(hdc, RECT {start, mid - 3, start + length, mid + 3});
    if (!(GetWindowStyle(hwnd) & TBS_NOTICKS) && m_value.Max() > m_value.Min()) {
        SetPenColor(hdc, kShadowColor);
        const int span = m_value.Max() - m_value.Min();
        // About ten intervals, and at least 1 apart so that the loop advances. 0 to 100 gives 11
        // ticks, 0 to 5 gives 6; 0 to 25 steps by 2 and ends at 24, short of the maximum.
        const int step = std::max(1, span / 10);
        for (int v = m_value.Min(); v <= m_value.Max(); v += step) {
            const int x = m_value.PixelOf(v, start, length);
            MoveTo(hdc, x, RECTH(r) - 8);
            LineTo(hdc, x, RECTH(r) - 3);
        }
    }
    const int x = m_value.PixelOf(m_value.Pos(), start, length);
    // 16 pixels wide around x. It ends 10 above the bottom edge, which leaves the strip from 8 to
    // 3 above the edge free for the ticks.
    const RECT thumb {x - 8, 4, x + 8, RECTH(r) - 10};
    SetBrushColor(hdc, enabled ? kFaceColor : kShadowColor);
    FillBox(hdc, thumb.left, thumb.top, RECTW(thumb), RECTH(thumb));
    DrawRaisedFrame(hdc, thumb);
    if (HasFocus(hwnd)) {
        SetPenColor(hdc, PIXEL_black);
        FocusRect(hdc, 1, 1, r.right - 2, r.bottom - 2);
    }
}

// ---- scroll bar -------------------------------------------------------------

std::unique_ptr<CControl> CScrollBarControl::Create(HWND)
{
    return std::make_unique<CScrollBarControl>();
}

bool CScrollBarControl::Vertical(HWND hwnd) const
{
    return (GetWindowStyle(hwnd) & SBS_VERT) != 0;
}

int CScrollBarControl::Length(HWND hwnd) const
{
    const RECT r = Client(hwnd);
    return Vertical(hwnd) ? RECTH(r) : RECTW(r);
}

int CScrollBarControl::Arrow(HWND hwnd) const
{
    const RECT r = Client(hwnd);
    const int thickness = Vertical(hwnd) ? RECTW(r) : RECTH(r);
    // The arrow boxes are square unless the bar is short; the limit of a third leaves the track at
    // least as much. A bar 16 thick and 200 long has arrows of 16, one only 30 long has arrows of
    // 10.
    return std::min(thickness, Length(hwnd) / 3);
}

// With 0 to 99 and a page of 10 the last position is 90, which shows items 90 to 99. A page larger
// than the range gives the minimum.
int CScrollBarControl::LastPos() const
{
    // The position names the first item shown; the last page ends at the maximum.
    return std::max(m_value.Min(), m_value.Max() - m_pageSize + 1);
}

// The thumb's length is to the track as the page is to the items, and its offset spreads the free
// rest over the possible positions. For 0 to 99, page 10 and a track of 168 starting at 16, the
// length is 16 and 152 pixels are free. Position 45 starts at 16 + 45 * 152 / 90 = 92; position 90
// starts at 168 and ends exactly at the track's end, 184.
CScrollBarControl::Thumb CScrollBarControl::ThumbOf(const CRangeValue& value, int pageSize, int trackStart,
                                                    int trackLength)
{
    const long long items = static_cast<long long>(value.Max()) - value.Min() + 1;
    const int page = std::max(1, pageSize);
    if (trackLength <= 0)
        return {trackStart, 0};
    // Everything fits on one page, so the thumb fills the track. Past this point steps is at least
    // 1 and can be divided by.
    if (items <= page)
        return {trackStart, trackLength};
    // At least 12 pixels, so that the thumb can still be hit with very many items. On a track
    // shorter than that, free becomes 0 and the returned length is cut to the track.
    const int length = std::max(12, static_cast<int>(trackLength * page / items));
    const long long steps = items - page;
    const int free = std::max(0, trackLength - length);
    const int offset = static_cast<int>((value.Pos() - value.Min()) * free / steps);
    return {trackStart + std::clamp(offset, 0, free), std::min(length, trackLength)};
}

void CScrollBarControl::Scroll(HWND hwnd, int pos, int code)
{
    // LastPos() is never below the minimum, so the clamp's bounds are in order. The code tells the
    // owner which kind of scrolling took place.
    const int target = std::clamp(pos, m_value.Min(), LastPos());
    if (m_value.SetPos(target)) {
        Redraw(hwnd);
        Notify(hwnd, code);
    }
}

LRESULT CScrollBarControl::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case SBM_SETRANGE:
        m_value.SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
        // SetRange only keeps the position under the maximum; the last page ends the scrolling
        // earlier, so it is limited once more.
        m_value.SetPos(std::min(m_value.Pos(), LastPos()));
        Redraw(hwnd);
        return 0;
    case SBM_SETPOS:
        m_value.SetPos(std::clamp(static_cast<int>(wParam), m_value.Min(), LastPos()));
        Redraw(hwnd);
        return 0;
    case SBM_GETPOS:
        return m_value.Pos();
    case SBM_SETPAGE:
        m_pageSize = std::max(1, static_cast<int>(wParam));
        // A larger page lowers the last position: with 0 to 99 at position 90, going from a page
        // of 10 to 20 moves it back to 80.
        m_value.SetPos(std::min(m_value.Pos(), LastPos()));
        Redraw(hwnd);
        return 0;
    case SBM_GETPAGE:
        return m_pageSize;
    case MSG_GETDLGCODE:
        return DLGC_WANTARROWS;
    case MSG_LBUTTONDOWN: {
        if (!IsWindowEnabled(hwnd))
            return 0;
        const int at = Vertical(hwnd) ? Y(lParam) : X(lParam);
        const int arrow = Arrow(hwnd);
        const int length = Length(hwnd);
        const Thumb thumb = ThumbOf(m_value, m_pageSize, arrow, length - 2 * arrow);
        // The arrows are tested before the track. A press between an arrow and the thumb scrolls
        // by a whole page towards the pointer.
        if (at < arrow)
            Scroll(hwnd, m_value.Pos() - 1, SB_LINEUP);
        else if (at >= length - arrow)
            Scroll(hwnd, m_value.Pos() + 1, SB_LINEDOWN);
        else if (at < thumb.start)
            Scroll(hwnd, m_value.Pos() - m_pageSize, SB_PAGEUP);
        else if (at >= thumb.start + thumb.length)
            Scroll(hwnd, m_value.Pos() + m_pageSize, SB_PAGEDOWN);
        else {
            m_dragging = true;
            // Remembers where on the thumb the press was, so that the thumb does not jump when the
            // drag starts.
            m_dragOffset = at - thumb.start;
        }
        return 0;
    }
    case MSG_MOUSEMOVE:
        if (m_dragging) {
            const int at = Vertical(hwnd) ? Y(lParam) : X(lParam);
            const int arrow = Arrow(hwnd);
            const int track = Length(hwnd) - 2 * arrow;
            const Thumb thumb = ThumbOf(m_value, m_pageSize, arrow, track);
            const int free = track - thumb.length;
            // A thumb that fills its track cannot move, and free would be a zero divisor.
            if (free > 0) {
                const long long steps = LastPos() - m_value.Min();
                const int offset = std::clamp(at - m_dragOffset - arrow, 0, free);
                // The reverse of ThumbOf, rounded to the nearest position. With 0 to 99, page 10,
                // arrows of 16 and 152 pixels free, a thumb gripped 8 pixels in and dragged to 120
                // has offset 96, and (96 * 90 + 76) / 152 gives position 57.
                Scroll(hwnd, m_value.Min() + static_cast<int>((offset * steps + free / 2) / free), SB_THUMBTRACK);
            }
        }
        return 0;
    case MSG_LBUTTONUP:
        m_dragging = false;
        return 0;
    case MSG_KEYDOWN:
        switch (static_cast<int>(wParam)) {
        // Both pairs of arrow keys work whichever way the bar lies.
        case SCANCODE_CURSORBLOCKUP:
        case SCANCODE_CURSORBLOCKLEFT:
            Scroll(hwnd, m_value.Pos() - 1, SB_LINEUP);
            return 0;
        case SCANCODE_CURSORBLOCKDOWN:
        case SCANCODE_CURSORBLOCKRIGHT:
            Scroll(hwnd, m_value.Pos() + 1, SB_LINEDOWN);
            return 0;
        case SCANCODE_PAGEUP:
            Scroll(hwnd, m_value.Pos() - m_pageSize, SB_PAGEUP);
            return 0;
        case SCANCODE_PAGEDOWN:
            Scroll(hwnd, m_value.Pos() + m_pageSize, SB_PAGEDOWN);
            return 0;
        default:
            return 0;
        }
    default:
        return CControl::OnMessage(hwnd, message, wParam, lParam);
    }
}

void CScrollBarControl::Paint(HWND hwnd, HDC hdc)
{
    const RECT r = Client(hwnd);
    const bool vertical = Vertical(hwnd);
    const int arrow = Arrow(hwnd);
    const int length = Length(hwnd);
    SetBrushColor(hdc, MakePixel(230, 230, 230));
    FillBox(hdc, 0, 0, RECTW(r), RECTH(r));
    // Turns a stretch along the bar into a rectangle across its full thickness, so the drawing
    // below serves both directions.
    auto box = [&](int from, int to) { return vertical ? RECT {0, from, r.right, to} : RECT {from, 0, to, r.bottom}; };
    const gal_pixel arrowColor = IsWindowEnabled(hwnd) ? PIXEL_black : kDisabledTextColor;
    for (const bool first : {true, false}) {
        const RECT b = first ? box(0, arrow) : box(length - arrow, length);
        SetBrushColor(hdc, kFaceColor);
        FillBox(hdc, b.left, b.top, RECTW(b), RECTH(b));
        DrawRaisedFrame(hdc, b);
        if (vertical)
            DrawSpinArrow(hdc, b, first, arrowColor);
        else {
            // Sideways arrows: a small triangle pointing out of the bar.
            SetPenColor(hdc, arrowColor);
            const int cy = (b.top + b.bottom) / 2;
            const int cx = (b.left + b.right) / 2;
            for (int i = 0; i < 5; ++i) {
                // Five upright strokes, each reaching one pixel further up and down. For the first
                // arrow the tip is at cx - 2 and the widest stroke at cx + 2; the other is its
                // mirror image.
                const int x = first ? cx - 2 + i : cx + 2 - i;
                MoveTo(hdc, x, cy - i);
                LineTo(hdc, x, cy + i);
            }
        }
    }
    // The same call with the same arguments as in the press handler, which keeps the drawn thumb
    // and the one that reacts in step.
    const Thumb thumb = ThumbOf(m_value, m_pageSize, arrow, length - 2 * arrow);
    const RECT t = box(thumb.start, thumb.start + thumb.length);
    SetBrushColor(hdc, kFaceColor);
    FillBox(hdc, t.left, t.top, RECTW(t), RECTH(t));
    DrawRaisedFrame(hdc, t);
}

void RegisterRangeControls()
{
    RegisterControlClass(CTRL_PROGRESSBAR, &CProgressBarControl::Create);
    RegisterControlClass(CTRL_TRACKBAR, &CTrackBarControl::Create);
    RegisterControlClass(CTRL_SCROLLBAR, &CScrollBarControl::Create);
}
