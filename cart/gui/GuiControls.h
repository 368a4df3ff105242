// Styles, messages and notification codes of the toolkit's controls:
// "static", "button", "sledit" and "edit", "menubutton", "combobox", "listbox", "progressbar", "trackbar" and "scrollbar". A control reports to its parent with MSG_COMMAND (first
// parameter: identifier in the low half, notification code in the high
// half; second parameter: the control) unless a notification callback is set.
#pragma once

#include "cart/gui/GuiTypes.h"

#define CTRL_STATIC "static"
#define CTRL_BUTTON "button"
#define CTRL_SLEDIT "sledit"
#define CTRL_EDIT "edit"
#define CTRL_MENUBUTTON "menubutton"
#define CTRL_COMBOBOX "combobox"
#define CTRL_LISTBOX "listbox"
#define CTRL_PROGRESSBAR "progressbar"
#define CTRL_TRACKBAR "trackbar"
#define CTRL_SCROLLBAR "scrollbar"

// Static.
inline constexpr DWORD SS_SIMPLE = 0x0000;
inline constexpr DWORD SS_LEFT = 0x0001;
inline constexpr DWORD SS_CENTER = 0x0002;
inline constexpr DWORD SS_RIGHT = 0x0003;
inline constexpr DWORD SS_BITMAP = 0x0004;
inline constexpr DWORD SS_GROUPBOX = 0x0005;
inline constexpr DWORD SS_TYPEMASK = 0x000F;
inline constexpr DWORD SS_CENTERIMAGE = 0x0100;
inline constexpr DWORD SS_NOTIFY = 0x0200;
inline constexpr DWORD SS_NOWORDWRAP = 0x0400;
inline constexpr UINT STM_SETIMAGE = 0x0F00; // first parameter: BITMAP*; result: the old one
inline constexpr UINT STM_GETIMAGE = 0x0F01;
inline constexpr int STN_CLICKED = 0;
inline constexpr int STN_DBLCLK = 1;

// Button.
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_RADIOBUTTON = 0x0004;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0006;
inline constexpr DWORD BS_TYPEMASK = 0x000F;
inline constexpr DWORD BS_BITMAP = 0x0080; // drawn from its own picture (first additional data)
inline constexpr DWORD BS_PUSHLIKE = 0x1000;
inline constexpr DWORD BS_NOTIFY = 0x4000;
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_GETSTATE = 0x00F2;
inline constexpr UINT BM_SETSTATE = 0x00F3;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr UINT BM_SETIMAGE = 0x00F7;
inline constexpr int BST_UNCHECKED = 0x0000;
inline constexpr int BST_CHECKED = 0x0001;
inline constexpr int BST_PUSHED = 0x0004;
inline constexpr int BST_FOCUS = 0x0008;
inline constexpr int BN_CLICKED = 0;
inline constexpr int BN_PUSHED = 2;
inline constexpr int BN_UNPUSHED = 3;
inline constexpr int BN_SETFOCUS = 6;
inline constexpr int BN_KILLFOCUS = 7;

// Single-line edit ("sledit" and "edit").
inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_CENTER = 0x0001;
inline constexpr DWORD ES_RIGHT = 0x0002;
inline constexpr DWORD ES_PASSWORD = 0x0020;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_NUMBER = 0x2000;
inline constexpr UINT EM_GETSEL = 0x00B0 + 0x0F00;
inline constexpr UINT EM_LIMITTEXT = 0x00C5 + 0x0F00; // first parameter: limit in bytes, 0 = none
inline constexpr UINT EM_GETLIMITTEXT = 0x00D5 + 0x0F00;
inline constexpr UINT EM_SETREADONLY = 0x00CF + 0x0F00;
inline constexpr UINT EM_SETCARETPOS = 0x00E0 + 0x0F00; // second parameter: byte position
inline constexpr UINT EM_GETCARETPOS = 0x00E1 + 0x0F00; // second parameter: int* byte position
inline constexpr UINT EM_INSERTTEXT = 0x00E2 + 0x0F00;  // first: length, second: const char*
inline constexpr UINT EM_SETPASSWORDCHAR = 0x00CC + 0x0F00;
inline constexpr int EN_SETFOCUS = 0x0100;
inline constexpr int EN_KILLFOCUS = 0x0200;
inline constexpr int EN_CHANGE = 0x0300;
inline constexpr int EN_MAXTEXT = 0x0501;
inline constexpr int EN_CLICKED = 0x0600;
inline constexpr int EN_ENTER = 0x0700;

// Menu button.
inline constexpr DWORD MBS_SORT = 0x0001;
inline constexpr DWORD MBS_LEFTARROW = 0x0002;
inline constexpr DWORD MBS_NOBUTTON = 0x0004;
inline constexpr DWORD MBS_ALIGNLEFT = 0x0010;
inline constexpr DWORD MBS_ALIGNRIGHT = 0x0020;
inline constexpr DWORD MBS_ALIGNCENTER = 0x0000;
struct MENUBUTTONITEM {
    const char* text;
    DWORD data;
};
inline constexpr UINT MBM_ADDITEM = 0xF200; // first: position (-1 = end), second: MENUBUTTONITEM*; result: index
inline constexpr UINT MBM_DELITEM = 0xF201; // first: index
inline constexpr UINT MBM_RESETCTRL = 0xF202;
inline constexpr UINT MBM_SETITEMDATA = 0xF203; // first: index, second: MENUBUTTONITEM*
inline constexpr UINT MBM_GETITEMDATA = 0xF204; // first: index, second: MENUBUTTONITEM* (text points at the
// control's copy, valid until the item changes)
inline constexpr UINT MBM_GETCURITEM = 0xF206;
inline constexpr UINT MBM_SETCURITEM = 0xF207;
inline constexpr UINT MBM_GETITEMCOUNT = 0xF208;
inline constexpr int MBN_ERRSPACE = 255;
inline constexpr int MBN_CHANGED = 1;
inline constexpr int MBN_SELECTED = 2;
inline constexpr int MBN_STARTMENU = 4;
inline constexpr int MBN_ENDMENU = 5;
inline constexpr int MBN_CLICKED = 6;
inline constexpr int MB_OKAY = 0;
inline constexpr int MB_ERR = -1;
inline constexpr int MB_INV_ITEM = -2;
inline constexpr int MB_ERR_SPACE = -3;

// Combo box: a drop-down list or a spin box.
inline constexpr DWORD CBS_SIMPLE = 0x0000;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0002;
inline constexpr DWORD CBS_SPINLIST = 0x0004;
inline constexpr DWORD CBS_TYPEMASK = 0x0007;
inline constexpr DWORD CBS_SPINARROW_TOPBOTTOM = 0x0010;
inline constexpr DWORD CBS_AUTOSPIN = 0x0020; // a spin box of numbers (range and value)
inline constexpr DWORD CBS_AUTOLOOP = 0x0040; // a spin box wraps at its ends
inline constexpr DWORD CBS_READONLY = 0x0080;
inline constexpr DWORD CBS_EDITNOBORDER = 0x0100;
inline constexpr UINT CB_ADDSTRING = 0xF143; // second: const char*; result: index
inline constexpr UINT CB_DELETESTRING = 0xF144;
inline constexpr UINT CB_GETCOUNT = 0xF146;
inline constexpr UINT CB_GETCURSEL = 0xF147;
inline constexpr UINT CB_GETLBTEXT = 0xF148; // first: index, second: char* (128 bytes at most)
inline constexpr UINT CB_GETLBTEXTLEN = 0xF149;
inline constexpr UINT CB_INSERTSTRING = 0xF14A; // first: index, second: const char*
inline constexpr UINT CB_RESETCONTENT = 0xF14B;
inline constexpr UINT CB_SETCURSEL = 0xF14E;
inline constexpr UINT CB_SETSPINRANGE = 0xF160; // first: minimum, second: maximum
inline constexpr UINT CB_GETSPINRANGE = 0xF161; // first: int* minimum, second: int* maximum
inline constexpr UINT CB_SETSPINVALUE = 0xF162;
inline constexpr UINT CB_GETSPINVALUE = 0xF163;
inline constexpr UINT CB_SETSPINPACE = 0xF164;   // first: step, second: page step
inline constexpr UINT CB_SPIN = 0xF166;          // first: 0 up one step, 1 down one step
inline constexpr UINT CB_SETSPINFORMAT = 0xF167; // second: printf format with one integer conversion
inline constexpr int CB_OKAY = 0;
inline constexpr int CB_ERR = -1;
inline constexpr int CB_ERRSPACE = -2;
inline constexpr int CBN_ERRSPACE = 255;
inline constexpr int CBN_SELCHANGE = 1;
inline constexpr int CBN_DBLCLK = 2;
inline constexpr int CBN_SETFOCUS = 3;
inline constexpr int CBN_KILLFOCUS = 4;
inline constexpr int CBN_EDITCHANGE = 5;
inline constexpr int CBN_DROPDOWN = 7;
inline constexpr int CBN_CLOSEUP = 8;
inline constexpr int CBN_SELENDOK = 9;
inline constexpr int CBN_SELENDCANCEL = 10;
inline constexpr int CBN_CLICKED = 11;

// List box.
inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr UINT LB_ADDSTRING = 0xF180;
inline constexpr UINT LB_INSERTSTRING = 0xF181;
inline constexpr UINT LB_DELETESTRING = 0xF182;
inline constexpr UINT LB_RESETCONTENT = 0xF184;
inline constexpr UINT LB_SETCURSEL = 0xF186;
inline constexpr UINT LB_GETCURSEL = 0xF188;
inline constexpr UINT LB_GETTEXT = 0xF189; // first: index, second: char* (256 bytes at most)
inline constexpr UINT LB_GETTEXTLEN = 0xF18A;
inline constexpr UINT LB_GETCOUNT = 0xF18B;
inline constexpr UINT LB_GETTOPINDEX = 0xF18E;
inline constexpr UINT LB_SETTOPINDEX = 0xF197;
inline constexpr UINT LB_SETITEMHEIGHT = 0xF1A0;
inline constexpr UINT LB_GETITEMHEIGHT = 0xF1A1;
inline constexpr int LB_OKAY = 0;
inline constexpr int LB_ERR = -1;
inline constexpr int LB_ERRSPACE = -2;
inline constexpr int LBN_ERRSPACE = 255;
inline constexpr int LBN_SELCHANGE = 1;
inline constexpr int LBN_DBLCLK = 2;
inline constexpr int LBN_SETFOCUS = 4;
inline constexpr int LBN_KILLFOCUS = 5;
inline constexpr int LBN_CLICKED = 7;
inline constexpr int LBN_ENTER = 8;

// Progress bar: a bar filled from the left up to the position.
inline constexpr UINT PBM_SETRANGE = 0xF0A0; // first: minimum, second: maximum
inline constexpr UINT PBM_SETSTEP = 0xF0A1;
inline constexpr UINT PBM_SETPOS = 0xF0A2; // result: the old position
inline constexpr UINT PBM_DELTAPOS = 0xF0A3;
inline constexpr UINT PBM_STEPIT = 0xF0A4;
inline constexpr UINT PBM_GETPOS = 0xF0A5;

// Trackbar: a slider over a range; the arrow keys move it by the line step,
// page up and down by the page step, a tap or a drag puts it under the
// finger. TBN_CHANGE reports every change the user makes.
inline constexpr DWORD TBS_NOTICKS = 0x0001;
inline constexpr UINT TBM_SETRANGE = 0xF090; // first: minimum, second: maximum
inline constexpr UINT TBM_GETMIN = 0xF091;
inline constexpr UINT TBM_GETMAX = 0xF092;
inline constexpr UINT TBM_SETPOS = 0xF093;
inline constexpr UINT TBM_GETPOS = 0xF094;
inline constexpr UINT TBM_SETLINESIZE = 0xF095;
inline constexpr UINT TBM_SETPAGESIZE = 0xF096;
inline constexpr int TBN_CHANGE = 1;

// Scroll bar: SBS_VERT for an upright one. A tap on an arrow moves by one,
// on the track by a page, a drag of the thumb follows the finger; each
// change is reported with its SB_ code.
inline constexpr DWORD SBS_HORZ = 0x0000;
inline constexpr DWORD SBS_VERT = 0x0001;
inline constexpr UINT SBM_SETRANGE = 0xF0B0; // first: minimum, second: maximum
inline constexpr UINT SBM_SETPOS = 0xF0B1;
inline constexpr UINT SBM_GETPOS = 0xF0B2;
inline constexpr UINT SBM_SETPAGE = 0xF0B3; // first: items a page shows (at least 1)
inline constexpr UINT SBM_GETPAGE = 0xF0B4;
inline constexpr int SB_LINEUP = 0;
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_PAGEUP = 2;
inline constexpr int SB_PAGEDOWN = 3;
inline constexpr int SB_THUMBTRACK = 5;
