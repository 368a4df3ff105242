// Calls shared between the toolkit's own source files; not for screens.
#pragma once

#include "cart/gui/Gui.h"

#include <memory>

struct CWindow;
class CSurface;
class CDisplay;

// The display of the running toolkit; null when it is not running.
CDisplay* RunningDisplay();
CSurface* ScreenSurface();
void AttachScreenDC(CSurface* surface);

// Adds a main window record owned by the calling thread.
HWND CreateMainWindowRecord(std::unique_ptr<CWindow> w);
LRESULT DesktopProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Paints hWnd and its controls now, when they need it.
void PaintInvalidNow(HWND hWnd);

// Timers.
void StartTimerService();
void StopTimerService();
void KillWindowTimers(HWND hWnd);
// A timer message already waiting for a killed timer is dropped.
bool TimerExists(HWND hWnd, int id);
constexpr int kCaretTimerId = -0x4341; // the caret's blink timer
void BlinkCaret(HWND hWnd);
void DrawCaretAfterPaint(HWND hWnd, HDC hdc);
