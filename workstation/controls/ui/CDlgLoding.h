#pragma once

// A small borderless wait window that turns a progress wheel while one job
// runs on a worker thread, and ends itself when the job ends; ShowModal
// returns the job's result (WaitJobs.h): kind 0 the port found (0 none),
// kinds 1 and 2 1 for done and 0 for failed, kWaitJobError when the job
// could not start (unknown kind, no thread).
//
// Rules:
// 1. The worker touches no window: it runs the job and hands the result to
//    the dialog through CallAfter, its last act.
// 2. While the job runs, Enter, Escape and a close request are refused, so
//    the dialog (and with it what the worker reports to) outlives the job.
// 3. The worker is joined before the dialog goes.

#include "workstation/controls/WaitJobs.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <atomic>
#include <string>
#include <thread>

class wxAnimationCtrl;

class CDlgLoding : public wxDialog {
public:
    static constexpr int kSize_px = 128;
    static constexpr int kPictureId = 1128;

    // settingsIniPath: Settings.ini of the program folder (for kind 0);
    // pictureFolder: where "progress.gif" may lie (our wheel otherwise).
    CDlgLoding(int kind, std::string firstText, std::string secondText, wxWindow* parent, WaitJobServices services,
               std::string settingsIniPath, const std::string& pictureFolder = "");
    ~CDlgLoding() override;

    bool IsJobRunning() const { return m_running; }

    // Handlers, public for the tests.
    void OnLoadingStart(int kind);
    void OnLoadingEnd(int code, int result);

private:
    void OnInit(wxInitDialogEvent& event);
    void OnPaint();
    void Join();

    int m_kind;
    std::string m_firstText;
    std::string m_secondText;
    WaitJobServices m_services;
    std::string m_settingsIni;
    std::thread m_worker;
    std::atomic<bool> m_running {false};
    wxAnimationCtrl* m_picture = nullptr;
    wxTimer m_wheel;
    int m_wheelStep = 0;
};
