// Basic types and numbers of the cart's GUI toolkit: handles, messages,
// scan codes, window styles and the standard pixel table. Program message
// numbers of the cart (0x144, 0x2801.., 0x3807 ...) lie outside the ranges
// used here, and MSG_USER marks where programs may start.
#pragma once

#include <cstdint>

using HWND = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using DWORD = unsigned long;  // pointer-sized, so additional data may hold a pointer
using UINT = unsigned int;
using BOOL = int;
using gal_pixel = uint32_t;  // 0x00RRGGBB
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Handles are numbers handed out once, so a stale handle is refused
// instead of reaching a freed window.
constexpr HWND HWND_NULL = 0;
constexpr HWND HWND_DESKTOP = 1;
constexpr HWND HWND_INVALID = ~static_cast<HWND>(0);

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using NOTIFPROC = void (*)(HWND hwnd, int id, int nc, DWORD addData);

struct RECT {
    int left, top, right, bottom;
};
struct POINT {
    int x, y;
};
struct SIZE {
    int cx, cy;
};
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Rectangles include left and top and exclude right and bottom.
bool IsRectEmpty(const RECT& r);
// Results: true with the overlap in out (may be null) when a and b overlap.
bool IntersectRect(RECT* out, const RECT& a, const RECT& b);
RECT UnionRect(const RECT& a, const RECT& b);
bool PtInRect(const RECT& r, int x, int y);
void OffsetRect(RECT* r, int dx, int dy);

inline int RECTW(const RECT& r) { return r.right - r.left; }
inline int RECTH(const RECT& r) { return r.bottom - r.top; }
constexpr WPARAM MAKELONG(unsigned low, unsigned high)
{
    return (low & 0xFFFF) | ((high & 0xFFFF) << 16);
}
constexpr unsigned LOWORD(uintptr_t v) { return v & 0xFFFF; }
constexpr unsigned HIWORD(uintptr_t v) { return (v >> 16) & 0xFFFF; }
// Signed pointer coordinates packed in a second parameter.
constexpr int LOSWORD(uintptr_t v) { return static_cast<int16_t>(v & 0xFFFF); }
constexpr int HISWORD(uintptr_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

// Messages.
enum : UINT {
    MSG_NULL = 0x0000,
    MSG_LBUTTONDOWN = 0x0001,
    MSG_LBUTTONUP = 0x0002,
    MSG_LBUTTONDBLCLK = 0x0003,
    MSG_MOUSEMOVE = 0x0004,
    MSG_RBUTTONDOWN = 0x0005,
    MSG_RBUTTONUP = 0x0006,
    MSG_KEYDOWN = 0x0010,
    MSG_CHAR = 0x0011,
    MSG_KEYUP = 0x0012,
    MSG_SETFOCUS = 0x0030,
    MSG_KILLFOCUS = 0x0031,
    MSG_ACTIVE = 0x0033,
    MSG_CREATE = 0x0060,
    MSG_DESTROY = 0x0063,
    MSG_CLOSE = 0x0066,
    MSG_INITDIALOG = 0x0072,
    MSG_GETDLGCODE = 0x0073,
    MSG_ERASEBKGND = 0x00B0,
    MSG_PAINT = 0x00B1,
    MSG_SETTEXT = 0x00B5,
    MSG_GETTEXT = 0x00B6,
    MSG_GETTEXTLENGTH = 0x00B7,
    MSG_ENABLE = 0x00B8,
    MSG_FONTCHANGED = 0x00B9,
    MSG_ERASEDESKTOP = 0x00D0,  // the desktop repaints its background
    MSG_COMMAND = 0x0120,
    MSG_TIMER = 0x0130,
    MSG_QUIT = 0x0140,
    MSG_USER = 0x0800,
};

// Dialog codes answered to MSG_GETDLGCODE.
enum : int {
    DLGC_WANTARROWS = 0x0001,
    DLGC_WANTTAB = 0x0002,
    DLGC_WANTALLKEYS = 0x0004,
    DLGC_WANTCHARS = 0x0008,
    DLGC_WANTENTER = 0x0010,
    DLGC_HASSETSEL = 0x0080,
    DLGC_DEFPUSHBUTTON = 0x0100,
    DLGC_PUSHBUTTON = 0x0200,
    DLGC_RADIOBUTTON = 0x0400,
    DLGC_3STATE = 0x0800,
    DLGC_STATIC = 0x1000,
    DLGC_BUTTON = 0x2000,
};

// Key flags in the second parameter of key messages.
enum : DWORD {
    KS_REPEATED = 0x00000800,
    KS_LEFTSHIFT = 0x00000010,
    KS_RIGHTSHIFT = 0x00000020,
    KS_SHIFT = KS_LEFTSHIFT | KS_RIGHTSHIFT,
};

// Key state (pointer buttons) in the first parameter of pointer messages.
enum : DWORD {
    KS_LEFTBUTTON = 0x00001000,
    KS_RIGHTBUTTON = 0x00002000,
};

// Scan codes: the Linux input key codes.
enum : int {
    SCANCODE_ESCAPE = 1,
    SCANCODE_1 = 2,
    SCANCODE_2 = 3,
    SCANCODE_3 = 4,
    SCANCODE_4 = 5,
    SCANCODE_5 = 6,
    SCANCODE_6 = 7,
    SCANCODE_7 = 8,
    SCANCODE_8 = 9,
    SCANCODE_9 = 10,
    SCANCODE_0 = 11,
    SCANCODE_MINUS = 12,
    SCANCODE_EQUAL = 13,
    SCANCODE_BACKSPACE = 14,
    SCANCODE_TAB = 15,
    SCANCODE_Q = 16,
    SCANCODE_W = 17,
    SCANCODE_E = 18,
    SCANCODE_R = 19,
    SCANCODE_T = 20,
    SCANCODE_Y = 21,
    SCANCODE_U = 22,
    SCANCODE_I = 23,
    SCANCODE_O = 24,
    SCANCODE_P = 25,
    SCANCODE_BRACKET_LEFT = 26,
    SCANCODE_BRACKET_RIGHT = 27,
    SCANCODE_ENTER = 28,
    SCANCODE_LEFTCONTROL = 29,
    SCANCODE_A = 30,
    SCANCODE_S = 31,
    SCANCODE_D = 32,
    SCANCODE_F = 33,
    SCANCODE_G = 34,
    SCANCODE_H = 35,
    SCANCODE_J = 36,
    SCANCODE_K = 37,
    SCANCODE_L = 38,
    SCANCODE_SEMICOLON = 39,
    SCANCODE_APOSTROPHE = 40,
    SCANCODE_GRAVE = 41,
    SCANCODE_LEFTSHIFT = 42,
    SCANCODE_BACKSLASH = 43,
    SCANCODE_Z = 44,
    SCANCODE_X = 45,
    SCANCODE_C = 46,
    SCANCODE_V = 47,
    SCANCODE_B = 48,
    SCANCODE_N = 49,
    SCANCODE_M = 50,
    SCANCODE_COMMA = 51,
    SCANCODE_PERIOD = 52,
    SCANCODE_SLASH = 53,
    SCANCODE_RIGHTSHIFT = 54,
    SCANCODE_SPACE = 57,
    SCANCODE_HOME = 102,
    SCANCODE_CURSORBLOCKUP = 103,
    SCANCODE_PAGEUP = 104,
    SCANCODE_CURSORBLOCKLEFT = 105,
    SCANCODE_CURSORBLOCKRIGHT = 106,
    SCANCODE_END = 107,
    SCANCODE_CURSORBLOCKDOWN = 108,
    SCANCODE_PAGEDOWN = 109,
    SCANCODE_INSERT = 110,
    SCANCODE_REMOVE = 111,
    SCANCODE_PAUSE = 119,
    SCANCODE_LEFTWIN = 125,
    SCANCODE_RIGHTWIN = 126,
    SCANCODE_MENU = 127,
    NR_KEYS = 128,
};

// Window styles.
enum : DWORD {
    WS_NONE = 0x00000000,
    WS_CHILD = 0x40000000,
    WS_VISIBLE = 0x08000000,
    WS_DISABLED = 0x04000000,
    WS_CAPTION = 0x20000000,
    WS_BORDER = 0x00400000,
    WS_TABSTOP = 0x00010000,
    WS_GROUP = 0x00020000,
};
enum : DWORD {
    WS_EX_NONE = 0x00000000,
    WS_EX_TRANSPARENT = 0x00002000,
    WS_EX_TOPMOST = 0x00000004,
};

// Command identifiers of dialogs.
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
};

// ShowWindow commands.
enum : int {
    SW_HIDE = 0x0000,
    SW_SHOW = 0x0010,
    SW_SHOWNORMAL = 0x0100,
};

// The standard pixel table.
constexpr gal_pixel MakePixel(unsigned r, unsigned g, unsigned b)
{
    return ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}
constexpr gal_pixel PIXEL_black = MakePixel(0, 0, 0);
constexpr gal_pixel PIXEL_darkred = MakePixel(128, 0, 0);
constexpr gal_pixel PIXEL_darkgreen = MakePixel(0, 128, 0);
constexpr gal_pixel PIXEL_darkyellow = MakePixel(128, 128, 0);
constexpr gal_pixel PIXEL_darkblue = MakePixel(0, 0, 128);
constexpr gal_pixel PIXEL_darkmagenta = MakePixel(128, 0, 128);
constexpr gal_pixel PIXEL_darkcyan = MakePixel(0, 128, 128);
constexpr gal_pixel PIXEL_lightgray = MakePixel(192, 192, 192);
constexpr gal_pixel PIXEL_darkgray = MakePixel(128, 128, 128);
constexpr gal_pixel PIXEL_red = MakePixel(255, 0, 0);
constexpr gal_pixel PIXEL_green = MakePixel(0, 255, 0);
constexpr gal_pixel PIXEL_yellow = MakePixel(255, 255, 0);
constexpr gal_pixel PIXEL_blue = MakePixel(0, 0, 255);
constexpr gal_pixel PIXEL_magenta = MakePixel(255, 0, 255);
constexpr gal_pixel PIXEL_cyan = MakePixel(0, 255, 255);
constexpr gal_pixel PIXEL_lightwhite = MakePixel(255, 255, 255);
