#pragma once

#include "workstation/casestore/CaseInfo.h"
#include "workstation/casestore/CasePaging.h"
#include "workstation/casestore/CaseQueryInfo.h"
#include "workstation/casestore/ui/CaseFilterFields.h"

#include <wx/dialog.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class CADODatabase;
class CCaseListCtrl;
struct ChosenCaseRow;
class CComboGridCtrl;
class CRegistryStore;
class wxButton;
class wxChoice;
class wxGauge;
class wxListCtrl;
class wxListEvent;
class wxRadioBox;
class wxStaticText;
class wxTextCtrl;

// What the case manager works on, handed in by the application.
struct CaseManagerContext {
    CADODatabase* db = nullptr;
    std::string programDir; // ends in '/'
    CASE_INFO* currentCase = nullptr;
    std::string* doctorSignPath = nullptr;
    std::vector<std::string> offices, physicians;
    bool showAgeDays = false;             // setting AgePre
    std::string exportFolder;             // setting PrintSavePath
    std::vector<std::string> customNames; // settings Custom1 .. Custom4
    // Where the list keeps its columns; the program's store when null.
    CRegistryStore* registry = nullptr;
    // The start page's case list, after the table changed under it.
    std::function<void()> refreshCaseList;
    // The title of the window that holds the case of that number open; ""
    // when none does (a held case is not deleted).
    std::function<std::string(const std::string& caseId)> windowHolding;
};

// ShowModal's result after Resample Selected Patient: the current case is
// the selected one and the caller starts New Patient for it.
inline constexpr int kCaseManagerResample = 1229;

struct CaseMergeReport;

// The database management window: the case table a page of 100 rows at a
// time, its query fields, paging and the commands on the selected cases.
// Work that takes long (update, backup, restore) runs on a worker thread
// that reaches the window only through CallAfter; the window refuses to
// close while one runs.
class CCaseManage : public wxDialog {
public:
    CCaseManage(wxWindow* parent, const CaseManagerContext& context);
    ~CCaseManage() override;

    // Lays the command buttons out in one column, or in two where the
    // window is too low for one (a screen of 940x630 squeezed Exit to 14
    // pixels), then the window.
    bool Layout() override;
    // How many columns the command buttons stand in now.
    int CommandColumns() const { return m_commandColumns; }

    // Shows the query's last page (count, fill, texts, buttons).
    void ShowQuery(const CASE_QUERY_INFO& query);
    void FillPage(int page);
    bool IsWorking() const { return m_working; }
    wxListCtrl* GetList() const;
    CCaseListCtrl* GetCaseList() const { return m_list; }

    // Commands (public for the tests).
    void RunQuery();
    void ClearQuery();
    void ShowStatistic();
    void SelectRows(const std::vector<int>& rows);
    // Modify Selected Patient; `edit` runs the patient dialog (a modal run
    // in the program; tests fill it in). Results: true when the row changed.
    bool ModifySelectedCase(const std::function<bool(class CPatientEditDlg&)>& edit);
    bool ResampleSelectedCase();
    // Merges the case database of another workstation's folder (its
    // CaseManage.db beside its Archive); `report`, when given, receives what
    // was left out. Results: -1 when the folder holds no such database,
    // else what the merge returned (cases merged, kMergeSourceRunning, -1).
    int ImportDatabase(const std::string& folder, CaseMergeReport* report = nullptr);
    // Restores the case archives on the worker; the chooser of Restore Case
    // hands them in. Every archive refused is named at the end with why.
    void RestoreArchives(const std::vector<std::string>& paths);
    // Backs the cases up into `folder` on the worker; the chooser of Backup
    // Case hands it in. Every case not backed up is named at the end with
    // why, in the box and the log.
    void BackupCases(const std::vector<std::string>& ids, const std::string& folder);
    // Delete Selected Patient, after its question: each row chosen by its
    // row id. Nothing is deleted from a damaged database.
    void DeleteSelected();
    // What the database check found when the window opened ("" when whole):
    // told in a box then and after each query, and no case is deleted.
    const std::string& DatabaseDamage() const { return m_damage; }

private:
    void BuildControls();
    void OnPaging(int move);
    void OnGoToPage();
    // Reads the first selected case's row anew (none when it has gone);
    // with no case selected it shows the message of `key`. Results: false
    // then, or when the table cannot be read.
    bool ReadFirstSelected(const char* key, const char* english, std::vector<CASE_INFO>& rows);
    // The loaded case becomes the program's current case.
    void CopyToCurrentCase();
    bool LoadSelectedCase();
    void OnDelete();
    void OnUpdateDatabase();
    void OnBackup();
    void OnRestore();
    void OnExportCsv();
    void OnQueryLabel();
    void OnSelectLabel();
    void OnCompare();
    void OnModify();
    void OnImport();
    void SetupColumns();
    void OnListSelection();
    void OnOkClose();
    void RememberPosition();
    void RefreshFilters();
    void LoadFilter(const std::string& name);
    void ClearFields();
    void UpdateTexts();
    void SetWorking(bool working);
    std::vector<std::string> SelectedIds() const;
    // The rows chosen, each by the row id of the record it shows.
    std::vector<ChosenCaseRow> SelectedRows() const;
    // Asks the database check now; "" when whole, else what it found.
    std::string DamageNow();
    void TellDamage();
    CaseQueryFields ReadFields() const;
    std::string FilterFolder() const;
    std::string ArchiveDir() const;

    CaseManagerContext m_context;
    CADODatabase& m_db;
    CASE_QUERY_INFO m_query;
    CASE_INFO m_case;
    int m_curPage = 0;
    int m_pageCount = 0;
    int64_t m_rowCount = 0;
    std::vector<CASE_INFO> m_rows;
    std::vector<int64_t> m_rowIds; // of m_rows, each list row's item data its index here
    std::string m_damage;
    // The rows of m_query, kept between its pages.
    CaseSelection m_selection;
    std::atomic<bool> m_working {false};
    std::thread m_worker;

    CaseFilterFields m_fields;
    wxTextCtrl* m_page = nullptr;
    wxChoice *m_label = nullptr, *m_statRows = nullptr, *m_statColumns = nullptr;
    wxRadioBox* m_caseStyle = nullptr;
    CCaseListCtrl* m_list = nullptr;
    CComboGridCtrl* m_grid = nullptr;
    wxGauge* m_progress = nullptr;
    wxStaticText *m_pageText = nullptr, *m_rowText = nullptr;
    wxButton *m_first = nullptr, *m_previous = nullptr, *m_next = nullptr, *m_last = nullptr;
    wxButton *m_compare = nullptr, *m_exportCsv = nullptr;
    std::vector<wxButton*> m_workButtons;
    // The command column's sizers, its buttons above Exit in their order.
    void PlaceCommands(int columns);
    wxSizer* m_commandSizers[2] = {};
    std::vector<wxButton*> m_commandButtons;
    wxButton* m_exit = nullptr;
    int m_commandColumns = 1;
};
