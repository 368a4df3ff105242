/*
 * Shows a grid of items over a selector and sends the chosen position to the parent window.
 * Opening chooses the grid, creates a hidden window, measures the texts with it, builds the cells
 * and only then shows it. Taps and keys both finish through the same closing function, which
 * reports the choice and destroys the window. All state sits in one shared record, so just one
 * list can be open, and opening another closes the first without a report. Items run down the
 * columns: index = column * rows + row.
 */
#include "cart/shell/PopupSelect.h"

#include "cart/shell/DialogKit.h"

#include <algorithm>

namespace {

constexpr int kRowHeight = 40;
// Room beside an item's text inside its cell: the highlight's edge and a
// little air.
constexpr int kTextMargin = 4;

struct PopupList {
    HWND window = HWND_NULL;
    HWND parent = HWND_NULL;
    std::vector<std::string> items;
    // One client-coordinate rectangle per item, filled only after the window exists and emptied on
    // closing.
    std::vector<RECT> cells;
    int highlight = 0;
    PopupListLayout layout {1, 1};
};

PopupList g_list;

int Count()
{
    return static_cast<int>(g_list.items.size());
}

void Paint(HWND hWnd)
{
    HDC hdc = BeginPaint(hWnd);
    RECT r;
    GetClientRect(hWnd, &r);
    SetBrushColor(hdc, PIXEL_black);
    FillBox(hdc, 0, 0, RECTW(r), RECTH(r));
    SetBkMode(hdc, BM_TRANSPARENT);
    for (int i = 0; i < Count(); ++i) {
        RECT cell = g_list.cells[static_cast<size_t>(i)];
        if (i == g_list.highlight) {
            SetBrushColor(hdc, PIXEL_darkblue);
            FillBox(hdc, cell.left + 1, cell.top + 1, RECTW(cell) - 2, RECTH(cell) - 2);
        }
        SetTextColor(hdc, i == g_list.highlight ? PIXEL_yellow : PIXEL_lightwhite);
        DrawText(hdc, g_list.items[static_cast<size_t>(i)].c_str(), -1, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    SetPenColor(hdc, MakePixel(0, 128, 128));
    Rectangle(hdc, 0, 0, r.right - 1, r.bottom - 1);
    Rectangle(hdc, 1, 1, r.right - 2, r.bottom - 2);
    EndPaint(hWnd, hdc);
}

void Move(int row, int column)
{
    // A move off the grid or onto an unused cell is dropped, with no wrap-around. Five items make
    // 2 columns of 3 rows: going right from index 2 gives 1 * 3 + 2 = 5, which is no item, so the
    // highlight stays.
    const int index = column * g_list.layout.rows + row;
    if (row < 0 || row >= g_list.layout.rows || column < 0 || column >= g_list.layout.columns || index >= Count())
        return;
    g_list.highlight = index;
    InvalidateRect(g_list.window, nullptr, TRUE);
}

LRESULT PopupProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_PAINT:
        Paint(hWnd);
        return 0;
    case MSG_ERASEBKGND:
        // Paint fills the whole client area itself, so erasing first would only add flicker.
        return 0;
    case MSG_LBUTTONDOWN: {
        const int x = LOSWORD(static_cast<uintptr_t>(lParam));
        const int y = HISWORD(static_cast<uintptr_t>(lParam));
        for (int i = 0; i < Count(); ++i) {
            const RECT& c = g_list.cells[static_cast<size_t>(i)];
            if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) {
                // Closing empties the cells, which leaves c dangling, so the handler returns at
                // once.
                ClosePopupList(i);
                return 0;
            }
        }
        return 0;
    }
    case MSG_KEYUP: {
        if (PopupKeyUpHookTook(hWnd, wParam, lParam))
            return 0;
        if (g_list.window != hWnd)
            return 0; // closed under the hook's dialog
        const int rows = g_list.layout.rows;
        // The reverse of the index formula in Move: with 3 rows, highlight 4 is row 1, column 1.
        const int row = g_list.highlight % rows;
        const int column = g_list.highlight / rows;
        switch (static_cast<int>(LOWORD(wParam))) {
        case SCANCODE_CURSORBLOCKUP:
            Move(row - 1, column);
            break;
        case SCANCODE_CURSORBLOCKDOWN:
            Move(row + 1, column);
            break;
        case SCANCODE_CURSORBLOCKLEFT:
            Move(row, column - 1);
            break;
        case SCANCODE_CURSORBLOCKRIGHT:
            Move(row, column + 1);
            break;
        case SCANCODE_ENTER:
        case SCANCODE_ESCAPE:
            ClosePopupList(g_list.highlight);
            break;
        default:
            break;
        }
        return 0;
    }
    case MSG_KEYDOWN:
        // Keys act on release; the press is swallowed.
        return 0;
    default:
        return DefaultMainWinProc(hWnd, message, wParam, lParam);
    }
}

} // namespace

// Rows are rounded up so that every item gets a cell: 3 items give 1 column of 3, 7 give 2 of 4,
// 10 give 3 of 4. The row count is at least 1 even for no items, as other code divides by it.
PopupListLayout PopupListLayoutFor(int count)
{
    if (count < 4)
        return {1, std::max(count, 1)};
    if (count <= 9)
        return {2, (count - 1) / 2 + 1};
    return {3, (count - 1) / 3 + 1};
}

HWND ShowPopupList(HWND parent, HWND selector, const std::vector<std::string>& items, int current)
{
    if (IsPopupListOpen())
        ClosePopupList(-1);
    // This also guards the clamp below, which needs an upper bound of at least 0.
    if (items.empty())
        return HWND_INVALID;
    RECT field;
    GetWindowRect(selector, &field);
    int x = 0, y = 0;
    ClientToScreen(selector, &x, &y);
    g_list.items = items;
    g_list.parent = parent;
    g_list.layout = PopupListLayoutFor(Count());
    g_list.highlight = std::clamp(current, 0, Count() - 1);
    const int rows = g_list.layout.rows;
    const int columns = g_list.layout.columns;
    // The extra 4 pixels are the two-pixel frame at top and bottom; the cells start at offset 2
    // for the same reason.
    const int height = rows * kRowHeight + 4;
    int top = y + RECTH(field);
    // Opens above the selector when there is no room below. With y 500, a field 30 high and 3
    // rows, the height is 124 and the bottom would be 654, so the top becomes 376.
    if (top + height > 600)
        top = std::max(0, y - height);
    MAINWINCREATE create {};
    create.dwStyle = WS_NONE;
    create.spCaption = "";
    create.MainWindowProc = PopupProc;
    create.lx = x;
    create.ty = top;
    create.rx = x + RECTW(field);
    create.by = top + height;
    create.iBkColor = PIXEL_black;
    create.hHosting = GetMainWindowHandle(parent);
    // The style leaves out WS_VISIBLE on purpose: painting and taps index the cells by item, and
    // those are not built until further down.
    g_list.window = CreateMainWindow(&create);
    if (g_list.window == HWND_INVALID) {
        // IsPopupListOpen compares with HWND_NULL only, so an invalid handle left here would count
        // as an open list.
        g_list.window = HWND_NULL;
        return HWND_INVALID;
    }
    // The list takes the selector's width, wider when an item would not
    // show whole, and stays on the screen.
    int width = RECTW(field);
    int cellWidth = (width - 4) / columns;
    int needed = 0;
    HDC hdc = GetClientDC(g_list.window);
    for (const std::string& item : g_list.items) {
        SIZE extent {0, 0};
        GetTextExtent(hdc, item.c_str(), -1, &extent);
        needed = std::max(needed, static_cast<int>(extent.cx) + 2 * kTextMargin);
    }
    ReleaseDC(hdc);
    // The widest item sets the width of every column, and the window grows to match.
    if (needed > cellWidth) {
        cellWidth = needed;
        width = columns * cellWidth + 4;
    }
    RECT screen;
    GetWindowRect(HWND_DESKTOP, &screen);
    // Moves left when the right edge would leave the screen: x 900 with width 200 on a 1024-wide
    // screen gives 824.
    const int left = std::max(0, std::min(x, static_cast<int>(screen.right) - width));
    g_list.cells.clear();
    for (int i = 0; i < Count(); ++i) {
        const int column = i / rows;
        const int row = i % rows;
        g_list.cells.push_back(RECT {2 + column * cellWidth, 2 + row * kRowHeight, 2 + (column + 1) * cellWidth,
                                     2 + (row + 1) * kRowHeight});
    }
    MoveWindow(g_list.window, left, top, width, height, FALSE);
    ShowWindow(g_list.window, SW_SHOWNORMAL);
    return g_list.window;
}

void ClosePopupList(int selection)
{
    const HWND window = g_list.window;
    if (window == HWND_NULL)
        return;
    // Cleared before the parent is told. SendMessage waits for the parent's handler, which may
    // open a new list; the local handle makes sure the old window is the one destroyed afterwards.
    g_list.window = HWND_NULL;
    g_list.cells.clear();
    if (selection >= 0 && g_list.parent != HWND_NULL)
        SendMessage(g_list.parent, MSG_CART_VALUE_CHOSEN, static_cast<WPARAM>(window), static_cast<LPARAM>(selection));
    DestroyMainWindow(window);
}

bool IsPopupListOpen()
{
    return g_list.window != HWND_NULL;
}
