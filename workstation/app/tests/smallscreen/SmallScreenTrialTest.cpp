// A new user's trial of the whole program on a 1024x768 screen under a
// window manager: the main frame opens on the screen maximised and resizes,
// every Express Task item and every button of each main window lies inside
// the visible client area, Help shows its file, the review's Edit works
// again after the Diagnose page, a demo recording runs and ends with Exit,
// and every item of the Analysis menu opens its window on a case with the
// Frank leads. The toolkit must not complain on any of these roads.
// Screenshots of each window go to build/test-artifacts/small-*.png.
//
// What went wrong before: the frame took the screen's size without a sizing
// border and opened partly off the screen; the review lost Print, Style and
// Close past its right edge; Help named a file that was not shipped; GTK
// printed criticals on Exit from a recording and whenever a module opened;
// the lead-placement picture now and then opened at the dialog's default
// size; New Patient cut its "Derive X/Y/Z" label; the ST-level hint ran
// past the status bar's message pane.
#include "platform/ProgramFolder.h"
#include "workstation/app/CHelpFrame.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/COutlookBar.h"
#include "workstation/app/CStartDoc.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/app/CorvellaProgram.h"
#include "workstation/app/StartCommands.h"
#include "workstation/app/tests/support/PacedSteps.h"
#include "workstation/core/tests/support/ToolkitComplaints.h"
#include "workstation/app/tests/support/TrialProgramFolder.h"
#include "workstation/app/tests/support/VirtualScreen.h"
#include "workstation/app/tests/support/WorkstationStart.h"
#include "workstation/casestore/ui/CCaseTabDlg.h"
#include "workstation/core/ui/CLeadHlpDlg.h"
#include "workstation/core/ui/CommandIds.h"
#include "workstation/review/ui/CCHANSFrame.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/html/htmlwin.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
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

// The steps of the trial, 700 ms apart; a waiting step runs again until
// what it waits for is there.
class Script : public PacedSteps {
public:
    explicit Script(std::vector<PacedSteps::Wait> steps) : PacedSteps(std::move(steps), 700) {}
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

// Every label shown inside `top` (texts, check boxes, radio buttons,
// buttons) has the room its text needs and lies inside its parent: a label
// cut by its neighbour or by the window's edge shows half its words.
void ExpectLabelsWhole(wxWindow* top, const std::string& what)
{
    std::function<void(wxWindow*)> walk = [&](wxWindow* window) {
        for (wxWindow* child : window->GetChildren()) {
            if (child->IsTopLevel() || !child->IsShown())
                continue;
            const bool label =
                dynamic_cast<wxStaticText*>(child) != nullptr || dynamic_cast<wxCheckBox*>(child) != nullptr ||
                dynamic_cast<wxRadioButton*>(child) != nullptr || dynamic_cast<wxAnyButton*>(child) != nullptr;
            if (label && !child->GetLabel().empty()) {
                const wxRect rect = child->GetRect();
                EXPECT_GE(rect.width, child->GetBestSize().x)
                    << what << ": \"" << child->GetLabel() << "\" is " << rect.width << " wide, its text needs "
                    << child->GetBestSize().x;
                EXPECT_TRUE(wxRect(window->GetClientSize()).Contains(rect))
                    << what << ": \"" << child->GetLabel() << "\" runs past its parent's edge";
            }
            walk(child);
        }
    };
    walk(top);
}

// The steps that open a window by `open` (modally or not), wait for it and
// check that it is on the screen, fits it, shows every button within reach
// and every label whole, save it as small-<name>.png and close it.
Steps CheckWindow(const std::string& name, std::function<void()> open,
                  std::function<wxWindow*()> find = OpenModalDialog, std::function<void(wxWindow*)> check = nullptr)
{
    return {
        Do([open] { wxTheApp->CallAfter(open); }),
        Until(name, [find] { return find() != nullptr; }),
        Do([] {}), // the window manager places and draws it
        Do([name, find, check] {
            wxWindow* window = find();
            ASSERT_NE(window, nullptr) << name << " did not stay open";
            const wxRect screen(0, 0, kWidth, kHeight);
            const wxRect rect = window->GetScreenRect();
            EXPECT_TRUE(screen.Contains(rect)) << name << " does not fit the screen: " << rect.x << "," << rect.y << " "
                                               << rect.width << "x" << rect.height;
            const int buttons = ExpectButtonsReachable(window, name);
            if (dynamic_cast<wxDialog*>(window) != nullptr) {
                EXPECT_GT(buttons, 0) << name;
            }
            ExpectLabelsWhole(window, name);
            SaveShot(window, name);
            if (check)
                check(window);
            if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog != nullptr && dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
            else
                window->Close(true);
        }),
    };
}

// The lead-placement picture shows whole, at its own size: the screen has
// room for it.
void ExpectWholePicture(wxWindow* window, const std::string& what)
{
    auto* dialog = dynamic_cast<CLeadHlpDlg*>(window);
    ASSERT_NE(dialog, nullptr) << what;
    ASSERT_NE(dialog->CurrentPicture(), nullptr) << what;
    const wxSize picture = dialog->CurrentPicture()->GetSizeInPixels();
    const wxSize frame = dialog->FindWindow(1313)->GetClientSize();
    EXPECT_GE(frame.x, picture.x) << what << ": the dialog is " << dialog->GetSize().x << "x" << dialog->GetSize().y;
    EXPECT_GE(frame.y, picture.y) << what << ": the dialog is " << dialog->GetSize().x << "x" << dialog->GetSize().y;
}

CWaveDoc* OpenReview(CQuillon2App& app)
{
    for (wxDocument* doc : app.GetDocManager()->GetDocumentsVector())
        if (auto* wave = dynamic_cast<CWaveDoc*>(doc))
            return wave;
    return nullptr;
}

// The open document of an analysis module; null when none is open.
wxDocument* OpenModule(CQuillon2App& app)
{
    for (wxDocument* doc : app.GetDocManager()->GetDocumentsVector())
        if (dynamic_cast<CStartDoc*>(doc) == nullptr)
            return doc;
    return nullptr;
}

// A button of the open acquisition window by its label; null when none.
wxWindow* AcquisitionButton(CQuillon2App& app, const char* label)
{
    if (app.m_acquisitionOpen == 0)
        return nullptr;
    return wxWindow::FindWindowByLabel(label, app.GetMainFrame());
}

// Presses a button as a click does.
void Click(wxWindow* button)
{
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

template <typename Dialog>
Dialog* OpenModal()
{
    return dynamic_cast<Dialog*>(OpenModalDialog());
}

// The items of the Analysis menu after the 12-lead review, and whether the
// menu offers each on the stored case: not FCG (the demo recording is too
// short for its parameters), never T-wave alternans.
struct ModuleItem {
    int number;
    const char* name;
    bool offered;
};
constexpr ModuleItem kModules[] = {
    {40181, "fcg", false},     {40182, "hfecg", true}, {40183, "qt", true},    {40184, "hrv", true},
    {40185, "st-level", true}, {40186, "hrt", true},   {40187, "pmecg", true}, {40188, "twa", false},
    {40189, "saecg", true},    {40190, "vcg", true},   {40191, "tvcg", true},
};

} // namespace

TEST(SmallScreen, NewUserReachesEveryCommandAt1024x768)
{
    VirtualScreen screen(kWidth, kHeight);
    ASSERT_TRUE(screen.IsUp()) << "Xvfb did not start";
    ASSERT_TRUE(screen.StartWindowManager()) << "openbox did not start (scripts/setup installs it)";
    TrialProgramFolder program;
    ToolkitComplaints complaints;
    ASSERT_TRUE(EnterWorkstation<CCorvellaProgram>(program.Dir(), program.Config()));
    CQuillon2App& app = wxGetApp();
    ASSERT_TRUE(app.CallOnInit());
    CMainFrame* frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(app.m_startFrame, nullptr);
    MessageAnswers answers;
    const auto stage = [&complaints](const std::string& name) {
        return Do([&complaints, name] { complaints.Stage(name); });
    };

    Steps steps = {
        Do([&] {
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
        }),
        stage("restore and resize"),
        // Restored, the frame is smaller than the screen and can be sized.
        Do([&] { frame->Maximize(false); }),
        Do([&] { frame->SetSize(wxRect(30, 20, 960, 680)); }),
        Do([&] {
            EXPECT_FALSE(frame->IsMaximized());
            EXPECT_EQ(frame->GetSize(), wxSize(960, 680));
            frame->Maximize(true);
        }),
        Do([&] { EXPECT_TRUE(frame->IsMaximized()); }),
    };
    const auto add = [&steps](Steps more) { steps.insert(steps.end(), more.begin(), more.end()); };
    // Help shows the shipped help file in its own window.
    steps.push_back(stage("help"));
    add(CheckWindow(
        "help", [&] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemHelp); },
        [&]() -> wxWindow* {
            CHelpFrame* help = app.GetHelpFrame();
            if (help != nullptr) {
                EXPECT_NE(help->GetPage()->ToText().Find("Beat editing"), wxNOT_FOUND);
            }
            return help;
        }));
    steps.push_back(stage("about"));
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
    steps.push_back(stage("case manager"));
    add(CheckWindow("case-manager", [&] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemDatabase); }));
    steps.push_back(stage("settings"));
    add(CheckWindow("settings", [&] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemSettings); }));
    // Without a cart or a cart archive the download says so.
    steps.push_back(stage("case download"));
    steps.push_back(Do([&] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemCaseDownload); }));
    steps.push_back(Do([&] {
        ASSERT_FALSE(answers.messages.empty());
        EXPECT_NE(answers.messages.back().find("No ECG cart was found"), std::string::npos);
    }));
    steps.push_back(stage("quick print"));
    add(CheckWindow("quick-print",
                    [&] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemQuickPrint); }));
    // The lead-placement picture, three times: it once opened now and then
    // at the dialog's default size, the picture a stamp in its middle.
    steps.push_back(stage("leads placement"));
    for (int round = 0; round < 3; ++round)
        add(CheckWindow(
            round == 0 ? "leads-placement" : "leads-placement-" + std::to_string(round + 1),
            [&] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemLeadsPlacement); }, OpenModalDialog,
            [round](wxWindow* dialog) { ExpectWholePicture(dialog, "viewer " + std::to_string(round + 1)); }));
    steps.push_back(stage("new patient"));
    add(CheckWindow(
        "new-patient", [&] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemNewPatient); },
        OpenModalDialog,
        [](wxWindow* dialog) {
            // The Frank leads too: the order buttons show beside the lead
            // rows; the label at their end stays whole.
            auto* tabs = dynamic_cast<CCaseTabDlg*>(dialog);
            ASSERT_NE(tabs, nullptr);
            tabs->m_pInfoPage->m_frankBox->SetValue(true);
            tabs->m_pInfoPage->UpdateLeadControls();
            for (int i = 0; i < 20; ++i) {
                wxTheApp->Yield(true);
                wxMilliSleep(20);
            }
            wxWindow* derive = wxWindow::FindWindowByLabel("Derive X/Y/Z from the 12 leads", dialog);
            ASSERT_NE(derive, nullptr);
            EXPECT_GE(derive->GetSize().x, derive->GetBestSize().x);
            const wxRect page(tabs->m_pInfoPage->GetClientSize());
            EXPECT_TRUE(page.Contains(derive->GetRect()))
                << "the label ends at " << derive->GetRect().GetRight() << " of " << page.width;
            ExpectLabelsWhole(dialog, "new patient with the Frank leads");
            EXPECT_TRUE(wxRect(0, 0, kWidth, kHeight).Contains(dialog->GetScreenRect()));
            SaveShot(dialog, "new-patient-frank");
        }));

    // A demo recording: the picture before it, Start, Stop and Exit; the
    // toolkit stays quiet all the way back to the start page.
    steps.push_back(stage("demo recording"));
    add({
        Do([&] {
            wxTheApp->CallAfter([&] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemNewPatient); });
        }),
        Until("the new-case dialog",
              [&] {
                  auto* dialog = OpenModal<CCaseTabDlg>();
                  if (dialog == nullptr)
                      return false;
                  dialog->m_pInfoPage->m_name->SetValue("Demo Trial");
                  dialog->m_pInfoPage->m_type->SetSelection(1);
                  wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                  dialog->GetEventHandler()->ProcessEvent(ok);
                  return true;
              }),
        Until("the lead-placement picture before the recording", [] { return OpenModal<CLeadHlpDlg>() != nullptr; }),
        Do([] {}), // the window manager places and draws it
        Do([] {
            auto* dialog = OpenModal<CLeadHlpDlg>();
            ASSERT_NE(dialog, nullptr);
            ExpectWholePicture(dialog, "before the recording");
            SaveShot(dialog, "leads-placement-recording");
            dialog->EndModal(wxID_OK);
        }),
        Until("the acquisition window ready to start",
              [&] {
                  wxWindow* start = AcquisitionButton(app, "Start");
                  return start != nullptr && start->IsEnabled();
              }),
        Do([&] { Click(AcquisitionButton(app, "Start")); }),
        // The demo plays a few seconds.
        Do([] {}),
        Do([] {}),
        Do([] {}),
        Do([&] {
            SaveShot(frame, "acquisition");
            Click(AcquisitionButton(app, "Stop"));
        }),
        Until("Exit enabled",
              [&] {
                  wxWindow* exit = AcquisitionButton(app, "Exit");
                  return exit != nullptr && exit->IsEnabled();
              }),
        Do([&] { Click(AcquisitionButton(app, "Exit")); }),
        Until("the start page back",
              [&] { return app.m_acquisitionOpen == 0 && app.m_startFrame != nullptr && app.m_busy == 0; }),
        Do([&] { EXPECT_EQ(app.m_curCase.CaseID, TrialProgramFolder::kCaseId); }),
    });

    // The review: every command in reach; Edit works again after the
    // Diagnose page and shows the beat-edit keys.
    steps.push_back(stage("review"));
    steps.push_back(Do([&] {
        wxCommandEvent command(wxEVT_MENU, ModuleCommand(kFirstModuleNumber));
        app.ProcessEvent(command);
    }));
    steps.push_back(Until("the review", [&] { return OpenReview(app) != nullptr; }));
    steps.push_back(Do([] {}));
    steps.push_back(Do([&] {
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
    }));
    steps.push_back(Do([&] {
        EXPECT_NE(frame->GetStatusBar()->GetStatusText(kPaneMessage).Find("N normal"), wxNOT_FOUND);
        SaveShot(frame, "review-editing");
        OpenReview(app)->Pane()->onClose();
    }));
    steps.push_back(Until("the start page after the review", [&] { return OpenReview(app) == nullptr; }));
    steps.push_back(Do([&] {
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(kPaneMessage), "");
        ASSERT_NE(app.m_startFrame, nullptr);
    }));

    // Every module of the Analysis menu opens on the case with the Frank
    // leads, quietly; its hint in the status bar shows whole. One the menu
    // does not offer opens by its command sent straight to the application.
    for (const ModuleItem& module : kModules) {
        steps.push_back(stage(module.name));
        steps.push_back(Do([&app, module] {
            wxMenuBar* bar = app.GetMainFrame()->GetMenuBar();
            bar->GetMenu(1)->UpdateUI();
            EXPECT_EQ(bar->IsEnabled(ModuleCommand(module.number)), module.offered) << module.name;
            wxCommandEvent command(wxEVT_MENU, ModuleCommand(module.number));
            if (module.offered) {
                command.SetEventObject(app.GetMainFrame());
                app.GetMainFrame()->GetEventHandler()->ProcessEvent(command);
            } else {
                app.ProcessEvent(command);
            }
        }));
        steps.push_back(
            Until(std::string("the ") + module.name + " window", [&app] { return OpenModule(app) != nullptr; }));
        steps.push_back(Do([] {}));
        steps.push_back(Do([&app, frame, module] {
            wxDocument* doc = OpenModule(app);
            ASSERT_NE(doc, nullptr) << module.name;
            EXPECT_EQ(app.m_startFrame, nullptr) << module.name;
            ExpectButtonsReachable(frame, module.name);
            SaveShot(frame, std::string("module-") + module.name);
            wxStatusBar* status = frame->GetStatusBar();
            const wxString hint = status->GetStatusText(kPaneMessage);
            wxRect pane;
            ASSERT_TRUE(status->GetFieldRect(kPaneMessage, pane));
            // The status bar draws its text a few pixels in from each edge.
            EXPECT_LE(status->GetTextExtent(hint).x + 12, pane.width)
                << module.name << ": the hint \"" << hint << "\" runs past the message pane";
            if (module.number == 40185) {
                EXPECT_FALSE(hint.empty()) << "the ST-level window names its keys";
            }
            app.GetDocManager()->CloseDocument(doc);
        }));
        steps.push_back(Until(std::string("the start page after ") + module.name,
                              [&app] { return OpenModule(app) == nullptr && app.m_startFrame != nullptr; }));
    }
    steps.push_back(stage("exit"));
    steps.push_back(Do([&] {
        ASSERT_NE(app.m_startFrame, nullptr);
        app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemExit);
    }));
    Script script(steps);
    script.Start();
    app.OnRun();
    EXPECT_EQ(complaints.Text(), "") << "the toolkit complained (stage: line)";
    EXPECT_EQ(app.GetMainFrame(), nullptr);
    app.OnExit();
    wxEntryCleanup();
    SetProgramFolder("");
}
