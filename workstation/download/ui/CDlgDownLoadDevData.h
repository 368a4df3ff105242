#pragma once
// The device-data download dialog: takes one case off a cart through the
// case-download library, loaded at run time from the program folder. The
// library's callback runs on its own thread and only forwards the code to
// this window.

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "casefetch/CaseFetch.h"

class wxListCtrl;
class wxListEvent;
class wxGauge;
class wxStaticText;

class CDlgDownLoadDevData : public wxDialog {
public:
    // `workFolder` ends with '/'; the converted case goes to `convertedPath`
    // with the target baseline, units per millivolt and rate.
    CDlgDownLoadDevData(wxWindow* parent, const std::string& programDir, const std::string& workFolder,
                        const std::string& convertedPath, int targetBaseline, float targetUnitsPerMv, int targetRate_Hz,
                        int preferredPort = 0);
    ~CDlgDownLoadDevData() override;

    // Loads the library, finds the cart and starts the case list.
    // Results: false when the dialog must close at once.
    bool Start();
    int Port() const { return m_port; }
    int ListedCount() const { return static_cast<int>(m_records.size()); }
    bool DownloadRunning() const { return m_downloadRunning; }
    // Downloads the case of a list row (what a double click does).
    void DownloadRow(long row);

private:
    void SetupCaseList();
    void FillCaseList(const std::string& path);
    void OnDownloadNotify(int code, int value);
    void OnDblclkCaseList(wxListEvent& event);
    void ConvertDownloadedCase();

    std::string m_programDir;
    std::string m_workFolder;
    std::string m_convertedPath;
    int m_targetBaseline;
    float m_targetUnitsPerMv;
    int m_targetRate;
    int m_preferredPort;
    int m_port = 0;
    std::vector<CaseInformation> m_records;
    CaseInformation m_downloading {};
    std::string m_downloadPrefix; // names the files of the case being downloaded
    bool m_downloadRunning = false;
    bool m_libraryLoaded = false;
    wxListCtrl* m_list = nullptr;
    wxStaticText* m_status = nullptr;
    wxGauge* m_bar = nullptr;

    friend void DownloadNotify(int code, int value);
};

// The library's callback: forwards (code, value) to the open dialog.
void DownloadNotify(int code, int value);
