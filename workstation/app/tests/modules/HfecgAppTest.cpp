// The HFECG module in the running workstation: the Analysis menu's HFECG
// command opens it on the analysed case (screenshots hfecg-app-*.png,
// English and Chinese), marks and a conclusion entered in it survive the
// Reanalyse command with the module open, and closing brings the start
// page back with everything kept in hfe.kdx.
#include "workstation/analysis/AnalysisSettings.h"
#include "workstation/analysis/InterpretationSettings.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/StartCommands.h"
#include "workstation/app/commands/ModuleCommands.h"
#include "workstation/app/tests/support/AnalysisMenu.h"
#include "workstation/app/tests/support/WorkstationStart.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/modules/spectral/HfeResult.h"
#include "workstation/modules/spectral/ui/HfeWaveViews.h"
#include "workstation/modules/spectral/ui/HfecgDoc.h"
#include "workstation/modules/spectral/ui/HfecgView.h"
#include "workstation/review/CaliperSession.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <wx/docmdi.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/modalhook.h>

#include <gtest/gtest.h>

namespace {

constexpr const char* kCaseId = "0000001";

// Registers itself on construction. A value other than wxID_NONE from Enter becomes ShowModal's
// result without the dialog being shown, so no modal loop can stall the test.
class Answers : public wxModalDialogHook {
public:
    Answers() { Register(); }

protected:
    int Enter(wxDialog*) override { return wxID_OK; }
    void Exit(wxDialog*) override {}
};

// Null when no HFECG document is open, or when its first view is of another class, so the same
// call serves the checks for an open and for a closed module.
CHFEcgView* OpenHfecgView(CQuillon2App& app)
{
    CHFECGDoc* doc = OpenDocument<CHFECGDoc>(app);
    return doc != nullptr ? dynamic_cast<CHFEcgView*>(doc->GetFirstView()) : nullptr;
}

} // namespace

TEST(HfecgInTheWorkstation, OpensFromTheAnalysisMenuKeepsMarksThroughReanalysisAndClosesToTheStartPage)
{
    AnalysedProgramFolder program(kCaseId);
    ASSERT_TRUE(EnterWorkstation(program.Dir(), program.Config()))
        << "no display (run the window tests under xvfb-run)";
    CQuillon2App& app = wxGetApp();
    JoinModuleCommands(app.m_commandWindows);
    // The Reanalyse command's analysis without its dialog: the case is
    // measured again and the modules' results written anew.
    const std::string caseFolder = program.CaseFolder();
    // Set after JoinModuleCommands, so this handler is the one that stands. It holds its own copy
    // of the folder path, and Confirm runs only if Open succeeded.
    app.m_commandWindows.caliperDialog = [caseFolder](CQuillon2App&, int) {
        CCaliperSession session;
        return session.Open(MakeCasePaths(caseFolder), 10, AnalysisSettings {}, InterpretationSettings {}, nullptr) &&
               session.Confirm();
    };
    ASSERT_TRUE(app.CallOnInit());
    // Made after CallOnInit, so it answers only dialogs raised from here on, until the test ends.
    Answers answers;
    RunEventLoopFor(500);
    app.GetMainFrame()->SetSize(0, 0, 1024, 768);
    RunEventLoopFor(300);

    // Both passes share one running application, so each must end with the module closed and the
    // start page back before the next begins.
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        app.SetLanguage(language, true);
        ChooseAnalysisItem(app, 40182);
        CHFEcgView* view = OpenHfecgView(app);
        ASSERT_NE(view, nullptr);
        // The index is the command's offset from 40180: 40182 - 40180 = 2.
        EXPECT_EQ(app.m_curModule, 2);
        EXPECT_EQ(app.m_startFrame, nullptr);
        CHFEcgForm* form = view->Form();
        ASSERT_NE(form, nullptr);
        // Every command inside the main window at 1024 x 768.
        const wxRect window = app.GetMainFrame()->GetScreenRect();
        for (int id :
             {int(CHFEcgForm::kIdNext), int(CHFEcgForm::kIdNextGroup), int(CHFEcgForm::kIdGain),
              int(CHFEcgForm::kIdStatistics), int(CModuleFormView::kIdPrint), int(CModuleFormView::kIdClose)}) {
            wxWindow* control = form->FindWindow(id);
            ASSERT_NE(control, nullptr) << id;
            // Both rectangles are in screen coordinates, so the form's nesting inside the main
            // window does not matter.
            EXPECT_TRUE(window.Contains(control->GetScreenRect())) << id;
        }
        EXPECT_GT(form->Pane(0)->GetClientSize().y, 80);
        SaveWindowPicture(app.GetMainFrame(),
                          std::string("hfecg-app-") + (language[0] == 'E' ? "english" : "chinese") + ".png");
        // With force set, closing goes on even if a document refuses. The Close button's own path
        // is tried at the end of the test.
        app.GetDocManager()->CloseDocuments(true);
        RunEventLoopFor(500);
        EXPECT_EQ(app.m_curModule, -1);
        EXPECT_NE(app.m_startFrame, nullptr);
    }

    // Marks and a conclusion, then Reanalyse with the module open.
    app.SetLanguage("English", true);
    ChooseAnalysisItem(app, 40182);
    CHFEcgView* view = OpenHfecgView(app);
    ASSERT_NE(view, nullptr);
    CHFEcgForm* form = view->Form();
    // Must come before the marks: it moves the form to beat 1, the beat under which the stored
    // marks are looked up below.
    form->OnNext();
    // Panes follow the usual lead order from 0 (I, II, III, aVR, aVL), so pane 1 is II and pane 4
    // is aVL, as the conclusion says.
    ASSERT_TRUE(form->Pane(1)->ToggleMark(HFE_MARK_NOTCHING));
    ASSERT_TRUE(form->Pane(4)->ToggleMark(HFE_MARK_BEADING));
    form->SetConclusion("Notching in II, beading in aVL.");
    app.Reanalyse();
    RunEventLoopFor(300);
    // The same address means the view was kept, not rebuilt. This is an ASSERT because the checks
    // below still use the form pointer taken before the reanalysis.
    ASSERT_EQ(OpenHfecgView(app), view);
    EXPECT_EQ(view->Form(), form);
    EXPECT_EQ(form->CurrentBeat(), 1);
    EXPECT_EQ(form->GetConclusion(), "Notching in II, beading in aVL.");
    // The column is one past the pane: notching on pane 1 shows in column 2, beading on pane 4 in
    // column 5.
    EXPECT_EQ(form->StatTable()->GetItemText(0, 2), "1");
    EXPECT_EQ(form->StatTable()->GetItemText(2, 5), "1");

    // Close: the start page is back, hfe.kdx holds it all.
    wxCommandEvent close(wxEVT_BUTTON, CModuleFormView::kIdClose);
    form->FindWindow(CModuleFormView::kIdClose)->GetEventHandler()->ProcessEvent(close);
    RunEventLoopFor(800);
    EXPECT_EQ(OpenHfecgView(app), nullptr);
    EXPECT_EQ(app.m_curModule, -1);
    EXPECT_NE(app.m_startFrame, nullptr);
    // A fresh object loaded from disk, so these checks see what was saved and not what the closed
    // form held in memory.
    CHfeResult stored(12, MakeCasePaths(caseFolder));
    ASSERT_EQ(stored.Load(), 1);
    EXPECT_EQ(stored.HasMark(1, 1, HFE_MARK_NOTCHING), 1);
    EXPECT_EQ(stored.HasMark(1, 4, HFE_MARK_BEADING), 1);
    EXPECT_EQ(stored.CurrentBeat(), 1);
    EXPECT_EQ(stored.Text(), "Notching in II, beading in aVL.");

    // The test called CallOnInit itself, so it also ends the application by hand: the frame
    // closes, the loop runs so its deferred deletion can happen, then OnExit and the library
    // cleanup follow.
    app.GetMainFrame()->Close(true);
    RunEventLoopFor(300);
    app.OnExit();
    wxEntryCleanup();
}
