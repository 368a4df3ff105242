/*
 * Edits a text in a box beside a term tree and converts its line ends on the way in and out.
 * SetTermSource and SetOwner supply the inputs, OnInitDialog loads them into the controls, and the
 * buttons then work on the box's content, which is the working copy. OnCancel, reached by Close
 * and by the title bar, stores that content for Result(), which stays empty until then.
 */
#include "workstation/report/ui/CSonAdjustDlg.h"

#include "workstation/controls/ui/CWordTreeCtr.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/report/TermSelection.h"
#include "workstation/report/ui/CSelWord.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace {

// The conclusion texts keep CR LF line ends; the edit box shows LF.
std::string ToEditBox(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

std::string FromEditBox(const std::string& text)
{
    // Carriage returns already present are dropped before one is put ahead of each line feed, so
    // both "a\nb" and "a\r\nb" give "a\r\nb" and none is doubled. Working on bytes is fine for
    // UTF-8, whose multi-byte characters contain neither value.
    std::string out;
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace

CSonAdjustDlg::CSonAdjustDlg(wxWindow* parent) : CResizableDialog(parent, wxID_ANY, "Conclusion", wxSize(720, 480))
{
    m_captionHeight = 20;
    // The edit box keeps Enter as a new line; Esc and Enter close nothing.
    m_edit = new wxTextCtrl(this, IDC_EDIT, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_PROCESS_ENTER);
    // At most 1000 characters (a multi-line box has no length limit of its own).
    m_edit->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        event.Skip();
        const wxString value = m_edit->GetValue();
        if (value.length() > kMaxConclusionChars) {
            // ChangeValue raises no wxEVT_TEXT, so the handler does not set itself off again.
            m_edit->ChangeValue(value.Left(kMaxConclusionChars));
            m_edit->SetInsertionPointEnd();
        }
    });
    m_tree = new CWordTreeCtr(this, IDC_WORD_TREE);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    auto* clear = new wxButton(this, IDC_CLEAR, "Clear");
    m_btnAuto = new wxButton(this, IDC_AUTO, "Auto-Conclude");
    auto* save = new wxButton(this, IDC_SAVE, "Save");
    auto* font = new wxButton(this, IDC_FONT, "Font");
    auto* close = new wxButton(this, IDC_CLOSE, "Close");

    auto* panes = new wxBoxSizer(wxHORIZONTAL);
    panes->Add(m_edit, 1, wxEXPAND | wxALL, 6);
    panes->Add(m_tree, 1, wxEXPAND | wxALL, 6);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    for (wxButton* b : {clear, m_btnAuto, save, font, ok, close})
        buttons->Add(b, 0, wxALL, 4);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->AddSpacer(m_captionHeight);
    top->Add(panes, 1, wxEXPAND);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
    SetSizer(top);

    // OnOK runs in place of wxDialog's own answer to wxID_OK, so adding terms leaves the dialog
    // open.
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
    clear->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClear(); });
    m_btnAuto->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAutoConclude(); });
    save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_tree->SaveWordFile(); });
    font->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseTermTreeFont(this, m_tree); });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
}

void CSonAdjustDlg::SetTermSource(const std::string& termFile, const std::string& text, int expandMode, int orderMode,
                                  bool showAutoConclude)
{
    // The values are only stored here; OnInitDialog reads them, so this call must come before the
    // dialog is initialised.
    m_termFile = termFile;
    m_text = text;
    m_expandMode = expandMode;
    m_orderMode = orderMode;
    m_showAuto = showAutoConclude;
}

bool CSonAdjustDlg::OnInitDialog()
{
    CResizableDialog::OnInitDialog();
    ShowCloseButton(false);
    ShowMaximizeButton(false);
    ShowMinimizeButton(false);
    SetWhiteBackground(false);
    TranslateDialog(this, "IDD_DLG_SON_ADJUST");
    m_tree->LoadWordFile(m_termFile, m_expandMode, m_orderMode);
    m_edit->ChangeValue(wxString::FromUTF8(ToEditBox(m_text)));
    // The button is shown or hidden before Layout, because a sizer gives hidden windows no room.
    m_btnAuto->Show(m_showAuto);
    Layout();
    return true;
}

std::string CSonAdjustDlg::EditText() const
{
    return FromEditBox(m_edit->GetValue().utf8_string());
}

void CSonAdjustDlg::OnOK()
{
    // The terms are appended to the CR LF form of the text, and the result is converted back for
    // the box.
    std::string text = EditText();
    // Below the limit the terms go on a line of their own; at it the text
    // stays as it is.
    if (AppendSelectedTerms(text, m_tree->GetSelectedText()))
        m_edit->ChangeValue(wxString::FromUTF8(ToEditBox(text)));
    // The tree is reset even when the limit kept the terms out.
    m_tree->ResetTree();
}

void CSonAdjustDlg::OnClear()
{
    m_edit->ChangeValue("");
}

void CSonAdjustDlg::OnAutoConclude()
{
    // The automatic conclusion replaces the whole text; without an owner function the button does
    // nothing.
    if (m_autoConclusion)
        m_edit->ChangeValue(wxString::FromUTF8(ToEditBox(m_autoConclusion())));
}

void CSonAdjustDlg::OnCancel()
{
    // The edits are kept although the modal result is wxID_CANCEL, so a caller must not take that
    // code as a sign to drop them. EndModal is valid only for a modal dialog; a modeless one is
    // hidden instead.
    m_result = EditText();
    m_tree->ResetTree();
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}
