// The workstation started for real on a temporary program folder holding a
// small case database: the main frame and the start page come up, list
// exactly the stored cases, a chosen case becomes current, the program
// closes cleanly; a second start while the first runs ends quietly.
#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/ChildProcess.h"
#include "platform/ProgramFolder.h"
#include "platform/RegistryStore.h"
#include "platform/tests/DyingWithTest.h"
#include "platform/tests/TempFolder.h"
#include "workstation/core/tests/support/MessageBoxTexts.h"
#include "workstation/app/CCaseListBox.h"
#include "workstation/app/CEcgView.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/COutlookBar.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/app/StartCommands.h"
#include "workstation/app/CorvellaProgram.h"
#include "workstation/app/tests/support/PacedSteps.h"
#include "workstation/app/tests/support/VirtualScreen.h"
#include "workstation/app/tests/support/WorkstationStart.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/tests/CaseTestSupport.h"
#include "workstation/casestore/ui/CCaseManage.h"
#include "workstation/core/CaseListText.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/UserMessages.h"
#include "workstation/settings/ui/CSettingsPagePanel.h"
#include "workstation/settings/ui/CSystemSettingDlg.h"

#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include <poll.h>
#include <unistd.h>

wxIMPLEMENT_APP_NO_MAIN(CQuillon2App);

namespace fs = std::filesystem;

namespace {

struct StoredCase {
    const char* id;
    const char* name;
    const char* sex;
    const char* leads;
    bool deleted;
    bool wilsonFile;
    bool frankFile;
    const char* remark = nullptr; // null: "remark " and the ID
};

// Three listed cases, one soft-deleted and one without raw files.
constexpr StoredCase kCases[] = {
    {"0000001", "Alice Smith", "1", "10", false, true, false},
    {"0000002", "李四", "0", "01", false, false, true},
    {"0000003", "Bob Brown", "0", "11", false, true, true},
    {"0000004", "Deleted Case", "1", "10", true, true, false},
    {"0000005", "No Files", "0", "10", false, false, false},
};

// A program folder as an installation has it, with the case database.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::string& language = "English", int mainBmp = 0,
                           std::vector<StoredCase> cases = {std::begin(kCases), std::end(kCases)})
        : m_cases(std::move(cases))
    {
        const fs::path installed = PROGRAM_DIR;
        for (const auto& entry : fs::directory_iterator(installed)) {
            const std::string name = entry.path().filename().string();
            if (name == "Language" || entry.path().extension() == ".jpg")
                fs::copy(entry.path(), fs::path(Dir()) / name, fs::copy_options::recursive);
        }
        TempFolder::WriteFile(m_folder / "Settings.ini", "[INTERFACE_SET]\nDefaultLanguage=English\nLanguage=" +
                                                             language + "\n[OPENCASE]\nLastID=0000002\n");
        MakeCases();
        // Settings of this version, the case details in the start view, and
        // the automatic backup into a folder of the test.
        CRegistryStore registry(Config());
        EXPECT_TRUE(registry.SetString("Version", "Versioninfo", "V2.0.2"));
        EXPECT_TRUE(registry.SetDword("Setting\\Interface", "MainBmp", static_cast<uint32_t>(mainBmp)));
        EXPECT_TRUE(registry.SetDword("Setting\\Backup", "AutoBackup", 1));
        EXPECT_TRUE(registry.SetString("Setting\\Backup", "SavePath", Backup()));
    }

    std::string Dir() const { return m_folder.Path(); }
    std::string Config() const { return m_folder / "config/Norvane/Corvel V2.0.2"; }
    std::string Backup() const { return m_folder / "backup"; }
    std::string Log() const { return TempFolder::ReadFile(m_folder / "log/Log.txt"); }

private:
    void MakeCases()
    {
        CADODatabase db;
        ASSERT_TRUE(OpenCaseDatabase(db, Dir() + "/")) << db.GetLastError();
        for (const StoredCase& stored : m_cases) {
            CASE_INFO record;
            record.CaseID = stored.id;
            record.CaseName = stored.name;
            record.CaseSex = stored.sex;
            record.CaseBirthday = MakeDate(1970, 6, 15);
            record.CaseAge = "54";
            record.CheckTime = MakeDate(2024, 3, 5, 10, 20, std::atoi(stored.id + 5));
            record.SampleFasion = stored.leads;
            record.CaseRemark =
                stored.remark != nullptr ? std::string(stored.remark) : "remark " + std::string(stored.id);
            record.CaseBeDelete = stored.deleted ? 1 : 0;
            ASSERT_TRUE(InsertCase(db, record, Dir() + "/")) << db.GetLastError();
            const std::string folder = m_folder / (std::string("Archive/") + stored.id);
            fs::create_directories(folder);
            if (stored.wilsonFile)
                TempFolder::WriteFile(folder + "/" + CaseMember::kRaw[kWilsonLeads], std::string(64, '\0'));
            if (stored.frankFile)
                TempFolder::WriteFile(folder + "/" + CaseMember::kRaw[kFrankLeads], std::string(64, '\0'));
        }
    }

    std::vector<StoredCase> m_cases;
    TempFolder m_folder;
};

// The steps of a test, 400 ms apart.
class Script : public PacedSteps {
public:
    explicit Script(std::vector<std::function<void()>> steps) : PacedSteps(std::move(steps), 400) {}
};

std::string ArtifactFolder()
{
    const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
    fs::create_directories(folder);
    return folder;
}

// Saves what the screen shows of the window as a PNG. Results: the picture.
wxImage SaveScreenshot(wxWindow* window, const std::string& path)
{
    const wxRect rect = window->GetScreenRect();
    wxBitmap bitmap(rect.width, rect.height, 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    wxImage image = bitmap.ConvertToImage();
    image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
    return image;
}

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Chooses line `line` of the start page's case list as a click on it does.
void ChooseListedCase(CStartSplit* start, int line)
{
    CCaseListBox* list = start->GetCaseList();
    list->SetSelection(line);
    wxCommandEvent chosen(wxEVT_COMBOBOX, list->GetId());
    chosen.SetInt(line);
    chosen.SetEventObject(list);
    list->ProcessWindowEvent(chosen);
}

// Starts the application object (the shell alone, or with the windows of
// the libraries above it joined in, as the program has them) on the program
// folder. The window library starts once per process: CTest runs each test
// in a process of its own.
template <class Program = CQuillon2App>
bool StartApplication(const ProgramFolder& program)
{
    static bool started = false;
    if (started) {
        ADD_FAILURE() << "run one application test per process (as CTest does)";
        return false;
    }
    started = true;
    if (!EnterWorkstation<Program>(program.Dir(), program.Config())) {
        ADD_FAILURE() << "no display (run the window tests under xvfb-run)";
        return false;
    }
    return wxGetApp().CallOnInit();
}

} // namespace

TEST(StartPage, ListsTheStoredCasesAndMakesTheChosenOneCurrent)
{
    ProgramFolder program;
    ASSERT_TRUE(StartApplication(program));
    MessageBoxTexts messages;
    CQuillon2App& app = wxGetApp();

    CMainFrame* frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsShown());
    ASSERT_NE(app.m_startFrame, nullptr);
    CStartSplit* start = app.m_startFrame;

    Script script({
        [&] {
            // Exactly the stored cases that are not deleted and have raw files.
            EXPECT_EQ(start->ListedCaseIds(), (std::vector<std::string> {"0000001", "0000002", "0000003"}));
            CCaseListBox* list = start->GetCaseList();
            ASSERT_EQ(list->GetCount(), 3u);
            EXPECT_EQ(list->GetString(0).utf8_string().substr(0, 18), "   0000001    W12 ");
            EXPECT_NE(list->GetString(0).Find("Female"), wxNOT_FOUND);
            EXPECT_EQ(list->GetString(2).utf8_string().substr(0, 17), "   0000003 W12+F3");
            // The last opened case is current again and selected.
            EXPECT_EQ(app.m_curCase.CaseID, "0000002");
            EXPECT_EQ(list->GetSelection(), 1);
            EXPECT_EQ(g_casePaths.raw[kFrankLeads], program.Dir() + "/Archive/0000002/vcg.kdx");
            // MainBmp 0: the start view shows the current case's details.
            CEcgView* view = start->GetStartView();
            ASSERT_NE(view, nullptr);
            EXPECT_TRUE(view->IsListShown());
            EXPECT_EQ(view->GetDetailsList()->GetItemText(0, 1), "0000002");
            EXPECT_EQ(view->GetDetailsList()->GetItemText(0, 0), "Case ID");
        },
        [&] {
            // Choosing a case makes it current, with its member files.
            ChooseListedCase(start, 2);
            EXPECT_EQ(app.m_curCase.CaseID, "0000003");
            EXPECT_EQ(app.m_curCase.CaseName, "Bob Brown");
            EXPECT_EQ(g_casePaths.raw[kWilsonLeads], program.Dir() + "/Archive/0000003/ecg.kdx");
            wxListCtrl* details = start->GetStartView()->GetDetailsList();
            EXPECT_EQ(details->GetItemText(0, 1), "0000003");
            EXPECT_EQ(details->GetItemText(21, 1), "Wilson12+Frank");
            EXPECT_EQ(details->GetItemText(22, 1), wxString::FromUTF8(program.Dir() + "/Archive/0000003"));
        },
        [&] {
            // A worker reports progress through the main frame's messages.
            std::thread worker([] {
                PostStatusProgress(kProgressShow, 5);
                PostStatusProgress(kProgressRange, MakeProgressRange(0, 50));
                PostStatusProgress(kProgressSetPos, 25);
                PostStatusText("Importing cases");
            });
            worker.join();
        },
        [&] {
            EXPECT_TRUE(frame->GetProgressBar()->IsShown());
            EXPECT_EQ(frame->ProgressPosition(), 25);
            EXPECT_EQ(frame->GetProgressBar()->GetValue(), 25);
            EXPECT_EQ(frame->GetStatusBar()->GetStatusText(kPaneMessage), "Importing cases");
            EXPECT_TRUE(std::regex_match(frame->GetStatusBar()->GetStatusText(kPaneClock).utf8_string(),
                                         std::regex("\\d\\d:\\d\\d:\\d\\d")));
            // A status text (the clock's, every second) draws nothing there
            // and then: a paint of the whole frame at that moment caught a
            // module's new page before its layout, and GTK complained.
            wxStatusBar* status = frame->GetStatusBar();
            auto paints = std::make_shared<int>(0);
            status->Bind(wxEVT_PAINT, [paints](wxPaintEvent& event) {
                ++*paints;
                event.Skip();
            });
            status->Refresh();
            frame->UpdateClock();
            EXPECT_EQ(*paints, 0) << "the status bar was painted out of the toolkit's turn";
            // Module windows that do not exist in this build are not offered.
            start->GetToolBar()->UpdateWindowUI(wxUPDATE_UI_RECURSE);
            EXPECT_FALSE(start->GetToolBar()->GetToolEnabled(ModuleCommand(40180)));
            PostStatusProgress(kProgressShow, 0);
        },
        [&] {
            // A service code typed on the start page is taken, in capitals too;
            // with a module open the same characters pass.
            const auto type = [&](const std::string& text) {
                int last = wxEventFilter::Event_Skip;
                for (char c : text) {
                    wxKeyEvent key(wxEVT_CHAR);
                    key.m_uniChar = static_cast<wxChar>(c);
                    key.m_keyCode = c;
                    last = app.FilterEvent(key);
                }
                return last;
            };
            EXPECT_EQ(type("xx367094"), wxEventFilter::Event_Skip);
            EXPECT_EQ(type("2"), wxEventFilter::Event_Processed);
            // Its window is not in this version: a message says so.
            ASSERT_FALSE(messages.texts.empty());
            EXPECT_EQ(messages.texts.back(), "This function is not available in this version yet.");
            EXPECT_EQ(type("VORLI"), wxEventFilter::Event_Skip);
            app.m_curModule = 3;
            EXPECT_EQ(type("3670942"), wxEventFilter::Event_Skip);
            app.m_curModule = -1;

            // The frame does not close while a recording part runs; the end
            // of the part frees it again.
            app.m_busy = 1;
            EXPECT_FALSE(frame->Close());
            EXPECT_EQ(app.GetMainFrame(), frame);
            PostMainWindowMessage(WM_SAMPLE_END, 0, MakeSampleEnd(false, 0));
            PostMainWindowMessage(WM_AUTOIMPORT, 1, 0);
        },
        [&] {
            EXPECT_EQ(app.m_busy, 0);
            EXPECT_EQ(app.m_startFrame, start); // the start page stayed open
            EXPECT_TRUE(frame->AutoImportRunning());
            PostMainWindowMessage(WM_AUTOIMPORT, 0, 0);
        },
        [&] { EXPECT_FALSE(frame->AutoImportRunning()); },
        [&] {
            const wxImage shot = SaveScreenshot(frame, ArtifactFolder() + "/start_page.png");
            ASSERT_TRUE(shot.IsOk());
            EXPECT_GT(shot.GetWidth(), 600);
            // The outlook bar's blue is on the screen: the window was drawn.
            bool blue = false;
            for (int y = 100; y < shot.GetHeight() && !blue; y += 7) {
                for (int x = 0; x < shot.GetWidth() / 3 && !blue; x += 7)
                    blue = shot.GetRed(x, y) == 58 && shot.GetGreen(x, y) == 110 && shot.GetBlue(x, y) == 165;
            }
            EXPECT_TRUE(blue) << "the start page does not show in the screenshot";
        },
        [&] { frame->Close(); },
    });
    script.Start();
    app.OnRun();
    // Read before wxEntryCleanup, which deletes the application object.
    EXPECT_EQ(app.m_startFrame, nullptr);
    app.OnExit();
    wxEntryCleanup();

    const std::string log = program.Log();
    EXPECT_EQ(CountOf(log, "-----------------------------------------------------------STAR"), 1);
    EXPECT_EQ(CountOf(log, "-----------------------------------------------------------END"), 1);
    std::vector<std::string> backups;
    for (const auto& entry : fs::directory_iterator(program.Backup()))
        backups.push_back(entry.path().extension().string());
    EXPECT_NE(std::find(backups.begin(), backups.end(), ".cmg"), backups.end()) << "no automatic backup";
    SetProgramFolder("");
}

TEST(StartPage, ChineseInterfaceWithTheProgramPicture)
{
    ProgramFolder program("Chinese", 1);
    ASSERT_TRUE(StartApplication(program));
    CQuillon2App& app = wxGetApp();
    CMainFrame* frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(app.m_startFrame, nullptr);
    CStartSplit* start = app.m_startFrame;

    Script script({
        [&] {
            EXPECT_EQ(start->GetOutlookBar()->GetItemCaption(0), wxString::FromUTF8("新病人"));
            EXPECT_EQ(start->GetOutlookBar()->GetFolderCaption(), wxString::FromUTF8("快捷任务"));
            EXPECT_EQ(frame->GetMenuBar()->GetMenuLabel(0), wxString::FromUTF8("快捷任务(&T)"));
            EXPECT_EQ(start->GetTitle(), wxString::FromUTF8("首页"));
            EXPECT_NE(start->GetCaseList()->GetString(0).Find(wxString::FromUTF8("女")), wxNOT_FOUND);
            // MainBmp 1: the picture shows and the details list is hidden.
            EXPECT_FALSE(start->GetStartView()->IsListShown());
            EXPECT_TRUE(start->GetStartView()->IsPictureLoaded());
        },
        [&] {
            const wxImage shot = SaveScreenshot(frame, ArtifactFolder() + "/start_page_chinese.png");
            EXPECT_TRUE(shot.IsOk());
        },
        [&] { frame->Close(); },
    });
    script.Start();
    app.OnRun();
    app.OnExit();
    wxEntryCleanup();
    EXPECT_EQ(CountOf(program.Log(), "-----------------------------------------------------------END"), 1);
    SetProgramFolder("");
}

// The text of a STRING key as the program folder's language file has it.
wxString LanguageFileText(const ProgramFolder& program, const std::string& language, const std::string& key)
{
    std::istringstream lines(TempFolder::ReadFile(program.Dir() + "/Language/" + language + ".ini"));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind(key + "=", 0) == 0)
            return wxString::FromUTF8(line.substr(key.size() + 1));
    }
    return wxString();
}

// After the interface language was switched with the settings' OK, the
// start page's tab kept its old text until a restart: it takes the new
// language's text at once, as the side bar does.
TEST(StartPage, ALanguageSwitchedWithTheSettingsOkRetitlesThePageAtOnce)
{
    ProgramFolder program;
    ASSERT_TRUE(StartApplication<CCorvellaProgram>(program));
    CQuillon2App& app = wxGetApp();
    CMainFrame* frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(app.m_startFrame, nullptr);
    CStartSplit* start = app.m_startFrame;
    const wxString english = LanguageFileText(program, "English", "IDS_TXT_START_PAGE");
    const wxString chinese = LanguageFileText(program, "Chinese", "IDS_TXT_START_PAGE");
    ASSERT_FALSE(english.empty());
    ASSERT_FALSE(chinese.empty());
    ASSERT_NE(english, chinese);
    const auto openSettings = []() -> CSystemSettingDlg* {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<CSystemSettingDlg*>(window); dialog != nullptr && dialog->IsModal())
                return dialog;
        return nullptr;
    };

    PacedSteps steps(
        std::vector<PacedSteps::Wait> {
            {[&] {
                 EXPECT_EQ(start->GetTitle(), english);
                 wxTheApp->CallAfter([start] { start->GetOutlookBar()->ClickItem(CStartSplit::kItemSettings); });
                 return true;
             },
             "the start page"},
            {[&] {
                 CSystemSettingDlg* dialog = openSettings();
                 if (dialog == nullptr)
                     return false;
                 auto* list = dynamic_cast<wxChoice*>(dialog->PageOf(SettingsPage::Interface)->ControlOf("Language"));
                 EXPECT_NE(list, nullptr);
                 EXPECT_TRUE(list != nullptr && list->SetStringSelection("Chinese"));
                 wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                 ok.SetEventObject(dialog->FindWindow(wxID_OK));
                 dialog->GetEventHandler()->ProcessEvent(ok);
                 return true;
             },
             "the settings dialog"},
            {[&] {
                 if (openSettings() != nullptr)
                     return false;
                 EXPECT_EQ(app.m_startFrame, start);
                 EXPECT_EQ(start->GetTitle(), chinese);
                 EXPECT_EQ(start->GetOutlookBar()->GetItemCaption(0),
                           LanguageFileText(program, "Chinese", "IDS_TXT_282"));
                 // The case list's lines name the sex in the new language.
                 const wxString male = LanguageFileText(program, "Chinese", "IDS_TXT_MALE");
                 const wxString female = LanguageFileText(program, "Chinese", "IDS_TXT_FEMALE");
                 CCaseListBox* list = start->GetCaseList();
                 EXPECT_GT(list->GetCount(), 0u);
                 for (unsigned int line = 0; line < list->GetCount(); ++line) {
                     const wxString text = list->GetString(line);
                     EXPECT_TRUE(text.Contains(male) || text.Contains(female)) << text;
                     EXPECT_FALSE(text.Contains("Male") || text.Contains("Female")) << text;
                 }
                 return true;
             },
             "the settings dialog to close"},
            {[&] {
                 EXPECT_TRUE(SaveScreenshot(frame, ArtifactFolder() + "/start_page_switched_chinese.png").IsOk());
                 frame->Close();
                 return true;
             },
             "the screenshot"},
        },
        400);
    steps.Start();
    app.OnRun();
    app.OnExit();
    wxEntryCleanup();
    SetProgramFolder("");
}

// Database Management deleted the one listed case, 0000001, and the start
// page's Cases box still showed "0000001 W12 Walk One" over its empty list:
// a deleted case leaves the Cases box and the start view.
TEST(StartPage, ACaseDeletedInDatabaseManagementLeavesEveryView)
{
    ProgramFolder program("English", 0, {{"0000001", "Walk One", "1", "10", false, true, false}});
    ASSERT_TRUE(StartApplication<CCorvellaProgram>(program));
    // The Delete question answered OK; every other dialog shows.
    class AnswerBoxesOk : public wxModalDialogHook {
    public:
        AnswerBoxesOk() { Register(); }

    protected:
        int Enter(wxDialog* dialog) override
        {
            return dynamic_cast<wxMessageDialog*>(dialog) != nullptr ? wxID_OK : wxID_NONE;
        }
        void Exit(wxDialog*) override {}
    } boxes;
    CQuillon2App& app = wxGetApp();
    CStartSplit* start = app.m_startFrame;
    ASSERT_NE(start, nullptr);
    const auto manager = []() -> CCaseManage* {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* open = dynamic_cast<CCaseManage*>(window); open != nullptr && open->IsModal())
                return open;
        return nullptr;
    };
    std::vector<PacedSteps::Wait> steps = {
        {[&] {
             EXPECT_NE(start->GetCaseList()->GetValue().Find("0000001"), wxNOT_FOUND);
             wxTheApp->CallAfter([start] { start->GetOutlookBar()->ClickItem(CStartSplit::kItemDatabase); });
             return true;
         },
         "", 0},
        {[&] { return manager() != nullptr; }, "Database Management"},
        {[&] {
             wxListCtrl* list = manager()->GetList();
             EXPECT_EQ(list->GetItemCount(), 1);
             list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
             wxCommandEvent click(wxEVT_BUTTON, 1214); // Delete Selected Patient
             click.SetEventObject(manager()->FindWindow(1214));
             manager()->FindWindow(1214)->GetEventHandler()->ProcessEvent(click);
             EXPECT_EQ(list->GetItemCount(), 0) << "the case was not deleted";
             manager()->EndModal(wxID_CANCEL);
             return true;
         },
         "", 0},
        {[&] { return manager() == nullptr; }, "Database Management closed"},
        {[&] {
             // Nothing of the case in the Cases box, its text included.
             CCaseListBox* list = start->GetCaseList();
             EXPECT_EQ(list->GetCount(), 0u);
             EXPECT_EQ(list->GetValue(), "");
             EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
             EXPECT_TRUE(start->ListedCaseIds().empty());
             // Nor in the start view's details, nor as the current case.
             EXPECT_NE(app.m_curCase.CaseID, "0000001");
             wxListCtrl* details = start->GetStartView()->GetDetailsList();
             for (int row = 0; row < details->GetItemCount(); ++row)
                 EXPECT_EQ(details->GetItemText(row, 1), "") << details->GetItemText(row, 0);
             EXPECT_TRUE(SaveScreenshot(app.GetMainFrame(), ArtifactFolder() + "/start_page_case_deleted.png").IsOk());
             app.GetMainFrame()->Close();
             return true;
         },
         "", 0},
    };
    PacedSteps script(steps, 400);
    script.Start();
    app.OnRun();
    app.OnExit();
    wxEntryCleanup();
    SetProgramFolder("");
}

// Once Exit hid the window but the process stayed and ignored SIGTERM. A
// termination signal that comes while a modal dialog runs its own loop
// ends the dialog and closes the program as Exit does; once the loop has
// ended, the signals are the system's own again, so a later one ends the
// process instead of being lost.
TEST(StartPage, TerminationSignalClosesTheProgramFromAModalDialog)
{
    ProgramFolder program;
    ASSERT_TRUE(StartApplication(program));
    CQuillon2App& app = wxGetApp();
    CMainFrame* frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    bool aboutEnded = false;
    int steps = 0;
    Script script({
        [&] {
            wxTheApp->CallAfter([&] {
                wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
                app.ProcessEvent(about);
                aboutEnded = true;
            });
        },
        [&] {
            EXPECT_FALSE(aboutEnded); // the About box runs its loop
            std::raise(SIGTERM);
        },
        // A program that does not close within seconds has failed.
        [&] { ++steps; },
        [&] { ++steps; },
        [&] { ++steps; },
        [&] { ++steps; },
        [&] { ++steps; },
        [&] {
            ADD_FAILURE() << "the program did not close";
            if (app.GetMainFrame() != nullptr)
                app.GetMainFrame()->Close(true);
        },
    });
    script.Start();
    app.OnRun();
    EXPECT_TRUE(aboutEnded);
    EXPECT_EQ(app.GetMainFrame(), nullptr);
    app.OnExit();
    struct sigaction action {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL);
    wxEntryCleanup();
    const std::string log = program.Log();
    EXPECT_NE(log.find("termination signal"), std::string::npos);
    EXPECT_EQ(CountOf(log, "-----------------------------------------------------------END"), 1);
    SetProgramFolder("");
}

// The real program, twice, and once more as another user: the second and
// third starts end quietly while the first runs; the first shuts down
// cleanly when the system asks it to.
TEST(StartPage, SecondStartEndsQuietlyAndTheFirstShutsDownCleanly)
{
    ProgramFolder program;
    for (const auto& entry : fs::directory_iterator(PROGRAM_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name == "Corvella" || entry.path().extension() == ".so")
            fs::copy(entry.path(), fs::path(program.Dir()) / name);
    }
    const std::string exe = program.Dir() + "/Corvella";
    // The children keep their settings, lock and log in the test's folder.
    setenv("XDG_CONFIG_HOME", (program.Dir() + "/config").c_str(), 1);

    CChildProcess first;
    ASSERT_TRUE(first.Start(DyingWithTest({exe})));
    // The command line is logged right after the instance lock is taken.
    const std::string commandLine = "\"" + exe + "\" ";
    bool started = false;
    for (int i = 0; i < 600 && !started; ++i) {
        started = program.Log().find(commandLine) != std::string::npos;
        if (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(started) << program.Log();

    CChildProcess second;
    ASSERT_TRUE(second.Start(DyingWithTest({exe})));
    int exitCode = 0;
    ASSERT_TRUE(second.Wait(30000)) << "the second start did not end";
    EXPECT_NE(program.Log().find("程序已经运行，本次启动直接退出了。"), std::string::npos);
    EXPECT_TRUE(first.IsRunning());

    // Another user account on the same program folder (its settings and
    // their lock elsewhere) once ran a second program beside the first,
    // whose Database Management then deleted a case the first one's window
    // showed. It ends as the second start did.
    setenv("XDG_CONFIG_HOME", (program.Dir() + "/other-user-config").c_str(), 1);
    CChildProcess otherUser;
    ASSERT_TRUE(otherUser.Start(DyingWithTest({exe})));
    setenv("XDG_CONFIG_HOME", (program.Dir() + "/config").c_str(), 1);
    ASSERT_TRUE(otherUser.Wait(30000)) << "the other user's start did not end";
    EXPECT_EQ(CountOf(program.Log(), "程序已经运行，本次启动直接退出了。"), 2);
    EXPECT_TRUE(first.IsRunning());

    // Give the first program time to finish starting, then ask it to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(first.Pid(), SIGTERM);
    ASSERT_TRUE(first.Wait(30000, &exitCode)) << "the first program did not end";
    EXPECT_EQ(exitCode, 0);
    const std::string log = program.Log();
    EXPECT_EQ(CountOf(log, "-----------------------------------------------------------STAR"), 3);
    EXPECT_EQ(CountOf(log, "-----------------------------------------------------------END"), 3);
    EXPECT_EQ(log.substr(log.size() - 5), "END\r\n");
    unsetenv("XDG_CONFIG_HOME");
}

namespace {

// A remark as the cart download stores it: a statement a line.
constexpr const char* kCartRemark = "Sinus rhythm;\r\nNormal QRS axis;\r\n";

// Seven listed cases, one with a Chinese name, one with a name longer than
// its column and one downloaded from a cart, as a new user's list looks.
const std::vector<StoredCase> kSevenCases = {
    {"0000101", "Maria Schmidt", "1", "10", false, true, false},
    {"0000102", "王小明", "0", "11", false, true, true},
    {"0000103", "John Smith", "0", "20", false, true, false, kCartRemark},
    {"0000104", "Anna Lee", "1", "01", false, false, true},
    {"0000105", "Peter Jansen", "0", "30", false, true, false},
    {"0000106", "Olivia Brown", "1", "10", false, true, false},
    {"0000107", "Tom", "2", "10", false, true, false},
};

// Takes the text that the process writes to stderr while it lives.
class StderrCapture {
public:
    StderrCapture() : m_saved(::dup(2))
    {
        m_file = std::tmpfile();
        if (m_file != nullptr)
            ::dup2(::fileno(m_file), 2);
    }
    // Results: what was written so far; stderr is the old one again.
    std::string Finish()
    {
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        std::string text;
        if (m_file != nullptr) {
            std::rewind(m_file);
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;)
                text.append(buffer, n);
            std::fclose(m_file);
            m_file = nullptr;
        }
        return text;
    }
    ~StderrCapture()
    {
        if (m_file != nullptr)
            Finish();
        ::close(m_saved);
    }

private:
    int m_saved;
    std::FILE* m_file = nullptr;
};

// Saves the whole screen as a PNG.
void SaveScreen(const std::string& path)
{
    const wxRect rect = wxDisplay(0u).GetGeometry();
    wxBitmap bitmap(rect.width, rect.height, 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    EXPECT_TRUE(bitmap.ConvertToImage().SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG)) << path;
}

// The program started on a screen of its own, on a program folder of the
// seven cases in the language given; `up` once its start page shows.
struct SevenCasesOnScreen {
    SevenCasesOnScreen(int width, int height, const std::string& language)
        : screen(width, height), program(language, 0, kSevenCases)
    {
        EXPECT_TRUE(screen.IsUp()) << "Xvfb did not start";
        up = screen.IsUp() && StartApplication(program) && wxGetApp().GetMainFrame() != nullptr &&
             wxGetApp().m_startFrame != nullptr;
    }
    VirtualScreen screen;
    ProgramFolder program;
    bool up = false;
};

// The current case's remark of two lines shows whole on one line in the
// case list box and in the details list: its text lies within the box's
// text area and the row's height.
void ExpectTheRemarkInsideTheBoxes(CStartSplit* start)
{
    const wxString joined = "Sinus rhythm; Normal QRS axis;";
    CCaseListBox* list = start->GetCaseList();
    ASSERT_GE(list->GetSelection(), 0);
    const wxString line = list->GetString(static_cast<unsigned>(list->GetSelection()));
    EXPECT_TRUE(line.EndsWith("  " + joined)) << line;
    wxClientDC listDc(list);
    listDc.SetFont(list->GetFont());
    // The case line is drawn with its first line's middle at the area's middle.
    const wxRect area = list->GetTextRect();
    const int top = area.y + (area.height - listDc.GetCharHeight()) / 2;
    EXPECT_GE(top, area.y);
    EXPECT_LE(top + listDc.GetMultiLineTextExtent(line).y, area.GetBottom() + 1) << "the case box cuts the remark";

    wxListCtrl* details = start->GetStartView()->GetDetailsList();
    ASSERT_EQ(details->GetItemCount(), kCaseDetailRowCount);
    const wxString remark = details->GetItemText(kCaseDetailRowCount - 1, 1);
    EXPECT_EQ(remark, joined);
    wxRect cell;
    ASSERT_TRUE(details->GetSubItemRect(kCaseDetailRowCount - 1, 1, cell));
    wxClientDC detailsDc(details);
    detailsDc.SetFont(details->GetFont());
    EXPECT_LE(detailsDc.GetMultiLineTextExtent(remark).y, cell.height) << "the remark row cuts the remark";
    details->EnsureVisible(kCaseDetailRowCount - 1);
}

// The start page as a new user meets it on a screen of the given size:
// seven cases in aligned columns, every side-bar item and module button
// within reach, keys in the case list without toolkit complaints, and a
// Help without its file that says so. Leaves start-<w>x<h>.png (and
// -list.png with the list open) in test-artifacts.
void RunStartPageOnScreen(int width, int height, const std::string& language = "English")
{
    SevenCasesOnScreen started(width, height, language);
    ASSERT_TRUE(started.up);
    CQuillon2App& app = wxGetApp();
    CMainFrame* frame = app.GetMainFrame();
    CStartSplit* start = app.m_startFrame;
    const bool english = language == "English";
    const std::string name =
        std::to_string(width) + "x" + std::to_string(height) + (english ? std::string() : "-" + language);
    MessageBoxTexts catcher;
    std::unique_ptr<StderrCapture> capture;

    Script script({
        [&] {
            // Without a window manager the frame is sized here as one would.
            if (frame->GetSize() != wxSize(width, height))
                frame->SetSize(wxDisplay(0u).GetClientArea());
        },
        [&] {
            EXPECT_EQ(frame->GetSize(), wxSize(width, height));
            // The page's tab has its own caption, not the Quick Print item's.
            EXPECT_EQ(start->GetTitle(), wxString::FromUTF8(english ? "Start Page" : "首页"));
            // Seven lines; the check time starts in the same display column in
            // each, after a blank, whatever the name.
            CCaseListBox* list = start->GetCaseList();
            ASSERT_EQ(list->GetCount(), 7u);
            int timeColumn = -1;
            for (unsigned i = 0; i < list->GetCount(); ++i) {
                const std::string line = list->GetString(i).utf8_string();
                const size_t at = line.find("2024-03-05");
                ASSERT_NE(at, std::string::npos) << line;
                EXPECT_EQ(line[at - 1], ' ') << line;
                if (timeColumn < 0)
                    timeColumn = DisplayColumns(line.substr(0, at));
                EXPECT_EQ(DisplayColumns(line.substr(0, at)), timeColumn) << line;
            }
            if (english) {
                EXPECT_NE(list->GetString(0).Find("Maria Schmidt Female "), wxNOT_FOUND);
            }

            // Every side-bar item shows at once: on the small screen the
            // spacing tightens (Help and Exit lay below its edge before).
            COutlookBar* bar = start->GetOutlookBar();
            EXPECT_LE(bar->GetVirtualSize().y, bar->GetClientSize().y);
            EXPECT_EQ(bar->IsCompact(), height < 800);
            EXPECT_FALSE(bar->MoreBelow());
            for (int item = bar->GetItemCount() - 1; item >= 0; --item) {
                bar->ScrollToItem(item);
                const wxRect shown(bar->CalcScrolledPosition(bar->GetItemRect(item).GetPosition()),
                                   bar->GetItemRect(item).GetSize());
                EXPECT_TRUE(wxRect(bar->GetClientSize()).Contains(shown)) << "side-bar item " << item;
                EXPECT_EQ(bar->HitTest(shown.GetPosition() + wxPoint(shown.width / 2, shown.height / 2)), item);
            }
            // All module buttons fit the toolbar: it is as wide as it needs.
            wxToolBar* toolbar = start->GetToolBar();
            EXPECT_GE(toolbar->GetSize().x, toolbar->GetBestSize().x);
            EXPECT_LE(toolbar->GetScreenRect().GetRight(), width);
        },
        [&] {
            // Keys in the case list: the next case becomes current, and the
            // toolkit has nothing to complain about.
            CCaseListBox* list = start->GetCaseList();
            list->SetSelection(0);
            list->SetFocus();
            wxUIActionSimulator keys;
            keys.MouseMove(list->GetScreenRect().GetPosition() + wxPoint(40, 8));
            capture = std::make_unique<StderrCapture>();
            for (int key : {int(WXK_DOWN), int(WXK_DOWN), int('a'), int('x')})
                keys.Char(key);
        },
        [] {}, // the X server's key events take their time under load
        [&] {
            const std::string errors = capture->Finish();
            EXPECT_EQ(errors.find("CRITICAL"), std::string::npos) << errors;
            EXPECT_EQ(start->GetCaseList()->GetSelection(), 2);
            EXPECT_EQ(app.m_curCase.CaseID, "0000103");
        },
        [&] {
            // Help without its file says so.
            start->GetOutlookBar()->ClickItem(CStartSplit::kItemHelp);
            ASSERT_EQ(catcher.texts.size(), 1u);
            EXPECT_NE(catcher.texts[0].find(english ? "CorvellaHelp.html" : "CorvellaHelp_cn.html"), std::string::npos)
                << catcher.texts[0];
            EXPECT_NE(catcher.texts[0].find(english ? "cannot be found" : "找不到"), std::string::npos)
                << catcher.texts[0];
            // F1 as well.
            wxUIActionSimulator keys;
            keys.Char(WXK_F1);
        },
        [] {},
        [&] {
            EXPECT_EQ(catcher.texts.size(), 2u);
            start->GetOutlookBar()->Scroll(0, 0);
            // The case chosen with the keys came from a cart.
            EXPECT_EQ(app.m_curCase.CaseRemark, kCartRemark);
            ExpectTheRemarkInsideTheBoxes(start);
        },
        [&] { SaveScreen(ArtifactFolder() + "/start-" + name + ".png"); },
        [&] {
            // The open list, drawn line by line as its popup draws it (a
            // screen grab does not hold the popup window).
            CCaseListBox* list = start->GetCaseList();
            const int lineHeight = list->GetCharHeight() + 6;
            const int lineWidth = list->GetSize().x;
            wxBitmap shot(lineWidth, lineHeight * static_cast<int>(list->GetCount()), 24);
            {
                wxMemoryDC dc(shot);
                dc.SetBackground(*wxWHITE_BRUSH);
                dc.Clear();
                dc.SetFont(list->GetFont());
                dc.SetTextForeground(*wxBLACK);
                for (unsigned i = 0; i < list->GetCount(); ++i)
                    DrawCaseLine(dc, wxRect(0, static_cast<int>(i) * lineHeight, lineWidth, lineHeight),
                                 list->GetString(i), list->CaseIcon(list->GetCaseIcon(static_cast<int>(i))),
                                 list->CellWidth());
            }
            EXPECT_TRUE(
                shot.ConvertToImage().SaveFile(ArtifactFolder() + "/start-" + name + "-list.png", wxBITMAP_TYPE_PNG));
            frame->Close();
        },
    });
    script.Start();
    app.OnRun();
    app.OnExit();
    wxEntryCleanup();
    SetProgramFolder("");
}

} // namespace

TEST(StartPageScreen, FullHd)
{
    RunStartPageOnScreen(1920, 1080);
}

TEST(StartPageScreen, Xga)
{
    RunStartPageOnScreen(1024, 768);
}

TEST(StartPageScreen, XgaChinese)
{
    RunStartPageOnScreen(1024, 768, "Chinese");
}

namespace {

// The letter after '&' in a menu title ("Express &Task", "快捷任务(&T)");
// 0 when it has none.
wxChar MnemonicOf(const wxString& title)
{
    for (size_t at = title.find('&'); at != wxString::npos && at + 1 < title.length(); at = title.find('&', at + 2))
        if (title[at + 1] != '&')
            return static_cast<wxChar>(wxTolower(title[at + 1]));
    return 0;
}

// Every window of the start page that can take the focus, in its tree's
// order: what a keyboard user can be in when reaching for the menus. The
// windows a control is made of are the control's own affair (a list takes
// the focus into its rows).
std::vector<wxWindow*> FocusableParts(wxWindow* page)
{
    std::vector<wxWindow*> parts;
    std::function<void(wxWindow*)> walk = [&](wxWindow* parent) {
        for (wxWindow* child : parent->GetChildren()) {
            if (child->IsTopLevel() || !child->IsShownOnScreen() || !child->IsEnabled())
                continue;
            if (child->AcceptsFocus())
                parts.push_back(child);
            if (dynamic_cast<wxControl*>(child) == nullptr)
                walk(child);
        }
    };
    walk(page);
    return parts;
}

// Whether the focus is in `part` (a composite control hands it to a child).
bool HoldsFocus(wxWindow* part)
{
    for (wxWindow* focus = wxWindow::FindFocus(); focus != nullptr; focus = focus->GetParent())
        if (focus == part)
            return true;
    return false;
}

// Each menu of the main frame opens by Alt and its mnemonic, from every
// part of the start page that can hold the focus, in the language given:
// with a case chosen in the case list, Alt+A, Alt+T and Alt+H opened
// nothing (the list took the letter as the start of a case to find) until
// the focus moved. The key changes nothing in the part that has the focus.
void RunMenuKeysFromEveryPart(const std::string& language)
{
    SevenCasesOnScreen started(1024, 768, language);
    ASSERT_TRUE(started.up);
    CQuillon2App& app = wxGetApp();
    CMainFrame* frame = app.GetMainFrame();
    CStartSplit* start = app.m_startFrame;
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);

    struct Road {
        size_t menu;
        wxChar letter;
        wxWindow* part;
    };
    std::vector<Road> roads;
    std::vector<wxMenu*> opened;
    int closed = 0;
    frame->Bind(wxEVT_MENU_OPEN, [&opened](wxMenuEvent& event) {
        opened.push_back(event.GetMenu());
        event.Skip();
    });
    frame->Bind(wxEVT_MENU_CLOSE, [&closed](wxMenuEvent& event) {
        ++closed;
        event.Skip();
    });

    // One road at a time: the part takes the focus; Alt and the letter; the
    // menu opens; Escape closes it.
    enum class Stage { Focus, Keys, Open, Close };
    Stage stage = Stage::Focus;
    size_t road = 0;
    int ticks = 0;
    int selection = -1;
    std::string current;
    constexpr int kTicksToOpen = 40; // 6 s: the X server's keys take their time under load
    const auto tried = [&] {
        const Road& r = roads[road];
        wxString part =
            r.part->GetClassInfo() != nullptr ? wxString(r.part->GetClassInfo()->GetClassName()) : wxString("window");
        if (!r.part->GetLabel().empty())
            part += " \"" + r.part->GetLabel() + "\"";
        if (wxWindow* parent = r.part->GetParent(); parent != nullptr && parent->GetClassInfo() != nullptr)
            part += wxString(" in ") + parent->GetClassInfo()->GetClassName();
        return bar->GetMenuLabel(r.menu).utf8_string() + " from " + part.utf8_string();
    };
    const auto next = [&] {
        ++road;
        stage = Stage::Focus;
        ticks = 0;
    };
    Steps steps = {
        Do([&] {
            if (frame->GetSize() != wxSize(1024, 768))
                frame->SetSize(wxDisplay(0u).GetClientArea());
            // A case chosen in the list, as the user does before the menus.
            ChooseListedCase(start, 2);
        }),
        Do([&] {
            const std::vector<wxWindow*> parts = FocusableParts(start);
            EXPECT_NE(std::find(parts.begin(), parts.end(), start->GetCaseList()), parts.end())
                << "the case list takes no focus";
            ASSERT_GE(bar->GetMenuCount(), 3u);
            for (size_t menu = 0; menu < bar->GetMenuCount(); ++menu) {
                const wxChar letter = MnemonicOf(bar->GetMenuLabel(menu));
                EXPECT_NE(letter, 0) << bar->GetMenuLabel(menu).utf8_string() << " has no key";
                for (wxWindow* part : parts)
                    if (letter != 0)
                        roads.push_back({menu, letter, part});
            }
        }),
        {[&] {
             if (road >= roads.size())
                 return true;
             const Road& r = roads[road];
             switch (stage) {
             case Stage::Focus:
                 r.part->SetFocus();
                 if (HoldsFocus(r.part))
                     stage = Stage::Keys;
                 else if (++ticks > kTicksToOpen) {
                     ADD_FAILURE() << tried() << ": the part does not take the focus";
                     next();
                 }
                 break;
             case Stage::Keys: {
                 current = tried();
                 selection = start->GetCaseList()->GetSelection();
                 opened.clear();
                 closed = 0;
                 ticks = 0;
                 wxUIActionSimulator keys;
                 keys.MouseMove(frame->GetScreenRect().GetPosition() + wxPoint(frame->GetSize().x / 2, 8));
                 keys.Char(r.letter, wxMOD_ALT);
                 stage = Stage::Open;
                 break;
             }
             case Stage::Open:
                 if (!opened.empty()) {
                     EXPECT_EQ(opened.front(), bar->GetMenu(r.menu)) << current << ": another menu opened";
                     wxUIActionSimulator keys;
                     keys.Char(WXK_ESCAPE);
                     stage = Stage::Close;
                     ticks = 0;
                 } else if (++ticks > kTicksToOpen) {
                     ADD_FAILURE() << current << ": the menu did not open";
                     EXPECT_EQ(start->GetCaseList()->GetSelection(), selection)
                         << current << ": the key changed the case chosen";
                     next();
                 }
                 break;
             case Stage::Close:
                 if (closed > 0) {
                     EXPECT_EQ(start->GetCaseList()->GetSelection(), selection)
                         << current << ": the key changed the case chosen";
                     next();
                 } else if (++ticks > kTicksToOpen) {
                     ADD_FAILURE() << current << ": Escape did not close the menu";
                     next();
                 }
                 break;
             }
             return road >= roads.size();
         },
         "every menu from every part", 150000},
        Do([&] {
            EXPECT_GE(roads.size(), 3u * 2u);
            frame->Close();
        }),
    };
    RunProgramSteps(std::move(steps), 150);
}

} // namespace

TEST(StartPageMenuKeys, EveryMenuOpensByItsKeyFromEveryPartInEnglish)
{
    RunMenuKeysFromEveryPart("English");
}

TEST(StartPageMenuKeys, EveryMenuOpensByItsKeyFromEveryPartInChinese)
{
    RunMenuKeysFromEveryPart("Chinese");
}
