#pragma once

// A text field for whole numbers: keystrokes may leave only the digits 0 to
// 9 (IDS_TXT_456 and the last accepted text come back otherwise); with a
// range set, the number is checked when the field is left or the dialog
// confirms it (IDS_TXT_455 and the range, and the last number that was in
// range comes back). Checking the range on every keystroke made a minimum
// above 9 impossible to type.

#include "workstation/controls/InputChecks.h"

#include <wx/textctrl.h>

#include <string>

class CCtrlEx : public wxTextCtrl {
public:
    CCtrlEx(wxWindow* parent, wxWindowID id, const wxString& value = wxEmptyString,
            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

    // The maximum comes first; a maximum of -1 removes the range.
    void SetRange(int maximum, int minimum);

    // Checks the whole entry against the range. Results: true when it may be
    // taken (in range, or empty); false after the message, with the last
    // number in range put back.
    bool CheckRange();

    // The change handler (the edit's own change notice).
    void OnChange();

protected:
    // Shows a message to the user; tests replace it.
    virtual void ShowMessage(const std::string& text);

private:
    void PutBack(const std::string& text);

    NumberRange m_range;
    std::string m_lastAccepted; // last text of digits only
    std::string m_lastInRange;  // last text that passed the range check
    bool m_puttingBack = false;
};
