// The HRV and HRT modules in the running workstation with one analysed
// case: each opens from the Analysis menu in place of the start page, the
// Reanalyse road keeps what the HRV form holds, and Close brings the start
// page back with the conclusion kept in hrv.kdx (screenshots hrv-app-*.png,
// hrt-app-*.png).
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/StartCommands.h"
#include "workstation/app/commands/ModuleCommands.h"
#include "workstation/app/tests/support/AnalysisMenu.h"
#include "workstation/app/tests/support/WorkstationStart.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/modules/variability/HrvResultFile.h"
#include "workstation/modules/variability/ui/CHRTDoc.h"
#include "workstation/modules/variability/ui/CHRTGraphView.h"
#include "workstation/modules/variability/ui/CHRTView.h"
#include "workstation/modules/variability/ui/CHRVDoc.h"
#include "workstation/modules/variability/ui/CHRVView.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <wx/init.h>
#include <wx/menu.h>
#include <wx/modalhook.h>

#include <gtest/gtest.h>

namespace {

// Answers every modal dialog with OK at once.
class OkAnswers : public wxModalDialogHook {
public:
    OkAnswers() { Register(); }

protected:
    int Enter(wxDialog*) override { return wxID_OK; }
    void Exit(wxDialog*) override {}
};

} // namespace

TEST(ModulesOfTheWorkstation, HrvAndHrtFromTheAnalysisMenuKeepTheirResultsAndCloseToTheStartPage)
{
    AnalysedProgramFolder program("0000001");
    ASSERT_TRUE(EnterWorkstation(program.Dir(), program.Config()))
        << "no display (run the window tests under xvfb-run)";
    CQuillon2App& app = wxGetApp();
    JoinModuleCommands(app.m_commandWindows);
    ASSERT_TRUE(app.CallOnInit());
    OkAnswers answers;
    RunEventLoopFor(500);
    app.GetMainFrame()->SetSize(0, 0, 1024, 768);
    RunEventLoopFor(300);

    ChooseAnalysisItem(app, 40184);
    CHRVDoc* hrv = OpenDocument<CHRVDoc>(app);
    ASSERT_NE(hrv, nullptr);
    EXPECT_EQ(app.m_curModule, 4);
    EXPECT_EQ(app.m_startFrame, nullptr);
    auto* hrvView = dynamic_cast<CHRVView*>(hrv->GetFirstView());
    ASSERT_NE(hrvView, nullptr);
    CHRVForm* form = hrvView->Form();
    ASSERT_NE(form, nullptr);
    EXPECT_GT(form->Display()->beatCount, 0);
    SaveWindowPicture(app.GetMainFrame(), "hrv-app-english.png");
    form->SetConclusion("Kept over a re-analysis.");
    // The Reanalyse command's road: the module saves, then loads again.
    app.m_commandWindows.saveModule(app);
    EXPECT_EQ(ReadHrvConclusion(program.CaseFolder() + "/hrv.kdx"), "Kept over a re-analysis.");
    RefreshOpenModule(app);
    EXPECT_EQ(hrvView->Form(), form);
    EXPECT_EQ(form->GetConclusion(), "Kept over a re-analysis.");
    form->OnCloseCommand();
    RunEventLoopFor(800);
    EXPECT_EQ(OpenDocument<CHRVDoc>(app), nullptr);
    EXPECT_EQ(app.m_curModule, -1);
    EXPECT_NE(app.m_startFrame, nullptr);
    EXPECT_EQ(ReadHrvConclusion(program.CaseFolder() + "/hrv.kdx"), "Kept over a re-analysis.");

    // The demo case has no turbulence event: HRT opens and says so.
    ChooseAnalysisItem(app, 40186);
    CHRTDoc* hrt = OpenDocument<CHRTDoc>(app);
    ASSERT_NE(hrt, nullptr);
    EXPECT_EQ(app.m_curModule, 6);
    auto* hrtView = dynamic_cast<CHRTView*>(hrt->GetFirstView());
    ASSERT_NE(hrtView, nullptr);
    EXPECT_FALSE(hrtView->Form()->Graph()->HasEvents());
    SaveWindowPicture(app.GetMainFrame(), "hrt-app-english.png");
    hrtView->Form()->OnCloseCommand();
    RunEventLoopFor(800);
    EXPECT_EQ(OpenDocument<CHRTDoc>(app), nullptr);
    EXPECT_EQ(app.m_curModule, -1);
    EXPECT_NE(app.m_startFrame, nullptr);

    app.GetMainFrame()->Close(true);
    RunEventLoopFor(300);
    app.OnExit();
    wxEntryCleanup();
}
