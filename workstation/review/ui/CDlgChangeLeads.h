#pragma once

// The lead swap dialog: the two arm electrodes, or two chest leads, that
// were exchanged when the case was recorded.

#include <wx/dialog.h>

class wxChoice;

class CDlgChangeLeads : public wxDialog {
public:
    CDlgChangeLeads(wxWindow* parent, int leadCount);

    int m_nLeft = -1;
    int m_nRight = -1;

    // Results: true when the choice may be applied (an arm electrode
    // against a chest lead is refused).
    static bool ChoiceAllowed(int left, int right) { return (left == 0) == (right == 0); }

private:
    void OnOk();

    wxChoice* m_left = nullptr;
    wxChoice* m_right = nullptr;
};
