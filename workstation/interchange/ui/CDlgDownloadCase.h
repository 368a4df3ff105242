#pragma once

// The Import command's dialog: lists the aECG files waiting in the import
// source and, once started, imports them every ten seconds into the case
// store. The window only moves data: listing and imports run on worker
// threads (CCaseImporter, CAutoImportWorker) and come back through
// CallAfter.

#include "workstation/interchange/AutoImportWorker.h"
#include "workstation/interchange/CaseImport.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CSkinHeadCtrl;
class wxButton;
class wxListCtrl;
class wxListEvent;
class wxStaticText;
class wxTextCtrl;

class CDlgDownloadCase : public wxDialog {
public:
    // The controls' ids, as in the dialog's template.
    static constexpr int kIdList = 1003;
    static constexpr int kIdPathLabel = 1007;
    static constexpr int kIdPath = 1008;
    static constexpr int kIdBrowse = 1009;
    static constexpr int kIdRefresh = 1010;
    static constexpr int kIdHint = 1154;
    static constexpr int kIdStart = 1013;

    // `programDir` ends in '/'; `settings` are the import settings in force;
    // `logged` is the program's record of the files set aside that were
    // logged, so a file is logged once in the program's run however often
    // the dialog is opened and started (without it, once while it is open).
    CDlgDownloadCase(wxWindow* parent, std::string programDir, ImportSettings settings, CSetAsideLog* logged = nullptr);
    ~CDlgDownloadCase() override;

    // For tests and the caller: the rows shown and the running state.
    const std::vector<case_info_dev>& CaseFiles() const { return m_caseFiles; }
    CSkinHeadCtrl* Header() const { return m_header; }
    bool IsRunning() const { return m_running; }
    bool IsListing() const { return m_listing; }
    // The hint as shown: the status, then the box that lists a line per
    // file set aside (all of them; it scrolls).
    std::string HintText() const;

    void OnRefresh(wxCommandEvent& event);
    void OnStartStop(wxCommandEvent& event);

    // Called on the window's thread after a pass that made cases, so the
    // start page lists them at once.
    std::function<void(const std::vector<std::string>& caseIds)> onImported;

private:
    void OnBrowse(wxCommandEvent& event);
    void OnListDoubleClick(wxListEvent& event);
    void OnTimer(wxTimerEvent& event);
    void BuildColumns();
    void FillRows();
    void ShowRows();
    void OnColumnClick(wxListEvent& event);
    void FitColumns();
    void FitDateColumns();
    void SetColumnWidth(int column, int width);
    void StartListing();
    // Takes the folder typed into the path field. Results: true when the
    // field names the folder in use, or the typed folder, which is there,
    // now is; false when the typed text names no folder (a box says so).
    bool TakeTypedFolder();
    // The local folder in use from now on, stored and listed.
    void UseFolder(const std::string& folder);
    // Gives the keyboard to the list when the active dialog has lost it.
    void KeepKeyboard();
    void ShowHint(const std::string& text);
    void ShowSetAside(std::vector<SetAsideFile> files);
    std::string SetAsideLine(const SetAsideFile& file) const;
    void UpdateHint();
    void OnPassStatus(const std::string& status, int index, int count);
    std::string Text(const char* key) const;
    std::string ShownText(const case_info_dev& file, int column) const;

    std::string m_programDir;
    ImportSettings m_settings;
    std::string m_strPath;
    std::vector<case_info_dev> m_caseFiles;
    // What the hint says: the status, and the files the last pass (or,
    // when idle, the last listing) set aside.
    std::string m_status;
    std::vector<SetAsideFile> m_setAside;
    bool m_running = false;
    bool m_listing = false;

    wxListCtrl* m_list = nullptr;
    CSkinHeadCtrl* m_header = nullptr;
    wxTextCtrl* m_pathEdit = nullptr;
    wxButton* m_btnBrowse = nullptr;
    wxButton* m_btnRefresh = nullptr;
    wxStaticText* m_hint = nullptr;
    wxTextCtrl* m_setAsideText = nullptr;
    wxButton* m_btnStart = nullptr;
    wxTimer m_columnTimer;

    CSetAsideLog m_ownLog;
    CSetAsideLog* m_logged;

    std::thread m_listThread;
    std::unique_ptr<CAutoImportWorker> m_worker;
};
