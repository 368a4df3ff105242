// Every top-level window and dialog of the workstation on a 1024x768 screen
// under a window manager, in English and in Chinese: each asks for no more
// room than the screen's work area, lies on the screen once the window
// manager has placed it, and shows every control it holds inside itself,
// every label whole, on every page of its tabs. Windows that a command of
// the main frame opens are opened by that command; the dialogs that other
// windows open are made as those windows make them. Pictures of each go to
// build/test-artifacts/fit-<language>-<name>.png.
//
// Also: System Settings opens centred on the main window, the first time
// after start-up too, and with a stored backup folder of 200 characters
// as large as with the folder stored at first; the Express Task commands
// either run when chosen during the review or are not offered, and none
// runs later. The Delete buttons of the case manager, the filter dialog
// and the restore dialog read their own texts; the help page keeps to its
// window's width. With the main window at its smallest size (which fits
// the screen with its frame), every module shows each of its parts whole:
// controls at their least size and clear of each other, fields, choices
// and tabs as wide as their texts, and the labels its panes draw inside
// them and clear of each other
// (build/test-artifacts/smallest-<language>-module-<name>.png).
//
// What went wrong before: Database Management asked for 1100x720 and,
// opened first after start-up, came up 1098 pixels wide at the screen's
// left edge, its command column, the Case No. field and the second date
// cut off; a stored backup folder's note, one line long, widened System
// Settings to the screen's width; System Settings lay wherever the window
// manager put it; the start page's Express Task items, chosen during the
// review, did nothing; at the smallest size HRT cut its HR label to "HI",
// showed its HR and Beat fields at no width and its risk rows only down to
// TO, and FCG drew the names of its lead scores over each other. System
// Settings, opened first in Chinese or with a long stored folder, took the
// screen's height, off centre, and GTK complained of a button's negative
// height; the filter dialog's and the restore dialog's Delete read "Delete
// Selected Patient"; the Chinese help table stood wider than its window,
// its text cut at the right edge.
#include "platform/ProgramFolder.h"
#include "workstation/acquisition/ui/CDlgSelSmpType.h"
#include "workstation/acquisition/ui/CUpgrade.h"
#include "workstation/app/CAboutDlg.h"
#include "workstation/app/CHelpFrame.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/COutlookBar.h"
#include "workstation/app/CPopDlg.h"
#include "workstation/app/CStartDoc.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/app/CorvellaProgram.h"
#include "workstation/app/StartCommands.h"
#include "workstation/app/tests/support/ManagedRect.h"
#include "workstation/app/tests/support/OwnScreen.h"
#include "workstation/app/tests/support/PacedSteps.h"
#include "workstation/app/tests/support/RunningProgram.h"
#include "workstation/core/tests/support/ToolkitComplaints.h"
#include "workstation/app/tests/support/TrialProgramFolder.h"
#include "workstation/app/tests/support/WindowFit.h"
#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/core/CLanguage.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/ui/CCaseManage.h"
#include "workstation/casestore/ui/CCaseTabDlg.h"
#include "workstation/casestore/ui/CCompareCaseDlg.h"
#include "workstation/casestore/ui/CDlgQuery.h"
#include "workstation/casestore/ui/CPatientEditDlg.h"
#include "workstation/casestore/ui/CQueryBox.h"
#include "workstation/casestore/ui/CResumeBKDlg.h"
#include "workstation/controls/WaitJobs.h"
#include "workstation/controls/ui/CDlgLoding.h"
#include "workstation/controls/ui/CGlossaryCombo.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/core/ui/CLeadHlpDlg.h"
#include "workstation/download/ui/CCaseDownLoadDlg.h"
#include "workstation/download/ui/CDlgDownLoadDevData.h"
#include "workstation/download/ui/CFindUsbFile.h"
#include "workstation/download/ui/CSetDownInfo.h"
#include "workstation/interchange/ui/CDlgDownloadCase.h"
#include "workstation/modules/common/ui/CModulePreview.h"
#include "workstation/modules/latepotential/ui/SaecgDialogs.h"
#include "workstation/modules/repolarisation/ui/CPaceMaker.h"
#include "workstation/report/ui/CSelWord.h"
#include "workstation/report/ui/CSonAdjustDlg.h"
#include "workstation/reportpages/ui/CQuickPrintDlg.h"
#include "workstation/review/ui/CCHANSFrame.h"
#include "workstation/review/ui/CDiagnoseView.h"
#include "workstation/review/ui/CEmbedView.h"
#include "workstation/review/ui/CChanView.h"
#include "workstation/review/ui/CDlgChangeLeads.h"
#include "workstation/review/ui/CDlgScaler.h"
#include "workstation/review/ui/CResultOfMeasure.h"
#include "workstation/review/ui/CTermDialog.h"
#include "workstation/settings/CSystemSettingStore.h"
#include "workstation/settings/ui/CDlgAbnormalParamSet.h"
#include "workstation/settings/ui/CDlgFactorySet.h"
#include "workstation/settings/ui/CDlgUserSet.h"
#include "workstation/settings/ui/CEditDiagnose.h"
#include "workstation/settings/ui/CSystemSettingDlg.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/dcmemory.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

wxIMPLEMENT_APP_NO_MAIN(CQuillon2App);

namespace fs = std::filesystem;

namespace {

// The screen the trial runs on.
wxRect ScreenRect()
{
    return wxDisplay(0u).GetGeometry();
}
// How far off the middle of the main window a dialog may lie and still
// count as centred on it.
constexpr int kCentred_px = 12;

// Answers the message boxes at once; every other modal dialog shows, and
// the size it asks for as it is about to show is kept: the window manager
// may make a window smaller than it asked for, or not.
class ModalWatch : public wxModalDialogHook {
public:
    ModalWatch() { Register(); }
    std::map<wxDialog*, wxSize> asked;
    std::vector<std::string> messages;
    int shown = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            messages.push_back(box->GetMessage().utf8_string());
            return wxID_OK;
        }
        ++shown;
        asked[dialog] = dialog->GetSize();
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override { asked.erase(dialog); }
};

// The modal dialog shown last (dialogs opened from dialogs lie above).
wxDialog* TopModalDialog()
{
    wxDialog* top = nullptr;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog != nullptr && dialog->IsModal() && dialog->IsShown())
            top = dialog;
    }
    return top;
}

template <typename Dialog>
std::function<wxWindow*()> Modal()
{
    return []() -> wxWindow* { return dynamic_cast<Dialog*>(TopModalDialog()); };
}

wxDocument* OpenDocument(CQuillon2App& app)
{
    for (wxDocument* doc : app.GetDocManager()->GetDocumentsVector())
        if (dynamic_cast<CStartDoc*>(doc) == nullptr)
            return doc;
    return nullptr;
}

void SendMenuCommand(CQuillon2App& app, int id)
{
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(app.GetMainFrame());
    app.GetMainFrame()->GetEventHandler()->ProcessEvent(command);
}

// Chooses a command of the menu bar as a click on the item does: the menu
// is brought up to date first, and an item that is not offered cannot be
// chosen. Results: whether the item was offered.
bool ChooseMenuItem(CQuillon2App& app, int id)
{
    wxMenuBar* bar = app.GetMainFrame()->GetMenuBar();
    wxMenu* menu = nullptr;
    wxMenuItem* item = bar->FindItem(id, &menu);
    if (item == nullptr || menu == nullptr)
        return false;
    menu->UpdateUI();
    if (!item->IsEnabled())
        return false;
    menu->SendEvent(id);
    return true;
}

// Opens the module `number` on the trial case: through the Analysis menu,
// which offers every module but FCG (the demo recording is too short for
// its parameters) and T-wave alternans (never offered); those by their
// command sent straight to the application.
void OpenModuleOfTrialCase(CQuillon2App& app, int number)
{
    const bool offered = number != 40181 && number != 40188;
    EXPECT_EQ(ChooseMenuItem(app, ModuleCommand(number)), offered) << number;
    if (!offered) {
        wxCommandEvent command(wxEVT_MENU, ModuleCommand(number));
        app.ProcessEvent(command);
    }
}

// A blank page for the previews.
RgbImage BlankPage()
{
    RgbImage page;
    page.width = 210;
    page.height = 297;
    page.pixels.assign(static_cast<size_t>(page.width * page.height * 3), 255);
    return page;
}

// One window of the program: how it is opened, found once it shows, and
// closed; a window with tabs is checked on each of its pages.
struct WindowCase {
    std::string name;
    std::function<void()> open;                     // run from the event loop; may run a modal loop
    std::function<wxWindow*()> find;                // null until the window shows
    std::function<void(wxWindow*)> close = nullptr; // ends a modal dialog with Cancel when null
    // The window the checks walk when it is not the one found (an MDI
    // child shows inside the main frame).
    std::function<wxWindow*()> checked = nullptr;
    // Checks of the window's own, once it shows (`what` names it).
    std::function<void(wxWindow*, const std::string& what)> verify = nullptr;
};

// Enter presses a dialog's default button: every dialog that shows a
// button ending it (OK, Cancel, Close, Yes, No, its affirmative or escape
// one) has a default button among those it shows. Enter did nothing in the
// electrode picture before a recording, in System Settings and in Modify
// Patient.
void ExpectDefaultButton(wxWindow* window, const std::string& what)
{
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog == nullptr)
        return;
    const std::set<int> ending = {
        wxID_OK, wxID_CANCEL, wxID_CLOSE, wxID_YES, wxID_NO, dialog->GetAffirmativeId(), dialog->GetEscapeId()};
    std::vector<wxWindow*> buttons;
    bool ends = false;
    std::function<void(wxWindow*)> walk = [&](wxWindow* parent) {
        for (wxWindow* child : parent->GetChildren()) {
            if (dynamic_cast<wxTopLevelWindow*>(child) != nullptr || !child->IsShown())
                continue;
            if (dynamic_cast<wxButton*>(child) != nullptr) {
                buttons.push_back(child);
                ends = ends || ending.count(child->GetId()) > 0;
            }
            walk(child);
        }
    };
    walk(dialog);
    if (!ends)
        return;
    wxWindow* chosen = dialog->GetDefaultItem();
    EXPECT_NE(chosen, nullptr) << what << ": no default button, Enter does nothing";
    if (chosen != nullptr) {
        EXPECT_NE(std::find(buttons.begin(), buttons.end(), chosen), buttons.end())
            << what << ": the default button does not show";
    }
}

class WindowTrial {
public:
    // Pictures go to <prefix>-<language>-<name>.png; with `whole` every
    // part of each window is checked to show whole as well. Every window
    // shows its labels whole and clear of each other, and the toolkit
    // complains of none; with `fitsScreen` each lies on the screen too (a
    // screen smaller than the program's windows take leaves that out).
    WindowTrial(const std::string& language, ModalWatch& watch, const std::string& prefix = "fit", bool whole = false,
                bool fitsScreen = true)
        : m_language(language), m_watch(watch), m_prefix(prefix), m_whole(whole), m_fitsScreen(fitsScreen)
    {}
    WindowTrial(const WindowTrial&) = delete;
    WindowTrial& operator=(const WindowTrial&) = delete;

    // The steps that open `window`, check it on each page, save its
    // pictures and close it.
    void Add(const WindowCase& window)
    {
        struct Pages {
            std::vector<wxBookCtrlBase*> books;
            int page = 0;
            bool chosen = false;
        };
        auto pages = std::make_shared<Pages>();
        const std::string what = m_language + " " + window.name;
        // Whatever the toolkit complains of from the opening to the closing
        // is the window's.
        auto complaintsBefore = std::make_shared<size_t>(0);
        m_steps.push_back(Do([this, what, complaintsBefore, open = window.open] {
            m_complaints.Stage(what);
            *complaintsBefore = m_complaints.Count();
            wxTheApp->CallAfter(open);
        }));
        m_steps.push_back(Until(what, [find = window.find] {
            wxWindow* found = find();
            return found != nullptr && found->IsShown();
        }));
        m_steps.push_back(Do([] {})); // the window manager places and draws it
        m_steps.push_back(Do([this, window, what, pages] {
            wxWindow* found = window.find();
            ASSERT_NE(found, nullptr) << what << " did not stay open";
            if (auto* dialog = dynamic_cast<wxDialog*>(found); dialog != nullptr && m_fitsScreen) {
                const auto asked = m_watch.asked.find(dialog);
                if (asked != m_watch.asked.end()) {
                    const wxRect area = ScreenWorkArea();
                    EXPECT_LE(asked->second.x, area.width) << what << " asks to be " << asked->second.x << " wide";
                    EXPECT_LE(asked->second.y, area.height) << what << " asks to be " << asked->second.y << " high";
                }
            }
            wxWindow* top = window.checked ? window.checked() : found;
            pages->books = BooksIn(top);
            Check(top, what, window.name);
            ExpectDefaultButton(top, what);
            if (window.verify)
                window.verify(top, what);
        }));
        // Every further page of every book, each drawn before its picture.
        m_steps.push_back(Until(what + " pages", [this, window, what, pages] {
            size_t most = 0;
            for (wxBookCtrlBase* book : pages->books)
                most = std::max(most, book->GetPageCount());
            if (!pages->chosen) {
                if (++pages->page >= static_cast<int>(most))
                    return true;
                for (wxBookCtrlBase* book : pages->books)
                    if (static_cast<size_t>(pages->page) < book->GetPageCount())
                        book->SetSelection(static_cast<size_t>(pages->page));
                pages->chosen = true;
                return false;
            }
            pages->chosen = false;
            wxWindow* top = window.checked ? window.checked() : window.find();
            if (top != nullptr) {
                const std::string page = std::to_string(pages->page + 1);
                Check(top, what + " page " + page, window.name + "-" + page);
            }
            return false;
        }));
        if (m_whole)
            AddMaximiseAndRestore(window, what);
        m_steps.push_back(Do([window, what] {
            wxWindow* found = window.find();
            ASSERT_NE(found, nullptr) << what;
            if (window.close)
                window.close(found);
            else if (auto* dialog = dynamic_cast<wxDialog*>(found); dialog != nullptr && dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
            else
                found->Close(true);
        }));
        m_steps.push_back(Until(what + " closed", [find = window.find] { return find() == nullptr; }));
        m_steps.push_back(Do([this, what, complaintsBefore] {
            EXPECT_EQ(m_complaints.TextSince(*complaintsBefore), "") << what << ": the toolkit complained";
            m_complaints.Stage("between the windows");
        }));
    }

    Steps& StepsToRun() { return m_steps; }

private:
    // The main window maximised and restored with the window open: restored,
    // it takes about the size it had, never less than its least size, and
    // the window shows whole again. Under load the window manager may hand
    // the frame back a few pixels larger (its decorations differ while
    // maximised), so the frame is then put back at its size for the next
    // window to be tried at it.
    void AddMaximiseAndRestore(const WindowCase& window, const std::string& what)
    {
        auto before = std::make_shared<wxSize>();
        m_steps.push_back(Do([before] {
            wxFrame* frame = wxGetApp().GetMainFrame();
            *before = frame->GetSize();
            frame->Maximize(true);
        }));
        m_steps.push_back(Until(what + ": the main window maximised", [] {
            wxFrame* frame = wxGetApp().GetMainFrame();
            // Maximised for real: wider than halfway to the screen's width
            // from its least (which may be the screen's width).
            return frame->IsMaximized() && (frame->GetSize().x > ScreenRect().width / 2 + frame->GetMinSize().x / 2 ||
                                            frame->GetSize().x >= ScreenWorkArea().width);
        }));
        m_steps.push_back(Do([] { wxGetApp().GetMainFrame()->Maximize(false); }));
        PacedSteps::Wait restored = Until(what + ": the main window restored", [before] {
            wxFrame* frame = wxGetApp().GetMainFrame();
            return !frame->IsMaximized() && NearSize(frame->GetSize(), *before);
        });
        restored.limitMs = 15000;
        m_steps.push_back(restored);
        m_steps.push_back(Do([] {})); // the window lays itself out and draws
        m_steps.push_back(Do([this, window, what, before] {
            wxFrame* frame = wxGetApp().GetMainFrame();
            EXPECT_TRUE(NearSize(frame->GetSize(), *before))
                << what << ": the main window restored to " << frame->GetSize().x << "x" << frame->GetSize().y
                << ", not about " << before->x << "x" << before->y;
            EXPECT_TRUE(frame->GetSize().x >= frame->GetMinSize().x && frame->GetSize().y >= frame->GetMinSize().y)
                << what << ": the restored main window is " << frame->GetSize().x << "x" << frame->GetSize().y;
            wxWindow* top = window.checked ? window.checked() : window.find();
            ASSERT_NE(top, nullptr) << what << " did not stay open";
            Check(top, what + " maximised and restored", window.name + "-restored");
        }));
        m_steps.push_back(Do([before] {
            wxFrame* frame = wxGetApp().GetMainFrame();
            if (frame->GetSize() != *before)
                frame->SetSize(wxRect(frame->GetPosition(), *before));
        }));
        m_steps.push_back(Until(what + ": the main window back at its size",
                                [before] { return wxGetApp().GetMainFrame()->GetSize() == *before; }));
    }

    // Within the difference of the window manager's decorations.
    static bool NearSize(const wxSize& size, const wxSize& wanted)
    {
        constexpr int kSlack = 8;
        return std::abs(size.x - wanted.x) <= kSlack && std::abs(size.y - wanted.y) <= kSlack;
    }

    // Checks the window where the window manager shows it and saves its
    // picture.
    void Check(wxWindow* top, const std::string& what, const std::string& name) const
    {
        const ManagedRect managed = FindManagedRect(dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(top)));
        ASSERT_TRUE(managed.found) << what << " is not on the screen";
        if (m_fitsScreen)
            ExpectWindowFits(top, managed.outer, managed.inner, what);
        // What the window draws itself is checked as it is drawn now.
        top->Refresh();
        top->Update();
        if (m_whole)
            ExpectPartsWhole(top, what);
        else
            ExpectLabelsWhole(top, what);
        if (m_language == "Chinese")
            ExpectNoEnglishWords(top, what);
        const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
        fs::create_directories(folder);
        wxRect rect = managed.outer;
        rect.Intersect(ScreenRect());
        EXPECT_TRUE(GrabScreenRect(rect).SaveFile(
            wxString::FromUTF8(folder + "/" + m_prefix + "-" + m_language + "-" + name + ".png"), wxBITMAP_TYPE_PNG));
    }

    std::string m_language;
    ModalWatch& m_watch;
    std::string m_prefix;
    bool m_whole;
    bool m_fitsScreen;
    Steps m_steps;
    ToolkitComplaints m_complaints;
};

// Button `id` of the window reads `caption`, mnemonic and all: each
// window's caption comes from its own language key.
std::function<void(wxWindow*, const std::string&)> ButtonReads(int id, const std::string& caption)
{
    return [id, caption](wxWindow* window, const std::string& what) {
        auto* button = dynamic_cast<wxButton*>(window->FindWindow(id));
        ASSERT_NE(button, nullptr) << what << " has no button " << id;
        EXPECT_EQ(button->GetLabel().utf8_string(), caption) << what << ": button " << id;
    };
}

// Every word of the help page, those in its tables too, ends inside the
// page's width: nothing is cut at the right edge and no sideways scrolling
// is needed.
void ExpectHelpWithinItsWindow(wxWindow* window, const std::string& what)
{
    auto* help = dynamic_cast<CHelpFrame*>(window);
    ASSERT_NE(help, nullptr) << what;
    wxHtmlWindow* page = help->GetPage();
    const wxHtmlContainerCell* top = page->GetInternalRepresentation();
    ASSERT_NE(top, nullptr) << what << " shows no page";
    const int width = page->GetClientSize().x;
    int words = 0, beyond = 0;
    for (wxHtmlTerminalCellsInterator cell(top->GetFirstTerminal(), top->GetLastTerminal()); cell; ++cell) {
        ++words;
        const int right = cell->GetAbsPos().x + cell->GetWidth();
        if (right > width && ++beyond <= 3)
            ADD_FAILURE() << what << ": \"" << cell->ConvertToText(nullptr).utf8_string() << "\" ends at " << right
                          << ", the page is " << width << " wide";
    }
    EXPECT_GT(words, 100) << what << " shows too little of its file";
    EXPECT_EQ(beyond, 0) << what << ": " << beyond << " words end past the right edge";
    EXPECT_LE(top->GetWidth(), width) << what << " is wider than its window";
}

// The modal dialog `make` makes, shown as its window shows it.
template <typename Dialog, typename Make>
std::function<void()> ShowModalOf(Make make)
{
    return [make] {
        std::unique_ptr<Dialog> dialog = make();
        dialog->ShowModal();
    };
}

// Every window of the program opened in turn and checked (WindowTrial);
// `prefix` names its pictures. With `fitsScreen` false the screen is the
// main window's least size, smaller than some windows take: each dialog
// is held to show its labels whole, and the windows inside the main
// window are left to RunModulesAtSmallestSize.
void RunEveryWindow(const std::string& language, const std::string& prefix = "fit", bool fitsScreen = true)
{
    RunningProgram running(language);
    ASSERT_TRUE(running.started);
    const TrialProgramFolder& program = running.program;
    CQuillon2App& app = wxGetApp();
    ModalWatch watch;
    WindowTrial trial(language, watch, prefix, false, fitsScreen);
    const std::string dir = program.Dir() + "/";
    const auto outlook = [&app](int item) {
        return [&app, item] {
            if (app.m_startFrame != nullptr)
                app.m_startFrame->GetOutlookBar()->ClickItem(item);
        };
    };
    CaseManagerContext caseContext;
    caseContext.db = &app.m_database;
    caseContext.programDir = dir;
    caseContext.currentCase = &app.m_curCase;
    const auto mainFrame = [&app]() -> wxWindow* { return app.GetMainFrame(); };
    const auto document = [&app]() -> wxWindow* { return OpenDocument(app) != nullptr ? app.GetMainFrame() : nullptr; };
    const auto closeDocument = [&app](wxWindow*) {
        if (wxDocument* doc = OpenDocument(app))
            app.GetDocManager()->CloseDocument(doc);
    };
    std::atomic<bool> releaseJob {false};

    // Database Management first after start-up, as a new user meets it;
    // the windows that the main frame's commands open, by those commands.
    const bool chinese = language == "Chinese";
    trial.Add({.name = "case-manager",
               .open = outlook(CStartSplit::kItemDatabase),
               .find = Modal<CCaseManage>(),
               .verify = ButtonReads(1214, chinese ? "删除所选病例(&D)" : "&Delete Selected Patient")});
    trial.Add({"settings", outlook(CStartSplit::kItemSettings), Modal<CSystemSettingDlg>()});
    trial.Add({"new-patient", outlook(CStartSplit::kItemNewPatient), Modal<CCaseTabDlg>()});
    trial.Add({"quick-print", outlook(CStartSplit::kItemQuickPrint), Modal<CQuickPrintDlg>()});
    trial.Add({"leads-placement", outlook(CStartSplit::kItemLeadsPlacement), Modal<CLeadHlpDlg>()});
    trial.Add({"import", [&app] { SendMenuCommand(app, ID_IMPORT); }, Modal<CDlgDownloadCase>()});
    trial.Add({.name = "help",
               .open = outlook(CStartSplit::kItemHelp),
               .find = [&app]() -> wxWindow* { return app.GetHelpFrame(); },
               .verify = ExpectHelpWithinItsWindow});
    trial.Add({"about", [&app] { SendMenuCommand(app, wxID_ABOUT); }, Modal<CAboutDlg>()});
    trial.Add({"about-service", ShowModalOf<CPopDlg>([&app] { return std::make_unique<CPopDlg>(app.GetMainFrame()); }),
               Modal<CPopDlg>()});
    trial.Add({"factory-settings", [&app] { app.OpenFactorySettings(); }, Modal<CDlgFactorySet>()});
    trial.Add({"user-settings", [&app] { app.OpenUserSettings(); }, Modal<CDlgUserSet>()});
    trial.Add({"caliper", [&app] { SendMenuCommand(app, ID_REANALYSE); }, Modal<CDlgScaler>()});

    // The case manager's dialogs.
    trial.Add({.name = "case-query",
               .open = ShowModalOf<CDlgQuery>(
                   [&] { return std::make_unique<CDlgQuery>(app.GetMainFrame(), app.m_database, caseContext); }),
               .find = Modal<CDlgQuery>(),
               .verify = ButtonReads(2276, chinese ? "删除(&D)" : "&Delete")});
    trial.Add({"case-modify", ShowModalOf<CPatientEditDlg>([&] {
                   return std::make_unique<CPatientEditDlg>(app.GetMainFrame(), TrialProgramFolder::StoredCase(),
                                                            std::vector<std::string> {"Cardiology"},
                                                            std::vector<std::string> {"Dr. Wang"});
               }),
               Modal<CPatientEditDlg>()});
    trial.Add({"case-compare", ShowModalOf<CCompareCaseDlg>([&] {
                   return std::make_unique<CCompareCaseDlg>(
                       app.GetMainFrame(), std::vector<CASE_INFO> {TrialProgramFolder::StoredCase()}, dir + "Archive");
               }),
               Modal<CCompareCaseDlg>()});
    trial.Add({.name = "case-restore",
               .open = ShowModalOf<CResumeBKDlg>([&] {
                   return std::make_unique<CResumeBKDlg>(app.GetMainFrame(), app.m_database, dir + "Backup", 0);
               }),
               .find = Modal<CResumeBKDlg>(),
               .verify = ButtonReads(2154, chinese ? "删除(&D)" : "&Delete")});
    trial.Add({"case-overwrite", ShowModalOf<CQueryBox>([&] {
                   return std::make_unique<CQueryBox>(TrialProgramFolder::kCaseId, "Alice Smith", app.GetMainFrame());
               }),
               Modal<CQueryBox>()});
    trial.Add({"wait", ShowModalOf<CDlgLoding>([&] {
                   WaitJobServices services;
                   services.mergeDatabase = [&releaseJob](const std::string&, const std::string&) {
                       while (!releaseJob)
                           std::this_thread::sleep_for(std::chrono::milliseconds(20));
                       return true;
                   };
                   releaseJob = false;
                   return std::make_unique<CDlgLoding>(kWaitJobMergeDatabase, dir + "Archive", dir, app.GetMainFrame(),
                                                       services, dir + "Settings.ini");
               }),
               Modal<CDlgLoding>(), [&releaseJob](wxWindow*) { releaseJob = true; }});

    // The settings' own dialogs.
    trial.Add({"abnormal-values", ShowModalOf<CDlgAbnormalParamSet>([&] {
                   return std::make_unique<CDlgAbnormalParamSet>(app.GetMainFrame(), dir);
               }),
               Modal<CDlgAbnormalParamSet>()});
    trial.Add({"conclusion-list", ShowModalOf<CEditDiagnose>([&] {
                   return std::make_unique<CEditDiagnose>(
                       app.GetMainFrame(), dir + (language == "Chinese" ? "conclusion_cn.sys" : "conclusion_en.sys"),
                       [](const std::string&) {});
               }),
               Modal<CEditDiagnose>()});
    trial.Add({"terms",
               ShowModalOf<CEditTermDlg>([&] { return std::make_unique<CEditTermDlg>(app.GetMainFrame(), dir); }),
               Modal<CEditTermDlg>()});

    // New Patient's and the recording's dialogs.
    trial.Add({"sampling-type",
               ShowModalOf<CDlgSelSmpType>([&] { return std::make_unique<CDlgSelSmpType>(app.GetMainFrame(), dir); }),
               Modal<CDlgSelSmpType>()});
    CCartLinkHost upgradeHost;
    upgradeHost.appDir = dir;
    trial.Add({"upgrade",
               ShowModalOf<CUpgrade>([&] { return std::make_unique<CUpgrade>(app.GetMainFrame(), upgradeHost); }),
               Modal<CUpgrade>()});

    // The case download's dialogs (without a cart, the command says so).
    CaseDownloadContext download;
    download.programDir = dir;
    download.archiveDir = dir + "Archive";
    download.db = &app.m_database;
    download.mounts.mountsFile = dir + "no-mounts";
    trial.Add({"case-download", ShowModalOf<CCaseDownLoadDlg>([&] {
                   return std::make_unique<CCaseDownLoadDlg>(app.GetMainFrame(), download);
               }),
               Modal<CCaseDownLoadDlg>()});
    trial.Add({"download-sources", ShowModalOf<CSetDownInfo>([&] {
                   return std::make_unique<CSetDownInfo>(app.GetMainFrame(), dir + "Settings.ini");
               }),
               Modal<CSetDownInfo>()});
    trial.Add({"download-usb", ShowModalOf<CFindUsbFile>([&] {
                   return std::make_unique<CFindUsbFile>(app.GetMainFrame(),
                                                         std::vector<std::string> {"/media/usb/CaseManage.db"});
               }),
               Modal<CFindUsbFile>()});
    trial.Add({"download-device", ShowModalOf<CDlgDownLoadDevData>([&] {
                   return std::make_unique<CDlgDownLoadDevData>(
                       app.GetMainFrame(), dir, dir + "tmp/", dir + "tmp/converted.dat", 2048, 1000.0f / 4.5f, 500, 11);
               }),
               Modal<CDlgDownLoadDevData>()});

    // The previews.
    trial.Add({"quick-print-preview",
               [&] {
                   wxDialog* preview =
                       MakeQuickPrintPreview(app.GetMainFrame(), {BlankPage()},
                                             [](const std::string& key) { return g_language.GetString(key); });
                   preview->ShowModal();
                   preview->Destroy();
               },
               [] { return dynamic_cast<wxWindow*>(TopModalDialog()); }});
    trial.Add({"module-preview", ShowModalOf<CModulePreview>([&] {
                   return std::make_unique<CModulePreview>(app.GetMainFrame(), "Preview",
                                                           std::vector<RgbImage> {BlankPage()});
               }),
               Modal<CModulePreview>()});

    // The review and its dialogs. The windows inside the main window are
    // held at its least size by RunModulesAtSmallestSize: a screen lower
    // than that leaves them less room than they are made for.
    if (fitsScreen)
        trial.Add({"review", [&app] { SendMenuCommand(app, ModuleCommand(kFirstModuleNumber)); }, document,
                   closeDocument, mainFrame});
    trial.Add({"measure-result",
               ShowModalOf<CResultOfMeasure>([&] { return std::make_unique<CResultOfMeasure>(app.GetMainFrame()); }),
               Modal<CResultOfMeasure>()});
    trial.Add({"diagnosis-terms", ShowModalOf<CTermDialog>([&] {
                   return std::make_unique<CTermDialog>(app.GetMainFrame(), "Sinus rhythm",
                                                        [] { return wxString("Sinus rhythm"); });
               }),
               Modal<CTermDialog>()});
    trial.Add({"swap-leads",
               ShowModalOf<CDlgChangeLeads>([&] { return std::make_unique<CDlgChangeLeads>(app.GetMainFrame(), 12); }),
               Modal<CDlgChangeLeads>()});
    trial.Add({"words", ShowModalOf<CSelWord>([&] {
                   auto dialog = std::make_unique<CSelWord>(app.GetMainFrame());
                   dialog->OnInitDialog();
                   return dialog;
               }),
               Modal<CSelWord>()});
    trial.Add({"term-adjust",
               ShowModalOf<CSonAdjustDlg>([&] { return std::make_unique<CSonAdjustDlg>(app.GetMainFrame()); }),
               Modal<CSonAdjustDlg>()});

    // Every module of the Analysis menu and the modules' dialogs.
    const std::pair<int, const char*> modules[] = {
        {40181, "fcg"}, {40182, "hfecg"}, {40183, "qt"},    {40184, "hrv"}, {40185, "st-level"},
        {40186, "hrt"}, {40187, "pmecg"}, {40189, "saecg"}, {40190, "vcg"}, {40191, "tvcg"},
    };
    for (const auto& [number, name] : modules)
        if (fitsScreen)
            trial.Add({std::string("module-") + name, [&app, number = number] { OpenModuleOfTrialCase(app, number); },
                       document, closeDocument, mainFrame});
    trial.Add({"pacemaker", ShowModalOf<CPaceMaker>([&] {
                   return std::make_unique<CPaceMaker>(app.GetMainFrame(),
                                                       dir + "Archive/" + TrialProgramFolder::kCaseId + "/pm.kdx");
               }),
               Modal<CPaceMaker>()});
    trial.Add({"saecg-auto", ShowModalOf<CVLPAutoCheckDlg>([&] {
                   return std::make_unique<CVLPAutoCheckDlg>(app.GetMainFrame(), 10, 10);
               }),
               Modal<CVLPAutoCheckDlg>()});
    trial.Add({"saecg-conclusion", ShowModalOf<CVLPConclusionDlg>([&] {
                   return std::make_unique<CVLPConclusionDlg>(app.GetMainFrame(), "No late potentials");
               }),
               Modal<CVLPConclusionDlg>()});

    running.Run(trial.StepsToRun());
}

// Clicks a button as the user does.
void Click(wxWindow* button)
{
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// A button of the recording window by its text's key; null when no
// recording window is open.
wxWindow* RecordingButton(CQuillon2App& app, const char* key)
{
    if (app.m_acquisitionOpen == 0)
        return nullptr;
    return wxWindow::FindWindowByLabel(wxString::FromUTF8(g_language.GetString(key)), app.GetMainFrame());
}

// The recording window, opened by New Patient on the start page (the
// patient's dialog and the lead-placement picture answered as the user
// does) and seen during the recording: Start pressed. Closed by Stop and
// Exit.
WindowCase RecordingWindow(CQuillon2App& app)
{
    struct Road {
        bool started = false;
        bool stopped = false;
        bool exited = false;
    };
    auto road = std::make_shared<Road>();
    WindowCase window;
    window.name = "recording";
    window.open = [&app, road] {
        *road = Road();
        app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemNewPatient);
    };
    window.find = [&app, road]() -> wxWindow* {
        if (auto* patient = Modal<CCaseTabDlg>()()) {
            auto* dialog = static_cast<CCaseTabDlg*>(patient);
            dialog->m_pInfoPage->m_name->SetValue("Smallest Trial");
            dialog->m_pInfoPage->m_type->SetSelection(1);
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            dialog->GetEventHandler()->ProcessEvent(ok);
            return nullptr;
        }
        if (auto* placement = Modal<CLeadHlpDlg>()()) {
            static_cast<wxDialog*>(placement)->EndModal(wxID_OK);
            return nullptr;
        }
        if (app.m_acquisitionOpen == 0) {
            // Closed once the start page is back.
            const bool back = road->stopped && app.m_startFrame != nullptr && app.m_busy == 0;
            return road->stopped && !back ? app.GetMainFrame() : nullptr;
        }
        wxWindow* stop = RecordingButton(app, "IDS_ACQ_STOP");
        if (stop == nullptr)
            return nullptr;
        if (road->stopped) {
            // Exit once the stop has come through.
            wxWindow* exit = RecordingButton(app, "IDS_ACQ_EXIT");
            if (exit != nullptr && exit->IsEnabled() && !road->exited) {
                road->exited = true;
                Click(exit);
            }
            return app.GetMainFrame();
        }
        if (!road->started) {
            wxWindow* start = RecordingButton(app, "IDS_ACQ_START");
            if (start != nullptr && start->IsEnabled() && app.m_startFrame == nullptr) {
                road->started = true;
                Click(start);
            }
            return nullptr;
        }
        return stop->IsEnabled() ? app.GetMainFrame() : nullptr;
    };
    window.close = [&app, road](wxWindow*) {
        road->stopped = true;
        Click(RecordingButton(app, "IDS_ACQ_STOP"));
    };
    window.checked = [&app]() -> wxWindow* { return app.GetMainFrame(); };
    return window;
}

// The averaged beat of the review's diagnosis page drawn at its size: the
// six marker names inside the pane and clear of each other and of its
// other texts. What went wrong before: at the smallest size the T end's
// name ran past the pane's right edge ("To").
void ExpectMarkerNamesWhole(CEmbedView& embed, const std::string& what, const std::string& picture)
{
    wxBitmap bitmap(embed.GetClientSize());
    {
        wxMemoryDC dc(bitmap);
        embed.Draw(dc);
    }
    bitmap.SaveFile(wxString::FromUTF8(std::string(PROGRAM_DIR) + "/../test-artifacts/" + picture), wxBITMAP_TYPE_PNG);
    const wxRect client(embed.GetClientSize());
    const std::vector<DrawnText>& texts = embed.DrawnTexts();
    int names = 0;
    for (const char* name : {"Pon", "Poff", "QRSon", "QRSoff", "Ton", "Toff"})
        for (const DrawnText& text : texts)
            names += text.text == name;
    EXPECT_EQ(names, 6) << what;
    for (size_t t = 0; t < texts.size(); ++t) {
        EXPECT_TRUE(client.Contains(texts[t].rect)) << what << ": \"" << texts[t].text.utf8_string() << "\" drawn at "
                                                    << RectText(texts[t].rect) << " in a pane of " << RectText(client);
        for (size_t u = t + 1; u < texts.size(); ++u)
            EXPECT_FALSE(texts[t].rect.Intersects(texts[u].rect))
                << what << ": \"" << texts[t].text.utf8_string() << "\" over \"" << texts[u].text.utf8_string() << "\"";
    }
}

// Every module of the Analysis menu on the case with the main window at its
// smallest size: the size fits the screen's work area with the window
// manager's frame, and each module shows every control and label whole,
// on every page of its tabs, the texts its panes draw as well.
void RunModulesAtSmallestSize(const std::string& language)
{
    RunningProgram running(language);
    ASSERT_TRUE(running.started);
    CQuillon2App& app = wxGetApp();
    CMainFrame* frame = app.GetMainFrame();
    ModalWatch watch;
    WindowTrial trial(language, watch, "smallest", true);
    Steps& steps = trial.StepsToRun();
    const wxSize smallest = frame->GetMinSize();
    steps.push_back(Do([frame] { frame->Maximize(false); }));
    steps.push_back(Until("the main window restored", [frame] { return !frame->IsMaximized(); }));
    steps.push_back(Do([frame, smallest] { frame->SetSize(wxRect(ScreenWorkArea().GetPosition(), smallest)); }));
    steps.push_back(Until("the main window at its smallest size",
                          [frame, smallest] { return !frame->IsMaximized() && frame->GetSize() == smallest; }));
    steps.push_back(Do([frame, language] {
        const ManagedRect managed = FindManagedRect(frame);
        ASSERT_TRUE(managed.found);
        EXPECT_TRUE(ScreenWorkArea().Contains(managed.outer))
            << language << ": the smallest main window is " << RectText(managed.outer) << " with its frame";
    }));
    const auto mainFrame = [&app]() -> wxWindow* { return app.GetMainFrame(); };
    const auto document = [&app]() -> wxWindow* { return OpenDocument(app) != nullptr ? app.GetMainFrame() : nullptr; };
    const auto closeDocument = [&app](wxWindow*) {
        if (wxDocument* doc = OpenDocument(app))
            app.GetDocManager()->CloseDocument(doc);
    };
    trial.Add(RecordingWindow(app));
    // The review, and on its diagnosis page the marker names over the
    // averaged beat, each inside the pane and clear of the others.
    const auto review = [&app]() -> CChanView* {
        for (wxDocument* doc : app.GetDocManager()->GetDocumentsVector())
            if (auto* wave = dynamic_cast<CWaveDoc*>(doc))
                return wave->Pane();
        return nullptr;
    };
    trial.Add({"review", [&app] { OpenModuleOfTrialCase(app, kFirstModuleNumber); }, document, closeDocument, mainFrame,
               [review, language](wxWindow*, const std::string& what) {
                   CChanView* view = review();
                   ASSERT_NE(view, nullptr) << what;
                   view->ShowDiagnosis(true);
                   CEmbedView* embed = view->GetDiagnoseView()->GetEmbedView();
                   ASSERT_TRUE(embed->IsShownOnScreen()) << what;
                   ExpectMarkerNamesWhole(*embed, what + " diagnosis page",
                                          "smallest-" + language + "-review-diagnose-beat.png");
                   view->ShowDiagnosis(false);
               }});
    const std::pair<int, const char*> modules[] = {
        {40181, "fcg"},   {40182, "hfecg"}, {40183, "qt"},    {40184, "hrv"}, {40185, "st-level"}, {40186, "hrt"},
        {40187, "pmecg"}, {40188, "twa"},   {40189, "saecg"}, {40190, "vcg"}, {40191, "tvcg"},
    };
    for (const auto& [number, name] : modules)
        trial.Add({std::string("module-") + name, [&app, number = number] { OpenModuleOfTrialCase(app, number); },
                   document, closeDocument, mainFrame});
    steps.push_back(Do([frame, smallest] { EXPECT_EQ(frame->GetSize(), smallest) << "the main window changed size"; }));
    running.Run(steps);
}

// The centre of a rectangle.
wxPoint Centre(const wxRect& rect)
{
    return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

// Opens System Settings by `open`, checks that it lies centred on the main
// window and closes it.
Steps SettingsCentred(const std::string& what, std::function<void()> open)
{
    return {
        Do([open] { wxTheApp->CallAfter(open); }),
        Until(what,
              [] {
                  wxWindow* dialog = Modal<CSystemSettingDlg>()();
                  return dialog != nullptr && dialog->IsShown();
              }),
        Do([] {}), // the window manager places it
        Do([what] {
            auto* dialog = dynamic_cast<wxTopLevelWindow*>(Modal<CSystemSettingDlg>()());
            ASSERT_NE(dialog, nullptr) << what;
            const ManagedRect shown = FindManagedRect(dialog);
            const ManagedRect main = FindManagedRect(dynamic_cast<wxTopLevelWindow*>(wxGetApp().GetMainFrame()));
            ASSERT_TRUE(shown.found && main.found) << what;
            const wxPoint off = Centre(shown.outer) - Centre(main.outer);
            // Within the part of the title bars the toolkit cannot know
            // before the window manager has drawn them.
            EXPECT_LE(std::abs(off.x), kCentred_px)
                << what << " lies at " << RectText(shown.outer) << ", the main window at " << RectText(main.outer);
            EXPECT_LE(std::abs(off.y), kCentred_px)
                << what << " lies at " << RectText(shown.outer) << ", the main window at " << RectText(main.outer);
            EXPECT_TRUE(ScreenWorkArea().Contains(shown.outer)) << what << " lies at " << RectText(shown.outer);
            static_cast<wxDialog*>(dialog)->EndModal(wxID_CANCEL);
        }),
        Until(what + " closed", [] { return Modal<CSystemSettingDlg>()() == nullptr; }),
    };
}

void RunSettingsPlacement()
{
    RunningProgram running("English");
    ASSERT_TRUE(running.started);
    CQuillon2App& app = wxGetApp();
    ModalWatch watch;
    Steps steps;
    const auto add = [&steps](Steps more) { steps.insert(steps.end(), more.begin(), more.end()); };
    // The first window after start-up, from the Express Task bar.
    add(SettingsCentred("System Settings first",
                        [&app] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemSettings); }));
    add(SettingsCentred("System Settings from the menu", [&app] { SendMenuCommand(app, ID_SYSTEM_SETTINGS); }));
    add(SettingsCentred("System Settings a third time",
                        [&app] { app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemSettings); }));
    running.Run(steps);
}

// A stored backup folder of 200 characters, of another system (whose note
// then wraps under the field in many lines) and of this one, each opened
// as the first window after start-up: System Settings opens as large as it
// does with the folder stored at first, centred on the main window, shows
// the Backup page whole, and the toolkit does not complain. It opened the
// screen's height, off centre, with a button squeezed to a negative height.
void RunSettingsWithLongBackupFolders(const std::string& language)
{
    RunningProgram running(language);
    ASSERT_TRUE(running.started);
    CQuillon2App& app = wxGetApp();
    ModalWatch watch;
    ToolkitComplaints complaints;
    std::string here = "/srv/hospital", there = "D:\\Hospital";
    for (int ward = 1; here.size() < 200; ++ward)
        here += "/ward" + std::to_string(ward) + "-ecg-backups";
    for (int ward = 1; there.size() < 200; ++ward)
        there += "\\Ward" + std::to_string(ward) + "EcgBackups";
    here.resize(200);
    there.resize(200);
    // The folder stored at first last, to measure the others by.
    const std::pair<std::string, std::string> folders[] = {
        {"a long folder of another system", there},
        {"a long folder", here},
        {"the folder stored at first", CSystemSettingStore::SavePath},
    };
    auto sizes = std::make_shared<std::vector<wxSize>>();
    Steps steps;
    for (const auto& entry : folders) {
        const std::string what = language + " System Settings with " + entry.first;
        const std::string shot = language + "-settings-backup-" + std::to_string(&entry - folders + 1);
        steps.push_back(Do([&app, &complaints, what, folder = entry.second] {
            complaints.Stage(what);
            // Cancel reloads the store: each opening stores its folder anew.
            CSystemSettingStore::SavePath = folder;
            wxTheApp->CallAfter([&app] { SendMenuCommand(app, ID_SYSTEM_SETTINGS); });
        }));
        steps.push_back(Until(what, [] {
            wxWindow* dialog = Modal<CSystemSettingDlg>()();
            return dialog != nullptr && dialog->IsShown();
        }));
        // Where the window manager shows it, once it has placed it there.
        auto shown = std::make_shared<ManagedRect>();
        auto main = std::make_shared<ManagedRect>();
        const auto centred = [shown, main] {
            const wxPoint off = Centre(shown->outer) - Centre(main->outer);
            return shown->found && main->found && std::abs(off.x) <= kCentred_px && std::abs(off.y) <= kCentred_px;
        };
        PacedSteps::Wait placed = Until(what + " centred on the main window", [shown, main, centred] {
            *shown = FindManagedRect(dynamic_cast<wxTopLevelWindow*>(Modal<CSystemSettingDlg>()()));
            *main = FindManagedRect(dynamic_cast<wxTopLevelWindow*>(wxGetApp().GetMainFrame()));
            return centred();
        });
        placed.limitMs = 20000;
        steps.push_back(placed);
        steps.push_back(Do([what, sizes, shown, main, centred] {
            EXPECT_TRUE(centred()) << what << " lies at " << RectText(shown->outer) << ", the main window at "
                                   << RectText(main->outer);
            sizes->push_back(shown->outer.GetSize());
            auto* dialog = dynamic_cast<CSystemSettingDlg*>(Modal<CSystemSettingDlg>()());
            ASSERT_NE(dialog, nullptr) << what;
            dialog->ShowPage(SettingsPage::Backup);
        }));
        steps.push_back(Do([what, shot] {
            auto* dialog = dynamic_cast<CSystemSettingDlg*>(Modal<CSystemSettingDlg>()());
            ASSERT_NE(dialog, nullptr) << what;
            const ManagedRect shown = FindManagedRect(dialog);
            ASSERT_TRUE(shown.found) << what;
            ExpectWindowFits(dialog, shown.outer, shown.inner, what + ", Backup page");
            wxRect rect = shown.outer;
            rect.Intersect(ScreenRect());
            const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
            fs::create_directories(folder);
            EXPECT_TRUE(
                GrabScreenRect(rect).SaveFile(wxString::FromUTF8(folder + "/fit-" + shot + ".png"), wxBITMAP_TYPE_PNG));
            dialog->EndModal(wxID_CANCEL);
        }));
        steps.push_back(Until(what + " closed", [] { return Modal<CSystemSettingDlg>()() == nullptr; }));
    }
    steps.push_back(Do([&complaints, &folders, sizes, language] {
        ASSERT_EQ(sizes->size(), std::size(folders));
        for (size_t i = 0; i + 1 < sizes->size(); ++i)
            EXPECT_EQ((*sizes)[i], sizes->back())
                << language << " System Settings with " << folders[i].first << " is " << (*sizes)[i].x << "x"
                << (*sizes)[i].y << ", with the folder stored at first " << sizes->back().x << "x" << sizes->back().y;
        EXPECT_EQ(complaints.Text(), "") << "the toolkit complained";
    }));
    running.Run(steps);
}

void RunCommandsDuringTheReview()
{
    RunningProgram running("English");
    ASSERT_TRUE(running.started);
    CQuillon2App& app = wxGetApp();
    ModalWatch watch;
    const int startPageCommands[] = {ID_CASE_DOWNLOAD, ID_DATABASE_MANAGEMENT, ID_QUICK_PRINT, ID_SYSTEM_SETTINGS,
                                     ID_LEADS_PLACEMENT};
    const auto reviewOpen = [&app] {
        for (wxDocument* doc : app.GetDocManager()->GetDocumentsVector())
            if (auto* review = dynamic_cast<CWaveDoc*>(doc))
                return review;
        return static_cast<CWaveDoc*>(nullptr);
    };
    Steps steps = {
        Do([&app] { SendMenuCommand(app, ModuleCommand(kFirstModuleNumber)); }),
        Until("the review", [&] { return reviewOpen() != nullptr && app.m_startFrame == nullptr; }),
        Do([&] {
            // The start page's commands cannot run without it: not offered.
            for (int id : startPageCommands)
                EXPECT_FALSE(ChooseMenuItem(app, id)) << "Express Task item " << id << " is offered during the review";
            EXPECT_EQ(watch.shown, 0) << "a window opened";
        }),
        // The Express Task items that are offered run when chosen.
        Do([&app] { app.CallAfter([&app] { EXPECT_TRUE(ChooseMenuItem(app, ID_IMPORT)); }); }),
        Until("Import during the review", [] { return Modal<CDlgDownloadCase>()() != nullptr; }),
        Do([] { static_cast<wxDialog*>(Modal<CDlgDownloadCase>()())->EndModal(wxID_CANCEL); }),
        Until("the import closed", [] { return Modal<CDlgDownloadCase>()() == nullptr; }),
        Do([&] {
            EXPECT_EQ(watch.shown, 1);
            ASSERT_NE(reviewOpen(), nullptr);
            reviewOpen()->Pane()->onClose();
        }),
        Until("the start page after the review",
              [&] { return reviewOpen() == nullptr && app.m_startFrame != nullptr; }),
        // Nothing chosen during the review opens now.
        Do([] {}),
        Do([] {}),
        Do([&] {
            EXPECT_EQ(watch.shown, 1) << "a window opened after the review closed";
            EXPECT_EQ(TopModalDialog(), nullptr);
        }),
        // With the start page the commands are offered and run at once.
        Do([&app] { app.CallAfter([&app] { EXPECT_TRUE(ChooseMenuItem(app, ID_SYSTEM_SETTINGS)); }); }),
        Until("System Settings on the start page", [] { return Modal<CSystemSettingDlg>()() != nullptr; }),
        Do([] { static_cast<wxDialog*>(Modal<CSystemSettingDlg>()())->EndModal(wxID_CANCEL); }),
        Until("System Settings closed", [] { return Modal<CSystemSettingDlg>()() == nullptr; }),
    };
    running.Run(steps);
}

} // namespace

TEST(WindowsAt1024x768, EveryWindowFitsInEnglish)
{
    EXPECT_ON_OWN_SCREEN(RunEveryWindow("English"));
}

TEST(WindowsAt1024x768, EveryWindowFitsInChinese)
{
    EXPECT_ON_OWN_SCREEN(RunEveryWindow("Chinese"));
}

// On a screen of the main window's least size every window shows its
// labels whole and clear of each other, and the toolkit has nothing to
// complain of: Database Management squeezed its Exit to 14 pixels in
// Chinese, and New Patient gave a choice no room, of which GTK complained.
TEST(WindowsAt940x630, EveryWindowShowsItsLabelsWholeInEnglish)
{
    EXPECT_ON_SCREEN_OF(940, 630, RunEveryWindow("English", "least", false));
}

TEST(WindowsAt940x630, EveryWindowShowsItsLabelsWholeInChinese)
{
    EXPECT_ON_SCREEN_OF(940, 630, RunEveryWindow("Chinese", "least", false));
}

// HRT cut its HR label and its risk rows and lost its HR and Beat fields;
// FCG drew its lead scores' names over each other.
TEST(WindowsAt1024x768, EveryModuleShowsWholeAtTheSmallestSizeInEnglish)
{
    EXPECT_ON_OWN_SCREEN(RunModulesAtSmallestSize("English"));
}

TEST(WindowsAt1024x768, EveryModuleShowsWholeAtTheSmallestSizeInChinese)
{
    EXPECT_ON_OWN_SCREEN(RunModulesAtSmallestSize("Chinese"));
}

// It opened the width of the screen, or at the screen's top-left corner.
TEST(WindowsAt1024x768, SystemSettingsOpensCentredOnTheMainWindow)
{
    EXPECT_ON_OWN_SCREEN(RunSettingsPlacement());
}

TEST(WindowsAt1024x768, SystemSettingsWithALongBackupFolderInEnglish)
{
    EXPECT_ON_OWN_SCREEN(RunSettingsWithLongBackupFolders("English"));
}

TEST(WindowsAt1024x768, SystemSettingsWithALongBackupFolderInChinese)
{
    EXPECT_ON_OWN_SCREEN(RunSettingsWithLongBackupFolders("Chinese"));
}

// Express Task items chosen during the review did nothing.
TEST(WindowsAt1024x768, CommandsDuringTheReviewRunOrAreNotOffered)
{
    EXPECT_ON_OWN_SCREEN(RunCommandsDuringTheReview());
}
