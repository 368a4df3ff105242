/*
 * Offers the terms of a glossary file in a drop-down list and lets a dialog edit them. Both
 * classes hold their own CTermDictionary, change its entries in memory and then call Fill, which
 * rebuilds the visible list in entry order, so a row number is also an entry index. Nothing
 * reaches the file before SaveGlossary or the dialog's OnOK.
 */
#include "workstation/controls/ui/CGlossaryCombo.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ui/LanguageWindows.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace {

constexpr const char* kEditorSection = "IDD_EDITTERM_DLG";
constexpr int kMaxTermChars = 100;

wxString Wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}

} // namespace

// The name comes from the language table, so it is accepted only as a plain file name. An empty
// result means there is no usable path, which LoadGlossary and the dialog check for. The folder is
// joined without a separator, so programDir must end with one.
std::string TermFilePath(const std::string& programDir)
{
    const std::string name = g_language.GetString("IDS_FILE_SYS");
    if (!IsPlainFileName(name))
        return {};
    return programDir + name;
}

CGlossaryCombo::CGlossaryCombo(wxWindow* parent, wxWindowID id, std::string programDir, const wxPoint& pos,
                               const wxSize& size)
    : wxChoice(parent, id, pos, size), m_programDir(std::move(programDir)), m_terms("")
{}

// Returns true in every case, so the result does not tell whether terms were loaded. The list is
// refilled only after a successful load and otherwise keeps its rows.
bool CGlossaryCombo::LoadGlossary()
{
    const std::string path = TermFilePath(m_programDir);
    if (path.empty())
        return true;
    // The dictionary is replaced only when the path has changed, for instance after a change of
    // language.
    if (path != m_terms.Path())
        m_terms = CTermDictionary(path);
    if (m_terms.Load(false) == TermFileStatus::Ok)
        Fill(-1);
    return true;
}

std::string CGlossaryCombo::GetSelectedText() const
{
    const int selection = GetSelection();
    return selection == wxNOT_FOUND ? std::string() : GetString(selection).utf8_string();
}

bool CGlossaryCombo::CountUse(int index)
{
    int selection = index;
    if (!CountTermUse(m_terms.Entries(), index, &selection))
        return false;
    // A negative index becomes a huge value in the cast, so the list is not rebuilt for it.
    if (static_cast<size_t>(index) < m_terms.Entries().size())
        Fill(selection);
    return true;
}

bool CGlossaryCombo::SaveGlossary()
{
    // The selection is remembered as text because Save may change the entries and with them the
    // row numbers. If the term is gone afterwards, nothing is selected; if the save fails, the
    // list is left alone.
    const std::string selected = GetSelectedText();
    if (!m_terms.Save())
        return false;
    // The merge may have brought terms of other windows.
    int selection = -1;
    const TermList& terms = m_terms.Entries();
    for (size_t i = 0; i < terms.size() && !selected.empty(); ++i)
        if (terms[i].text == selected) {
            selection = static_cast<int>(i);
            break;
        }
    Fill(selection);
    return true;
}

// Clear drops the old selection, so callers pass the row to select, or -1 for none. Freeze and
// Thaw keep the rebuild from being drawn row by row.
void CGlossaryCombo::Fill(int selection)
{
    Freeze();
    Clear();
    for (const TermEntry& term : m_terms.Entries())
        Append(Wx(term.text));
    if (selection >= 0 && selection < static_cast<int>(GetCount()))
        SetSelection(selection);
    Thaw();
}

CEditTermDlg::CEditTermDlg(wxWindow* parent, const std::string& programDir)
    : wxDialog(parent, wxID_ANY, "Edit Dictionary", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_terms(TermFilePath(programDir)), m_loadStatus(TermFileStatus::Missing)
{
    // Children in the order of the language section's IDC numbers.
    m_termEdit = new wxTextCtrl(this, kTermEditId, wxEmptyString, wxDefaultPosition, wxSize(320, -1));
    m_termEdit->SetMaxLength(kMaxTermChars);
    m_listTerms = new wxListBox(this, kTermListId, wxDefaultPosition, wxSize(320, 240), 0, nullptr,
                                wxLB_SINGLE | wxLB_HSCROLL | wxLB_NEEDED_SB);
    auto* add = new wxButton(this, kAddId, "Add");
    auto* remove = new wxButton(this, kDeleteId, "Delete");
    auto* top = new wxButton(this, kMoveTopId, "Move Top");
    auto* up = new wxButton(this, kMoveUpId, "Move Up");
    auto* down = new wxButton(this, kMoveDownId, "Move Down");
    auto* bottom = new wxButton(this, kMoveBottomId, "Move Bottom");
    auto* ok = new wxButton(this, wxID_OK, "OK");
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    ok->SetDefault();

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    for (wxButton* button : {add, remove, top, up, down, bottom})
        buttons->Add(button, 0, wxEXPAND | wxBOTTOM, 4);
    buttons->AddStretchSpacer();
    buttons->Add(ok, 0, wxEXPAND | wxBOTTOM, 4);
    buttons->Add(cancel, 0, wxEXPAND);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(m_termEdit, 0, wxEXPAND | wxBOTTOM, 6);
    left->Add(m_listTerms, 1, wxEXPAND);
    auto* all = new wxBoxSizer(wxHORIZONTAL);
    all->Add(left, 1, wxEXPAND | wxALL, 8);
    all->Add(buttons, 0, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(all);

    TranslateDialog(this, kEditorSection);
    // Without a path nothing is loaded and the status stays Missing; OnOK therefore tests for the
    // empty path separately.
    if (!m_terms.Path().empty())
        m_loadStatus = m_terms.Load(true);
    Fill(-1);

    add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
    remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
    // The four move buttons share one handler, which tells them apart by their ids.
    for (wxButton* button : {top, up, down, bottom})
        button->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { OnMove(event.GetId()); });
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
}

int CEditTermDlg::Selection() const
{
    return m_listTerms->GetSelection();
}

void CEditTermDlg::Fill(int selection)
{
    m_listTerms->Freeze();
    m_listTerms->Clear();
    for (const TermEntry& term : m_terms.Entries())
        m_listTerms->Append(Wx(term.text));
    if (selection >= 0 && selection < static_cast<int>(m_listTerms->GetCount()))
        m_listTerms->SetSelection(selection);
    m_listTerms->Thaw();
}

void CEditTermDlg::OnAdd()
{
    const std::string text = m_termEdit->GetValue().utf8_string();
    const int added = AddTerm(m_terms.Entries(), text);
    if (added < 0) {
        ShowMessage(g_language.GetString("IDS_TXT_CONTENT_CANTNULL"));
        return;
    }
    // Shows the term as it was stored, which may differ from what was typed. ChangeValue does this
    // without a text event.
    m_termEdit->ChangeValue(Wx(m_terms.Entries()[added].text));
    Fill(added);
}

void CEditTermDlg::OnDelete()
{
    const int selection = Selection();
    if (selection == wxNOT_FOUND) {
        ShowMessage(g_language.GetString("IDC_CONTEXT_SELECT"));
        return;
    }
    // DeleteTerm returns the row to select after the removal.
    Fill(DeleteTerm(m_terms.Entries(), selection));
}

void CEditTermDlg::OnMove(int command)
{
    const int selection = Selection();
    if (selection == wxNOT_FOUND) {
        ShowMessage(g_language.GetString("IDC_CONTEXT_SELECT"));
        return;
    }
    // Each move function returns the term's new index, so the selection follows the term and the
    // same button can be pressed again.
    int moved = selection;
    switch (command) {
    case kMoveTopId:
        moved = MoveTermTop(m_terms.Entries(), selection);
        break;
    case kMoveUpId:
        moved = MoveTermUp(m_terms.Entries(), selection);
        break;
    case kMoveDownId:
        moved = MoveTermDown(m_terms.Entries(), selection);
        break;
    case kMoveBottomId:
        moved = MoveTermBottom(m_terms.Entries(), selection);
        break;
    default:
        return;
    }
    Fill(moved);
}

// Bound to the OK button without Skip, so the dialog's own OK handling does not run and a failed
// save leaves the window open with its edits.
bool CEditTermDlg::OnOK()
{
    std::string error;
    // The order matters: after an unreadable or damaged load Save is not even tried, so the file
    // is not overwritten with an incomplete list. A missing file does not stop the save. The error
    // text is filled only if Save itself was reached, and is then added on a second line.
    if (m_loadStatus == TermFileStatus::Unreadable || m_loadStatus == TermFileStatus::Damaged ||
        m_terms.Path().empty() || !m_terms.Save(&error)) {
        ShowMessage(g_language.GetString("IDS_TXT_TERMFILE_NOTSAVED") + (error.empty() ? "" : "\n" + error));
        return false;
    }
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
    return true;
}

void CEditTermDlg::ShowMessage(const std::string& text)
{
    wxMessageBox(Wx(text), GetTitle(), wxOK, this);
}
