/*
 * Catches character hooks in a module form and replays the wave pane's keys to the pane as
 * key-down events, leaving the others to the form.
 */
#include "workstation/modules/common/ui/ModuleWaveKeys.h"

#include "workstation/review/ui/CWaveView.h"

#include <wx/event.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

bool IsWavePaneKey(const wxKeyEvent& event)
{
    if (event.ControlDown() || event.AltDown() || event.MetaDown())
        return false;
    switch (event.GetKeyCode()) {
    case WXK_PAGEUP:
    case WXK_PAGEDOWN:
    case WXK_HOME:
    case WXK_END:
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_UP:
    case WXK_DOWN:
    case 'D':
    case 'L':
    case 'N':
    case 'S':
    case 'V':
    case 'd':
    case 'l':
    case 'n':
    case 's':
    case 'v':
        return true;
    default:
        return false;
    }
}

void PassKeysToWaves(wxWindow& form, CWaveView& waves)
{
    // The binding lives as long as the form, so a weak reference is held: it turns null when the
    // pane is destroyed first.
    wxWeakRef<CWaveView> pane(&waves);
    form.Bind(wxEVT_CHAR_HOOK, [pane](wxKeyEvent& event) {
        const auto* text = dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus());
        if (pane == nullptr || !IsWavePaneKey(event) || (text != nullptr && text->IsEditable())) {
            event.Skip();
            return;
        }
        // A copy is sent and the original isn't skipped, so the focused control doesn't act on the
        // key as well.
        wxKeyEvent key(event);
        key.SetEventType(wxEVT_KEY_DOWN);
        key.SetEventObject(pane.get());
        // The pane reads the letters as the keys' own codes.
        if (key.m_keyCode >= 'a' && key.m_keyCode <= 'z')
            key.m_keyCode -= 'a' - 'A';
        pane->GetEventHandler()->ProcessEvent(key);
    });
}
