/*
 * Lists the backup sets of one folder and restores or deletes the selected one. FillBackupList
 * rebuilds the rows and m_stems together, and each row's item data is the index of its stem.
 * SelectedStem uses that to turn the list selection into the set name that OnResume and OnDelete
 * pass on. A successful restore closes the dialog, while any other result leaves it open for
 * another choice.
 */
#include "workstation/casestore/ui/CResumeBKDlg.h"

#include "workstation/casestore/CaseBackup.h"
#include "workstation/casestore/DatabaseRestore.h"
#include "workstation/casestore/ui/CaseManagerTexts.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

CResumeBKDlg::CResumeBKDlg(wxWindow* parent, CADODatabase& db, const std::string& backupFolder, int resumeMethod)
    : wxDialog(parent, wxID_ANY, CaseText("IDD_DIALOG_RESUMEBK", "Resume DataBase File")), m_db(db),
      m_folder(backupFolder), m_resumeMethod(resumeMethod)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Single selection matters: SelectedStem takes the first selected row, so with several marked
    // the others would be ignored.
    m_list = new wxListCtrl(this, 2153, wxDefaultPosition, wxSize(480, 260),
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
    const char* const titles[4][2] = {
        {"IDS_TXT_349", "Date"}, {"IDS_TXT_350", "Cases"}, {"IDS_TXT_351", "Live cases"}, {"IDS_TXT_352", "Kind"}};
    for (int c = 0; c < 4; ++c)
        m_list->InsertColumn(c, CaseText(titles[c][0], titles[c][1]), wxLIST_FORMAT_CENTRE, 120);
    top->Add(m_list, 1, wxEXPAND | wxALL, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* resume = new wxButton(this, wxID_OK, CaseText("IDS_BTN_RESUMEDB", "Resume"));
    auto* remove = new wxButton(this, 2154, CaseText("IDS_BTN_DELETEDB", "&Delete"));
    auto* exit = new wxButton(this, wxID_CANCEL, CaseText("IDS_BTN_EXIT", "E&xit"));
    // The button carries wxID_OK, but this handler does not skip the event, so the standard OK
    // handling does not run and the click closes the dialog only when OnResume ends it.
    resume->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnResume(); });
    remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
    for (wxButton* button : {resume, remove, exit})
        buttons->Add(button, 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(top);
    FillBackupList();
}

void CResumeBKDlg::FillBackupList()
{
    m_list->DeleteAllItems();
    // Cleared along with the rows, because the new item data counts from 0 again and would
    // otherwise point at stems of the previous listing.
    m_stems.clear();
    long row = 0;
    for (const BackupSetRow& set : ListBackupSets(m_folder)) {
        // The set's name rides with its row: the file it came from, never
        // the date written inside it.
        const long item = m_list->InsertItem(row, wxString::FromUTF8(BackupDateText(set.index.date)));
        m_list->SetItem(item, 1, wxString::Format("%d", set.index.caseCount));
        m_list->SetItem(item, 2, wxString::Format("%d", set.index.liveCount));
        m_list->SetItem(item, 3,
                        set.index.kind == 0 ? CaseText("IDS_TXT_353", "Automatic") : CaseText("IDS_TXT_354", "Manual"));
        // The third set, for example, gets item data 2 and its stem becomes m_stems[2].
        m_list->SetItemData(item, row);
        m_stems.push_back(set.stem);
        ++row;
    }
}

// Returns an empty string when no row is selected, which both callers answer with a message and no
// further action.
std::string CResumeBKDlg::SelectedStem() const
{
    const long item = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (item < 0)
        return {};
    const size_t index = static_cast<size_t>(m_list->GetItemData(item));
    // An index beyond the stems counts as no selection instead of reading outside the vector.
    return index < m_stems.size() ? m_stems[index] : std::string();
}

void CResumeBKDlg::OnResume()
{
    const std::string stem = SelectedStem();
    if (stem.empty()) {
        wxMessageBox(CaseText("IDS_TXT_355", "Select a backup first."), CaseText("IDS_TXT_052", "Corvella"), wxOK,
                     this);
        return;
    }
    // The flag is true for method 0 only; the backup name is made and passed in either case.
    const DatabaseRestoreResult result =
        RestoreDatabaseBackup(m_db, m_folder, stem, m_resumeMethod == 0, MakeBackupName());
    const wxString title = CaseText("IDS_TXT_052", "Corvella");
    switch (result) {
    case DatabaseRestoreResult::Restored:
        wxMessageBox(CaseText("IDS_TXT_358", "The database has been restored."), "Corvella", wxOK | wxICON_INFORMATION,
                     this);
        // Ends with wxID_OK, so a caller can tell a finished restore from Exit, which gives
        // wxID_CANCEL.
        EndModal(wxID_OK);
        return;
    case DatabaseRestoreResult::MissingSet:
        wxMessageBox(CaseText("IDS_TXT_356", "The backup file is missing."), title, wxOK, this);
        break;
    case DatabaseRestoreResult::MissingLive:
        wxMessageBox(CaseText("IDS_TXT_357", "The case database is not open."), title, wxOK, this);
        break;
    case DatabaseRestoreResult::IndexFailed:
        wxMessageBox(CaseText("IDS_TXT_362", "The backup index could not be written."), title, wxOK, this);
        break;
    // Any result not named above gets this message.
    default:
        wxMessageBox(CaseText("IDS_TXT_RESTOREDBFAIL", "The backup could not be restored; the database is unchanged."),
                     title, wxOK | wxICON_WARNING, this);
        break;
    }
}

void CResumeBKDlg::OnDelete()
{
    const std::string stem = SelectedStem();
    if (stem.empty()) {
        wxMessageBox(CaseText("IDS_TXT_359", "Select a backup first."), CaseText("IDS_TXT_052", "Corvella"), wxOK,
                     this);
        return;
    }
    if (wxMessageBox(CaseText("IDS_TXT_360", "Delete this backup?"), "Corvella", wxYES_NO, this) == wxYES)
        DeleteBackupSet(m_folder, stem);
    // Runs after a No as well, so the rows again match the folder; the selection is lost with the
    // old rows.
    FillBackupList();
}
