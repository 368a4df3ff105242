#pragma once

// The modal dialogs and message boxes open now, the innermost last, for a
// program that must end over any of them: each runs a loop of its own on
// the interface thread's stack, so the windows that own them may be
// destroyed only once every such loop has returned.
//
// The toolkit's message boxes run the system's own dialog loop, which the
// class library neither sees as a loop nor can end; they are closed through
// the system's dialog response, as Escape closes them.

#include <wx/modalhook.h>
#include <wx/weakref.h>

#include <vector>

class wxDialog;

class CModalStack : public wxModalDialogHook {
public:
    CModalStack() { Register(); }
    CModalStack(const CModalStack&) = delete;
    CModalStack& operator=(const CModalStack&) = delete;

    // From now on every dialog or box asked to show answers Cancel at once,
    // without showing.
    void RefuseNew() { m_refusing = true; }

    // Asks the innermost dialog or box that shows to close, as Escape or
    // its title bar's close button does; a dialog at work may refuse and
    // is asked again at the next call. Results: false when none shows.
    bool CloseInnermost();

    // Results: true while a dialog or box shows. One that was asked to
    // close may not have returned from its loop yet: the active event loop
    // tells that.
    bool AnyShowing();

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    // Forgets the dialogs that no longer show (or never did, when another
    // hook answered for them).
    void ForgetClosed();

    std::vector<wxWeakRef<wxDialog>> m_open;
    bool m_refusing = false;
};

// Results: true while `dialog` shows modally: in a loop of the class
// library, or as the toolkit's message box in the system's loop.
bool IsShowingModal(wxDialog* dialog);
