// The cart's GUI toolkit: the calls the screens use. Include this one
// header (it brings the types, the controls and the drawing calls).
//
// Threads: windows belong to the thread that created them and their
// procedures run there. PostMessage, SendMessage, SendNotifyMessage,
// PostQuitMessage, EndDialog, InvalidateRect, GetClientDC and drawing may
// be called from any thread; SendMessage to another thread's window waits
// until that thread has handled it (or the window is gone).
#pragma once

#include "cart/gui/GuiControls.h"
#include "cart/gui/GuiDraw.h"
#include "cart/gui/GuiTypes.h"

#include <string>

// ---- Start-up and shut-down -------------------------------------------

class IInputEngine;
class IDisplayDriver;

struct GuiOptions {
    int width = 1024;
    int height = 600;
    // Folder of the program (configuration search and theme.ini); empty:
    // the folder of the running executable.
    std::string programDir;
    // Skip the configuration search (tests): no MiniGUI.cfg needed.
    bool skipConfigSearch = false;
    // Where input comes from; null: none (only injected input).
    IInputEngine* input = nullptr;
    // Where the screen goes; null: the framebuffer device when the
    // configuration asks for it and one exists, else memory only.
    IDisplayDriver* display = nullptr;
    bool useFramebufferDevice = true;
};

// Starts the toolkit on the calling thread, which becomes the GUI thread
// (the desktop's thread). Results: 0; -1 when no configuration file was
// found or the display cannot start.
int InitGUI(int argc, const char* const* argv);
int InitGUIWithOptions(const GuiOptions& options);
// Destroys every window, stops the toolkit's threads and the display.
void TerminateGUI(int code);
bool IsGUIRunning();
// The input engine InitGUI uses when its options name none.
void SetDefaultInputEngine(IInputEngine* engine);
// Saves the whole screen as a PNG picture. Results: TRUE when saved.
BOOL SaveScreenPng(const char* path);
// The screen's pixel at x, y as 0xRRGGBB. Results: TRUE when on the screen.
BOOL GetScreenPixelRgb(int x, int y, DWORD* rgb);
// Writes what changed on the screen to the display device now.
void FlushScreen();

// ---- Dialog templates ----------------------------------------------------

struct CTRLDATA {
    const char* class_name;
    DWORD dwStyle;
    int x, y, w, h;
    int id;
    const char* caption;
    DWORD dwAddData;
    DWORD dwExStyle;
};
using PCTRLDATA = CTRLDATA*;

struct DLGTEMPLATE {
    DWORD dwStyle;
    DWORD dwExStyle;
    int x, y, w, h;
    const char* caption;
    void* hIcon;
    void* hMenu;
    int controlnr;
    PCTRLDATA controls;
    DWORD dwAddData;
};
using PDLGTEMPLATE = DLGTEMPLATE*;

// Runs a modal dialog: creates it and its controls, sends MSG_INITDIALOG
// (first parameter: the first tab-stop control, second: param; a non-zero
// answer puts the focus on that control), disables the owner's main
// window and runs a message loop until EndDialog. Dialogs nest.
// Results: the code given to EndDialog; -1 when the dialog cannot be made.
int DialogBoxIndirectParam(const DLGTEMPLATE* dlg, HWND owner, WNDPROC proc, LPARAM param);
// Ends a modal dialog with code (from any thread). Results: TRUE; FALSE
// for a window that is not a running modal dialog.
BOOL EndDialog(HWND hDlg, int code);
// A modeless main window from a template (controls, MSG_INITDIALOG, shown).
// Results: the window; HWND_INVALID on failure.
HWND CreateMainWindowIndirectParam(const DLGTEMPLATE* dlg, HWND owner, WNDPROC proc, LPARAM param);
BOOL DestroyMainWindowIndirect(HWND hMainWin);

// The default dialog procedure runs the dialog key-up hook (below) on every
// key-up a dialog's own procedure leaves to it, before the focused control
// gets it. Its keys, for a dialog that has none of its own:
// - the arrows move the focus over the shown, enabled controls with a tab
//   stop in their order, Down and Right to the next, Up and Left to the one
//   before, and stop at either end (a confirmation's Right never comes
//   round to "Yes"); a focused control that asks for an arrow keeps it
//   (MSG_GETDLGCODE with the key in wParam answers DLGC_WANTARROWS);
// - Enter presses the focused button (key-down pushes it, key-up clicks);
//   with anything else focused it sends IDOK;
// - Esc sends IDCANCEL.
// Like every key of the cart's screens the arrows act on their key-up, so a
// dialog that answers a key-up itself replaces the default for that key.
LRESULT DefaultDialogProc(HWND, UINT, WPARAM, LPARAM);
// Switches the arrows' focus moves of the default dialog procedure on or
// off for every dialog (screens that use the arrows otherwise while they
// are up). Results: whether they were on.
BOOL SetDialogArrowKeys(BOOL on);
LRESULT DefaultMainWinProc(HWND, UINT, WPARAM, LPARAM);
LRESULT DefaultControlProc(HWND, UINT, WPARAM, LPARAM);

// The key-ups every dialog of the program answers alike (on the cart: the
// power key, the screen saver, switch-off, battery reports), so that a
// dialog whose procedure does not run them itself still does. mark is the
// hook's memory of the dialog's key-ups before: the toolkit keeps it for
// each dialog across the key-ups the dialog leaves to the default
// procedure, and clears it after one the dialog takes itself. Results of
// the hook: true when it handled the key (nobody else gets it).
//
// Installs the hook (null removes it); it outlives InitGUI and TerminateGUI.
void SetDialogKeyUpHook(DialogKeyUpHook hook);
// Results: the installed hook; null when none is.
DialogKeyUpHook GetDialogKeyUpHook();
// Pop-ups over a dialog (drop-down lists, pickers) are main windows of
// their own that take the keys while they are up; they run the hook first,
// as a dialog does, so that the power key and the screen saver are not lost
// under them. The mark is kept with the pop-up. Results: true when the hook
// handled the key (the pop-up does nothing more with it).
bool PopupKeyUpHookTook(HWND popup, WPARAM wParam, LPARAM lParam);

// ---- Main windows with their own loop --------------------------------------

struct MAINWINCREATE {
    DWORD dwStyle;
    DWORD dwExStyle;
    const char* spCaption;
    WNDPROC MainWindowProc;
    int lx, ty, rx, by;
    gal_pixel iBkColor;
    DWORD dwAddData;
    HWND hHosting;
};
using PMAINWINCREATE = MAINWINCREATE*;

// Results: the window (MSG_CREATE sent, shown when WS_VISIBLE); HWND_INVALID.
HWND CreateMainWindow(const MAINWINCREATE* create);
// Destroys a main window and its controls (MSG_DESTROY to each).
BOOL DestroyMainWindow(HWND hWnd);
// Nothing left to release: kept for the usual loop ending.
void MainWindowThreadCleanup(HWND hWnd);

// ---- Controls and windows --------------------------------------------------

// Results: the control; HWND_INVALID when the class is unknown or the
// parent is not a window.
HWND CreateWindowEx(const char* className, const char* caption, DWORD style, DWORD exStyle, int id, int x, int y, int w,
                    int h, HWND parent, DWORD addData);
inline HWND CreateWindow(const char* className, const char* caption, DWORD style, int id, int x, int y, int w, int h,
                         HWND parent, DWORD addData)
{
    return CreateWindowEx(className, caption, style, 0, id, x, y, w, h, parent, addData);
}
BOOL DestroyWindow(HWND hWnd);
void DestroyAllControls(HWND hWnd);
BOOL IsWindow(HWND hWnd);
BOOL IsMainWindow(HWND hWnd);
BOOL IsDialog(HWND hWnd);
BOOL IsControl(HWND hWnd);

HWND GetDlgItem(HWND hDlg, int id);
int GetDlgCtrlID(HWND hCtrl);
LRESULT SendDlgItemMessage(HWND hDlg, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemText(HWND hDlg, int id, const char* text);
// Results: the bytes copied (at most max - 1).
int GetDlgItemText(HWND hDlg, int id, char* text, int max);
void CheckDlgButton(HWND hDlg, int id, int check);
int IsDlgButtonChecked(HWND hDlg, int id);
void CheckRadioButton(HWND hDlg, int firstId, int lastId, int checkId);

BOOL SetWindowText(HWND hWnd, const char* text);
int GetWindowText(HWND hWnd, char* text, int max);
int GetWindowTextLength(HWND hWnd);
std::string GetWindowTextString(HWND hWnd);

// Results: whether the window was enabled before.
BOOL EnableWindow(HWND hWnd, BOOL enable);
BOOL IsWindowEnabled(HWND hWnd);
BOOL ShowWindow(HWND hWnd, int cmd);
BOOL IsWindowVisible(HWND hWnd);
// Whether the window and each of its shown controls has finished a paint
// since the window was last shown: what a person sees of it is there.
BOOL IsWindowDrawn(HWND hWnd);
BOOL MoveWindow(HWND hWnd, int x, int y, int w, int h, BOOL paint);

HWND GetParent(HWND hWnd);
HWND GetMainWindowHandle(HWND hWnd);
HWND GetHosting(HWND hMainWnd);
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hMainWnd);
// Focus inside a main window. SetFocus(control) focuses the control in its
// main window. Results: the window that had the focus.
HWND SetFocus(HWND hWnd);
HWND SetFocusChild(HWND hWnd);
HWND GetFocus(HWND hParent);
inline HWND GetFocusChild(HWND hParent)
{
    return GetFocus(hParent);
}
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtrl, BOOL previous);

DWORD GetWindowStyle(HWND hWnd);
DWORD GetWindowExStyle(HWND hWnd);
BOOL IncludeWindowStyle(HWND hWnd, DWORD style);
BOOL ExcludeWindowStyle(HWND hWnd, DWORD style);
DWORD GetWindowAdditionalData(HWND hWnd);
DWORD SetWindowAdditionalData(HWND hWnd, DWORD data);
DWORD GetWindowAdditionalData2(HWND hWnd);
DWORD SetWindowAdditionalData2(HWND hWnd, DWORD data);
// Pointer-sized user data (for records that do not fit 32 bits).
void* GetWindowUserData(HWND hWnd);
void* SetWindowUserData(HWND hWnd, void* data);
// Replaces the window procedure. Results: the old one (call it for the
// messages the new one leaves alone).
WNDPROC SetWindowCallbackProc(HWND hWnd, WNDPROC proc);
WNDPROC GetWindowCallbackProc(HWND hWnd);
NOTIFPROC SetNotificationCallback(HWND hWnd, NOTIFPROC proc);
// Reports a control's notification: the callback when one is set, else
// MSG_COMMAND to the parent.
void NotifyParent(HWND hCtrl, int id, int code);
void NotifyParentEx(HWND hCtrl, int id, int code, DWORD addData);

gal_pixel GetWindowBkColor(HWND hWnd);
gal_pixel SetWindowBkColor(HWND hWnd, gal_pixel color);
PLOGFONT GetWindowFont(HWND hWnd);
PLOGFONT SetWindowFont(HWND hWnd, PLOGFONT font);

BOOL GetWindowRect(HWND hWnd, RECT* rect); // in the parent's client coordinates
BOOL GetClientRect(HWND hWnd, RECT* rect); // origin (0, 0)
void ClientToScreen(HWND hWnd, int* x, int* y);
void ScreenToClient(HWND hWnd, int* x, int* y);
HWND WindowFromPoint(POINT pt);

BOOL InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hWnd, BOOL erase);

// ---- Messages ---------------------------------------------------------------

// Results: FALSE when the message is MSG_QUIT (for hWnd's loop), else TRUE.
BOOL GetMessage(MSG* msg, HWND hWnd);
inline constexpr UINT PM_NOREMOVE = 0;
inline constexpr UINT PM_REMOVE = 1;
// Looks for a message of hWnd (0: any of this thread) in [first, last]
// (both 0: any). Results: TRUE when one was found.
BOOL PeekMessage(MSG* msg, HWND hWnd, UINT first, UINT last, UINT remove);
// Adds MSG_CHAR after a printable MSG_KEYDOWN.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
// Results: 0; -1 when the window is not (or no longer) a window.
int PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
int SendNotifyMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Ends the loop of hWnd's thread: GetMessage returns FALSE once.
int PostQuitMessage(HWND hWnd);
// Runs the messages waiting for the calling thread, then returns.
void ProcessPendingMessages();

// ---- Timers (interval in 1/100 s) -------------------------------------------

BOOL SetTimer(HWND hWnd, int id, unsigned interval);
BOOL KillTimer(HWND hWnd, int id);
BOOL ResetTimer(HWND hWnd, int id, unsigned interval);

// ---- Caret ------------------------------------------------------------------

BOOL CreateCaret(HWND hWnd, void* bitmap, int width, int height);
BOOL DestroyCaret(HWND hWnd);
BOOL ShowCaret(HWND hWnd);
BOOL HideCaret(HWND hWnd);
BOOL SetCaretPos(HWND hWnd, int x, int y);
BOOL GetCaretPos(HWND hWnd, POINT* pt);
unsigned GetCaretBlinkTime(HWND hWnd);
BOOL SetCaretBlinkTime(HWND hWnd, unsigned ms);

// ---- Painting ---------------------------------------------------------------

HDC BeginPaint(HWND hWnd);
void EndPaint(HWND hWnd, HDC hdc);
HDC GetClientDC(HWND hWnd);
HDC GetDC(HWND hWnd);
void ReleaseDC(HDC hdc);

// ---- The desktop ---------------------------------------------------------------

// The picture painted behind all windows: the hook returns a file name
// (null or empty: none). Called whenever the desktop paints.
void SetDesktopPictureHook(const char* (*hook)());
