// Styles, messages and notification codes of the toolkit's controls:
// "static", "button", "sledit" and "edit", "menubutton", "combobox" and
// "listbox". A control reports to its parent with MSG_COMMAND (first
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

// Static.
enum : DWORD {
    SS_SIMPLE = 0x0000,
    SS_LEFT = 0x0001,
    SS_CENTER = 0x0002,
    SS_RIGHT = 0x0003,
    SS_BITMAP = 0x0004,
    SS_GROUPBOX = 0x0005,
    SS_TYPEMASK = 0x000F,
    SS_CENTERIMAGE = 0x0100,
    SS_NOTIFY = 0x0200,
    SS_NOWORDWRAP = 0x0400,
};
enum : UINT {
    STM_SETIMAGE = 0x0F00,  // first parameter: BITMAP*; result: the old one
    STM_GETIMAGE = 0x0F01,
};
enum : int {
    STN_CLICKED = 0,
    STN_DBLCLK = 1,
};

// Button.
enum : DWORD {
    BS_PUSHBUTTON = 0x0000,
    BS_DEFPUSHBUTTON = 0x0001,
    BS_CHECKBOX = 0x0002,
    BS_AUTOCHECKBOX = 0x0003,
    BS_RADIOBUTTON = 0x0004,
    BS_AUTORADIOBUTTON = 0x0006,
    BS_TYPEMASK = 0x000F,
    BS_BITMAP = 0x0080,  // drawn from its own picture (first additional data)
    BS_PUSHLIKE = 0x1000,
    BS_NOTIFY = 0x4000,
};
enum : UINT {
    BM_GETCHECK = 0x00F0,
    BM_SETCHECK = 0x00F1,
    BM_GETSTATE = 0x00F2,
    BM_SETSTATE = 0x00F3,
    BM_CLICK = 0x00F5,
    BM_SETIMAGE = 0x00F7,
};
enum : int {
    BST_UNCHECKED = 0x0000,
    BST_CHECKED = 0x0001,
    BST_PUSHED = 0x0004,
    BST_FOCUS = 0x0008,
};
enum : int {
    BN_CLICKED = 0,
    BN_PUSHED = 2,
    BN_UNPUSHED = 3,
    BN_SETFOCUS = 6,
    BN_KILLFOCUS = 7,
};

// Single-line edit ("sledit" and "edit").
enum : DWORD {
    ES_LEFT = 0x0000,
    ES_CENTER = 0x0001,
    ES_RIGHT = 0x0002,
    ES_PASSWORD = 0x0020,
    ES_READONLY = 0x0800,
    ES_NUMBER = 0x2000,
};
enum : UINT {
    EM_GETSEL = 0x00B0 + 0x0F00,
    EM_LIMITTEXT = 0x00C5 + 0x0F00,   // first parameter: limit in bytes, 0 = none
    EM_GETLIMITTEXT = 0x00D5 + 0x0F00,
    EM_SETREADONLY = 0x00CF + 0x0F00,
    EM_SETCARETPOS = 0x00E0 + 0x0F00,  // second parameter: byte position
    EM_GETCARETPOS = 0x00E1 + 0x0F00,  // second parameter: int* byte position
    EM_INSERTTEXT = 0x00E2 + 0x0F00,   // first: length, second: const char*
    EM_SETPASSWORDCHAR = 0x00CC + 0x0F00,
};
enum : int {
    EN_SETFOCUS = 0x0100,
    EN_KILLFOCUS = 0x0200,
    EN_CHANGE = 0x0300,
    EN_MAXTEXT = 0x0501,
    EN_CLICKED = 0x0600,
    EN_ENTER = 0x0700,
};

// Menu button.
enum : DWORD {
    MBS_SORT = 0x0001,
    MBS_LEFTARROW = 0x0002,
    MBS_NOBUTTON = 0x0004,
    MBS_ALIGNLEFT = 0x0010,
    MBS_ALIGNRIGHT = 0x0020,
    MBS_ALIGNCENTER = 0x0000,
};
struct MENUBUTTONITEM {
    const char* text;
    DWORD data;
};
enum : UINT {
    MBM_ADDITEM = 0xF200,      // first: position (-1 = end), second: MENUBUTTONITEM*; result: index
    MBM_DELITEM = 0xF201,      // first: index
    MBM_RESETCTRL = 0xF202,
    MBM_SETITEMDATA = 0xF203,  // first: index, second: MENUBUTTONITEM*
    MBM_GETITEMDATA = 0xF204,  // first: index, second: MENUBUTTONITEM* (text points at the
                               // control's copy, valid until the item changes)
    MBM_GETCURITEM = 0xF206,
    MBM_SETCURITEM = 0xF207,
    MBM_GETITEMCOUNT = 0xF208,
};
enum : int {
    MBN_ERRSPACE = 255,
    MBN_CHANGED = 1,
    MBN_SELECTED = 2,
    MBN_STARTMENU = 4,
    MBN_ENDMENU = 5,
    MBN_CLICKED = 6,
};
enum : int {
    MB_OKAY = 0,
    MB_ERR = -1,
    MB_INV_ITEM = -2,
    MB_ERR_SPACE = -3,
};

// Combo box: a drop-down list or a spin box.
enum : DWORD {
    CBS_SIMPLE = 0x0000,
    CBS_DROPDOWNLIST = 0x0002,
    CBS_SPINLIST = 0x0004,
    CBS_TYPEMASK = 0x0007,
    CBS_SPINARROW_TOPBOTTOM = 0x0010,
    CBS_AUTOSPIN = 0x0020,  // a spin box of numbers (range and value)
    CBS_AUTOLOOP = 0x0040,  // a spin box wraps at its ends
    CBS_READONLY = 0x0080,
    CBS_EDITNOBORDER = 0x0100,
};
enum : UINT {
    CB_ADDSTRING = 0xF143,     // second: const char*; result: index
    CB_DELETESTRING = 0xF144,
    CB_GETCOUNT = 0xF146,
    CB_GETCURSEL = 0xF147,
    CB_GETLBTEXT = 0xF148,     // first: index, second: char* (128 bytes at most)
    CB_GETLBTEXTLEN = 0xF149,
    CB_INSERTSTRING = 0xF14A,  // first: index, second: const char*
    CB_RESETCONTENT = 0xF14B,
    CB_SETCURSEL = 0xF14E,
    CB_SETSPINRANGE = 0xF160,  // first: minimum, second: maximum
    CB_GETSPINRANGE = 0xF161,  // first: int* minimum, second: int* maximum
    CB_SETSPINVALUE = 0xF162,
    CB_GETSPINVALUE = 0xF163,
    CB_SETSPINPACE = 0xF164,   // first: step, second: page step
    CB_SPIN = 0xF166,          // first: 0 up one step, 1 down one step
    CB_SETSPINFORMAT = 0xF167, // second: printf format with one integer conversion
};
enum : int {
    CB_OKAY = 0,
    CB_ERR = -1,
    CB_ERRSPACE = -2,
};
enum : int {
    CBN_ERRSPACE = 255,
    CBN_SELCHANGE = 1,
    CBN_DBLCLK = 2,
    CBN_SETFOCUS = 3,
    CBN_KILLFOCUS = 4,
    CBN_EDITCHANGE = 5,
    CBN_DROPDOWN = 7,
    CBN_CLOSEUP = 8,
    CBN_SELENDOK = 9,
    CBN_SELENDCANCEL = 10,
    CBN_CLICKED = 11,
};

// List box.
enum : DWORD {
    LBS_NOTIFY = 0x0001,
    LBS_SORT = 0x0002,
};
enum : UINT {
    LB_ADDSTRING = 0xF180,
    LB_INSERTSTRING = 0xF181,
    LB_DELETESTRING = 0xF182,
    LB_RESETCONTENT = 0xF184,
    LB_SETCURSEL = 0xF186,
    LB_GETCURSEL = 0xF188,
    LB_GETTEXT = 0xF189,     // first: index, second: char* (256 bytes at most)
    LB_GETTEXTLEN = 0xF18A,
    LB_GETCOUNT = 0xF18B,
    LB_GETTOPINDEX = 0xF18E,
    LB_SETTOPINDEX = 0xF197,
    LB_SETITEMHEIGHT = 0xF1A0,
    LB_GETITEMHEIGHT = 0xF1A1,
};
enum : int {
    LB_OKAY = 0,
    LB_ERR = -1,
    LB_ERRSPACE = -2,
};
enum : int {
    LBN_ERRSPACE = 255,
    LBN_SELCHANGE = 1,
    LBN_DBLCLK = 2,
    LBN_SETFOCUS = 4,
    LBN_KILLFOCUS = 5,
    LBN_CLICKED = 7,
    LBN_ENTER = 8,
};
