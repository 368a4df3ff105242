#pragma once

// The term dialog of the diagnosis view: the interpretation text with the
// term dictionary to add phrases from and the automatic conclusion to start
// again from. Cancel leaves the caller's text as it was.

#include <wx/dialog.h>

#include <functional>

class wxTextCtrl;
class CGlossaryCombo;

class CTermDialog : public wxDialog {
public:
    CTermDialog(wxWindow* parent, const wxString& text, std::function<wxString()> autoConclusion);

    wxString GetText() const;
    // Appends the chosen term on a new line within the 1000-character limit.
    void InsertTerm(const wxString& term);

private:
    wxTextCtrl* m_text = nullptr;
    CGlossaryCombo* m_terms = nullptr;
    std::function<wxString()> m_autoConclusion;
};
