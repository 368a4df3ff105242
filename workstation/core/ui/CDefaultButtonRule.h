#pragma once

// Enter in a dialog presses its OK: every dialog about to show that names
// no default button of its own gets its affirmative button (OK, or the id
// the dialog names as affirmative) as the default, as a dialog of the
// system's own takes OK for Enter. A dialog without such a button chooses
// its own. The program's object lives as long as its application.

#include <wx/modalhook.h>

class wxDialog;

class CDefaultButtonRule : public wxModalDialogHook {
public:
    CDefaultButtonRule() { Register(); }
    CDefaultButtonRule(const CDefaultButtonRule&) = delete;
    CDefaultButtonRule& operator=(const CDefaultButtonRule&) = delete;

    // Makes the dialog's affirmative button its default when it has none.
    static void Apply(wxDialog& dialog);

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}
};
