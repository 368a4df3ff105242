// A module's hint in the main window's message pane goes with the module:
// the next window opened (another module, the start page) starts with the
// pane empty. What went wrong before: FCG's "Drag the orange marker" hint
// stayed in HFECG, QT, HRV and on the start page after FCG closed.
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/tests/support/AnalysisMenu.h"
#include "workstation/app/tests/support/WorkstationStart.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/modules/spectral/ui/FcgDoc.h"
#include "workstation/modules/spectral/ui/FcgView.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/statusbr.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class Answers : public wxModalDialogHook {
public:
    Answers() { Register(); }

protected:
    int Enter(wxDialog*) override { return wxID_OK; }
    void Exit(wxDialog*) override {}
};

std::string Message(CQuillon2App& app)
{
    return app.GetMainFrame()->GetStatusBar()->GetStatusText(kPaneMessage).utf8_string();
}

// Opens FCG and shows its spectrum tab, whose hint fills the pane.
std::string OpenFcgWithItsHint(CQuillon2App& app)
{
    // The demo recording is too short for FCG's parameters, so the menu
    // does not offer it: its command goes straight to the application.
    wxCommandEvent command(wxEVT_MENU, ModuleCommand(40181));
    app.ProcessEvent(command);
    RunEventLoopUntil([&app] { return OpenDocument<CFcgDoc>(app) != nullptr; }, 10000);
    CFcgDoc* doc = OpenDocument<CFcgDoc>(app);
    auto* view = doc != nullptr ? dynamic_cast<CFcgView*>(doc->GetFirstView()) : nullptr;
    if (view == nullptr || view->Form() == nullptr)
        return {};
    view->Form()->SelectTab(2);
    RunEventLoopUntil([&app] { return !Message(app).empty(); }, 5000);
    return Message(app);
}

} // namespace

TEST(ModuleHints, GoWithTheModuleThatShowedThem)
{
    AnalysedProgramFolder program("0000001");
    ASSERT_TRUE(EnterWorkstation(program.Dir(), program.Config()))
        << "no display (run the window tests under xvfb-run)";
    CQuillon2App& app = wxGetApp();
    JoinModuleCommands(app.m_commandWindows);
    ASSERT_TRUE(app.CallOnInit());
    Answers answers;
    app.SetLanguage("English", true);
    ASSERT_TRUE(RunEventLoopUntil([&app] { return app.m_startFrame != nullptr; }, 10000));

    // FCG, then each other module chosen from the Analysis menu.
    for (const int next : {40182, 40183, 40184}) {
        SCOPED_TRACE(next);
        const std::string hint = OpenFcgWithItsHint(app);
        ASSERT_FALSE(hint.empty()) << "FCG showed no hint";
        ChooseAnalysisItem(app, next);
        ASSERT_TRUE(RunEventLoopUntil([&app] { return OpenDocument<CFcgDoc>(app) == nullptr; }, 10000));
        EXPECT_NE(Message(app), hint);
        app.GetDocManager()->CloseDocuments(true);
        ASSERT_TRUE(RunEventLoopUntil([&app] { return app.m_startFrame != nullptr; }, 10000));
    }
    // FCG closed to the start page.
    const std::string hint = OpenFcgWithItsHint(app);
    ASSERT_FALSE(hint.empty());
    app.GetDocManager()->CloseDocuments(true);
    ASSERT_TRUE(RunEventLoopUntil([&app] { return app.m_startFrame != nullptr; }, 10000));
    EXPECT_NE(Message(app), hint);

    app.GetMainFrame()->Close(true);
    RunEventLoopFor(300);
    app.OnExit();
    wxEntryCleanup();
}
