#pragma once
// The Case Download dialog: the cases of a cart (over its serial line) or of
// a cart archive on a USB disk, downloaded into the case store or deleted at
// the source. One worker thread runs every operation; it reaches the window
// only through CallAfter, and waits for the overwrite question's answer.

#include <wx/dialog.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "workstation/download/CaseDownloadJob.h"
#include "workstation/download/DeviceCaseInfo.h"
#include "workstation/download/UsbArchive.h"

class CADODatabase;
class CSerialPort;
class SerialPortStream;
class wxListCtrl;
class wxListEvent;
class wxGauge;
class wxStaticText;
class wxCheckBox;
class wxButton;

// A cart the port search found.
struct DownloadCart {
    std::string portName;
    int baud = 115200;
    std::string model;
};

struct CaseDownloadContext {
    std::string programDir; // with a trailing '/'
    std::string archiveDir; // without one
    CADODatabase* db = nullptr;
    std::vector<DownloadCart> carts;
    std::string caseIdAdd;
    MountRoots mounts;
    bool calculateVcg = false; // bCalVCG
    // Answers the source question without a window (tests): -1 asks.
    int preferredSource = -1;
};

class CCaseDownLoadDlg : public wxDialog {
public:
    CCaseDownLoadDlg(wxWindow* parent, const CaseDownloadContext& context);
    ~CCaseDownLoadDlg() override;

    // Finds the source and starts its listing. Results: false when there is
    // none (the dialog must not be shown).
    bool OpenDownloadSource();
    bool WorkerRunning() const { return m_running.load(); }
    int ListedCount() const;
    // The highest case ID downloaded, to select when the dialog closes.
    const std::string& LastCaseId() const { return m_lastCaseId; }
    bool Downloaded() const { return m_downloaded; }

private:
    enum Mode { kListCart = 0, kDownloadCart = 1, kDelete = 2, kListUsb = 3, kDownloadUsb = 4 };
    void BuildWindow();
    void StartWorker(Mode mode);
    void RunWorker(Mode mode, std::vector<int> selected);
    bool ListCart();
    bool DownloadFromCart(const std::vector<int>& selected);
    bool ListUsb();
    bool DownloadFromUsb(const std::vector<int>& selected);
    // Marks the listed records already stored here (their ID in any letter
    // case when `idIgnoresCase`) and shows them.
    void ShowListed(std::vector<tgDEVICECASEINFO> records, bool idIgnoresCase);
    bool DeleteSelected(const std::vector<int>& selected);
    // Worker side: hands the change to the window's thread.
    void PostStatus(const std::string& status1, const std::string& status2);
    void PostProgress(int perCase, int overall);
    void PostRows();
    // The end of a download that brought cases in: both bars full and the
    // completion text in place of the status.
    void PostCompletion(int cases);
    void PostMessage(const std::string& key);
    int AskOverwrite(const tgDEVICECASEINFO& record);

public:
    // The overwrite question's button (CQueryBox ids) as 1 yes, 0 no, -1
    // cancel; the "all" answers and cancel are remembered until the next
    // Download.
    static int OverwriteAnswer(int boxResult, int& remembered);

private:
    // Window side.
    void FillList();
    void EnableControls(bool actions, bool close);
    std::vector<int> SelectedRows() const;
    void OnSelectAll(wxCommandEvent&);
    void OnDownload(wxCommandEvent&);
    void OnStop(wxCommandEvent&);
    void OnDelete(wxCommandEvent&);
    void OnCloseButton(wxCommandEvent&);
    void OnClose(wxCloseEvent&);
    void OnColumnClick(wxListEvent& event);

    CaseDownloadContext m_context;
    wxListCtrl* m_list = nullptr;
    wxStaticText* m_status1 = nullptr;
    wxStaticText* m_status2 = nullptr;
    wxStaticText* m_percent1 = nullptr;
    wxStaticText* m_percent2 = nullptr;
    wxGauge* m_bar1 = nullptr;
    wxGauge* m_bar2 = nullptr;
    wxCheckBox* m_deleteAfter = nullptr;
    wxButton* m_selectAll = nullptr;
    wxButton* m_download = nullptr;
    wxButton* m_stopButton = nullptr;
    wxButton* m_delete = nullptr;
    wxButton* m_close = nullptr;

    mutable std::mutex m_casesMutex; // the worker changes the records; the window reads them
    std::vector<tgDEVICECASEINFO> m_cases;
    std::unique_ptr<CSerialPort> m_port;
    std::unique_ptr<SerialPortStream> m_stream;
    std::unique_ptr<CCartDownloadLink> m_link;
    std::string m_identity;
    std::string m_catalogue;   // conclusion.sys: the statement list a cart sends as bits
    std::string m_conclusions; // the language's conclusion file: the texts of a case's statement codes
    int m_source = 0;          // 0 cart, 1 USB disk
    std::string m_dbPath, m_dbFolder;
    int m_usbKind = -1;
    std::thread m_worker;
    std::atomic<bool> m_running {false};
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_closing {false};
    std::atomic<bool> m_deleteAfterRun {false}; // the check box, read when the run starts
    int m_completedInRun = 0;                   // cases the worker's download brought into the store
    int m_rememberedAnswer = -2;                // all to yes / all to no / cancel, until the next Download
    int m_sortColumn = -1;
    std::string m_lastCaseId;
    bool m_downloaded = false;
};
