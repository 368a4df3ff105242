// The main frame of the whole program on a 1024x768 screen under a window
// manager: the Express Task menu offers each command only where its rule
// says, on the start page, during a recording, the review and a module;
// the Analysis menu offers the modules the stored case's files allow and
// none during a recording; restored from maximised, the frame and the
// window manager's frame around it lie on the screen; a termination signal
// that comes while the case list is dropped down closes the program
// without a complaint of the class library or GTK.
//
// What went wrong before: New Patient stayed offered during a recording
// and, chosen, asked for a new patient while the recording went on; the
// restored frame took 1026x770 of a 1024x768 screen; every module item was
// offered whatever the case held, T-wave alternans too.
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/tests/CaseTestSupport.h"
#include "workstation/app/CCaseListBox.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CStartDoc.h"
#include "workstation/app/ShellArt.h"
#include "workstation/app/StartCommands.h"
#include "workstation/app/tests/support/ManagedRect.h"
#include "workstation/app/tests/support/OwnScreen.h"
#include "workstation/app/tests/support/RunningProgram.h"
#include "workstation/core/tests/support/ToolkitComplaints.h"
#include "workstation/app/tests/support/WindowFit.h"
#include "workstation/casestore/ui/CCaseTabDlg.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/core/ui/CLeadHlpDlg.h"
#include "workstation/review/ui/CCHANSFrame.h"
#include "workstation/settings/ui/CSettingsPagePanel.h"
#include "workstation/settings/ui/CSystemSettingDlg.h"
#include "workstation/casestore/ui/CPatientEditDlg.h"

#include <wx/bookctrl.h>
#include <wx/choice.h>
#include <wx/treebook.h>
#include <wx/treectrl.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/mdi.h>
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/vlbox.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <type_traits>

wxIMPLEMENT_APP_NO_MAIN(CQuillon2App);

namespace fs = std::filesystem;

namespace {

// Counts the new-case dialogs that open; message boxes are answered at
// once, every other dialog shows.
class DialogWatch : public wxModalDialogHook {
public:
    DialogWatch() { Register(); }
    int newCaseDialogs = 0;
    std::vector<std::string> messages;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            messages.push_back(box->GetMessage().utf8_string());
            return wxID_OK;
        }
        if (dynamic_cast<CCaseTabDlg*>(dialog) != nullptr)
            ++newCaseDialogs;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

template <typename Dialog>
Dialog* OpenModal()
{
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<Dialog*>(window);
        if (dialog != nullptr && dialog->IsModal() && dialog->IsShown())
            return dialog;
    }
    return nullptr;
}

// The open document other than the start page; null when none is.
wxDocument* OpenModule(CQuillon2App& app)
{
    for (wxDocument* doc : app.GetDocManager()->GetDocumentsVector())
        if (dynamic_cast<CStartDoc*>(doc) == nullptr)
            return doc;
    return nullptr;
}

wxWindow* AcquisitionButton(CQuillon2App& app, const char* label)
{
    if (app.m_acquisitionOpen == 0)
        return nullptr;
    // The label in the interface's language.
    const std::string key = std::string("IDS_ACQ_") + wxString(label).Upper().utf8_string();
    const std::string text = g_language.GetString(key);
    return wxWindow::FindWindowByLabel(wxString::FromUTF8(text.empty() ? label : text), app.GetMainFrame());
}

void Click(wxWindow* button)
{
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// Results: whether the item of the menu bar is offered, as the menu finds
// it when it opens; -1 when the menu bar holds no such item.
int Offered(CQuillon2App& app, int id)
{
    wxMenu* menu = nullptr;
    wxMenuItem* item = app.GetMainFrame()->GetMenuBar()->FindItem(id, &menu);
    if (item == nullptr || menu == nullptr)
        return -1;
    menu->UpdateUI();
    return item->IsEnabled() ? 1 : 0;
}

enum State : int { kStartPage, kRecording, kReview, kModule, kStateCount };
constexpr const char* kStateNames[kStateCount] = {"the start page", "a recording", "the review", "a module"};

// Each item of the Express Task menu and whether it is offered in each
// state: New Patient and Exit unless a recording is open; the start page's
// tasks only while the start page is there; Import unless folders are
// imported automatically (they are not here) or a recording is open.
struct ExpectedItem {
    int id;
    const char* name;
    bool offered[kStateCount];
};
constexpr ExpectedItem kExpressTask[] = {
    {wxID_NEW, "New Patient", {true, false, true, true}},
    {ID_CASE_DOWNLOAD, "Case Download", {true, false, false, false}},
    {ID_DATABASE_MANAGEMENT, "Database Management", {true, false, false, false}},
    {ID_QUICK_PRINT, "Quick Print", {true, false, false, false}},
    {ID_SYSTEM_SETTINGS, "System Settings", {true, false, false, false}},
    {ID_LEADS_PLACEMENT, "Leads Placement", {true, false, false, false}},
    {ID_IMPORT, "Import", {true, false, true, true}},
    {wxID_EXIT, "Exit", {true, false, true, true}},
};

void ExpectMenuIn(CQuillon2App& app, State state)
{
    for (const ExpectedItem& item : kExpressTask)
        EXPECT_EQ(Offered(app, item.id), item.offered[state] ? 1 : 0) << item.name << " during " << kStateNames[state];
}

// The module items of the Analysis menu (40180 .. 40191) that are offered.
std::set<int> OfferedModules(CQuillon2App& app)
{
    std::set<int> offered;
    for (int number = 40180; number <= 40191; ++number)
        if (Offered(app, ModuleCommand(number)) == 1)
            offered.insert(number);
    return offered;
}

// On the stored case, analysed with both lead systems: every module but FCG
// (the demo recording is too short for its parameters) and T-wave
// alternans (never offered).
const std::set<int> kStoredCaseModules = {40180, 40182, 40183, 40184, 40185, 40186, 40187, 40189, 40190, 40191};

void RunExpressTaskStates()
{
    RunningProgram running("English");
    ASSERT_TRUE(running.started);
    CQuillon2App& app = wxGetApp();
    DialogWatch watch;
    const auto chooseAnalysis = [&app](int number) {
        return Do([&app, number] {
            app.CallAfter([&app, number] {
                ASSERT_EQ(Offered(app, ModuleCommand(number)), 1) << number;
                wxCommandEvent command(wxEVT_MENU, ModuleCommand(number));
                command.SetEventObject(app.GetMainFrame());
                app.GetMainFrame()->GetEventHandler()->ProcessEvent(command);
            });
        });
    };
    const auto closeModule = [&app](const std::string& what) {
        return Steps {
            Do([&app] {
                ASSERT_NE(OpenModule(app), nullptr);
                app.GetDocManager()->CloseDocument(OpenModule(app));
            }),
            Until("the start page after " + what,
                  [&app] { return OpenModule(app) == nullptr && app.m_startFrame != nullptr; }),
        };
    };
    Steps steps = {Do([&app] {
        ExpectMenuIn(app, kStartPage);
        EXPECT_EQ(OfferedModules(app), kStoredCaseModules);
    })};
    const auto add = [&steps](Steps more) { steps.insert(steps.end(), more.begin(), more.end()); };

    // A demo recording, started from the start page's task item.
    add({
        Do([&app] {
            app.CallAfter([&app] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemNewPatient); });
        }),
        Until("the new-case dialog",
              [] {
                  auto* dialog = OpenModal<CCaseTabDlg>();
                  if (dialog == nullptr)
                      return false;
                  dialog->m_pInfoPage->m_name->SetValue("Menu Trial");
                  dialog->m_pInfoPage->m_type->SetSelection(1);
                  wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                  dialog->GetEventHandler()->ProcessEvent(ok);
                  return true;
              }),
        Until("the lead-placement picture before the recording",
              [] {
                  auto* dialog = OpenModal<CLeadHlpDlg>();
                  if (dialog != nullptr)
                      dialog->EndModal(wxID_OK);
                  return dialog != nullptr;
              }),
        Until("the acquisition window ready to start",
              [&app] {
                  wxWindow* start = AcquisitionButton(app, "Start");
                  return start != nullptr && start->IsEnabled() && app.m_startFrame == nullptr;
              }),
        Do([&app] { Click(AcquisitionButton(app, "Start")); }),
        Until("the recording running",
              [&app] {
                  wxWindow* stop = AcquisitionButton(app, "Stop");
                  return stop != nullptr && stop->IsEnabled();
              }),
        Do([&app, &watch] {
            EXPECT_EQ(watch.newCaseDialogs, 1);
            ExpectMenuIn(app, kRecording);
            EXPECT_EQ(OfferedModules(app), std::set<int> {}) << "a module is offered during the recording";
            // New Patient as the start page's task item and the case
            // manager's Resample send it, past the menu.
            app.CallAfter([&app] {
                wxCommandEvent command(wxEVT_MENU, wxID_NEW);
                app.ProcessEvent(command);
            });
        }),
        Do([&watch] {
            EXPECT_EQ(watch.newCaseDialogs, 1) << "New Patient asked for a patient during the recording";
            if (auto* dialog = OpenModal<CCaseTabDlg>())
                dialog->EndModal(wxID_CANCEL);
        }),
        Until("no dialog over the recording", [] { return OpenModal<wxDialog>() == nullptr; }),
        Do([&app] {
            EXPECT_EQ(app.m_acquisitionOpen, 1);
            Click(AcquisitionButton(app, "Stop"));
        }),
        Until("Exit of the acquisition window",
              [&app] {
                  wxWindow* exit = AcquisitionButton(app, "Exit");
                  return exit != nullptr && exit->IsEnabled();
              }),
        Do([&app] { Click(AcquisitionButton(app, "Exit")); }),
        Until("the start page after the recording",
              [&app] { return app.m_acquisitionOpen == 0 && app.m_startFrame != nullptr && app.m_busy == 0; }),
        Do([&app] { ExpectMenuIn(app, kStartPage); }),
    });

    // The review, then a module, each from the Analysis menu.
    add({
        chooseAnalysis(kFirstModuleNumber),
        Until("the review",
              [&app] { return dynamic_cast<CWaveDoc*>(OpenModule(app)) != nullptr && app.m_startFrame == nullptr; }),
        Do([&app] { ExpectMenuIn(app, kReview); }),
    });
    add(closeModule("the review"));
    add({
        chooseAnalysis(40184),
        Until("the HRV module", [&app] { return OpenModule(app) != nullptr && app.m_startFrame == nullptr; }),
        Do([&app] { ExpectMenuIn(app, kModule); }),
    });
    add(closeModule("the HRV module"));
    steps.push_back(Do([&app] { ExpectMenuIn(app, kStartPage); }));
    running.Run(steps);
}

// The dialogs that open while it watches: each is counted by its class and
// answered at once, so a command that should not run never waits.
class AnyDialogWatch : public wxModalDialogHook {
public:
    AnyDialogWatch() { Register(); }
    ~AnyDialogWatch() override { Unregister(); }
    bool watching = false;
    std::vector<std::string> opened;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (!watching)
            return wxID_NONE;
        opened.push_back(wxString(dialog->GetClassInfo()->GetClassName()).utf8_string() + " \"" +
                         dialog->GetTitle().utf8_string() + "\"");
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// Shown windows of the program other than the main frame and its pages.
int ShownTopLevels(CQuillon2App& app)
{
    int shown = 0;
    for (wxWindow* window : wxTopLevelWindows)
        if (window->IsShown() && window != app.GetMainFrame() && dynamic_cast<wxMDIChildFrame*>(window) == nullptr)
            ++shown;
    return shown;
}

// A recording of both lead systems, the Frank part after the Wilson part:
// the start page came back between the parts and stayed beside the
// Frank recording as a tab, and its Express Task bar opened Database
// Management with its Delete, Modify and Resume while the menu greyed it.
// During the second part no road runs a command its rule greys: the menu,
// the commands sent to the frame as a menu or a key sends them, the start
// page's task items and module buttons (on a start page made to show, as
// it did), Reanalyse and the modules sent straight to the application.
void RunCommandsDuringTheSecondPart(const std::string& language)
{
    RunningProgram running(language);
    ASSERT_TRUE(running.started);
    CQuillon2App& app = wxGetApp();
    AnyDialogWatch watch;
    const auto sendToFrame = [&app](int id) {
        wxCommandEvent command(wxEVT_MENU, id);
        command.SetEventObject(app.GetMainFrame());
        app.GetMainFrame()->GetEventHandler()->ProcessEvent(command);
    };
    const auto expectNothingOpened = [&app, &watch](const std::string& road) {
        EXPECT_EQ(watch.opened, std::vector<std::string> {}) << road << " opened a dialog during the recording";
        watch.opened.clear();
        EXPECT_EQ(ShownTopLevels(app), 0) << road << " opened a window during the recording";
        size_t documents = 0;
        for (wxDocument* doc : app.GetDocManager()->GetDocumentsVector())
            documents += dynamic_cast<CStartDoc*>(doc) == nullptr ? 1 : 0;
        EXPECT_EQ(documents, 0u) << road << ": a module opened beside the recording";
        EXPECT_EQ(app.m_acquisitionOpen, 1) << road;
        EXPECT_NE(app.GetMainFrame(), nullptr) << road;
    };
    const auto passPicture = [](const std::string& what) {
        return Until("the lead-placement picture " + what, [] {
            auto* dialog = OpenModal<CLeadHlpDlg>();
            if (dialog != nullptr)
                dialog->EndModal(wxID_OK);
            return dialog != nullptr;
        });
    };
    const auto recordPart = [&app](const std::string& what) {
        return Steps {
            Until("the acquisition window of " + what + " ready to start",
                  [&app] {
                      wxWindow* start = AcquisitionButton(app, "Start");
                      return start != nullptr && start->IsEnabled() && app.m_busy == 1;
                  }),
            Do([&app] { Click(AcquisitionButton(app, "Start")); }),
            Until("the recording of " + what + " running",
                  [&app] {
                      wxWindow* stop = AcquisitionButton(app, "Stop");
                      return stop != nullptr && stop->IsEnabled();
                  }),
        };
    };
    const auto endPart = [&app](const std::string& what) {
        return Steps {
            Do([&app] { Click(AcquisitionButton(app, "Stop")); }),
            Until("Exit of the acquisition window of " + what,
                  [&app] {
                      wxWindow* exit = AcquisitionButton(app, "Exit");
                      return exit != nullptr && exit->IsEnabled();
                  }),
            Do([&app] { Click(AcquisitionButton(app, "Exit")); }),
        };
    };
    Steps steps = {
        Do([&app] {
            app.CallAfter([&app] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemNewPatient); });
        }),
        Until("the new-case dialog",
              [] {
                  auto* dialog = OpenModal<CCaseTabDlg>();
                  if (dialog == nullptr)
                      return false;
                  dialog->m_pInfoPage->m_name->SetValue("Two Parts");
                  dialog->m_pInfoPage->m_type->SetSelection(1);
                  dialog->m_pInfoPage->m_frankBox->SetValue(true);
                  dialog->m_pInfoPage->UpdateLeadControls();
                  wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                  dialog->GetEventHandler()->ProcessEvent(ok);
                  return true;
              }),
        passPicture("of the Wilson leads"),
    };
    const auto add = [&steps](Steps more) { steps.insert(steps.end(), more.begin(), more.end()); };
    add(recordPart("the Wilson leads"));
    add(endPart("the Wilson leads"));
    add({passPicture("of the Frank leads")});
    add(recordPart("the Frank leads"));
    add({
        // The start page's own close is posted: give it its turn.
        Do([] {}),
        Do([&app, &watch, language] {
            EXPECT_EQ(app.m_startFrame, nullptr) << "the start page stays beside the recording";
            // Each page of the main frame shows as a tab.
            int pages = 0;
            for (wxWindow* child : app.GetMainFrame()->GetClientWindow()->GetChildren())
                pages += dynamic_cast<wxMDIChildFrame*>(child) != nullptr ? 1 : 0;
            EXPECT_EQ(pages, 1) << "the recording has tabs beside it";
            const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
            fs::create_directories(folder);
            GrabScreenRect(wxRect(0, 0, kOwnScreenWidth, kOwnScreenHeight))
                .SaveFile(wxString::FromUTF8(folder + "/mainframe-second-part-" + language + ".png"),
                          wxBITMAP_TYPE_PNG);
            ExpectMenuIn(app, kRecording);
            EXPECT_EQ(OfferedModules(app), std::set<int> {});
            EXPECT_EQ(Offered(app, ID_REANALYSE), 0);
            watch.watching = true;
        }),
        // The menu's commands as the menu or a key sends them.
        Do([&] {
            for (const ExpectedItem& item : kExpressTask) {
                sendToFrame(item.id);
                expectNothingOpened(std::string("the menu's ") + item.name);
            }
            for (int number = kFirstModuleNumber; number <= kLastModuleNumber; ++number) {
                sendToFrame(ModuleCommand(number));
                expectNothingOpened("the menu's module " + std::to_string(number));
            }
            sendToFrame(ID_REANALYSE);
            expectNothingOpened("the menu's Reanalyse");
        }),
        // The start page as it stood beside the recording: its task items
        // and module buttons.
        Do([&app] {
            app.ReopenStartPage();
            ASSERT_NE(app.m_startFrame, nullptr);
        }),
        Do([&] {
            ASSERT_NE(app.m_startFrame, nullptr);
            for (int item = 0; item < kOutlookItemCount; ++item) {
                if (item == CStartSplit::kItemHelp)
                    continue;
                app.m_startFrame->GetOutlookBar()->ClickItem(item);
                expectNothingOpened("the start page's task item " + std::to_string(item));
            }
            wxToolBar* tools = app.m_startFrame->GetToolBar();
            for (int number = kFirstModuleNumber; number <= kLastModuleNumber; ++number) {
                wxCommandEvent command(wxEVT_TOOL, ModuleCommand(number));
                command.SetEventObject(tools);
                tools->GetEventHandler()->ProcessEvent(command);
                expectNothingOpened("the start page's module button " + std::to_string(number));
            }
            app.m_startFrame->Close(true);
        }),
        Until("the start page made to show gone", [&app] { return app.m_startFrame == nullptr; }),
        Do([&app, &watch] {
            watch.watching = false;
            ExpectMenuIn(app, kRecording);
        }),
    });
    add(endPart("the Frank leads"));
    add({
        Until("the start page after the recording",
              [&app] { return app.m_acquisitionOpen == 0 && app.m_startFrame != nullptr && app.m_busy == 0; }),
        Do([&app] { ExpectMenuIn(app, kStartPage); }),
    });
    running.Run(steps);
}

// The frame as the window manager shows it, its decorations included.
struct FrameOnScreen {
    ManagedRect managed;
    bool maximised = false;
};

FrameOnScreen MainFrameOnScreen(CQuillon2App& app)
{
    FrameOnScreen shown;
    if (CMainFrame* frame = app.GetMainFrame()) {
        shown.managed = FindManagedRect(frame);
        shown.maximised = frame->IsMaximized();
    }
    return shown;
}

// Restores the frame from maximised, as a double click on its title does,
// and waits until the window manager shows it inside the work area.
Steps RestoreAndCheck(CQuillon2App& app, const std::string& what, FrameOnScreen& last)
{
    return {
        Do([&app] { app.GetMainFrame()->Maximize(false); }),
        Until(what + ": the restored frame inside the work area",
              [&app, &last] {
                  last = MainFrameOnScreen(app);
                  return !last.maximised && last.managed.found && ScreenWorkArea().Contains(last.managed.outer);
              }),
        Do([&app, &last, what] {
            EXPECT_TRUE(last.managed.found) << what;
            EXPECT_TRUE(ScreenWorkArea().Contains(last.managed.outer))
                << what << ": the frame takes " << RectText(last.managed.outer) << " of the work area "
                << RectText(ScreenWorkArea()) << " (its window " << RectText(last.managed.inner) << ")";
            // Restored, it is still a window to work in.
            EXPECT_GE(last.managed.inner.width, 800) << what;
            EXPECT_GE(last.managed.inner.height, 560) << what;
            const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
            fs::create_directories(folder);
            EXPECT_TRUE(GrabScreenRect(wxRect(0, 0, kOwnScreenWidth, kOwnScreenHeight))
                            .SaveFile(wxString::FromUTF8(folder + "/mainframe-restored.png"), wxBITMAP_TYPE_PNG));
        }),
    };
}

void RunRestoredFrame()
{
    RunningProgram running("English");
    ASSERT_TRUE(running.started);
    CQuillon2App& app = wxGetApp();
    FrameOnScreen last;
    Steps steps = {
        Until("the frame maximised on the screen",
              [&app] {
                  const FrameOnScreen shown = MainFrameOnScreen(app);
                  return shown.maximised && shown.managed.found;
              }),
    };
    const auto add = [&steps](Steps more) { steps.insert(steps.end(), more.begin(), more.end()); };
    add(RestoreAndCheck(app, "first restore", last));
    add({
        Do([&app] { app.GetMainFrame()->Maximize(true); }),
        Until("the frame maximised again", [&app] { return MainFrameOnScreen(app).maximised; }),
    });
    add(RestoreAndCheck(app, "second restore", last));
    add({
        // A size the user gives the restored frame stays as given.
        Do([&app] { app.GetMainFrame()->SetSize(wxRect(40, 30, 960, 660)); }),
        // The window manager answers in its own time, and on a busy machine
        // may still be placing the restored frame when the first request
        // comes: ask again, as a user drags again, until it is there; then
        // see that nothing of ours moves the frame afterwards.
        Until("the frame at the place and size given",
              [&app] {
                  if (app.GetMainFrame()->GetRect() == wxRect(40, 30, 960, 660))
                      return true;
                  app.GetMainFrame()->SetSize(wxRect(40, 30, 960, 660));
                  return false;
              }),
        Do([] {}),
        Do([] {}),
        Until("the frame still at the place and size given",
              [&app] { return app.GetMainFrame()->GetRect() == wxRect(40, 30, 960, 660); }),
        Do([&app] { app.GetMainFrame()->Maximize(true); }),
    });
    running.Run(steps);
}

// The status bar where the screen shows it.
wxRect StatusBarOnScreen(CQuillon2App& app)
{
    wxStatusBar* bar = app.GetMainFrame()->GetStatusBar();
    return bar != nullptr ? bar->GetScreenRect() : wxRect();
}

// The frame, the window manager's frame around it and its status bar lie
// on the screen; a picture of it goes to build/test-artifacts/`picture`.
void ExpectFrameAndStatusBarOnScreen(CQuillon2App& app, const FrameOnScreen& shown, const std::string& what,
                                     const std::string& picture)
{
    const wxRect screen = ScreenWorkArea();
    EXPECT_TRUE(shown.managed.found) << what;
    EXPECT_TRUE(screen.Contains(shown.managed.outer))
        << what << ": the frame takes " << RectText(shown.managed.outer) << " of the screen's " << RectText(screen);
    const wxRect status = StatusBarOnScreen(app);
    EXPECT_FALSE(status.IsEmpty()) << what;
    EXPECT_TRUE(screen.Contains(status)) << what << ": the status bar lies at " << RectText(status);
    const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
    fs::create_directories(folder);
    EXPECT_TRUE(GrabScreenRect(screen).SaveFile(wxString::FromUTF8(folder + "/" + picture), wxBITMAP_TYPE_PNG));
}

// On a screen of the frame's least size, maximised and restored.
void RunFrameOnTheLeastScreen()
{
    RunningProgram running("English");
    ASSERT_TRUE(running.started);
    CQuillon2App& app = wxGetApp();
    const wxRect screen = ScreenWorkArea();
    auto last = std::make_shared<FrameOnScreen>();
    // Placed and drawn: its frame and status bar where the screen shows them.
    const auto settled = [&app, last, screen](bool maximised) {
        *last = MainFrameOnScreen(app);
        return last->maximised == maximised && last->managed.found && screen.Contains(last->managed.outer) &&
               screen.Contains(StatusBarOnScreen(app));
    };
    PacedSteps::Wait maximised = Until("the frame maximised inside the screen", [settled] { return settled(true); });
    PacedSteps::Wait restored = Until("the restored frame inside the screen", [settled] { return settled(false); });
    running.Run({
        maximised,
        Do([&app, last] {
            *last = MainFrameOnScreen(app);
            ExpectFrameAndStatusBarOnScreen(app, *last, "maximised", "mainframe-940x630-maximised.png");
        }),
        Do([&app] { app.GetMainFrame()->Maximize(false); }),
        restored,
        Do([] {}),
        Do([&app, last] {
            *last = MainFrameOnScreen(app);
            ExpectFrameAndStatusBarOnScreen(app, *last, "restored", "mainframe-940x630-restored.png");
            // The least size holds the whole frame, not its inside.
            EXPECT_LE(app.GetMainFrame()->GetMinSize().x, CMainFrame::kMinWidth_px);
            EXPECT_LE(app.GetMainFrame()->GetMinSize().y, CMainFrame::kMinHeight_px);
        }),
        Do([&app] { app.GetMainFrame()->Maximize(true); }),
    });
}

// Chooses the menu bar's command `id` from the event loop, as a click on
// the item does (the command may run a modal loop: the steps go on).
void ChooseLater(CQuillon2App& app, int id)
{
    wxTheApp->CallAfter([&app, id] {
        wxMenu* menu = nullptr;
        if (app.GetMainFrame()->GetMenuBar()->FindItem(id, &menu) != nullptr) {
            menu->UpdateUI();
            menu->SendEvent(id);
        }
    });
}

// A dialog opened by a road of the program; Enter, as the user types it,
// presses its default button and ends it with `ends`.
struct EnterRoad {
    std::string name;
    std::function<void(CQuillon2App&, int& result)> open; // from the event loop
    std::function<wxDialog*()> find;
    // The field the user types in, when the dialog has one (null: the
    // focus the dialog gives itself).
    std::function<wxWindow*(wxDialog*)> field;
    int ends;
};

void RunEnterInEachDialog()
{
    RunningProgram running("English");
    ASSERT_TRUE(running.started);
    CQuillon2App& app = wxGetApp();
    const auto modal = [](auto* none) {
        using Dialog = std::remove_pointer_t<decltype(none)>;
        return []() -> wxDialog* { return OpenModal<Dialog>(); };
    };
    const std::vector<EnterRoad> roads = {
        {"the electrode picture before a recording",
         [](CQuillon2App& app, int& result) {
             CLeadHlpDlg dialog(app.GetMainFrame(), app.m_appDir, 0);
             dialog.m_showFrank = 0;
             dialog.m_browseOnly = 0;
             result = dialog.ShowModal();
         },
         modal(static_cast<CLeadHlpDlg*>(nullptr)), nullptr, wxID_OK},
        {"System Settings", [](CQuillon2App& app, int&) { ChooseLater(app, ID_SYSTEM_SETTINGS); },
         modal(static_cast<CSystemSettingDlg*>(nullptr)),
         [](wxDialog* dialog) -> wxWindow* {
             // The hospital's name, the first field of the first page.
             for (wxWindow* child : dialog->GetChildren())
                 if (auto* book = dynamic_cast<wxBookCtrlBase*>(child))
                     for (wxWindow* field : book->GetPage(0)->GetChildren())
                         if (dynamic_cast<wxTextCtrl*>(field) != nullptr && field->IsShown())
                             return field;
             return nullptr;
         },
         wxID_OK},
        {"Modify Patient",
         [](CQuillon2App& app, int& result) {
             CPatientEditDlg dialog(app.GetMainFrame(), TrialProgramFolder::StoredCase(), {"Cardiology"}, {"Dr. Wang"});
             result = dialog.ShowModal();
         },
         modal(static_cast<CPatientEditDlg*>(nullptr)),
         [](wxDialog* dialog) -> wxWindow* { return static_cast<CPatientEditDlg*>(dialog)->NameEdit(); }, wxID_OK},
    };
    Steps steps;
    for (const EnterRoad& road : roads) {
        auto result = std::make_shared<int>(wxID_NONE);
        steps.push_back(Do([&app, road, result] {
            *result = wxID_NONE;
            wxTheApp->CallAfter([&app, road, result] { road.open(app, *result); });
        }));
        steps.push_back(Until(road.name + " shows", [road] {
            wxDialog* dialog = road.find();
            return dialog != nullptr && dialog->IsShownOnScreen() && dialog->IsActive();
        }));
        steps.push_back(Do([road] {
            wxDialog* dialog = road.find();
            ASSERT_NE(dialog, nullptr);
            if (road.field) {
                wxWindow* field = road.field(dialog);
                ASSERT_NE(field, nullptr) << road.name;
                field->SetFocus();
            }
        }));
        steps.push_back(Do([] { wxUIActionSimulator().Char(WXK_RETURN); }));
        steps.push_back(Until(road.name + " ended by Enter", [road] { return road.find() == nullptr; }));
        steps.push_back(Do([road, result] {
            // A dialog the program opens reports nothing back here.
            if (*result != wxID_NONE) {
                EXPECT_EQ(*result, road.ends) << road.name;
            }
        }));
    }
    running.Run(steps);
}

// The 18-lead picture under the title "12 Wilson leads": the viewer's title
// follows the lead count the user clicks.
void RunLeadsPlacementTitle()
{
    RunningProgram running("English");
    ASSERT_TRUE(running.started);
    CQuillon2App& app = wxGetApp();
    const wxString eighteen = wxString::FromUTF8(g_language.GetString("IDS_LEAD_18"));
    ASSERT_FALSE(eighteen.empty());
    running.Run({
        Do([&app] { ChooseLater(app, ID_LEADS_PLACEMENT); }),
        Until("the Leads Placement viewer",
              [] {
                  CLeadHlpDlg* dialog = OpenModal<CLeadHlpDlg>();
                  return dialog != nullptr && dialog->IsShownOnScreen();
              }),
        Do([] {
            auto* radio = OpenModal<CLeadHlpDlg>()->FindWindow(2306);
            ASSERT_NE(radio, nullptr);
            const wxRect rect = radio->GetScreenRect();
            wxUIActionSimulator click;
            click.MouseMove(rect.x + 8, rect.y + rect.height / 2);
            click.MouseClick();
        }),
        Until("the 18-lead title", [eighteen] { return OpenModal<CLeadHlpDlg>()->GetTitle() == eighteen; }),
        Do([] {}),
        Do([] {
            CLeadHlpDlg* dialog = OpenModal<CLeadHlpDlg>();
            EXPECT_EQ(dialog->m_leadChoice, 2);
            const ManagedRect managed = FindManagedRect(dialog);
            ASSERT_TRUE(managed.found);
            const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
            fs::create_directories(folder);
            EXPECT_TRUE(
                GrabScreenRect(managed.outer)
                    .SaveFile(wxString::FromUTF8(folder + "/leads-placement-18-titled.png"), wxBITMAP_TYPE_PNG));
            dialog->EndModal(wxID_CANCEL);
        }),
        Until("the viewer closed", [] { return OpenModal<CLeadHlpDlg>() == nullptr; }),
    });
}

// One notch of the mouse wheel turned towards the user, as the X server
// has it from a mouse (buttons 4 and 5 are the wheel's).
void TurnWheelDown()
{
    using FakeButton = int (*)(Display*, unsigned int, int, unsigned long);
    static const auto fake = reinterpret_cast<FakeButton>(dlsym(RTLD_DEFAULT, "XTestFakeButtonEvent"));
    ASSERT_NE(fake, nullptr) << "no XTest";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    fake(display, 5, True, 0);
    fake(display, 5, False, 0);
    XFlush(display);
    XCloseDisplay(display);
}

// A choice of a settings page and what it showed before the wheel turned.
struct WheelCase {
    wxWindow* control = nullptr;
    std::string what;
    int selection = 0;
    wxString value;
    int viewStart = 0;
    bool pageCanScroll = false;
    // The pointer reached the page tree after the wheel turned.
    std::shared_ptr<int> witnessed = std::make_shared<int>(0);
};

int SelectionOf(wxWindow* control)
{
    if (auto* choice = dynamic_cast<wxChoice*>(control))
        return choice->GetSelection();
    return -1;
}

wxString ValueOf(wxWindow* control)
{
    if (auto* combo = dynamic_cast<wxComboBox*>(control))
        return combo->GetValue();
    if (auto* choice = dynamic_cast<wxChoice*>(control))
        return choice->GetStringSelection();
    return wxString();
}

// Every choice of every page of System Settings at 940x630, where the pages
// scroll: the wheel over it scrolls the page and leaves the choice as it was.
void RunWheelOverTheSettingsChoices()
{
    RunningProgram running("Chinese");
    ASSERT_TRUE(running.started);
    CQuillon2App& app = wxGetApp();
    auto cases = std::make_shared<std::vector<WheelCase>>();
    auto next = std::make_shared<size_t>(0);
    auto scrolled = std::make_shared<int>(0);
    const auto dialog = [] { return OpenModal<CSystemSettingDlg>(); };
    Steps steps = {
        Do([&app] { ChooseLater(app, ID_SYSTEM_SETTINGS); }),
        Until("System Settings", [dialog] { return dialog() != nullptr && dialog()->IsShownOnScreen(); }),
        // Every page of the dialog's tree, every choice on it.
        Do([dialog, cases] {
            wxTreebook* tree = dialog()->Tree();
            for (size_t page = 0; page < tree->GetPageCount(); ++page) {
                auto* panel = dynamic_cast<CSettingsPagePanel*>(tree->GetPage(page));
                ASSERT_NE(panel, nullptr);
                for (wxWindow* child : panel->GetChildren()) {
                    const bool takesWheel =
                        dynamic_cast<wxChoice*>(child) != nullptr || dynamic_cast<wxComboBox*>(child) != nullptr;
                    if (!takesWheel || !child->IsShown() || !child->IsEnabled())
                        continue;
                    WheelCase c;
                    c.control = child;
                    c.what = tree->GetPageText(page).utf8_string() + " page, choice " + std::to_string(cases->size());
                    cases->push_back(c);
                }
            }
            EXPECT_GE(cases->size(), 5u);
        }),
    };
    // Each choice in turn: its page shown, the choice in view, the pointer on
    // it, one notch of the wheel; then what the wheel did.
    auto stage = std::make_shared<int>(0);
    auto since = std::make_shared<std::chrono::steady_clock::time_point>();
    PacedSteps::Wait each = Until("the wheel over every choice", [dialog, cases, next, scrolled, stage, since] {
        if (*next >= cases->size())
            return true;
        WheelCase& c = (*cases)[*next];
        auto* panel = dynamic_cast<CSettingsPagePanel*>(c.control->GetParent());
        wxTreebook* tree = dialog()->Tree();
        switch (*stage) {
        case 0: {
            tree->SetSelection(static_cast<size_t>(tree->FindPage(panel)));
            // The choice near the top of the page's view, so the page can move.
            int unitX = 0, unitY = 0;
            panel->GetScrollPixelsPerUnit(&unitX, &unitY);
            if (unitY > 0) {
                const int y = panel->CalcUnscrolledPosition(c.control->GetPosition()).y;
                panel->Scroll(0, std::max(0, y / unitY - 1));
            }
            *stage = 1;
            return false;
        }
        case 1: {
            // Shown where the screen shows it.
            if (!c.control->IsShownOnScreen())
                return false;
            c.selection = SelectionOf(c.control);
            c.value = ValueOf(c.control);
            int x = 0;
            panel->GetViewStart(&x, &c.viewStart);
            int unitX = 0, unitY = 0;
            panel->GetScrollPixelsPerUnit(&unitX, &unitY);
            c.pageCanScroll = unitY > 0 && panel->GetVirtualSize().y > panel->GetClientSize().y + c.viewStart * unitY;
            // On a combo box with a text field, over its button: the text
            // field hands the wheel to the page by itself.
            const wxRect rect = c.control->GetScreenRect();
            const bool combo = dynamic_cast<wxComboBox*>(c.control) != nullptr;
            wxUIActionSimulator().MouseMove(combo ? rect.GetRight() - rect.height / 2 : rect.x + rect.width / 2,
                                            rect.y + rect.height / 2);
            *stage = 2;
            return false;
        }
        case 2: {
            TurnWheelDown();
            // Then the pointer onto the page tree: the server hands the
            // program its events in order, so once the tree hears the
            // pointer, the wheel has been dealt with, by whichever window.
            wxWindow* witness = tree->GetTreeCtrl();
            witness->Bind(wxEVT_MOTION, [seen = c.witnessed](wxMouseEvent& event) {
                ++*seen;
                event.Skip();
            });
            const wxRect rect = witness->GetScreenRect();
            wxUIActionSimulator().MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
            *since = std::chrono::steady_clock::now();
            *stage = 3;
            return false;
        }
        default: {
            if (*c.witnessed == 0) {
                if (std::chrono::steady_clock::now() - *since < std::chrono::seconds(30))
                    return false;
                ADD_FAILURE() << c.what << ": the pointer never reached the page tree";
            }
            EXPECT_EQ(SelectionOf(c.control), c.selection) << c.what << ": the wheel changed the choice";
            EXPECT_EQ(ValueOf(c.control), c.value) << c.what << ": the wheel changed the choice";
            int x = 0, y = 0;
            panel->GetViewStart(&x, &y);
            if (c.pageCanScroll) {
                EXPECT_GT(y, c.viewStart) << c.what << ": the page did not move";
                *scrolled += y > c.viewStart;
            }
            *stage = 0;
            ++*next;
            return false;
        }
        }
    });
    each.limitMs = 600000;
    steps.push_back(each);
    steps.push_back(Do([scrolled] { EXPECT_GT(*scrolled, 0) << "no page scrolled: the screen did not make them"; }));
    steps.push_back(Do([dialog] {
        const ManagedRect managed = FindManagedRect(dialog());
        const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
        fs::create_directories(folder);
        EXPECT_TRUE(GrabScreenRect(managed.found ? managed.outer : ScreenWorkArea())
                        .SaveFile(wxString::FromUTF8(folder + "/settings-wheel-940x630.png"), wxBITMAP_TYPE_PNG));
        dialog()->EndModal(wxID_CANCEL);
    }));
    steps.push_back(Until("System Settings closed", [dialog] { return dialog() == nullptr; }));
    running.Run(steps);
}

std::string ReadLog(const TrialProgramFolder& program)
{
    return TempFolder::ReadFile(fs::path(program.Dir()) / "log/Log.txt");
}

void RunSignalWithTheCaseListOpen()
{
    ToolkitComplaints complaints;
    RunningProgram running("English");
    ASSERT_TRUE(running.started);
    CQuillon2App& app = wxGetApp();
    complaints.Stage("the case list dropped down");
    running.Run({
        // Nine cases, the last one current.
        Do([&app, &running] {
            const std::string dir = running.program.Dir() + "/";
            for (int i = 2; i <= 9; ++i) {
                CASE_INFO record = TrialProgramFolder::StoredCase();
                record.CaseID = "000000" + std::to_string(i);
                ASSERT_TRUE(InsertCase(app.m_database, record, dir));
                fs::create_directories(dir + "Archive/" + record.CaseID);
                TempFolder::WriteFile(dir + "Archive/" + record.CaseID + "/ecg.kdx", std::string(64, '\0'));
            }
            app.m_startFrame->RefreshCaseList();
            app.m_startFrame->ChooseCase(8);
            app.m_startFrame->SelectCurrentCase();
        }),
        Do([&app] {
            // A click on the list's button, as the user drops it down.
            const wxRect list = app.m_startFrame->GetCaseList()->GetScreenRect();
            wxUIActionSimulator click;
            click.MouseMove(list.GetRight() - 6, list.y + list.height / 2);
            click.MouseClick();
        }),
        Until("the case list dropped down", [&app] { return app.m_startFrame->GetCaseList()->IsPopupShown(); }),
        // The pointer rests on another line than the chosen case's.
        Do([&app] {
            auto* lines = dynamic_cast<wxVListBox*>(app.m_startFrame->GetCaseList()->GetPopupControl()->GetControl());
            ASSERT_NE(lines, nullptr);
            const wxRect shown = lines->GetScreenRect();
            wxUIActionSimulator().MouseMove(shown.x + shown.width / 2, shown.y + 25);
        }),
        Until("a line under the pointer",
              [&app] {
                  CCaseListBox* list = app.m_startFrame->GetCaseList();
                  auto* lines = dynamic_cast<wxVListBox*>(list->GetPopupControl()->GetControl());
                  return lines != nullptr && lines->GetSelection() != list->GetSelection();
              }),
        Do([&complaints, &app] {
            EXPECT_TRUE(app.m_startFrame->GetCaseList()->IsPopupShown());
            complaints.Stage("closing on the signal");
            std::raise(SIGTERM);
        }),
        // The program closes by itself; a program still open is a failure.
        Until("the program to close on the signal", [] { return false; }),
    });
    const std::string log = ReadLog(running.program);
    EXPECT_NE(log.find("termination signal"), std::string::npos) << log;
    EXPECT_EQ(log.find("wx check failed"), std::string::npos) << log;
    EXPECT_EQ(complaints.Text(), "");
}

} // namespace

// New Patient was offered during a recording and asked for a new patient.
TEST(ExpressTaskMenu, EachItemFollowsItsRuleOnTheStartPageDuringARecordingTheReviewAndAModule)
{
    EXPECT_ON_OWN_SCREEN(RunExpressTaskStates());
}

// The start page came back as a tab beside the second part of a recording,
// and its task items opened what the menu greyed.
TEST(ExpressTaskMenu, NoRoadRunsAGreyedCommandDuringTheSecondPartInEnglish)
{
    EXPECT_ON_OWN_SCREEN(RunCommandsDuringTheSecondPart("English"));
}

TEST(ExpressTaskMenu, NoRoadRunsAGreyedCommandDuringTheSecondPartInChinese)
{
    EXPECT_ON_OWN_SCREEN(RunCommandsDuringTheSecondPart("Chinese"));
}

// Restored, the frame took 1026x770 of the 1024x768 screen.
TEST(MainFrame, RestoredFrameLiesInsideTheWorkAreaWithItsDecorations)
{
    EXPECT_ON_OWN_SCREEN(RunRestoredFrame());
}

// At 940x630 the frame was 942x655 restored and taller than the screen
// maximised, its status bar (hints, progress, clock) below the screen's
// edge: its least size was set on its inside before its frame was known.
TEST(MainFrame, OnAScreenOfItsLeastSizeTheFrameAndItsStatusBarLieOnTheScreen)
{
    EXPECT_ON_SCREEN_OF(CMainFrame::kMinWidth_px, CMainFrame::kMinHeight_px, RunFrameOnTheLeastScreen());
}

// Enter did nothing in the electrode picture before a recording, in System
// Settings and in Modify Patient: it presses the default button.
TEST(Dialogs, EnterPressesTheDefaultButton)
{
    EXPECT_ON_OWN_SCREEN(RunEnterInEachDialog());
}

// At 940x630 the wheel over the Print page's time format changed it and
// the page stayed: on every page the wheel over a choice scrolls the page.
TEST(SystemSettings, TheWheelOverAChoiceScrollsThePageAndChangesNoChoice)
{
    EXPECT_ON_SCREEN_OF(CMainFrame::kMinWidth_px, CMainFrame::kMinHeight_px, RunWheelOverTheSettingsChoices());
}

TEST(LeadsPlacement, TheTitleFollowsTheLeadCountClicked)
{
    EXPECT_ON_OWN_SCREEN(RunLeadsPlacementTitle());
}

// Reported once: closing on a signal with the list dropped down wrote five
// failed checks of the class library (measuring the list's lines) to the log.
TEST(MainFrame, TerminationSignalWithTheCaseListDroppedDownClosesQuietly)
{
    EXPECT_ON_OWN_SCREEN(RunSignalWithTheCaseListOpen());
}
