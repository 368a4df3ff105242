#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

class CADODatabase;
class wxListCtrl;

// Restore of the case database from one of the backup sets of the backup
// folder, and deletion of sets. The restore goes into the open connection
// (no file is copied over a database in use).
class CResumeBKDlg : public wxDialog {
public:
    // `resumeMethod` 0 keeps the database as it was as today's set first;
    // any other value only restores.
    CResumeBKDlg(wxWindow* parent, CADODatabase& db, const std::string& backupFolder, int resumeMethod);

    void FillBackupList();
    wxListCtrl* GetList() const { return m_list; }

private:
    std::string SelectedStem() const;
    void OnResume();
    void OnDelete();

    CADODatabase& m_db;
    std::string m_folder;
    int m_resumeMethod;
    wxListCtrl* m_list = nullptr;
    std::vector<std::string> m_stems; // by row data
};
