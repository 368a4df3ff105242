/*
 * Builds the side pane of the review, where the interpretation text is edited, glossary terms are
 * inserted and the key measurements are listed. Terms come in by two ways, the insert button and a
 * message from the word-selection dialog, and both end in AppendChosenText, which applies the
 * length limit. The table is filled from the model by FillParamList, and an edited cell goes back
 * to the model through OnEndEdit. The text is taken from the model once, at construction; from
 * then on the text control holds it and callers read it back with GetAdviceText.
 */
#include "workstation/review/ui/CAdviceView.h"

#include "platform/IniFile.h"
#include "workstation/controls/ui/CGlossaryCombo.h"
#include "workstation/controls/ui/ClistCtrlEx.h"
#include "workstation/core/ui/UserMessageEvent.h"
#include "workstation/report/TermSelection.h"
#include "workstation/report/ui/CSelWord.h"
#include "workstation/review/ReviewModel.h"
#include "workstation/review/ui/ReviewTexts.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

CAdviceView::CAdviceView(wxWindow* parent, CReviewModel& model, const std::string& programDir, bool female)
    : wxPanel(parent, wxID_ANY), m_model(model), m_programDir(programDir), m_female(female)
{
    m_bLockAdvice = CIniFile(programDir + "Settings.ini").GetInt("INTERFACE_SET", "LockAdvice", 1);
    auto* textBox = new wxStaticBoxSizer(wxVERTICAL, this, ReviewText("IDS_TXT_SUGGESTION"));
    m_text = new wxTextCtrl(textBox->GetStaticBox(), 312, wxString::FromUTF8(model.m_conclusion), wxDefaultPosition,
                            wxDefaultSize, wxTE_MULTILINE);
    // In a low window the text and the measurements share what is left,
    // down to three lines of text and three rows; both scroll.
    m_text->SetMinSize(m_text->GetSizeFromTextSize(-1, 3 * m_text->GetCharHeight()));
    LimitTextLength(m_text, kMaxTextChars);
    textBox->Add(m_text, 1, wxEXPAND | wxALL, 2);
    auto* termBox = new wxStaticBoxSizer(wxVERTICAL, this, ReviewText("IDS_TXT_DICTIONARY"));
    m_terms = new CGlossaryCombo(termBox->GetStaticBox(), 313, programDir);
    m_terms->LoadGlossary();
    auto* insert = new wxButton(termBox->GetStaticBox(), 314, ReviewText("IDS_TXT_INSERTTERM"));
    auto* edit = new wxButton(termBox->GetStaticBox(), 317, ReviewText("IDS_TXT_EDITTERMS"));
    auto* dictionary = new wxButton(termBox->GetStaticBox(), 2273, ReviewText("IDS_TXT_WORDTREE"));
    auto* termRow = new wxBoxSizer(wxHORIZONTAL);
    termRow->Add(insert, 1, wxALL, 2);
    termRow->Add(edit, 1, wxALL, 2);
    termRow->Add(dictionary, 1, wxALL, 2);
    termBox->Add(m_terms, 0, wxEXPAND | wxALL, 2);
    termBox->Add(termRow, 0, wxEXPAND);
    m_list = new ClistCtrlEx(this, wxID_ANY);
    m_list->SetMinSize(wxSize(-1, 5 * m_list->GetCharHeight() + 30));
    m_list->InsertColumn(0, ReviewText("IDS_TXT_012"), wxLIST_FORMAT_LEFT, 150);
    m_list->InsertColumn(1, ReviewText("IDS_TXT_013"), wxLIST_FORMAT_LEFT, 110);
    // Rows 0 to 9 take their name from the model: row 0 is in bpm, rows 1 to 6 carry the
    // IDC_UNIT_MM unit and rows 7 to 9 the IDS_TXT_026 one. From row 10 on the names come from
    // kNames, which has three entries, so kAdviceRows must not exceed 13 without extending it.
    for (int row = 0; row < CReviewModel::kAdviceRows; ++row) {
        wxString label;
        if (row < 10) {
            const bool degree = row >= 7;
            label = ReviewText(CReviewModel::AdviceKey(row)) + "(" +
                    (row == 0 ? wxString("bpm") : ReviewText(degree ? "IDS_TXT_026" : "IDC_UNIT_MM")) + ")";
        } else {
            static const char* const kNames[3] = {"R(V5)/S(V1)", "R(V5)+S(V1)", "R(V1)+S(V5)"};
            label = wxString(kNames[row - 10]) + "(mV)";
        }
        m_list->InsertRow(row, label.utf8_string());
    }
    m_lock = new wxToggleButton(this, 2272, ReviewText("IDS_TXT_LOCKADVICE"));
    m_lock->SetValue(m_bLockAdvice != 0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(textBox, 2, wxEXPAND | wxALL, 2);
    sizer->Add(termBox, 0, wxEXPAND | wxALL, 2);
    sizer->Add(m_list, 3, wxEXPAND | wxALL, 2);
    sizer->Add(m_lock, 0, wxALIGN_RIGHT | wxALL, 2);
    SetSizer(sizer);

    insert->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnInsertTerm(); });
    edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        CEditTermDlg dialog(this, m_programDir);
        if (dialog.ShowModal() == wxID_OK)
            m_terms->LoadGlossary();
    });
    dictionary->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDictionary(); });
    // The chosen text arrives as the address of a std::string in WParam. It is converted to a
    // wxString inside the handler, so the string needs to live only for the call; a null address
    // adds nothing.
    Bind(
        EVT_USER_MESSAGE,
        [this](CUserMessageEvent& event) {
            if (const auto* chosen = reinterpret_cast<const std::string*>(event.WParam()))
                AppendChosenText(wxString::FromUTF8(*chosen));
            event.SetResult(0);
        },
        WM_TERM_SELECTED);
    m_lock->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { OnLock(); });
    m_list->Bind(wxEVT_LIST_END_LABEL_EDIT, &CAdviceView::OnEndEdit, this);
    // FillParamList sets cells by row index, so it runs after the loop above has inserted the
    // rows.
    FillParamList();
}

CAdviceView::~CAdviceView()
{
    // The dialog outlives the review: it must not keep sending to it.
    if (CSelWord* dialog = m_wordDialog.get(); dialog != nullptr && dialog->Receiver() == this) {
        // Only a dialog that still points here is detached. One that now serves another receiver
        // is left alone, and the weak reference reads as null if the dialog was destroyed first.
        dialog->Hide();
        dialog->SetReceiver(nullptr);
    }
}

// The thresholds are read from the file at each call and depend on the patient's sex. With
// MarkColor 0 no colour is touched; otherwise normal rows are set back to black, so a value that
// has become normal loses its mark.
void CAdviceView::FillParamList()
{
    const auto rows = m_model.AdviceRows(LoadAbnormalThresholds(m_programDir + "AbnormalParams.ini", m_female));
    const bool mark = m_model.Settings().MarkColor != 0;
    for (int row = 0; row < CReviewModel::kAdviceRows; ++row) {
        const auto& r = rows[static_cast<size_t>(row)];
        m_list->SetCellText(row, 1, r.value);
        if (mark)
            m_list->SetItemColor(row, 1, r.abnormal ? 0x0000FF : 0, r.abnormal);
    }
    m_list->Refresh();
}

wxString CAdviceView::GetAdviceText() const
{
    return m_text->GetValue();
}

void CAdviceView::SetAdviceText(const wxString& text)
{
    // ChangeValue sends no wxEVT_TEXT event, which SetValue would.
    m_text->ChangeValue(text);
}

// The joining is done on a UTF-8 copy, so a refused text leaves the control as it was.
bool CAdviceView::AppendChosenText(const wxString& chosen)
{
    std::string text = m_text->GetValue().utf8_string();
    if (!AppendSelectedTerms(text, chosen.utf8_string(), kMaxTextChars))
        return false;
    m_text->ChangeValue(wxString::FromUTF8(text));
    return true;
}

void CAdviceView::OnDictionary()
{
    CSelWord* dialog = m_wordDialog.get();
    if (dialog == nullptr || dialog->IsShown())
        return;
    // The receiver is set before the dialog appears, so the first choice made in it already has a
    // place to go.
    dialog->SetReceiver(this);
    dialog->Show();
}

// A term's use is counted only when its text was really added; a term refused for length leaves
// the count alone. The glossary is saved in both cases.
void CAdviceView::OnInsertTerm()
{
    const std::string term = m_terms->GetSelectedText();
    if (term.empty())
        return;
    if (AppendChosenText(wxString::FromUTF8(term)))
        m_terms->CountUse(m_terms->GetSelection());
    m_terms->SaveGlossary();
}

// The model decides whether the typed text is valid. If it refuses, the table is filled again from
// the model, which puts the stored value back in the cell.
void CAdviceView::OnEndEdit(wxListEvent& event)
{
    if (event.IsEditCancelled() || event.GetColumn() != 1)
        return;
    const int row = static_cast<int>(event.GetIndex());
    if (!m_model.EditAdvice(row, event.GetLabel().utf8_string())) {
        wxMessageBox(ReviewText("IDS_TXT_NOTNUMBER"), "Corvella", wxOK | wxICON_WARNING, this);
        FillParamList();
        return;
    }
    m_list->SetCellText(row, 1, event.GetLabel().utf8_string());
}

// The field, not the button, is the state: it is flipped and the button is made to follow. It is
// written to Settings.ini at once, where the next pane's constructor reads it, while CChanView
// asks IsLocked at each mouse move.
void CAdviceView::OnLock()
{
    m_bLockAdvice = m_bLockAdvice != 0 ? 0 : 1;
    m_lock->SetValue(m_bLockAdvice != 0);
    CIniFile(m_programDir + "Settings.ini").WriteInt("INTERFACE_SET", "LockAdvice", m_bLockAdvice);
}
