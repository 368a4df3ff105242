/*
 * Shows a pop-up grid from which the hour, minute, second or year of a field is picked by touch or
 * key. ShowValuePicker fills the global grid and state and creates the window, whose procedure
 * then allocates and lays out the cells. Taps and the Enter key meet in CellAction, which either
 * turns a page or calls End to report the number to the field's parent. The state is global, so
 * there is one picker at a time, and an open one is closed before the next is set up.
 */
#include "cart/shell/ValuePicker.h"

#include "cart/shell/DialogKit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

ValuePickerGrid g_ValuePickerGrid;
ValuePickerState g_ValuePickerState;

namespace {

ValuePickerGrid& Grid()
{
    return g_ValuePickerGrid;
}
ValuePickerState& State()
{
    return g_ValuePickerState;
}

// The single row holds the label, "<<", four numbers in cells 2 to 5, and ">>". The year grid
// holds 18 years in cells 0 to 17, followed by its two paging cells.
constexpr int kLabelCell = 0;
constexpr int kPageBackCell = 1;
constexpr int kPageForwardCell = 6;
constexpr int kYearBackCell = 18;
constexpr int kYearForwardCell = 19;

// Frees the cell rectangles and marks the picker as closed. The null pointer makes painting,
// layout and hit tests skip the cells, and the cleared window handle makes late keys and a second
// close do nothing.
void ResetState()
{
    ValuePickerState& s = State();
    delete[] s.cellRects;
    s.cellRects = nullptr;
    for (auto& text : s.cellText)
        text[0] = '\0';
    s.window = HWND_NULL;
    s.yearMode = 0;
    s.kind = 0;
    s.rows = 0;
    Grid().cellCount = 7;
    Grid().columns = 4;
}

// Ends the picker; a choice of n >= 0 goes to the field's dialog first.
void End(HWND hWnd, int n, bool report)
{
    const HWND field = State().field;
    // Comes before the report, so that the parent's handler finds no open picker and may open
    // another. The field is copied first because a new picker would overwrite it.
    ResetState();
    if (report) {
        Grid().chosen = n;
        const HWND parent = GetParent(field);
        // The send is synchronous: hWnd still exists while the parent handles the message, and
        // chosen holds the number only for that time.
        if (parent != HWND_NULL && parent != HWND_INVALID)
            SendMessage(parent, MSG_CART_VALUE_CHOSEN, static_cast<WPARAM>(hWnd), static_cast<LPARAM>(n));
        Grid().chosen = -1;
    }
    DestroyMainWindowIndirect(hWnd);
}

// Results: true when the picker ended.
bool CellAction(HWND hWnd, int cell)
{
    ValuePickerState& s = State();
    if (s.yearMode) {
        if (cell == kYearBackCell) {
            if (s.firstYear > kValuePickerFirstYear) {
                // Pages by the 18 years shown but never below the first allowed year: from 2010 it
                // goes to 1992, or to kValuePickerFirstYear if that is later.
                s.firstYear = std::max(s.firstYear - 18, kValuePickerFirstYear);
                FillValuePickerCells();
                InvalidateRect(hWnd, nullptr, TRUE);
            }
            return false;
        }
        if (cell == kYearForwardCell) {
            s.firstYear = std::min(s.firstYear + 18, kValuePickerLastFirstYear);
            FillValuePickerCells();
            InvalidateRect(hWnd, nullptr, TRUE);
            return false;
        }
        if (cell >= 0 && cell < 18) {
            // With firstYear 2010, cell 3 reports 2013.
            End(hWnd, s.firstYear + cell, true);
            return true;
        }
        return false;
    }
    if (cell == kPageBackCell) {
        if (s.page > 0) {
            --s.page;
            FillValuePickerCells();
            InvalidateRect(hWnd, nullptr, TRUE);
        }
        return false;
    }
    if (cell == kPageForwardCell) {
        // Outside year mode rows is the number of pages: 6 for the hours 0 to 23, 15 for the
        // minutes or seconds 0 to 59.
        if (s.page < s.rows - 1) {
            ++s.page;
            FillValuePickerCells();
            InvalidateRect(hWnd, nullptr, TRUE);
        }
        return false;
    }
    if (cell >= 2 && cell <= 5) {
        // Page 3, cell 4 gives 3 * 4 + 4 - 2 = 14.
        End(hWnd, s.page * 4 + cell - 2, true);
        return true;
    }
    return false;
}

void Paint(HWND hWnd)
{
    const ValuePickerState& s = State();
    HDC hdc = BeginPaint(hWnd);
    RECT r;
    GetClientRect(hWnd, &r);
    const int l = r.left, t = r.top, rr = r.right, b = r.bottom;
    SetBrushColor(hdc, PIXEL_black);
    FillBox(hdc, l, t, RECTW(r), RECTH(r));
    SetPenColor(hdc, MakePixel(0, 128, 128));
    SetBkMode(hdc, BM_TRANSPARENT);
    Rectangle(hdc, l + 1, t + 1, rr - 1, b - 1);
    if (s.yearMode) {
        // Four inner lines separate the five rows and three the four columns; the single row below
        // needs six for its seven cells.
        for (int i = 1; i <= 4; ++i) {
            MoveTo(hdc, l, t + i * s.rowHeight);
            LineTo(hdc, rr, t + i * s.rowHeight);
        }
        for (int j = 1; j <= 3; ++j) {
            MoveTo(hdc, l + j * s.cellWidth, t);
            LineTo(hdc, l + j * s.cellWidth, b);
        }
    } else {
        for (int j = 1; j <= 6; ++j) {
            MoveTo(hdc, l + j * s.cellWidth, t);
            LineTo(hdc, l + j * s.cellWidth, b);
        }
    }
    for (int k = 0; s.cellRects && k < Grid().cellCount; ++k) {
        RECT cell = s.cellRects[k];
        if (k == Grid().highlight) {
            SetBrushColor(hdc, PIXEL_darkblue);
            // Inset by one pixel on each side, so the highlight does not cover the grid lines.
            FillBox(hdc, cell.left + 1, cell.top + 1, RECTW(cell) - 2, RECTH(cell) - 2);
            SetTextColor(hdc, PIXEL_yellow);
        } else {
            SetTextColor(hdc, PIXEL_lightwhite);
        }
        DrawText(hdc, s.cellText[k], -1, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // The three nested frames are drawn last, over the ends of the grid lines.
    SetPenColor(hdc, MakePixel(0, 192, 128));
    Rectangle(hdc, l, t, rr - 1, b - 1);
    SetPenColor(hdc, MakePixel(0, 128, 128));
    Rectangle(hdc, l + 1, t + 1, rr - 2, b - 2);
    SetPenColor(hdc, MakePixel(0, 64, 128));
    Rectangle(hdc, l + 2, t + 2, rr - 3, b - 3);
    EndPaint(hWnd, hdc);
}

void KeyUp(HWND hWnd, int code)
{
    ValuePickerGrid& g = Grid();
    const bool year = State().yearMode != 0;
    int highlight = g.highlight;
    switch (code) {
    case SCANCODE_CURSORBLOCKLEFT:
        // In the single row the highlight stops at cell 1, as the label in cell 0 cannot be
        // chosen.
        if (highlight > (year ? 0 : 1))
            --highlight;
        break;
    case SCANCODE_CURSORBLOCKUP:
        if (year) {
            // Moves up one row of four, or stays when that would leave the grid: cell 6 goes to 2,
            // and cell 2 stays. In the single row, up and down act as left and right.
            if (highlight - 4 >= 0)
                highlight -= 4;
        } else if (highlight > 1) {
            --highlight;
        }
        break;
    case SCANCODE_CURSORBLOCKRIGHT:
        if (highlight < (year ? 19 : 6))
            ++highlight;
        break;
    case SCANCODE_CURSORBLOCKDOWN:
        if (year) {
            if (highlight + 4 < 20)
                highlight += 4;
        } else if (highlight < 6) {
            ++highlight;
        }
        break;
    case SCANCODE_ENTER:
        CellAction(hWnd, highlight);
        // Returns without the repaint below: CellAction has either repainted as needed or
        // destroyed the window.
        return;
    case SCANCODE_ESCAPE:
        // Esc takes the highlighted number; on a paging cell it only closes.
        if ((year && highlight >= 0 && highlight < 18) || (!year && highlight >= 2 && highlight <= 5))
            CellAction(hWnd, highlight);
        else
            End(hWnd, 0, false);
        return;
    default:
        return;
    }
    g.highlight = highlight;
    InvalidateRect(hWnd, nullptr, TRUE);
}

} // namespace

// Writes the texts for the current page or first year. It must run again after either changes,
// before the repaint, because Paint only shows the stored texts.
void FillValuePickerCells()
{
    ValuePickerState& s = State();
    if (s.yearMode) {
        for (int k = 0; k < 18; ++k)
            std::snprintf(s.cellText[k], sizeof s.cellText[k], "%d", s.firstYear + k);
        std::snprintf(s.cellText[kYearBackCell], sizeof s.cellText[0], "<<");
        std::snprintf(s.cellText[kYearForwardCell], sizeof s.cellText[0], ">>");
        return;
    }
    const char* label = s.kind == kPickHour ? "Hour" : s.kind == kPickMinute ? "Min" : "Sec";
    std::snprintf(s.cellText[kLabelCell], sizeof s.cellText[0], "%s", label);
    std::snprintf(s.cellText[kPageBackCell], sizeof s.cellText[0], "<<");
    for (int k = 0; k < 4; ++k)
        std::snprintf(s.cellText[2 + k], sizeof s.cellText[0], "%d", s.page * 4 + k);
    std::snprintf(s.cellText[kPageForwardCell], sizeof s.cellText[0], ">>");
}

void LayoutValuePickerCells(HWND hWnd)
{
    ValuePickerState& s = State();
    if (!s.cellRects)
        return;
    RECT client;
    GetClientRect(hWnd, &client);
    const int l = client.left, t = client.top;
    for (int k = 0; k < Grid().cellCount; ++k) {
        if (s.yearMode) {
            // Cells run row by row: cell 6 is row 1, column 2. Neighbours share an edge, and the
            // hit test leaves out the right and bottom edges, so a tap matches one cell at most.
            const int row = k / 4, column = k % 4;
            s.cellRects[k] = RECT {l + column * s.cellWidth, t + row * s.rowHeight, l + (column + 1) * s.cellWidth,
                                   t + (row + 1) * s.rowHeight};
        } else {
            s.cellRects[k] = RECT {l + k * s.cellWidth, t, l + (k + 1) * s.cellWidth, t + s.rowHeight};
        }
    }
}

LRESULT ValuePickerProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ValuePickerState& s = State();
    switch (message) {
    case MSG_INITDIALOG: {
        s.window = hWnd;
        // Sized by the cellCount that ShowValuePicker has set, and freed by ResetState.
        s.cellRects = new RECT[static_cast<size_t>(Grid().cellCount)]();
        if (s.yearMode) {
            // ShowValuePicker set firstYear to the field's year less 8, so this recovers the year
            // before the limits move firstYear.
            int fieldYear = s.firstYear + 8;
            // The grid starts no later than 2038 - 20 = 2018. For field year 2030, 2022 becomes
            // 2018 and the highlight moves from cell 8 to cell 12, provided kValuePickerFirstYear
            // is not above 2018.
            s.firstYear = std::max(std::min(s.firstYear, 2038 - Grid().cellCount), kValuePickerFirstYear);
            Grid().highlight = std::clamp(fieldYear - s.firstYear, 0, 17);
        }
        FillValuePickerCells();
        LayoutValuePickerCells(hWnd);
        return DefaultMainWinProc(hWnd, message, wParam, lParam);
    }
    case MSG_PAINT:
        Paint(hWnd);
        return 0;
    case MSG_ERASEBKGND:
        // No erasing is needed, since Paint fills the whole client area; this avoids flicker.
        return 0;
    case MSG_LBUTTONDOWN: {
        const int x = LOSWORD(static_cast<uintptr_t>(lParam));
        const int y = HISWORD(static_cast<uintptr_t>(lParam));
        for (int k = 0; s.cellRects && k < Grid().cellCount; ++k) {
            const RECT& r = s.cellRects[k];
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
                // When true, the window is destroyed and the rectangles are freed, so neither r
                // nor hWnd may be used any more.
                if (CellAction(hWnd, k))
                    return 0;
                break;
            }
        }
        return DefaultMainWinProc(hWnd, message, wParam, lParam);
    }
    case MSG_KEYUP:
        // The hook gets the key first. The window test drops a key that arrives after the picker
        // has ended.
        if (!PopupKeyUpHookTook(hWnd, wParam, lParam) && s.window == hWnd)
            KeyUp(hWnd, static_cast<int>(LOWORD(wParam)));
        return 0;
    case MSG_KEYDOWN:
        return 0;
    case MSG_DESTROY:
        DestroyAllControls(hWnd);
        return 0;
    default:
        return DefaultMainWinProc(hWnd, message, wParam, lParam);
    }
}

int ShowValuePicker(HWND field, int right, int top, int cellWidth, int kind, int below)
{
    // Must come before the new values are stored, because closing resets the shared state and
    // frees the old rectangles.
    if (State().window != HWND_NULL)
        CloseValuePicker(State().window);
    ValuePickerState& s = State();
    ValuePickerGrid& g = Grid();
    s.field = field;
    s.kind = kind;
    s.cellWidth = cellWidth;
    RECT fieldRect;
    GetWindowRect(field, &fieldRect);
    s.rowHeight = RECTH(fieldRect);
    const int number = static_cast<int>(SendMessage(field, CB_GETSPINVALUE, 0, 0));
    s.page = number / 4;
    int width, height;
    if (kind == kPickYear) {
        s.yearMode = 1;
        s.rows = 5;
        g.columns = 4;
        g.cellCount = 20;
        // Places the field's year in cell 8, the first cell of the third row; MSG_INITDIALOG may
        // still shift it.
        s.firstYear = number - 8;
        width = 4 * cellWidth;
        height = 5 * s.rowHeight;
    } else {
        s.yearMode = 0;
        s.rows = kind == kPickHour ? 6 : 15;
        g.cellCount = 7;
        // Together with the page this marks the current number: 14 gives page 3 and cell 14 % 4 +
        // 2 = 4.
        g.highlight = number % 4 + 2;
        width = 7 * cellWidth;
        height = s.rowHeight;
    }
    const int y = below ? top + s.rowHeight + 3 : top - s.rowHeight - 3;
    // The right edge is given, so the window grows to the left with its width.
    const int x = right - width;

    static CTRLDATA control {CTRL_STATIC, WS_CHILD, 0, 0, 1, 1, 0x1234, "", 0, 0};
    DLGTEMPLATE dialog {0, 0, x, y, width, height, "", nullptr, nullptr, 1, &control, 0};
    dialog.dwStyle = WS_VISIBLE;
    // The state has to be complete by now, as the procedure lays out the cells from it while
    // handling MSG_INITDIALOG.
    const HWND window = CreateMainWindowIndirectParam(&dialog, GetMainWindowHandle(field), ValuePickerProc, 0);
    if (window == HWND_INVALID)
        ResetState();
    return 0;
}

void CloseValuePicker(HWND hWnd)
{
    // Ignores a handle that is not the open picker, so a caller may pass one it kept from an
    // earlier picker.
    if (hWnd == HWND_NULL || hWnd != State().window)
        return;
    End(hWnd, 0, false);
}

HWND GetValuePickerWindow()
{
    return State().window;
}
