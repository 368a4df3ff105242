/*
 * Edits a conclusion text in a dialog, with a glossary to append terms from and a button that
 * fills in an automatic conclusion. The buttons change only the text control, and the caller
 * fetches the result with GetText.
 */
#include "workstation/review/ui/CTermDialog.h"

#include "platform/ProgramFolder.h"
#include "workstation/controls/ui/CGlossaryCombo.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/report/TermSelection.h"
#include "workstation/review/ui/ReviewTexts.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

// The callback may be empty; the automatic button then does nothing.
CTermDialog::CTermDialog(wxWindow* parent, const wxString& text, std::function<wxString()> autoConclusion)
    : wxDialog(parent, wxID_ANY, ReviewText("IDS_TXT_TERMDIALOG"), wxDefaultPosition, wxSize(560, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_autoConclusion(std::move(autoConclusion))
{
    m_text = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    LimitTextLength(m_text, kMaxConclusionChars);
    std::string folder = GetProgramFolder();
    m_terms = new CGlossaryCombo(this, 313, folder);
    m_terms->LoadGlossary();
    auto* insert = new wxButton(this, wxID_ANY, ReviewText("IDS_TXT_INSERTTERM"));
    auto* automatic = new wxButton(this, wxID_ANY, ReviewText("IDS_TXT_AUTOCONCLUDE"));
    insert->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { InsertTerm(wxString::FromUTF8(m_terms->GetSelectedText())); });
    automatic->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The automatic conclusion replaces the whole text, including what the user has typed,
        // whereas InsertTerm adds to it.
        if (m_autoConclusion)
            m_text->ChangeValue(m_autoConclusion());
    });
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_terms, 1, wxEXPAND | wxALL, 4);
    row->Add(insert, 0, wxALL, 4);
    row->Add(automatic, 0, wxALL, 4);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_text, 1, wxEXPAND | wxALL, 6);
    sizer->Add(row, 0, wxEXPAND);
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
    TranslateStockButtons(this);
    SetSizer(sizer);
}

wxString CTermDialog::GetText() const
{
    return m_text->GetValue();
}

void CTermDialog::InsertTerm(const wxString& term)
{
    // The helper works on UTF-8, so the text is converted on the way in and out. The control is
    // written only when the helper reports a change, so a term that is not added leaves the text
    // and the caret alone.
    std::string text = m_text->GetValue().utf8_string();
    if (AppendSelectedTerms(text, term.utf8_string()))
        m_text->ChangeValue(wxString::FromUTF8(text));
}
