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
using DWORD = unsigned long; // pointer-sized, so additional data may hold a pointer
using UINT = unsigned int;
using BOOL = int;
using gal_pixel = uint32_t; // 0x00RRGGBB
// BOOL is a plain int, so a result may be true with a value other than 1; test against FALSE or
// zero rather than comparing with TRUE.
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Handles are numbers handed out once, so a stale handle is refused
// instead of reaching a freed window.
constexpr HWND HWND_NULL = 0;
// The values 0, 1 and all bits set carry special meanings, so no ordinary window may use them as
// its handle.
constexpr HWND HWND_DESKTOP = 1;
// This is nonzero, so a bare test such as if (hwnd) lets it through; code that can receive it must
// compare with it as well as with HWND_NULL.
constexpr HWND HWND_INVALID = ~static_cast<HWND>(0);

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using NOTIFPROC = void (*)(HWND hwnd, int id, int nc, DWORD addData);
// See SetDialogKeyUpHook (Gui.h).
using DialogKeyUpHook = bool (*)(HWND hDlg, WPARAM wParam, LPARAM lParam, int& mark);

// The last two members are a corner, not a size: {10, 20, 110, 50} is 100 wide and 30 high.
struct RECT {
    int left, top, right, bottom;
};
struct POINT {
    int x, y;
};
struct SIZE {
    int cx, cy;
};
// The members stand in the same order as the parameters of WNDPROC, so one record holds everything
// a window procedure is called with.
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
// For {0, 0, 10, 10} the point (9, 9) is inside and (10, 10) is not, so two rectangles sharing an
// edge never both hold the same point.
bool PtInRect(const RECT& r, int x, int y);
void OffsetRect(RECT* r, int dx, int dy);

// No 1 is added because right is excluded: left 10 and right 110 cover columns 10 to 109, which is
// 100. The result is not clamped, so it is negative when right lies before left.
inline int RECTW(const RECT& r)
{
    return r.right - r.left;
}
inline int RECTH(const RECT& r)
{
    return r.bottom - r.top;
}
// Each half keeps only its low 16 bits, so larger values are cut without notice. A negative
// coordinate survives if it fits in 16 bits: -5 is stored as 0xFFFB, and LOSWORD or HISWORD
// restores it. MAKELONG(100, 2) gives 0x00020064.
constexpr WPARAM MAKELONG(unsigned low, unsigned high)
{
    return (low & 0xFFFF) | ((high & 0xFFFF) << 16);
}
// The half comes back without a sign: an identifier of -1 packed by MAKELONG reads as 65535 here.
// Use LOSWORD where negative values can occur.
constexpr unsigned LOWORD(uintptr_t v)
{
    return v & 0xFFFF;
}
constexpr unsigned HIWORD(uintptr_t v)
{
    // The mask after the shift matters where uintptr_t has 64 bits: it drops everything above bit
    // 31, such as the ones left by sign extension of a negative LPARAM.
    return (v >> 16) & 0xFFFF;
}
// Signed pointer coordinates packed in a second parameter.
constexpr int LOSWORD(uintptr_t v)
{
    // The cast to int16_t turns the top bit of the half into a sign, so 0xFFFB becomes -5. The
    // result ranges from -32768 to 32767.
    return static_cast<int16_t>(v & 0xFFFF);
}
constexpr int HISWORD(uintptr_t v)
{
    // For 0xFFF60014 the shift and mask leave 0xFFF6, which the cast reads as -10, while LOSWORD
    // gives 20.
    return static_cast<int16_t>((v >> 16) & 0xFFFF);
}

// Messages.
inline constexpr UINT MSG_NULL = 0x0000;
inline constexpr UINT MSG_LBUTTONDOWN = 0x0001;
inline constexpr UINT MSG_LBUTTONUP = 0x0002;
inline constexpr UINT MSG_LBUTTONDBLCLK = 0x0003;
inline constexpr UINT MSG_MOUSEMOVE = 0x0004;
inline constexpr UINT MSG_RBUTTONDOWN = 0x0005;
inline constexpr UINT MSG_RBUTTONUP = 0x0006;
inline constexpr UINT MSG_KEYDOWN = 0x0010;
inline constexpr UINT MSG_CHAR = 0x0011;
inline constexpr UINT MSG_KEYUP = 0x0012;
inline constexpr UINT MSG_SETFOCUS = 0x0030;
inline constexpr UINT MSG_KILLFOCUS = 0x0031;
inline constexpr UINT MSG_ACTIVE = 0x0033;
inline constexpr UINT MSG_CREATE = 0x0060;
inline constexpr UINT MSG_DESTROY = 0x0063;
inline constexpr UINT MSG_CLOSE = 0x0066;
inline constexpr UINT MSG_INITDIALOG = 0x0072;
inline constexpr UINT MSG_GETDLGCODE = 0x0073;
// EM_GETSEL is written as 0x00B0 + 0x0F00 in GuiControls.h; without that offset it would have this
// same number.
inline constexpr UINT MSG_ERASEBKGND = 0x00B0;
inline constexpr UINT MSG_PAINT = 0x00B1;
inline constexpr UINT MSG_SETTEXT = 0x00B5;
inline constexpr UINT MSG_GETTEXT = 0x00B6;
inline constexpr UINT MSG_GETTEXTLENGTH = 0x00B7;
inline constexpr UINT MSG_ENABLE = 0x00B8;
inline constexpr UINT MSG_FONTCHANGED = 0x00B9;
inline constexpr UINT MSG_ERASEDESKTOP = 0x00D0; // the desktop repaints its background
inline constexpr UINT MSG_COMMAND = 0x0120;
inline constexpr UINT MSG_TIMER = 0x0130;
inline constexpr UINT MSG_QUIT = 0x0140;
// Some control messages in GuiControls.h also lie above this start, such as STM_SETIMAGE (0x0F00)
// and EM_GETSEL (0x0FB0), so a program message sent to a control must avoid their numbers.
inline constexpr UINT MSG_USER = 0x0800;

// Dialog codes answered to MSG_GETDLGCODE.
inline constexpr int DLGC_WANTARROWS = 0x0001;
// Each code is a bit of its own, so one answer can join several: DLGC_WANTARROWS | DLGC_WANTCHARS
// is 0x0009. Test for a code with &, not ==.
inline constexpr int DLGC_WANTTAB = 0x0002;
inline constexpr int DLGC_WANTALLKEYS = 0x0004;
inline constexpr int DLGC_WANTCHARS = 0x0008;
inline constexpr int DLGC_WANTENTER = 0x0010;
inline constexpr int DLGC_HASSETSEL = 0x0080;
inline constexpr int DLGC_DEFPUSHBUTTON = 0x0100;
inline constexpr int DLGC_PUSHBUTTON = 0x0200;
inline constexpr int DLGC_RADIOBUTTON = 0x0400;
inline constexpr int DLGC_3STATE = 0x0800;
inline constexpr int DLGC_STATIC = 0x1000;
inline constexpr int DLGC_BUTTON = 0x2000;

// Key flags in the second parameter of key messages.
inline constexpr DWORD KS_REPEATED = 0x00000800;
inline constexpr DWORD KS_LEFTSHIFT = 0x00000010;
inline constexpr DWORD KS_RIGHTSHIFT = 0x00000020;
// A nonzero result of & with this mask means at least one shift key; comparing for equality would
// demand both.
inline constexpr DWORD KS_SHIFT = KS_LEFTSHIFT | KS_RIGHTSHIFT;

// Key state (pointer buttons) in the first parameter of pointer messages.
inline constexpr DWORD KS_LEFTBUTTON = 0x00001000;
inline constexpr DWORD KS_RIGHTBUTTON = 0x00002000;

// Scan codes: the Linux input key codes.
inline constexpr int SCANCODE_ESCAPE = 1;
inline constexpr int SCANCODE_1 = 2;
inline constexpr int SCANCODE_2 = 3;
inline constexpr int SCANCODE_3 = 4;
inline constexpr int SCANCODE_4 = 5;
inline constexpr int SCANCODE_5 = 6;
inline constexpr int SCANCODE_6 = 7;
inline constexpr int SCANCODE_7 = 8;
inline constexpr int SCANCODE_8 = 9;
inline constexpr int SCANCODE_9 = 10;
// The zero key comes after 9, so code minus 1 gives the digit for 1 to 9 but 10 here; (code - 1) %
// 10 covers all ten.
inline constexpr int SCANCODE_0 = 11;
inline constexpr int SCANCODE_MINUS = 12;
inline constexpr int SCANCODE_EQUAL = 13;
inline constexpr int SCANCODE_BACKSPACE = 14;
inline constexpr int SCANCODE_TAB = 15;
// Letters are numbered along the keyboard rows, not alphabetically, so a character cannot be
// computed from a code and needs a table.
inline constexpr int SCANCODE_Q = 16;
inline constexpr int SCANCODE_W = 17;
inline constexpr int SCANCODE_E = 18;
inline constexpr int SCANCODE_R = 19;
inline constexpr int SCANCODE_T = 20;
inline constexpr int SCANCODE_Y = 21;
inline constexpr int SCANCODE_U = 22;
inline constexpr int SCANCODE_I = 23;
inline constexpr int SCANCODE_O = 24;
inline constexpr int SCANCODE_P = 25;
inline constexpr int SCANCODE_BRACKET_LEFT = 26;
inline constexpr int SCANCODE_BRACKET_RIGHT = 27;
inline constexpr int SCANCODE_ENTER = 28;
inline constexpr int SCANCODE_LEFTCONTROL = 29;
inline constexpr int SCANCODE_A = 30;
inline constexpr int SCANCODE_S = 31;
inline constexpr int SCANCODE_D = 32;
inline constexpr int SCANCODE_F = 33;
inline constexpr int SCANCODE_G = 34;
inline constexpr int SCANCODE_H = 35;
inline constexpr int SCANCODE_J = 36;
inline constexpr int SCANCODE_K = 37;
inline constexpr int SCANCODE_L = 38;
inline constexpr int SCANCODE_SEMICOLON = 39;
inline constexpr int SCANCODE_APOSTROPHE = 40;
inline constexpr int SCANCODE_GRAVE = 41;
inline constexpr int SCANCODE_LEFTSHIFT = 42;
inline constexpr int SCANCODE_BACKSLASH = 43;
inline constexpr int SCANCODE_Z = 44;
inline constexpr int SCANCODE_X = 45;
inline constexpr int SCANCODE_C = 46;
inline constexpr int SCANCODE_V = 47;
inline constexpr int SCANCODE_B = 48;
inline constexpr int SCANCODE_N = 49;
inline constexpr int SCANCODE_M = 50;
inline constexpr int SCANCODE_COMMA = 51;
inline constexpr int SCANCODE_PERIOD = 52;
inline constexpr int SCANCODE_SLASH = 53;
inline constexpr int SCANCODE_RIGHTSHIFT = 54;
inline constexpr int SCANCODE_SPACE = 57;
inline constexpr int SCANCODE_HOME = 102;
inline constexpr int SCANCODE_CURSORBLOCKUP = 103;
inline constexpr int SCANCODE_PAGEUP = 104;
// The four arrow codes are not consecutive: page up (104) and end (107) fall between them, so a
// range check from 103 to 108 would catch those too.
inline constexpr int SCANCODE_CURSORBLOCKLEFT = 105;
inline constexpr int SCANCODE_CURSORBLOCKRIGHT = 106;
inline constexpr int SCANCODE_END = 107;
inline constexpr int SCANCODE_CURSORBLOCKDOWN = 108;
inline constexpr int SCANCODE_PAGEDOWN = 109;
inline constexpr int SCANCODE_INSERT = 110;
inline constexpr int SCANCODE_REMOVE = 111;
inline constexpr int SCANCODE_PAUSE = 119;
inline constexpr int SCANCODE_LEFTWIN = 125;
inline constexpr int SCANCODE_RIGHTWIN = 126;
inline constexpr int SCANCODE_MENU = 127;
// One more than the highest code named here, so an array of this size takes indices 0 to 127.
// Linux also defines higher key codes, which must be checked against this before indexing.
inline constexpr int NR_KEYS = 128;

// Window styles.
inline constexpr DWORD WS_NONE = 0x00000000;
// The WS_ bits used here start at 0x00010000, while the control styles in GuiControls.h stay
// within the low 16 bits, so both can be ORed into one DWORD.
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x08000000;
inline constexpr DWORD WS_DISABLED = 0x04000000;
inline constexpr DWORD WS_CAPTION = 0x20000000;
inline constexpr DWORD WS_BORDER = 0x00400000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_EX_NONE = 0x00000000;
// Extended styles need a word of their own: this bit equals ES_NUMBER, and WS_EX_TOPMOST equals
// BS_RADIOBUTTON.
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00002000;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000004;

// Command identifiers of dialogs.
inline constexpr int IDOK = 1;
// A notification code of 0, such as BN_CLICKED, leaves the high half empty, so the first parameter
// of MSG_COMMAND is then just the identifier: MAKELONG(IDCANCEL, 0) is 2.
inline constexpr int IDCANCEL = 2;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0x0000;
inline constexpr int SW_SHOW = 0x0010;
inline constexpr int SW_SHOWNORMAL = 0x0100;

// The standard pixel table.
constexpr gal_pixel MakePixel(unsigned r, unsigned g, unsigned b)
{
    // Components wrap rather than saturate: 256 becomes 0. MakePixel(128, 128, 0) gives
    // 0x00808000, and the top byte is always zero.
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
// 0x00FFFFFF is the largest value MakePixel can return; a pixel with anything in its top byte
// equals none of these constants.
constexpr gal_pixel PIXEL_lightwhite = MakePixel(255, 255, 255);
