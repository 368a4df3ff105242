// The base of the toolkit's controls. A control is a class with a creation
// step, set/get messages and one event handler (OnMessage) that receives
// every message of its window; the registry maps class names to factories.
#pragma once

#include "cart/gui/Gui.h"

#include <memory>
#include <string>
#include <vector>

class CControl {
public:
    virtual ~CControl() = default;

    // The event handler. The base answers painting (through Paint), text,
    // enabling and background erasing; derived controls call it for the
    // messages they leave alone.
    virtual LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Draws the whole control; hdc is clipped to what needs painting.
    virtual void Paint(HWND hwnd, HDC hdc) = 0;

    static void Redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }
    static void Notify(HWND hwnd, int code) { NotifyParent(hwnd, GetDlgCtrlID(hwnd), code); }
    static bool HasFocus(HWND hwnd);
    static RECT Client(HWND hwnd);
    // The caption kept in the window record (the template's text).
    static std::string Caption(HWND hwnd);
};

using ControlFactory = std::unique_ptr<CControl> (*)(HWND hwnd);

// Registers (or replaces) a control class. Results: TRUE.
BOOL RegisterControlClass(const char* className, ControlFactory factory);
BOOL UnregisterControlClass(const char* className);
// Results: the factory of a class; null when unknown.
ControlFactory FindControlClass(const std::string& className);
// The toolkit's own classes: static, button, sledit, edit, menubutton,
// combobox, listbox, progressbar, trackbar, scrollbar.
void RegisterStandardControls();

// The controls of a window, in creation order.
std::vector<HWND> ChildControls(HWND parent);

// The window procedure of every control: hands the message to its object.
LRESULT ControlClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Frees a control object, later when one of its handlers is still running.
void RetireControl(std::unique_ptr<CControl> control);
