/*
 * Maps class names, regardless of letter case, to control factories and passes each window's
 * messages to its control object. ControlClassProc finds the object under the window manager's
 * lock, gives that lock up and then calls OnMessage. What a derived class leaves alone goes to
 * CControl::OnMessage and from there to DefaultControlProc. An object retired while a handler runs
 * on the same thread is kept until the outermost handler returns.
 */
#include "cart/gui/Control.h"

#include "cart/gui/ButtonControl.h"
#include "cart/gui/ComboBoxControl.h"
#include "cart/gui/EditControl.h"
#include "cart/gui/ListBoxControl.h"
#include "cart/gui/MenuButtonControl.h"
#include "cart/gui/RangeControls.h"
#include "cart/gui/StaticControl.h"
#include "cart/gui/WindowManager.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <vector>

namespace {

std::mutex g_classLock;
// Built on first use, so a registration during static initialisation finds a ready map. Callers
// hold g_classLock.
std::map<std::string, ControlFactory>& Classes()
{
    static std::map<std::string, ControlFactory> classes;
    return classes;
}

std::string Lower(std::string s)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Handlers running on this thread, and controls destroyed meanwhile.
thread_local int t_handlerDepth = 0;
thread_local std::vector<std::unique_ptr<CControl>> t_retired;

} // namespace

BOOL RegisterControlClass(const char* className, ControlFactory factory)
{
    if (!className || !factory)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_classLock);
    Classes()[Lower(className)] = factory;
    return TRUE;
}

BOOL UnregisterControlClass(const char* className)
{
    if (!className)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_classLock);
    return Classes().erase(Lower(className)) ? TRUE : FALSE;
}

ControlFactory FindControlClass(const std::string& className)
{
    std::lock_guard<std::mutex> lock(g_classLock);
    auto it = Classes().find(Lower(className));
    return it == Classes().end() ? nullptr : it->second;
}

void RegisterStandardControls()
{
    RegisterControlClass(CTRL_STATIC, &CStaticControl::Create);
    RegisterControlClass(CTRL_BUTTON, &CButtonControl::Create);
    RegisterControlClass(CTRL_SLEDIT, &CEditControl::CreateSledit);
    RegisterControlClass(CTRL_EDIT, &CEditControl::CreateEdit);
    RegisterControlClass(CTRL_MENUBUTTON, &CMenuButtonControl::Create);
    RegisterControlClass(CTRL_COMBOBOX, &CComboBoxControl::Create);
    RegisterControlClass(CTRL_LISTBOX, &CListBoxControl::Create);
    RegisterRangeControls();
}

void RetireControl(std::unique_ptr<CControl> control)
{
    // With no handler running, the parameter still owns the object and frees it on return.
    if (t_handlerDepth > 0)
        t_retired.push_back(std::move(control));
}

LRESULT ControlClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CControl* control = nullptr;
    {
        auto& wm = CWindowManager::Instance();
        std::lock_guard<std::recursive_mutex> lock(wm.Lock());
        if (CWindow* w = wm.Find(hwnd))
            control = w->control.get();
    }
    if (!control)
        return DefaultControlProc(hwnd, message, wParam, lParam);
    ++t_handlerDepth;
    LRESULT result = control->OnMessage(hwnd, message, wParam, lParam);
    // Handlers nest when one sends a message to another control: the depth goes 1, 2, 1, 0.
    // Clearing at 1 could free an object whose OnMessage is still on the stack.
    if (--t_handlerDepth == 0)
        t_retired.clear();
    return result;
}

bool CControl::HasFocus(HWND hwnd)
{
    return GetFocus(GetMainWindowHandle(hwnd)) == hwnd;
}

RECT CControl::Client(HWND hwnd)
{
    RECT r {0, 0, 0, 0};
    GetClientRect(hwnd, &r);
    return r;
}

std::string CControl::Caption(HWND hwnd)
{
    // Asks the default procedure directly, past the control's own OnMessage, which may answer with
    // other text, as the combo box does.
    auto length = static_cast<size_t>(DefaultControlProc(hwnd, MSG_GETTEXTLENGTH, 0, 0));
    // One byte more than the length, for the terminator: a caption of 5 characters gets 6, and the
    // resize below drops the extra one.
    std::string text(length + 1, '\0');
    auto got =
        static_cast<size_t>(DefaultControlProc(hwnd, MSG_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
    text.resize(std::min(got, length));
    return text;
}

LRESULT CControl::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hwnd);
        Paint(hwnd, hdc);
        EndPaint(hwnd, hdc);
        return 0;
    }
    case MSG_SETTEXT:
    case MSG_ENABLE:
    case MSG_FONTCHANGED: {
        // The default procedure goes first, so the repaint is requested after it has dealt with
        // the change.
        LRESULT r = DefaultControlProc(hwnd, message, wParam, lParam);
        Redraw(hwnd);
        return r;
    }
    default:
        return DefaultControlProc(hwnd, message, wParam, lParam);
    }
}
