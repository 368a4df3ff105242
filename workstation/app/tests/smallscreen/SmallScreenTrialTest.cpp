// A new user's trial of the whole program on a 1024x768 screen under a
// window manager: the main frame opens on the screen maximised and resizes,
// every Express Task item and every button of each main window lies inside
// the visible client area, Help shows its file, the review's Edit works
// again after the Diagnose page. Screenshots of each window go to
// build/test-artifacts/small-*.png.
//
// What went wrong before: the frame took the screen's size without a sizing
// border and opened partly off the screen; the review lost Print, Style and
// Close past its right edge; Help named a file that was not shipped.
#include "platform/AdoDatabase.h"
#include "platform/ProgramFolder.h"
#include "platform/RegistryStore.h"
#include "platform/tests/TempFolder.h"
#include "workstation/app/CHelpFrame.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/COutlookBar.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/app/CorvellaProgram.h"
#include "workstation/app/StartCommands.h"
#include "workstation/app/tests/support/PacedSteps.h"
#include "workstation/app/tests/support/VirtualScreen.h"
#include "workstation/app/tests/support/WorkstationStart.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/tests/CaseTestSupport.h"
#include "workstation/core/ui/CommandIds.h"
#include "workstation/review/ui/CCHANSFrame.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/html/htmlwin.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/tglbtn.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <glib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>

wxIMPLEMENT_APP_NO_MAIN(CQuillon2App);

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr const char* kCaseId = "0000001";

// A program folder as installed, with one analysed 12-lead case.
class ProgramFolder {
public:
    ProgramFolder()
    {
        for (const auto& entry : fs::directory_iterator(PROGRAM_DIR)) {
            const std::string name = entry.path().filename().string();
            const std::string ext = entry.path().extension().string();
            if (name == "Language" || ext == ".jpg" || ext == ".sys" || ext == ".html" || ext == ".xml")
                fs::copy(entry.path(), fs::path(Dir()) / name, fs::copy_options::recursive);
        }
        TempFolder::WriteFile(m_folder / "Settings.ini",
                              "[INTERFACE_SET]\nDefaultLanguage=English\nLanguage=English\n[OPENCASE]\nLastID=" +
                                  std::string(kCaseId) + "\n");
        CRegistryStore registry(Config());
        EXPECT_TRUE(registry.SetString("Version", "Versioninfo", "V2.0.2"));
        CADODatabase db;
        EXPECT_TRUE(OpenCaseDatabase(db, Dir() + "/")) << db.GetLastError();
        CASE_INFO record;
        record.CaseID = kCaseId;
        record.CaseName = "Alice Smith";
        record.CaseSex = "1";
        record.CheckTime = MakeDate(2024, 3, 5, 10, 20, 1);
        record.SampleFasion = "10";
        EXPECT_TRUE(InsertCase(db, record, Dir() + "/")) << db.GetLastError();
        const std::string folder = m_folder / (std::string("Archive/") + kCaseId);
        fs::create_directories(folder);
        fs::copy_file(std::string(PROGRAM_DIR) + "/Demo12.ecg", folder + "/ecg.kdx");
        const std::string command =
            std::string("\"") + REANALYSE_CASE_PATH + "\" \"" + folder + "\" 12 >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    std::string Dir() const { return m_folder.Path(); }
    std::string Config() const { return m_folder / "config/Norvane/Corvel V2.0.2"; }

private:
    TempFolder m_folder;
};

// Collects what the toolkit complains of while it lives. Under a window
// manager the main frame once laid its MDI notebook out at 2x1 pixels before
// the real size came, and GTK printed criticals on every start.
class ToolkitComplaints {
public:
    ToolkitComplaints()
    {
        m_handler = g_log_set_handler(
            "Gtk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
            [](const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
                static_cast<ToolkitComplaints*>(self)->m_messages.emplace_back(message);
            },
            this);
    }
    ~ToolkitComplaints() { g_log_remove_handler("Gtk", m_handler); }
    ToolkitComplaints(const ToolkitComplaints&) = delete;
    ToolkitComplaints& operator=(const ToolkitComplaints&) = delete;

    std::string Text() const
    {
        std::string text;
        for (const std::string& message : m_messages)
            text += message + "\n";
        return text;
    }

private:
    guint m_handler = 0;
    std::vector<std::string> m_messages;
};

// The steps of the trial, 700 ms apart.
class Script : public PacedSteps {
public:
    explicit Script(std::vector<std::function<void()>> steps) : PacedSteps(std::move(steps), 700) {}
};

// Saves what the screen shows of a window, its title bar included (read
// from the X server: a screen device context of the toolkit keeps showing
// the first picture it took).
void SaveShot(wxWindow* window, const std::string& name)
{
    const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
    fs::create_directories(folder);
    wxRect rect = window->GetScreenRect();
    rect.y -= 24; // the title bar above the frame's own area
    rect.height += 24;
    rect.Intersect(wxRect(0, 0, kWidth, kHeight));
    wxImage image(rect.width, rect.height);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XImage* shot = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y, static_cast<unsigned>(rect.width),
                             static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
    if (shot != nullptr) {
        for (int y = 0; y < rect.height; ++y)
            for (int x = 0; x < rect.width; ++x) {
                const unsigned long pixel = XGetPixel(shot, x, y);
                image.SetRGB(x, y, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
            }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(folder + "/small-" + name + ".png"), wxBITMAP_TYPE_PNG));
}

// The part of the screen a window's contents show in.
wxRect VisibleClientArea(wxWindow* window)
{
    const wxRect client(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
    return client.Intersect(wxDisplay(0u).GetClientArea());
}

// Every button shown inside `top` lies wholly inside its visible client
// area. Results: how many buttons were checked.
int ExpectButtonsReachable(wxWindow* top, const std::string& what)
{
    const wxRect visible = VisibleClientArea(top);
    int checked = 0;
    std::function<void(wxWindow*)> walk = [&](wxWindow* window) {
        for (wxWindow* child : window->GetChildren()) {
            if (child->IsTopLevel() || !child->IsShown())
                continue;
            if (dynamic_cast<wxAnyButton*>(child) != nullptr) {
                ++checked;
                EXPECT_TRUE(visible.Contains(child->GetScreenRect()))
                    << what << ": \"" << child->GetLabel() << "\" at " << child->GetScreenRect().x << ","
                    << child->GetScreenRect().y << " outside the visible area " << visible.width << "x"
                    << visible.height;
            }
            walk(child);
        }
    };
    walk(top);
    return checked;
}

// Answers the message boxes at once and keeps their texts; every other
// dialog shows as it would.
class MessageAnswers : public wxModalDialogHook {
public:
    MessageAnswers() { Register(); }
    std::vector<std::string> messages;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            messages.push_back(box->GetMessage().utf8_string());
            return wxID_OK;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

wxDialog* OpenModalDialog()
{
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog != nullptr && dialog->IsModal() && dialog->IsShown())
            return dialog;
    }
    return nullptr;
}

// A window opened by `open` (modally or not) is on the screen, fits it,
// shows every button within reach and is saved as small-<name>.png; then
// it is closed.
std::vector<std::function<void()>> CheckWindow(const std::string& name, std::function<void()> open,
                                               std::function<wxWindow*()> find = OpenModalDialog,
                                               std::function<void(wxWindow*)> check = nullptr)
{
    return {
        [open] { wxTheApp->CallAfter(open); },
        [] {}, // the window manager places and draws it
        [name, find, check] {
            wxWindow* window = find();
            ASSERT_NE(window, nullptr) << name << " did not open";
            const wxRect screen(0, 0, kWidth, kHeight);
            const wxRect rect = window->GetScreenRect();
            EXPECT_TRUE(screen.Contains(rect)) << name << " does not fit the screen: " << rect.x << "," << rect.y << " "
                                               << rect.width << "x" << rect.height;
            const int buttons = ExpectButtonsReachable(window, name);
            if (dynamic_cast<wxDialog*>(window) != nullptr)
                EXPECT_GT(buttons, 0) << name;
            SaveShot(window, name);
            if (check)
                check(window);
            if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog != nullptr && dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
            else
                window->Close(true);
        },
    };
}

CWaveDoc* OpenReview(CQuillon2App& app)
{
    for (wxDocument* doc : app.GetDocManager()->GetDocumentsVector())
        if (auto* wave = dynamic_cast<CWaveDoc*>(doc))
            return wave;
    return nullptr;
}

} // namespace

TEST(SmallScreen, NewUserReachesEveryCommandAt1024x768)
{
    VirtualScreen screen(kWidth, kHeight);
    ASSERT_TRUE(screen.IsUp()) << "Xvfb did not start";
    ASSERT_TRUE(screen.StartWindowManager()) << "openbox did not start (scripts/setup installs it)";
    ProgramFolder program;
    ToolkitComplaints complaints;
    ASSERT_TRUE(EnterWorkstation<CCorvellaProgram>(program.Dir(), program.Config()));
    CQuillon2App& app = wxGetApp();
    ASSERT_TRUE(app.CallOnInit());
    CMainFrame* frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(app.m_startFrame, nullptr);
    MessageAnswers answers;

    std::vector<std::function<void()>> steps = {
        [&] {
            EXPECT_EQ(complaints.Text(), "") << "the toolkit complained while the program started";
            // Maximised on the screen, and a frame the user can size.
            EXPECT_TRUE(frame->IsMaximized());
            EXPECT_TRUE(frame->HasFlag(wxRESIZE_BORDER));
            EXPECT_TRUE(frame->HasFlag(wxMAXIMIZE_BOX));
            // What the frame shows lies on the screen and fills most of it
            // (the title bar and the menu take the rest).
            const wxRect rect(frame->ClientToScreen(wxPoint(0, 0)), frame->GetClientSize());
            EXPECT_TRUE(wxRect(0, 0, kWidth, kHeight).Contains(rect))
                << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
            EXPECT_EQ(rect.width, kWidth);
            EXPECT_GT(rect.height, kHeight - 100);
            EXPECT_LT(frame->GetMinSize().x, kWidth);
            EXPECT_LT(frame->GetMinSize().y, kHeight);
            // Every Express Task item can be scrolled into view and hit.
            COutlookBar* bar = app.m_startFrame->GetOutlookBar();
            EXPECT_FALSE(bar->MoreBelow()) << "Express Task items lie below the bar's edge";
            const wxRect barArea = VisibleClientArea(bar);
            for (int item = bar->GetItemCount() - 1; item >= 0; --item) {
                bar->ScrollToItem(item);
                const wxRect shown(bar->ClientToScreen(bar->CalcScrolledPosition(bar->GetItemRect(item).GetPosition())),
                                   bar->GetItemRect(item).GetSize());
                EXPECT_TRUE(barArea.Contains(shown)) << "Express Task item " << item;
            }
            bar->Scroll(0, 0);
            ExpectButtonsReachable(frame, "start page");
            SaveShot(frame, "start-page");
        },
        [&] {
            // Restored, the frame is smaller than the screen and can be sized.
            frame->Maximize(false);
        },
        [&] { frame->SetSize(wxRect(40, 30, 900, 650)); },
        [&] {
            EXPECT_FALSE(frame->IsMaximized());
            EXPECT_EQ(frame->GetSize(), wxSize(900, 650));
            frame->Maximize(true);
        },
        [&] { EXPECT_TRUE(frame->IsMaximized()); },
    };
    const auto add = [&steps](std::vector<std::function<void()>> more) {
        steps.insert(steps.end(), more.begin(), more.end());
    };
    // Help shows the shipped help file in its own window.
    add(CheckWindow(
        "help", [&] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemHelp); },
        [&]() -> wxWindow* {
            CHelpFrame* help = app.GetHelpFrame();
            if (help != nullptr)
                EXPECT_NE(help->GetPage()->ToText().Find("Beat editing"), wxNOT_FOUND);
            return help;
        }));
    add(CheckWindow(
        "about",
        [&] {
            wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
            app.ProcessEvent(about);
        },
        OpenModalDialog,
        [](wxWindow* about) {
            // Wide enough for its title beside the title bar's buttons.
            EXPECT_EQ(about->GetLabel(), "About Corvella");
            EXPECT_GE(about->GetSize().x, about->GetTextExtent(about->GetLabel()).x + 120);
        }));
    add(CheckWindow("case-manager", [&] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemDatabase); }));
    add(CheckWindow("settings", [&] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemSettings); }));
    // Without a cart or a cart archive the download says so.
    steps.push_back([&] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemCaseDownload); });
    steps.push_back([&] {
        ASSERT_FALSE(answers.messages.empty());
        EXPECT_NE(answers.messages.back().find("No ECG cart was found"), std::string::npos);
    });
    add(CheckWindow("quick-print",
                    [&] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemQuickPrint); }));
    add(CheckWindow("leads-placement",
                    [&] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemLeadsPlacement); }));
    add(CheckWindow("new-patient",
                    [&] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemNewPatient); }));
    // The review: every command in reach; Edit works again after the
    // Diagnose page and shows the beat-edit keys.
    steps.push_back([&] {
        wxCommandEvent command(wxEVT_MENU, ModuleCommand(kFirstModuleNumber));
        app.ProcessEvent(command);
    });
    steps.push_back([] {});
    steps.push_back([&] {
        CWaveDoc* doc = OpenReview(app);
        ASSERT_NE(doc, nullptr);
        CChanView* pane = doc->Pane();
        EXPECT_GT(ExpectButtonsReachable(frame, "review"), 15);
        for (const char* label : {"Print", "Style", "Close", "Preview", "Edit"})
            EXPECT_NE(wxWindow::FindWindowByLabel(label, frame), nullptr) << label;
        SaveShot(frame, "review");
        ASSERT_TRUE(pane->GetEditButton()->IsEnabled());
        pane->ShowDiagnosis(true);
        EXPECT_FALSE(pane->GetEditButton()->IsEnabled());
        pane->ShowDiagnosis(false);
        EXPECT_TRUE(pane->GetEditButton()->IsEnabled()) << "Edit stayed disabled after the Diagnose page";
        wxCommandEvent toggle(wxEVT_TOGGLEBUTTON, pane->GetEditButton()->GetId());
        toggle.SetEventObject(pane->GetEditButton());
        pane->GetEditButton()->SetValue(true);
        pane->GetEditButton()->ProcessWindowEvent(toggle);
        EXPECT_NE(pane->StatusHint().Find("N normal"), wxNOT_FOUND);
        EXPECT_NE(pane->GetEditButton()->GetToolTipText().Find("D to delete"), wxNOT_FOUND);
    });
    steps.push_back([&] {
        EXPECT_NE(frame->GetStatusBar()->GetStatusText(kPaneMessage).Find("N normal"), wxNOT_FOUND);
        SaveShot(frame, "review-editing");
        OpenReview(app)->Pane()->onClose();
    });
    steps.push_back([&] {
        EXPECT_EQ(OpenReview(app), nullptr);
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(kPaneMessage), "");
        ASSERT_NE(app.m_startFrame, nullptr);
        app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemExit);
    });
    Script script(steps);
    script.Start();
    app.OnRun();
    std::cout << "toolkit complaints over the trial:\n" << complaints.Text();
    EXPECT_EQ(app.GetMainFrame(), nullptr);
    app.OnExit();
    wxEntryCleanup();
    SetProgramFolder("");
}
