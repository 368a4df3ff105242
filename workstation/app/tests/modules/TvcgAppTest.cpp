// The TVCG module in the running workstation on a case recorded with the
// Frank leads: the Analysis menu's command opens it in place of the start
// page with the case's Frank beats, the Reanalyse road (save, then load
// again) keeps its windows and the beats the user chose, and its Close
// brings the start page back with the choice kept in the case.
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/StartCommands.h"
#include "workstation/app/commands/ModuleCommands.h"
#include "workstation/app/tests/support/WorkstationStart.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/LeadNames.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/modules/vector/ui/CTvcgDoc.h"
#include "workstation/modules/vector/ui/CTvcgFormView.h"
#include "workstation/modules/vector/ui/CTvcgModuleView.h"
#include "workstation/modules/vector/ui/CTvcgView.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <wx/init.h>
#include <wx/menu.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

CTvcgModuleView* OpenTvcgView(CQuillon2App& app)
{
    for (wxDocument* doc : app.GetDocManager()->GetDocumentsVector())
        if (dynamic_cast<CTvcgDoc*>(doc) != nullptr)
            return dynamic_cast<CTvcgModuleView*>(doc->GetFirstView());
    return nullptr;
}

void ChooseTvcg(CQuillon2App& app)
{
    wxMenuBar* bar = app.GetMainFrame()->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    const int id = ModuleCommand(40191);
    ASSERT_NE(bar->FindItem(id), nullptr);
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(app.GetMainFrame());
    app.GetMainFrame()->GetEventHandler()->ProcessEvent(command);
    RunEventLoopFor(600);
}

} // namespace

TEST(TvcgInTheWorkstation, OpensFromTheAnalysisMenuKeepsTheChoiceThroughReanalysisAndClose)
{
    const char* caseId = "0000002";
    AnalysedProgramFolder program(caseId);
    // The same case recorded with the Frank leads as well.
    ASSERT_EQ(MakeAnalysedCase(program.Dir() + "/Archive", caseId, 12, true), program.CaseFolder());
    const CasePaths paths = MakeCasePaths(program.CaseFolder());
    const int beats = static_cast<int>(std::filesystem::file_size(paths.beats[kFrankLeads]) / 504);
    ASSERT_GE(beats, 4);

    ASSERT_TRUE(EnterWorkstation(program.Dir(), program.Config()))
        << "no display (run the window tests under xvfb-run)";
    CQuillon2App& app = wxGetApp();
    JoinModuleCommands(app.m_commandWindows);
    ASSERT_TRUE(app.CallOnInit());
    RunEventLoopFor(500);
    ASSERT_EQ(app.m_curCase.CaseID, caseId);
    app.GetMainFrame()->SetSize(0, 0, 1024, 768);
    RunEventLoopFor(300);

    ChooseTvcg(app);
    CTvcgModuleView* view = OpenTvcgView(app);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(app.m_curModule, 11);
    EXPECT_EQ(g_leadCount, 3);
    EXPECT_EQ(app.m_startFrame, nullptr);
    CTvcgFormView* form = view->Form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->WaveView()->BeatCount(), beats);
    EXPECT_EQ(form->BeatText(), wxString::Format("1/%d", beats));
    SaveWindowPicture(app.GetMainFrame(), "tvcg-workstation.png");

    // The user chooses two beats.
    form->OnSelect();
    const std::vector<int> x = form->WaveView()->GetBeatWindow().x;
    const int first = form->WaveView()->GetBeatWindow().first;
    ASSERT_GE(x.size(), 3u);
    form->WaveView()->ClickLabels(x[0], 10, CTvcgBeatSelection::Click::Plain);
    form->WaveView()->ClickLabels(x[2], 10, CTvcgBeatSelection::Click::Plain);
    std::vector<int> chosen(static_cast<size_t>(beats), 0);
    chosen[static_cast<size_t>(first)] = chosen[static_cast<size_t>(first + 2)] = 1;
    ASSERT_EQ(form->WaveView()->Selection().Flags(), chosen);

    // Reanalyse with the module open: saved first, then loaded again in the
    // same windows, the choice kept.
    ASSERT_TRUE(static_cast<bool>(app.m_commandWindows.saveModule));
    app.m_commandWindows.saveModule(app);
    RefreshOpenModule(app);
    EXPECT_EQ(view->Form(), form);
    EXPECT_EQ(form->WaveView()->Selection().Flags(), chosen);

    // Close: the start page is back, the choice is in the case.
    form->OnCloseCommand();
    RunEventLoopFor(800);
    EXPECT_EQ(OpenTvcgView(app), nullptr);
    EXPECT_EQ(app.m_curModule, -1);
    EXPECT_NE(app.m_startFrame, nullptr);

    // Opened again: the same beats chosen.
    ChooseTvcg(app);
    view = OpenTvcgView(app);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Form()->WaveView()->Selection().Flags(), chosen);
    view->Form()->OnCloseCommand();
    RunEventLoopFor(800);

    app.GetMainFrame()->Close(true);
    RunEventLoopFor(300);
    app.OnExit();
    wxEntryCleanup();
}
