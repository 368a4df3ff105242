// A case that a review or module window holds open, in the running
// workstation: the 12-lead review takes the place of the module that held
// the case (never a second tab beside it), the start page and its commands
// come back only when no such window is left, and a delete reached past the
// start page names the window and keeps the case's folder.
//
// What went wrong before: with HRT open, Analysis -> 12-Lead ECG opened the
// review beside it; closing the review brought the start page back beside
// HRT with Database Management offered, whose delete removed the folder HRT
// still showed.
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/StartCommands.h"
#include "workstation/app/commands/CaseManagerLaunch.h"
#include "workstation/app/commands/ModuleCommands.h"
#include "workstation/app/commands/ReviewCommand.h"
#include "workstation/app/tests/support/AnalysisMenu.h"
#include "workstation/app/tests/support/WorkstationStart.h"
#include "workstation/casestore/ui/CCaseManage.h"
#include "workstation/core/ExpressTaskRules.h"
#include "workstation/core/UserMessages.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/modules/variability/ui/CHRTDoc.h"
#include "workstation/review/tests/ReviewCaseSupport.h"
#include "workstation/review/ui/CCHANSFrame.h"

#include <wx/button.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Answers every modal dialog at once: the case manager presses Delete on
// its first row, a message box is kept and answered OK.
class HoldAnswers : public wxModalDialogHook {
public:
    HoldAnswers() { Register(); }
    std::vector<wxString> messages;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* manager = dynamic_cast<CCaseManage*>(dialog)) {
            manager->SelectRows({0});
            wxCommandEvent press(wxEVT_BUTTON, 1214);
            if (wxWindow* button = manager->FindWindow(1214)) {
                press.SetEventObject(button);
                button->GetEventHandler()->ProcessEvent(press);
            }
            return wxID_CANCEL;
        }
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
            messages.push_back(box->GetMessage());
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

int CaseWindowCount(CQuillon2App& app)
{
    int count = 0;
    for (wxDocument* doc : app.GetDocManager()->GetDocumentsVector()) {
        const auto* tmpl = dynamic_cast<const CMultiDocTemplate*>(doc->GetDocumentTemplate());
        count += tmpl != nullptr && tmpl->Index() >= kTemplateReview;
    }
    return count;
}

bool DatabaseManagementOffered(CQuillon2App& app)
{
    return IsExpressTaskEnabled(kTaskDatabaseManagement, app.CurrentExpressTaskState());
}

void SendCommand(CQuillon2App& app, int number)
{
    wxCommandEvent command(wxEVT_MENU, ModuleCommand(number));
    app.ProcessEvent(command);
}

} // namespace

TEST(CaseHeldByAWindow, TheReviewTakesTheModulesPlaceAndNoDeleteReachesTheCase)
{
    AnalysedProgramFolder program("0000001");
    ASSERT_TRUE(EnterWorkstation(program.Dir(), program.Config()))
        << "no display (run the window tests under xvfb-run)";
    CQuillon2App& app = wxGetApp();
    JoinModuleCommands(app.m_commandWindows);
    app.m_commandWindows.review = [](CQuillon2App& a) { RunReview(a, false); };
    ASSERT_TRUE(app.CallOnInit());
    HoldAnswers answers;
    ASSERT_TRUE(RunEventLoopUntil([&] { return app.m_startFrame != nullptr; }));
    EXPECT_TRUE(DatabaseManagementOffered(app));

    SendCommand(app, 40186);
    ASSERT_TRUE(
        RunEventLoopUntil([&] { return OpenDocument<CHRTDoc>(app) != nullptr && app.m_startFrame == nullptr; }));
    EXPECT_FALSE(DatabaseManagementOffered(app));

    // A delete that reaches the case manager past the start page refuses,
    // naming the window; the folder stays.
    const wxString hrtTitle = app.OpenCaseWindowTitle();
    ASSERT_FALSE(hrtTitle.empty());
    RunCaseManager(app);
    wxString refusal;
    for (const wxString& message : answers.messages)
        if (message.Find(hrtTitle) != wxNOT_FOUND)
            refusal = message;
    EXPECT_NE(refusal.Find("0000001"), wxNOT_FOUND) << "no refusal names the window " << hrtTitle.utf8_string();
    EXPECT_TRUE(std::filesystem::exists(program.CaseFolder() + "/ecg.kdx"));

    // The review takes HRT's place.
    SendCommand(app, 40180);
    ASSERT_TRUE(RunEventLoopUntil([&] { return OpenDocument<CWaveDoc>(app) != nullptr; }));
    EXPECT_EQ(OpenDocument<CHRTDoc>(app), nullptr) << "the review opened beside HRT";
    EXPECT_EQ(CaseWindowCount(app), 1);
    EXPECT_EQ(app.m_curModule, 0);
    EXPECT_EQ(app.m_startFrame, nullptr);
    EXPECT_FALSE(DatabaseManagementOffered(app));

    // Closing it brings the start page and its commands back.
    app.GetDocManager()->CloseDocument(OpenDocument<CWaveDoc>(app));
    ASSERT_TRUE(RunEventLoopUntil([&] { return app.m_startFrame != nullptr; }));
    EXPECT_EQ(CaseWindowCount(app), 0);
    EXPECT_EQ(app.m_curModule, -1);
    EXPECT_TRUE(DatabaseManagementOffered(app));

    app.GetMainFrame()->Close(true);
    RunEventLoopUntil([&] { return app.GetTopWindow() == nullptr; }, 3000);
    app.OnExit();
    wxEntryCleanup();
}

// A start page made beside a module window (as the review's close once
// made it) offers none of its commands, and the start page is not made
// again while the window is open.
TEST(CaseHeldByAWindow, NoStartPageCommandBesideAModuleWindow)
{
    AnalysedProgramFolder program("0000001");
    ASSERT_TRUE(EnterWorkstation(program.Dir(), program.Config()))
        << "no display (run the window tests under xvfb-run)";
    CQuillon2App& app = wxGetApp();
    JoinModuleCommands(app.m_commandWindows);
    ASSERT_TRUE(app.CallOnInit());
    HoldAnswers answers;
    ASSERT_TRUE(RunEventLoopUntil([&] { return app.m_startFrame != nullptr; }));
    SendCommand(app, 40186);
    ASSERT_TRUE(
        RunEventLoopUntil([&] { return OpenDocument<CHRTDoc>(app) != nullptr && app.m_startFrame == nullptr; }));

    // The module index cleared under an open window, as a closing review did.
    app.m_curModule = -1;
    app.ReopenStartPage();
    EXPECT_EQ(app.m_startFrame, nullptr);

    // Nor does an automatic import pass begin beside the window: a tick of
    // its timer leaves the timer waiting for a quiet program (a pass stops
    // it until the pass ends).
    CMainFrame* frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PostMainWindowMessage(WM_AUTOIMPORT, 1, 0));
    ASSERT_TRUE(RunEventLoopUntil([&] { return frame->AutoImportRunning(); }));
    wxTimer tickSource(frame, CMainFrame::ID_TIMER_AUTOIMPORT);
    wxTimerEvent tick(tickSource);
    frame->GetEventHandler()->ProcessEvent(tick);
    EXPECT_TRUE(frame->AutoImportRunning())
        << "an import pass began beside " << app.OpenCaseWindowTitle().utf8_string();
    ASSERT_TRUE(PostMainWindowMessage(WM_AUTOIMPORT, 0, 0));
    ASSERT_TRUE(RunEventLoopUntil([&] { return !frame->AutoImportRunning(); }));
    OpenNewDocument(*app.GetDocManager(), kTemplateStartPage);
    ASSERT_NE(app.m_startFrame, nullptr);
    for (int command :
         {kTaskCaseDownload, kTaskDatabaseManagement, kTaskQuickPrint, kTaskSystemSettings, kTaskLeadsPlacement})
        EXPECT_FALSE(IsExpressTaskEnabled(command, app.CurrentExpressTaskState())) << command;

    app.GetMainFrame()->Close(true);
    RunEventLoopUntil([&] { return app.GetTopWindow() == nullptr; }, 3000);
    app.OnExit();
    wxEntryCleanup();
}
