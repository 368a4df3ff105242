#include "workstation/app/CQuillon2App.h"

#include "platform/ProgramFolder.h"
#include "platform/RegistryStore.h"
#include "workstation/app/CAboutDlg.h"
#include "workstation/app/CEcgView.h"
#include "workstation/app/CHelpFrame.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/app/DocTemplateTable.h"
#include "workstation/app/StartCommands.h"
#include "workstation/cartlink/CartLinkPortSearch.h"
#include "workstation/casestore/CaseBackup.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/ProgramFolderLock.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ModuleCommandRules.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/core/TypedCodeRing.h"
#include "workstation/core/ui/CLeadHlpDlg.h"
#include "workstation/core/ui/CommandIds.h"
#include "workstation/core/ui/DocTemplates.h"
#include "workstation/core/ui/DrawingUtils.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/interchange/CaseImport.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/bitmap.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/generic/msgdlgg.h>
#include <wx/progdlg.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

namespace {

using Store = CSystemSettingStore;

constexpr const char* kInstanceLockName = "Corvella.lock";
// Text width of a start-up box: with its icon it fits a 1024x768 screen.
constexpr int kStartupBoxTextWidth = 600;

// Results: true for a text field or combo box the user can type into.
bool IsEditableField(wxObject* object)
{
    if (auto* text = dynamic_cast<wxTextCtrl*>(object))
        return text->IsEditable();
    if (auto* combo = dynamic_cast<wxComboBox*>(object))
        return !combo->HasFlag(wxCB_READONLY);
    return false;
}

bool IsTextField(wxObject* object)
{
    return dynamic_cast<wxTextCtrl*>(object) != nullptr || dynamic_cast<wxComboBox*>(object) != nullptr;
}

// The items of the Express Task menu: the menu's ids and the command
// numbers the rules know them by.
struct ExpressTaskItem {
    int id;
    int command;
};
constexpr ExpressTaskItem kExpressTaskItems[] = {
    {wxID_NEW, kTaskNewPatient},
    {ID_CASE_DOWNLOAD, kTaskCaseDownload},
    {ID_DATABASE_MANAGEMENT, kTaskDatabaseManagement},
    {ID_QUICK_PRINT, kTaskQuickPrint},
    {ID_SYSTEM_SETTINGS, kTaskSystemSettings},
    {ID_LEADS_PLACEMENT, kTaskLeadsPlacement},
    {ID_CHANGE_CASEINFO, kTaskChangeCaseInfo},
    {ID_SIMILAR_CASES, kTaskSimilarCases},
    {ID_IMPORT, kTaskImport},
    {wxID_EXIT, kTaskExit},
};

// The class library's own words on its progress window ("Elapsed time:",
// "Cancel") are in the system's language, not the interface's.
void SpeakInterfaceLanguage(wxGenericProgressDialog& window)
{
    const wxString elapsed = wxString::FromUTF8(g_language.GetString("IDS_TXT_262"));
    const wxString cancel = wxString::FromUTF8(g_language.GetString("IDS_TXT_CANCEL"));
    for (wxWindow* child : window.GetChildren()) {
        auto* label = dynamic_cast<wxStaticText*>(child);
        if (label != nullptr && !elapsed.empty() && label->GetLabel() == wxGetTranslation("Elapsed time:")) {
            label->SetLabel(elapsed);
            label->SetInitialSize();
        }
    }
    if (wxWindow* button = window.FindWindow(wxID_CANCEL); button != nullptr && !cancel.empty())
        button->SetLabel(cancel);
    // Other words take other room.
    window.Fit();
    window.Layout();
    window.Centre();
}

} // namespace

CQuillon2App::CQuillon2App() : m_terminationTimer(this, kTerminationTimerId)
{
    Bind(wxEVT_TIMER, &CQuillon2App::OnTerminationStep, this, kTerminationTimerId);
    m_customItems.assign(CSystemSettingStore::kCustomFieldCount,
                         std::vector<std::string>(CSystemSettingStore::kCustomItemSlots));
    Bind(wxEVT_MENU, &CQuillon2App::OnNewPatient, this, wxID_NEW);
    Bind(wxEVT_MENU, &CQuillon2App::OnAppAbout, this, wxID_ABOUT);
    Bind(wxEVT_MENU, &CQuillon2App::OnHelpCommand, this, wxID_HELP);
    Bind(wxEVT_MENU, &CQuillon2App::OnReanalyseCommand, this, ID_REANALYSE);
    Bind(wxEVT_MENU, &CQuillon2App::OnImportCommand, this, ID_IMPORT);
    Bind(wxEVT_MENU, &CQuillon2App::OnOpenModule, this, ModuleCommand(kFirstModuleNumber),
         ModuleCommand(kLastModuleNumber));
    Bind(wxEVT_UPDATE_UI, &CQuillon2App::OnUpdateReanalyse, this, ID_REANALYSE);
    Bind(wxEVT_UPDATE_UI, &CQuillon2App::OnUpdateModule, this, ModuleCommand(kFirstModuleNumber),
         ModuleCommand(kLastModuleNumber));
    for (const ExpressTaskItem& item : kExpressTaskItems)
        Bind(wxEVT_UPDATE_UI, &CQuillon2App::OnUpdateExpressTask, this, item.id);
}

CQuillon2App::~CQuillon2App() = default;

bool CQuillon2App::OnInit()
{
    // The class library's own command-line options are not offered: the
    // program has none and opens no file named on its command line.
    SetAppName("Corvella");
    SetSignalHandler(SIGTERM, &CQuillon2App::OnTerminateSignal);
    SetSignalHandler(SIGINT, &CQuillon2App::OnTerminateSignal);
    SetCurrentCaseSource([this] { return CurrentCaseLocation {m_archiveDir, m_curCase.CaseID}; });

    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i].utf8_string());
    if (!RunStartup(*this, *this, args, GetProgramFolder(), CRegistryStore::Instance())) {
        if (m_terminationRequested) {
            // A termination signal closed a start-up box: the program
            // closes as Exit does, through OnRun and OnExit.
            m_closedAtStartup = true;
            return true;
        }
        // The class library skips OnExit when start-up fails; shut-down runs all the same.
        RunShutdown(*this);
        delete m_docManager;
        m_docManager = nullptr;
        return false;
    }
    return true;
}

int CQuillon2App::OnRun()
{
    if (m_closedAtStartup)
        return 0;
    return wxApp::OnRun();
}

int CQuillon2App::OnExit()
{
    // The event loop that ran the signal handlers has ended: from here on a
    // termination signal ends the program at once instead of being lost.
    RestoreDefaultSignals();
    m_terminationTimer.Stop();
    m_importStop = true;
    const bool importEnded = WaitForImportPass(kWorkerWait_ms);
    if (importEnded && m_importThread.joinable())
        m_importThread.join();
    RunShutdown(*this);
    delete m_docManager;
    m_docManager = nullptr;
    SetCurrentCaseSource(nullptr);
    // A worker stuck on a dead port or server would keep the process alive
    // without a window, holding the instance lock: the database is closed
    // and the log has ended, so the program ends without waiting for it.
    if (!importEnded || !WaitForPortSearch(0)) {
        WriteLog("shut-down: a worker did not end; the program ends without it");
        std::_Exit(0);
    }
    return wxApp::OnExit();
}

bool CQuillon2App::WaitForImportPass(int timeout_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (m_importRunning && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !m_importRunning;
}

void CQuillon2App::RestoreDefaultSignals()
{
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

void CQuillon2App::OnTerminateSignal(int)
{
    // The system asks the program to end (log-out, shut-down): close as the
    // Exit command does, so the database is closed and the log ends. A
    // second signal while it closes ends the program at once.
    RestoreDefaultSignals();
    WriteLog("termination signal: the program closes");
    CQuillon2App& app = wxGetApp();
    // Before the main loop runs, start-up ends when its box closes.
    app.m_terminationRequested = true;
    // A dialog that code opens once its own dialog has closed would hold
    // the program open again.
    app.m_modalStack.RefuseNew();
    // Each dialog lives on the stack of the loop that showed it: the frame
    // that owns them closes only once every such loop has returned.
    wxTimerEvent now(app.m_terminationTimer);
    app.OnTerminationStep(now);
    app.m_terminationTimer.Start(kTerminationStep_ms);
}

void CQuillon2App::OnTerminationStep(wxTimerEvent&)
{
    if (m_modalStack.CloseInnermost())
        return;
    // Before the main loop runs, start-up ends by itself once its box has
    // closed; otherwise the frame closes from the main loop. A dialog's loop
    // asked to end, or a yield, may still be on the stack.
    wxEventLoopBase* main = GetMainLoop();
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    if (main == nullptr || m_modalStack.AnyShowing() || active != main || active->IsYielding())
        return;
    m_terminationTimer.Stop();
    if (m_mainFrame != nullptr)
        m_mainFrame->Close(true);
    else
        ExitMainLoop();
}

int CQuillon2App::FilterEvent(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (m_mainFrame != nullptr && m_acquisitionOpen != 0)
        m_mainFrame->GreyCloseButton();
    if (type == wxEVT_CHAR && m_mainFrame != nullptr && m_acquisitionOpen == 0 && m_curModule == -1) {
        const wxChar c = static_cast<wxKeyEvent&>(event).GetUnicodeKey();
        if (c != WXK_NONE && m_mainFrame->OnTypedChar(c))
            return Event_Processed;
    } else if (m_keyboard && m_keyboard->FollowsFocus()) {
        if (type == wxEVT_SET_FOCUS && IsEditableField(event.GetEventObject()))
            m_keyboard->OnFieldFocus();
        else if (type == wxEVT_KILL_FOCUS && IsTextField(event.GetEventObject()))
            m_keyboard->OnFieldFocusLost();
    }
    return Event_Skip;
}

void CQuillon2App::OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                                   const wxChar* msg)
{
    WriteLog(wxString::Format("wx check failed: %s:%d %s: %s %s", file, line, func, cond, msg ? msg : wxT(""))
                 .utf8_string());
}

bool CQuillon2App::SetLanguage(const std::string& name, bool refresh)
{
    if (g_language.Load(name) == 0)
        WriteLog("language not loaded: " + g_language.LoadProblem());
    if (refresh) {
        TranslateMainMenu();
        if (m_curModule == -1 && m_startFrame != nullptr) {
            m_startFrame->RetranslateToolbar();
            m_startFrame->RetranslateOutbar();
            m_startFrame->GetStartView()->ShowPageTitle();
            // The lines of the case list carry words of the language too.
            m_startFrame->RefreshCaseList();
        }
    }
    return true;
}

void CQuillon2App::TranslateMainMenu()
{
    if (auto* frame = dynamic_cast<CMainFrame*>(GetTopWindow()))
        frame->TranslateMenus(g_language);
}

// Start-up and shut-down steps.

bool CQuillon2App::AcquireSingleInstance()
{
    // One copy per user (the lock beside the user's registry store), and one
    // program per program folder, whichever account starts it: a second one
    // would delete or restore cases the first one's windows hold.
    if (m_instanceLock.Acquire(CRegistryStore::Instance().GetFolder(), kInstanceLockName) ==
        CSingleInstanceLock::Result::HeldElsewhere)
        return false;
    const CSingleInstanceLock::Result folder = HoldProgramFolder(GetProgramFolder(), m_folderLock);
    if (folder == CSingleInstanceLock::Result::Unavailable)
        WriteLog("Start-up: the program folder's lock " + GetProgramFolder() + "/" + kProgramFolderLockFile +
                 " can be neither made nor opened; a program of another account on this folder is not told");
    return folder != CSingleInstanceLock::Result::HeldElsewhere;
}

bool CQuillon2App::StartGraphics()
{
    wxInitAllImageHandlers();
    return true;
}

void CQuillon2App::StopGraphics() {}

bool CQuillon2App::WaitForFreeCaseDatabase(std::string& error)
{
    // A short wait is not shown; a longer one shows what the program waits
    // for and ends on a termination signal or the user's Cancel.
    constexpr int kQuietWait_ms = 500;
    constexpr int kLongestWait_ms = 60000;
    std::unique_ptr<wxGenericProgressDialog> window;
    bool cancelled = false;
    int waitedLast_ms = 0;
    const CaseDatabaseWait wait = WaitForCaseDatabase(m_appDir, [&](int waited_ms) {
        waitedLast_ms = waited_ms;
        if (m_terminationRequested || waited_ms >= kLongestWait_ms)
            return false;
        if (waited_ms < kQuietWait_ms)
            return true;
        if (!window) {
            WriteLog("Case database: another program holds it; start-up waits");
            EnsureStartupLanguage(m_appDir + "Settings.ini");
            window = std::make_unique<wxGenericProgressDialog>(
                "Corvella", wxString::FromUTF8(g_language.GetString("IDS_TXT_DB_WAITING")), kLongestWait_ms / 1000,
                nullptr, wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_SMOOTH);
            SpeakInterfaceLanguage(*window);
        }
        // The window's update runs the events, the termination signal's too.
        cancelled = !window->Update(waited_ms / 1000);
        return !cancelled && !m_terminationRequested;
    });
    window.reset();
    if (wait != CaseDatabaseWait::Stopped)
        return true;
    WriteLog("Case database: another program holds it; start-up stopped waiting" +
             std::string(m_terminationRequested ? " at a termination signal"
                         : cancelled            ? " when asked"
                                                : ""));
    EnsureStartupLanguage(m_appDir + "Settings.ini");
    // The time it waited, as it ended: its bound, or earlier when stopped.
    const bool bounded = !cancelled && !m_terminationRequested;
    std::string text = g_language.GetString(bounded ? "IDS_TXT_DB_LOCKED" : "IDS_TXT_DB_LOCK_WAIT_STOPPED");
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, std::to_string(((bounded ? kLongestWait_ms : waitedLast_ms) + 500) / 1000));
    error = text;
    return false;
}

bool CQuillon2App::OpenCaseDatabase(std::string& error)
{
    // Looked at before anything writes to it; the start is told later,
    // in the user's language.
    RemoveDatabaseScratch(m_appDir);
    // A case folder a kill left in a stage comes back whatever the state
    // of the database.
    RemoveInterruptedStages(m_archiveDir);
    if (!WaitForFreeCaseDatabase(error))
        return false;
    SYSTEMTIME now;
    GetLocalTime(now);
    m_databaseFinding = ExamineCaseDatabase(m_appDir, now);
    return OpenExaminedCaseDatabase(m_database, m_appDir, m_databaseFinding, error);
}

bool CQuillon2App::UpgradeCaseTable(std::string& error)
{
    if (AddCustomColumns(m_database)) {
        // Which cases have rows only a whole database tells: with a damaged
        // or new one the rest waits for the next start.
        if (m_databaseFinding.file == CaseDatabaseFile::Present && !m_databaseFinding.damaged)
            m_interruptedWork = RemoveInterruptedWork(m_database, m_archiveDir);
        return true;
    }
    error = m_database.GetLastError();
    return false;
}

void CQuillon2App::CloseCaseDatabase()
{
    if (m_database.IsOpen())
        m_database.Close();
}

void CQuillon2App::SetCurrentCaseId(const std::string& caseId)
{
    m_curCase.CaseID = caseId;
}

void CQuillon2App::LoadSettings(const std::string& language)
{
    Store::SetStorage(m_appDir);
    Store::LoadAtStartup(language, wxStandardPaths::Get().GetDocumentsDir().utf8_string());
}

StartupSettings CQuillon2App::GetStartupSettings()
{
    StartupSettings settings;
    settings.importSource = Store::IMPORTSOURCE;
    settings.hospitalName = Store::HospitalName;
    settings.savePath = ResolveBackupFolder(Store::SavePath, m_appDir);
    settings.autoBackup = Store::AutoBackup;
    settings.backupPeriod = Store::BackupPeiord;
    settings.autoKeyboard = Store::AotoRuanKeyboard;
    settings.floatKeyboard = Store::ShowKeyboardFloatWnd;
    return settings;
}

void CQuillon2App::LoadLanguage(const std::string& language)
{
    SetLanguage(language, false);
}

void CQuillon2App::CopySettings()
{
    CopySettingsFromStore();
}

void CQuillon2App::CopySettingsFromStore()
{
    for (int i = 0; i < kPhysicianSlots; ++i) {
        m_physicianNames[i] = Store::PhysicianName[i];
        m_physicianPhones[i] = Store::PhysicianPhone[i];
    }
    m_physicianIndex = Store::PhysicianIndex;
    // An index outside the slots names no physician, so no signature.
    m_doctorSignPath.clear();
    if (m_physicianIndex >= 0 && m_physicianIndex < kPhysicianSlots)
        m_doctorSignPath = FindDoctorSignPicture(m_appDir, m_physicianNames[m_physicianIndex]);
    for (int i = 0; i < kOfficeSlots; ++i)
        m_officeNames[i] = Store::OfficeName[i];
    m_officeIndex = Store::OfficeIndex;
    const std::string* captions[] = {&Store::Custom1, &Store::Custom2, &Store::Custom3, &Store::Custom4};
    const Store::Number* prints[] = {&Store::Print1, &Store::Print2, &Store::Print3, &Store::Print4};
    for (int field = 0; field < Store::kCustomFieldCount; ++field) {
        m_customCaptions[field] = *captions[field];
        m_customPrint[field] = *prints[field];
        m_customIndex[field] = Store::CustomIndex[field];
        for (int item = 0; item < Store::kCustomItemSlots; ++item)
            m_customItems[static_cast<size_t>(field)][static_cast<size_t>(item)] = Store::CustomItem[field][item];
    }
    m_filter50Hz = Store::Filter50Hz;
    m_filterBase = Store::FilterBase;
    m_filterEmg = Store::FilterEMG;
    m_printPowerFilter = Store::Filter50Hz;
    m_printBaseFilter = Store::FilterBase;
    m_printEmgFilter = Store::FilterEMG;
    m_calcVcg = Store::bCalVCG;
    m_ftpIp = Store::IP;
    m_ftpPort = Store::PORT;
    m_ftpLogin = Store::LOGIN;
    m_ftpPassword = Store::PSWD;
    m_ftpPath = Store::PATH;
    m_ftpLocalPath = Store::LOCALPATH;
    m_autoImport = Store::IMPORTMODE;
    m_importSource = Store::IMPORTSOURCE;
    m_ftpPassive = Store::PASV;
    m_ftpAnonymous = Store::ANONYMOUS;
    // The wave drawing's smoothing switch (Smooth) is read by the analysis
    // engine's drawing code from the store itself.
}

bool CQuillon2App::BackupCaseDatabase(const std::string& backupFolder)
{
    std::string programDir = m_appDir;
    if (!programDir.empty() && programDir.back() == '/')
        programDir.pop_back();
    return ::BackupCaseDatabase(programDir, backupFolder, MakeBackupName(), 0) == 1;
}

void CQuillon2App::RemoveUnfinishedBackups(const std::string& backupFolder)
{
    ::RemoveUnfinishedBackups(backupFolder);
}

CaseDatabaseVerdict CQuillon2App::SettleCaseDatabase(const std::string& backupFolder)
{
    class Boxes : public CStartupQuestions {
    public:
        explicit Boxes(CQuillon2App& app) : m_app(app) {}
        Answer Tell(const std::string& text) override
        {
            m_app.ShowStartupBox(text, wxOK | wxICON_WARNING);
            return m_app.m_terminationRequested ? Answer::Ended : Answer::Yes;
        }
        Answer Inform(const std::string& text) override
        {
            m_app.ShowStartupBox(text, wxOK | wxICON_INFORMATION);
            return m_app.m_terminationRequested ? Answer::Ended : Answer::Yes;
        }
        Answer Ask(const std::string& text) override
        {
            const int answer = m_app.ShowStartupBox(text, wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
            if (m_app.m_terminationRequested)
                return Answer::Ended;
            return answer == wxID_YES ? Answer::Yes : Answer::No;
        }

    private:
        CQuillon2App& m_app;
    } boxes(*this);
    const CaseDatabaseOutcome outcome =
        ::SettleCaseDatabase(m_database, m_databaseFinding, m_appDir, backupFolder, boxes);
    if (outcome == CaseDatabaseOutcome::Ended ||
        TellSetAsideRecordings(m_interruptedWork.setAside, boxes) == CStartupQuestions::Answer::Ended)
        return CaseDatabaseVerdict::Ended;
    return outcome == CaseDatabaseOutcome::Whole ? CaseDatabaseVerdict::Whole : CaseDatabaseVerdict::Untrusted;
}

void CQuillon2App::RegisterDocumentTemplates()
{
    m_docManager = new CDocManager;
    ::RegisterDocumentTemplates(*m_docManager);
}

bool CQuillon2App::HasDocTemplate(int index) const
{
    return m_docManager != nullptr && FindDocTemplate(*m_docManager, index) != nullptr;
}

bool CQuillon2App::CreateMainFrame()
{
    if (m_docManager == nullptr)
        return false;
    m_mainFrame = new CMainFrame(m_docManager, LoadServiceCodes(m_appDir + "Settings.ini"), m_autoImport == 1);
    m_mainFrame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == m_mainFrame)
            m_mainFrame = nullptr;
        event.Skip();
    });
    SetTopWindow(m_mainFrame);
    return true;
}

void CQuillon2App::CreateWordSelectionDialog()
{
    // The program's own application class makes the dialog (it lives with the
    // report windows, above this library); the bare application has none.
}

void CQuillon2App::DestroyWordSelectionDialog()
{
    if (m_pSelWord != nullptr) {
        m_pSelWord->Destroy();
        m_pSelWord = nullptr;
    }
}

bool CQuillon2App::StartKeyboards(bool autoKeyboard, bool floatKeyboard)
{
    m_keyboard = std::make_unique<CTouchKeyboard>(kTouchKeyboardProgram, m_appDir + kOnScreenKeyboardName);
    return m_keyboard->Start(autoKeyboard, floatKeyboard);
}

bool CQuillon2App::StopKeyboards()
{
    return m_keyboard && m_keyboard->Stop();
}

void CQuillon2App::ShowMainFrame()
{
    if (m_mainFrame == nullptr)
        return;
    if (Store::showtoolbar != 0)
        m_mainFrame->SetSize(wxDisplay(0u).GetClientArea());
    // A client size set before the first show makes the toolkit show the
    // frame at once. Otherwise it waits for the window manager's frame
    // extents and lays the MDI notebook out at 2x1 pixels meanwhile, which
    // GTK reports as criticals on every start.
    m_mainFrame->SetClientSize(m_mainFrame->GetClientSize());
    m_mainFrame->Maximize(true);
    m_mainFrame->Show(true);
}

void CQuillon2App::OpenStartPage()
{
    ReopenStartPage();
}

bool CQuillon2App::StartPortSearch()
{
    if (!m_searchThread) {
        m_cartLink = std::make_unique<CCartLinkHost>();
        m_cartLink->appDir = m_appDir;
        m_cartLink->settings.DeviceType = Store::DeviceType;
        m_cartLink->settings.FilterBase = Store::FilterBase;
        m_cartLink->settings.BaseLineType = Store::BaseLineType;
        m_cartLink->settings.portPaths = ReadExtraPortPaths(m_appDir + "Settings.ini");
        m_searchThread = std::make_unique<CCartLinkPortSearch>(*m_cartLink);
    }
    return m_searchThread->Start();
}

bool CQuillon2App::WaitForPortSearch(int timeout_ms)
{
    return !m_searchThread || m_searchThread->Wait(timeout_ms);
}

void CQuillon2App::ShowMessage(const std::string& text)
{
    ShowStartupBox(text, wxOK | wxICON_ERROR);
}

int CQuillon2App::ShowStartupBox(const std::string& text, long style)
{
    if (m_terminationRequested)
        return wxID_CANCEL;
    // The class library's own box, not the toolkit's: with no main loop yet,
    // only a dialog of its own can be ended by the termination signal.
    wxGenericMessageDialog box(nullptr, wxString::FromUTF8(text), "Corvella", style);
    // The box sizes to its longest line: a reason or a path could make it
    // wider than the screen.
    {
        wxBitmap scratch(1, 1);
        wxMemoryDC dc(scratch);
        dc.SetFont(box.GetFont());
        wxString wrapped;
        for (const wxString& line : WrapTextToWidth(dc, wxString::FromUTF8(text), kStartupBoxTextWidth))
            wrapped += (wrapped.empty() ? "" : "\n") + line;
        box.SetMessage(wrapped);
    }
    // The buttons in the interface's language, not the system's.
    TranslateMessageBoxButtons(box);
    const int answer = box.ShowModal();
    return m_terminationRequested ? wxID_CANCEL : answer;
}

// Entry points.

void CQuillon2App::ReopenStartPage()
{
    // Not beside a window that still holds a case: its commands could
    // delete or replace that case.
    if (m_curModule == -1 && m_docManager != nullptr && m_startFrame == nullptr && OpenCaseWindowTitle().empty())
        OpenNewDocument(*m_docManager, kTemplateStartPage);
}

wxString CQuillon2App::OpenCaseWindowTitle() const
{
    if (m_docManager == nullptr)
        return {};
    for (wxDocument* doc : m_docManager->GetDocumentsVector()) {
        const auto* tmpl = dynamic_cast<const CMultiDocTemplate*>(doc->GetDocumentTemplate());
        if (tmpl == nullptr || tmpl->Index() < kTemplateReview)
            continue;
        const wxView* view = doc->GetFirstView();
        const wxWindow* frame = view != nullptr ? view->GetFrame() : nullptr;
        const wxString title = frame != nullptr ? frame->GetLabel() : wxString();
        return title.empty() ? doc->GetUserReadableName() : title;
    }
    return {};
}

void CQuillon2App::ShowLeadPlacementHelp()
{
    CLeadHlpDlg dialog(m_mainFrame, m_appDir, Store::LeadStandard);
    dialog.m_showFrank = 0;
    dialog.m_leadChoice = 0;
    dialog.m_browseOnly = 1;
    dialog.ShowModal();
}

void CQuillon2App::OnHelp()
{
    // A help that cannot open says so: a click without any answer looks
    // like a program that hangs.
    const auto tell = [this](const char* key, const std::string& path) {
        std::string text = g_language.GetString(key);
        const size_t at = text.find("%s");
        if (at != std::string::npos)
            text.replace(at, 2, path);
        wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(g_language.GetString("IDS_TXT_322")),
                     wxOK | wxICON_INFORMATION, m_mainFrame);
    };
    if (CHelpFrame* open = m_helpFrame.get()) {
        open->Show();
        open->Iconize(false);
        open->Raise();
        return;
    }
    const std::string name = g_language.GetString("IDS_HELP_TITLE");
    if (!IsPlainFileName(name)) {
        WriteLog("help: no help file named by IDS_HELP_TITLE");
        tell("IDS_HELP_MISSING", name);
        return;
    }
    const std::string path = m_appDir + name;
    if (!PathExists(path)) {
        WriteLog("help: " + path + " is missing");
        tell("IDS_HELP_MISSING", path);
        return;
    }
    auto* frame = new CHelpFrame(m_mainFrame, wxString::FromUTF8(g_language.GetString("IDS_TXT_322")));
    if (std::string why; !frame->LoadHelpFile(path, &why)) {
        frame->Destroy();
        WriteLog("help: " + (why.empty() ? path + " cannot be read" : why));
        tell("IDS_HELP_CANNOT_OPEN", path);
        return;
    }
    m_helpFrame = frame;
    frame->Show();
}

void CQuillon2App::OnHelpCommand(wxCommandEvent&)
{
    OnHelp();
}

void CQuillon2App::OnAppAbout(wxCommandEvent&)
{
    CAboutDlg dialog(m_mainFrame);
    dialog.ShowModal();
}

void CQuillon2App::TellNotAvailable(const char* what)
{
    WriteLog(std::string("not available yet: ") + what);
    wxMessageBox(wxString::FromUTF8(g_language.GetString("IDS_TXT_NOTAVAILABLE")), "Corvella",
                 wxOK | wxICON_INFORMATION, m_mainFrame);
}

// The windows behind these entry points belong to other parts of the
// workstation; each joins here when it is built and until then says so.

void CQuillon2App::OpenCaseManager()
{
    if (m_commandWindows.caseManager)
        m_commandWindows.caseManager(*this);
    else
        TellNotAvailable("case manager");
}

void CQuillon2App::OpenSystemSettings()
{
    if (m_commandWindows.systemSettings)
        m_commandWindows.systemSettings(*this);
    else
        TellNotAvailable("system settings");
}

void CQuillon2App::OpenCaseDownload()
{
    if (m_commandWindows.caseDownload)
        m_commandWindows.caseDownload(*this);
    else
        TellNotAvailable("case download");
}

void CQuillon2App::OpenFactorySettings()
{
    if (m_commandWindows.factorySettings)
        m_commandWindows.factorySettings(*this);
    else
        TellNotAvailable("factory settings");
}

void CQuillon2App::OpenUserSettings()
{
    if (m_commandWindows.userSettings)
        m_commandWindows.userSettings(*this);
    else
        TellNotAvailable("user settings");
}

bool CQuillon2App::RunFirmwareUpgrade()
{
    if (!m_commandWindows.firmwareUpgrade) {
        TellNotAvailable("firmware upgrade");
        return true; // said so already
    }
    return m_commandWindows.firmwareUpgrade(*this);
}

void CQuillon2App::ImportCaseFolders()
{
    // The timer is stopped until a pass posts WM_AUTOIMPORT 1, so an earlier
    // pass has ended here.
    if (m_importThread.joinable())
        m_importThread.join();
    const ImportSettings settings = ImportSettings::FromStore(m_appDir);
    m_importRunning = true;
    m_importThread = std::thread([this, settings] {
        CCaseImporter importer(m_appDir, settings);
        const auto status = [](const std::string& text, int, int) { PostStatusText(text); };
        importer.RunPass(status, &m_importStop, &m_importLog);
        PostStatusText("");
        if (m_importStop) {
            m_importRunning = false;
            return;
        }
        CallAfter([this] {
            if (m_curModule == -1 && m_startFrame != nullptr)
                m_startFrame->RefreshCaseList();
        });
        PostMainWindowMessage(WM_AUTOIMPORT, 1, 0);
        m_importRunning = false;
    });
}

void CQuillon2App::OnOpenModule(wxCommandEvent& event)
{
    // No module during a recording, however the command came (the menu
    // greys them all then).
    if (m_acquisitionOpen != 0)
        return;
    int number = kFirstModuleNumber + (event.GetId() - ModuleCommand(kFirstModuleNumber));
    if (number == 40192)
        number = 40180;
    if (number == 40180) {
        if (m_commandWindows.review)
            m_commandWindows.review(*this);
        else
            TellNotAvailable("12-lead review");
    } else if (m_commandWindows.openModule) {
        m_commandWindows.openModule(*this, number);
    } else {
        TellNotAvailable("module window");
    }
}

ExpressTaskState CQuillon2App::CurrentExpressTaskState() const
{
    ExpressTaskState state;
    state.acquisitionOpen = m_acquisitionOpen != 0;
    state.startPageOpen = m_startFrame != nullptr;
    state.caseWindowOpen = !OpenCaseWindowTitle().empty();
    state.autoImport = m_autoImport != 0;
    return state;
}

void CQuillon2App::OnUpdateExpressTask(wxUpdateUIEvent& event)
{
    for (const ExpressTaskItem& item : kExpressTaskItems) {
        if (item.id == event.GetId()) {
            event.Enable(IsExpressTaskEnabled(item.command, CurrentExpressTaskState()));
            return;
        }
    }
    event.Skip();
}

void CQuillon2App::OnUpdateModule(wxUpdateUIEvent& event)
{
    const int number = kFirstModuleNumber + (event.GetId() - ModuleCommand(kFirstModuleNumber));
    ModuleCommandState state;
    state.acquisitionOpen = m_acquisitionOpen != 0;
    if (!state.acquisitionOpen && IsPlainFileName(m_curCase.CaseID)) {
        // What the case holds, seen in one state of its folder.
        CCaseFolderRead held;
        held.Open(m_archiveDir + "/" + m_curCase.CaseID);
        state.files = ReadModuleCaseFiles(held.Paths());
    }
    // Only where something is joined to open it; a module whose windows
    // this version lacks says so when chosen.
    const bool review = number == kFirstModuleNumber || number == 40192;
    const bool available =
        review ? static_cast<bool>(m_commandWindows.review) : static_cast<bool>(m_commandWindows.openModule);
    event.Enable(available && IsModuleCommandEnabled(number, state));
}
