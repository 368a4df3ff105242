#pragma once

#include "platform/AdoDatabase.h"
#include "platform/ChildProcess.h"
#include "platform/SingleInstanceLock.h"
#include "workstation/casestore/AcquisitionPlan.h"
#include "workstation/casestore/CaseDatabaseCheck.h"
#include "workstation/casestore/CaseInfo.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/core/AppStartup.h"
#include "workstation/core/ExpressTaskRules.h"
#include "workstation/core/PortSearchService.h"
#include "workstation/core/TouchKeyboard.h"
#include "workstation/core/ui/CDefaultButtonRule.h"
#include "workstation/core/ui/CMessageBoxLanguage.h"
#include "workstation/core/ui/CModalStack.h"
#include "workstation/interchange/CaseImport.h"

#include <wx/app.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CCartLinkHost;
class CHelpFrame;
class CDocManager;
class CMainFrame;
class CStartSplit;
class wxDialog;
class CQuillon2App;

// The windows of other subsystems that the application's commands open. The
// program fills them in (CorvellaMain.cpp) with the glue of commands/, so
// the application object depends on none of them; an empty entry means the
// window is not in this version, and its command says so.
struct CommandWindows {
    using Open = std::function<void(CQuillon2App&)>;
    Open caseDownload;
    Open caseManager;
    Open systemSettings;
    Open factorySettings;
    Open userSettings;
    Open newPatient;

    // What the new-case dialog hands back to New Patient.
    struct NewCase {
        CASE_INFO record;
        std::string remark;
        AcquisitionPlan plan;
        int demo = 0;
        bool leadChosen = false;
    };
    // The new-case dialog; `stored` (with its remark) for a re-recording.
    // Results: 1 OK, 0 Cancel, -1 the dialog could not number the case (it
    // has said why).
    std::function<int(CQuillon2App&, const CASE_INFO* stored, const std::string& remark, NewCase&)> newCaseDialog;
    // The sampling-type dialog of the outside-program path. Results as the
    // new-case dialog; `record` gets the pacemaker choice.
    std::function<int(CQuillon2App&, NewCase&)> samplingTypeDialog;
    // Opens the live-acquisition window for the next part of m_plan.
    // Results: false when it could not open.
    std::function<bool(CQuillon2App&)> acquisitionPart;
    // The caliper dialog of the review: mode 0 measurement after a
    // recording, 1 reanalysis. Results: true for OK.
    std::function<bool(CQuillon2App&, int mode)> caliperDialog;
    // The 12-lead review of the current case.
    Open review;
    // The measurement after a recording when no caliper dialog is there.
    Open measurement;
    // Removes the empty beat files of the current case after an analysis.
    Open removeEmptyBeatFiles;
    // Derives the X/Y/Z leads of the current case from its 12 leads.
    Open deriveVcg;
    // Finds a cart for the firmware upgrade and runs its dialog. Results:
    // false when no cart was found.
    std::function<bool(CQuillon2App&)> firmwareUpgrade;
    // The import dialog of other makers' files.
    Open importDialog;
    Open quickPrint;
    // The analysis module of a command number (40181 ... 40195); it says
    // itself when the module is not there.
    std::function<void(CQuillon2App&, int number)> openModule;
    // After Reanalyse measured the case again: the open module's views
    // load their data again.
    Open refreshModule;
    // Writes what the open module's views hold (typed conclusions, marks)
    // into its result files, so a re-analysis carries it over.
    Open saveModule;
};

// The workstation's application object. Owns what lives as long as the
// program: the case database connection, the current case, the folders
// and language chosen at start, copies of settings that dialogs and report
// pages read, the port search and the on-screen keyboards. Its members are
// read and written on the interface thread.
class CQuillon2App : public wxApp, public CAppState, private CStartupHost {
public:
    CQuillon2App();
    ~CQuillon2App() override;

    bool OnInit() override;
    // Runs the main loop, unless a termination signal closed a start-up box.
    int OnRun() override;
    int OnExit() override;
    // The main frame's character filter (service codes) and the focus
    // changes the touch keyboard follows.
    int FilterEvent(wxEvent& event) override;
    // A failed check of the class library goes to the program log; a
    // workstation in use never stops on a pop-up for it.
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override;

    // Loads the language `name` into g_language; with `refresh` also
    // re-translates the main menu bar and the start page. Results: true.
    bool SetLanguage(const std::string& name, bool refresh);
    // Prepares and translates the menu bar that the main window shows.
    void TranslateMainMenu();

    // Opens the start page when no module is open.
    void ReopenStartPage();
    // Results: the title of a review or module window, which holds the
    // current case open; "" when none is open.
    wxString OpenCaseWindowTitle() const;
    // The program's state as the Express Task rules read it.
    ExpressTaskState CurrentExpressTaskState() const;
    // The start page's entry points.
    void ShowLeadPlacementHelp();
    void OpenCaseManager();
    // The settings windows, opened through m_commandWindows.
    void OpenSystemSettings();
    void OpenCaseDownload();
    void OpenFactorySettings();
    void OpenUserSettings();
    // Shows the help file named by IDS_HELP_TITLE in the program folder in
    // the help window, or brings that window to the front.
    void OnHelp();
    CHelpFrame* GetHelpFrame() const { return m_helpFrame.get(); }
    // Shows the text of a language key (the fallback when the file has none).
    void TellKey(const char* key, const char* fallback);
    // Says that a command's window is not in this version yet.
    void TellNotAvailable(const char* what);

    CommandWindows m_commandWindows;
    // Results: true when a cart that can take a firmware upgrade was found
    // (and its dialog has run).
    bool RunFirmwareUpgrade();
    // The batch import of case folders (timer of the main frame).
    void ImportCaseFolders();
    // Continues the recording sequence after a part ended (phase -1 starts
    // it). Results: 0 the user cancelled before the first part, 1 a part
    // was started or nothing was to do, 2 the sequence ended.
    int RunAcquisitionSequence(int phase);
    // New Patient (also the case manager's Resample, with m_resampleMode).
    void NewPatient();
    // Opens the live-acquisition window for the next part.
    void StartAcquisitionPart();
    // The measurement after a recording.
    void RunCaliperMeasurement();
    void Reanalyse();
    void Import();
    // The recording plan of the new case and its parts' states.
    AcquisitionPlan m_plan;
    int m_demoPlayback = 0;
    std::string m_newPatientName;
    int m_sampleFlag = 0;
    std::string m_reportCustom[4];
    // Time limit of an outside program (patient input, resample), seconds.
    int m_outsideProgramLimit_s = 600;

    CMainFrame* GetMainFrame() const { return m_mainFrame; }
    CDocManager* GetDocManager() const { return m_docManager; }
    // Results: true when the document template of that index is registered.
    bool HasDocTemplate(int index) const;

    CADODatabase m_database;
    CASE_INFO m_curCase;
    int m_curModule = -1;      // open module, -1 while only the start page is open
    int m_busy = 0;            // a recording part runs
    int m_acquisitionOpen = 0; // a live-acquisition document exists
    int m_reanalysing = 0;
    int m_resampleMode = 0;
    CStartSplit* m_startFrame = nullptr;
    wxDialog* m_pSelWord = nullptr;
    std::string m_deviceModel = "NORVANEM1";
    std::string m_doctorSignPath;
    int m_calcVcg = 0;
    std::vector<std::string> m_reportFiles;
    std::vector<std::string> m_reportKinds;
    std::unique_ptr<CPortSearchService> m_searchThread;
    // The carts found by the port search (m_devices) and the link's state;
    // made with the first search, lives until the program ends.
    std::unique_ptr<CCartLinkHost> m_cartLink;

    // Copies of settings, refreshed when the settings dialog closes with OK.
    static constexpr int kPhysicianSlots = 11;
    static constexpr int kOfficeSlots = 50;
    std::string m_physicianNames[kPhysicianSlots];
    std::string m_physicianPhones[kPhysicianSlots];
    int m_physicianIndex = 0;
    std::string m_officeNames[kOfficeSlots];
    int m_officeIndex = 0;
    std::string m_customCaptions[4];
    int m_customPrint[4] = {};
    std::vector<std::vector<std::string>> m_customItems; // 4 lists of 201 texts
    int m_customIndex[4] = {};
    int m_filter50Hz = 0;
    int m_filterBase = 0;
    int m_filterEmg = 0;
    // The filter switches of printing: the acquisition form's check states
    // while it prints, the settings otherwise.
    int m_printPowerFilter = 0;
    int m_printBaseFilter = 0;
    int m_printEmgFilter = 0;
    std::string m_ftpIp;
    std::string m_ftpPort;
    std::string m_ftpLogin;
    std::string m_ftpPassword;
    std::string m_ftpPath;
    std::string m_ftpLocalPath;
    int m_autoImport = 0;
    // What the import passes, the timer's and the Import dialog's, logged
    // of the files they set aside, for the program's run.
    CSetAsideLog m_importLog;
    int m_importSource = 0;
    int m_ftpPassive = 0;
    int m_ftpAnonymous = 0;

    // Copies the settings above from the store (start-up and settings OK).
    void CopySettingsFromStore();

private:
    // Start-up and shut-down steps (workstation/core/AppStartup.h).
    bool AcquireSingleInstance() override;
    bool StartGraphics() override;
    void StopGraphics() override;
    bool OpenCaseDatabase(std::string& error) override;
    bool UpgradeCaseTable(std::string& error) override;
    void CloseCaseDatabase() override;
    void SetCurrentCaseId(const std::string& caseId) override;
    void LoadSettings(const std::string& language) override;
    StartupSettings GetStartupSettings() override;
    void LoadLanguage(const std::string& language) override;
    void CopySettings() override;
    bool BackupCaseDatabase(const std::string& backupFolder) override;
    void RemoveUnfinishedBackups(const std::string& backupFolder) override;
    CaseDatabaseVerdict SettleCaseDatabase(const std::string& backupFolder) override;
    void RegisterDocumentTemplates() override;
    bool CreateMainFrame() override;
    void CreateWordSelectionDialog() override;
    void DestroyWordSelectionDialog() override;
    bool StartKeyboards(bool autoKeyboard, bool floatKeyboard) override;
    bool StopKeyboards() override;
    void ShowMainFrame() override;
    void OpenStartPage() override;
    bool StartPortSearch() override;
    bool WaitForPortSearch(int timeout_ms) override;
    void ShowMessage(const std::string& text) override;
    // A box of start-up, before the main loop runs, with the buttons of
    // `style`. Results: the button pressed; wxID_CANCEL when a termination
    // signal closed it (or came before it: it is then not shown), which
    // m_terminationRequested tells.
    int ShowStartupBox(const std::string& text, long style);

    void OnNewPatient(wxCommandEvent& event);
    void OnReanalyseCommand(wxCommandEvent& event);
    void OnImportCommand(wxCommandEvent& event);
    void OnUpdateReanalyse(wxUpdateUIEvent& event);
    // Every item of the Express Task menu (ExpressTaskRules.h).
    void OnUpdateExpressTask(wxUpdateUIEvent& event);
    // Outside input program of New Patient. Results: false when the command ends.
    bool RunOutsideInput(const std::string& caseId, CommandWindows::NewCase& result);

    void OnAppAbout(wxCommandEvent& event);
    void OnHelpCommand(wxCommandEvent& event);
    void OnUpdateModule(wxUpdateUIEvent& event);
    void OnOpenModule(wxCommandEvent& event);
    static void OnTerminateSignal(int signal);
    static void RestoreDefaultSignals();
    // After a termination signal: closes the innermost dialog or box, and
    // once no dialog's loop is left on the stack, the main frame.
    void OnTerminationStep(wxTimerEvent& event);
    // Results: true when no import pass runs (any more) within the time.
    bool WaitForImportPass(int timeout_ms);

    // What start-up found of the case database before opening it.
    CaseDatabaseFinding m_databaseFinding;
    // What start-up cleared of interrupted work, told once the language is loaded.
    InterruptedWorkReport m_interruptedWork;
    // Waits, in a window of its own, while another program holds the case
    // database. Results: false with `error` when it stayed held or a
    // termination signal came.
    bool WaitForFreeCaseDatabase(std::string& error);
    // A termination signal came; set by its handler on the interface thread.
    bool m_terminationRequested = false;
    // Start-up ended because a termination signal closed its box.
    bool m_closedAtStartup = false;
    CSingleInstanceLock m_instanceLock;
    // The program folder's: one program on it, whoever starts it.
    CSingleInstanceLock m_folderLock;
    CDocManager* m_docManager = nullptr;
    CMainFrame* m_mainFrame = nullptr;
    std::unique_ptr<CTouchKeyboard> m_keyboard;
    // Every message box's buttons in the interface's language.
    CMessageBoxLanguage m_messageBoxLanguage;
    // Enter presses a dialog's OK unless it names a default of its own.
    CDefaultButtonRule m_defaultButtons;
    // The dialogs and boxes that show, which a termination signal closes
    // from the innermost out before the main frame closes.
    CModalStack m_modalStack;
    wxTimer m_terminationTimer;
    // The help window while it is open.
    wxWeakRef<CHelpFrame> m_helpFrame;
    // One automatic import pass at a time, off the UI thread; joined at exit.
    std::thread m_importThread;
    std::atomic<bool> m_importStop {false};
    std::atomic<bool> m_importRunning {false};
    // How long shut-down waits for an import pass to see its stop flag.
    static constexpr int kWorkerWait_ms = 10000;
    // How often the closing after a termination signal looks again.
    static constexpr int kTerminationStep_ms = 50;
    static constexpr int kTerminationTimerId = wxID_HIGHEST + 101;
};

wxDECLARE_APP(CQuillon2App);
