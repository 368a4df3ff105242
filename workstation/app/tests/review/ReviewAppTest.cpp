// The workstation started for real with one analysed case: the start page's
// 12-Lead ECG command opens the case's review in place of the start page,
// and closing the review brings the start page back with the edits kept.
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/app/StartCommands.h"
#include "workstation/app/tests/support/WorkstationStart.h"
#include "workstation/app/commands/ReviewCommand.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/review/ReviewModel.h"
#include "workstation/review/tests/ReviewCaseSupport.h"
#include "workstation/review/ui/CCHANSFrame.h"

#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

// Runs a whole CQuillon2App inside the test process: a program folder with an analysed case is
// built, the app is initialised by hand, and commands alternate with timed runs of the event loop
// so that queued work can finish. Between those runs the checks read the app's own state and its
// document manager. The command hooks are set before CallOnInit, and OnExit and wxEntryCleanup
// come last.
wxIMPLEMENT_APP_NO_MAIN(CQuillon2App);

namespace fs = std::filesystem;

namespace {

constexpr const char* kCaseId = "0000001";

// Answers every modal dialog with OK at once.
class DialogAnswers : public wxModalDialogHook {
public:
    DialogAnswers() { Register(); }

protected:
    // Any result but wxID_NONE keeps the dialog from showing and becomes what ShowModal returns,
    // so no nested loop can stall the test.
    int Enter(wxDialog*) override { return wxID_OK; }
    void Exit(wxDialog*) override {}
};

// Finds the review by its document template; null means the template is not registered, no such
// document is open, or it is not a CWaveDoc.
CWaveDoc* OpenReview(CQuillon2App& app)
{
    CMultiDocTemplate* tmpl = FindDocTemplate(*app.GetDocManager(), kTemplateReview);
    if (tmpl == nullptr)
        return nullptr;
    for (wxDocument* doc : app.GetDocManager()->GetDocumentsVector())
        if (doc->GetDocumentTemplate() == tmpl)
            return dynamic_cast<CWaveDoc*>(doc);
    return nullptr;
}

} // namespace

TEST(ReviewFromStartPage, TwelveLeadCommandOpensTheCaseAndClosingKeepsTheEdits)
{
    AnalysedProgramFolder program(kCaseId);
    ASSERT_TRUE(EnterWorkstation(program.Dir(), program.Config()))
        << "no display (run the window tests under xvfb-run)";
    CQuillon2App& app = wxGetApp();
    app.m_commandWindows.review = [](CQuillon2App& a) { RunReview(a, false); };
    app.m_commandWindows.caliperDialog = RunCaliperCommand;
    ASSERT_TRUE(app.CallOnInit());
    DialogAnswers answers;
    RunEventLoopFor(500);
    ASSERT_NE(app.m_startFrame, nullptr);
    ASSERT_EQ(app.m_curCase.CaseID, kCaseId);

    // Sent straight to the application, so the menu's enabled state plays no part.
    wxCommandEvent command(wxEVT_MENU, ModuleCommand(kFirstModuleNumber));
    app.ProcessEvent(command);
    RunEventLoopFor(800);
    CWaveDoc* doc = OpenReview(app);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(app.m_curModule, 0);
    EXPECT_EQ(app.m_startFrame, nullptr);
    EXPECT_EQ(doc->Model().State(), DiagnosisState::Loaded);
    SaveWindowPicture(app.GetMainFrame(), "review-from-start-page.png");

    doc->Pane()->GetAdviceView();
    // Changed in memory only; the 71 must reach the case folder through the close below.
    doc->Model().m_global.m_nHR = 71;
    doc->Pane()->onClose();
    RunEventLoopFor(800);
    EXPECT_EQ(OpenReview(app), nullptr);
    EXPECT_EQ(app.m_curModule, -1);
    EXPECT_NE(app.m_startFrame, nullptr);
    // A second model reads the folder afresh, so a value left only in the closed document would
    // not pass.
    CReviewModel again;
    ASSERT_TRUE(again.Open(MakeCasePaths(program.CaseFolder()), 12, ReviewSettings {}));
    EXPECT_EQ(again.m_global.m_nHR, 71);
    EXPECT_FALSE(app.m_curCase.CaseRemark.empty()); // the interpretation became the remark

    // Forced, so the close cannot be vetoed; wxWidgets deletes top-level windows later, from the
    // loop run next.
    app.GetMainFrame()->Close(true);
    RunEventLoopFor(300);
    app.OnExit();
    wxEntryCleanup();
}
