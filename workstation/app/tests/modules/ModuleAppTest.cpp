// The analysis modules in the running workstation with one analysed case:
// the Analysis menu and the start page's buttons offer each module only
// where the case's files allow it, nothing without a current case, and
// T-wave alternans never; its command, sent to the application, opens its
// window in place of the start page (screenshots twa-*.png, English and
// Chinese), the Reanalyse road reloads it without making its windows again,
// its Close brings the start page back with no module open, and a module
// that is not in this version says so and leaves the start page as it was.
//
// What went wrong before: every module item was offered whatever the case
// held, T-wave alternans too.
#include "workstation/core/LeadNames.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/app/StartCommands.h"
#include "workstation/app/tests/support/AnalysisMenu.h"
#include "workstation/app/tests/support/WorkstationStart.h"
#include "workstation/app/commands/ModuleCommands.h"
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"
#include "workstation/modules/common/ui/ModuleWindows.h"
#include "workstation/modules/repolarisation/ui/CTWADoc.h"
#include "workstation/modules/repolarisation/ui/CTWAView.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <wx/button.h>
#include <wx/docmdi.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

wxIMPLEMENT_APP_NO_MAIN(CQuillon2App);

namespace {

constexpr const char* kCaseId = "0000001";

// Answers every modal dialog with OK at once and counts them.
class DialogAnswers : public wxModalDialogHook {
public:
    DialogAnswers() { Register(); }
    int shown = 0;

protected:
    int Enter(wxDialog*) override
    {
        ++shown;
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

} // namespace

TEST(ModulesOfTheWorkstation, AnalysisItemsFollowTheCaseFilesAndTwaOpensReloadsAndClosesToTheStartPage)
{
    AnalysedProgramFolder program(kCaseId);
    ASSERT_TRUE(EnterWorkstation(program.Dir(), program.Config()))
        << "no display (run the window tests under xvfb-run)";
    CQuillon2App& app = wxGetApp();
    JoinModuleCommands(app.m_commandWindows);
    ASSERT_TRUE(app.CallOnInit());
    DialogAnswers answers;
    RunEventLoopFor(500);
    ASSERT_NE(app.m_startFrame, nullptr);
    ASSERT_EQ(app.m_curCase.CaseID, kCaseId);
    app.GetMainFrame()->SetSize(0, 0, 1024, 768);
    RunEventLoopFor(300);

    // The analysed 12-lead case holds the Wilson analysis with QT and pace
    // marks, no FCG parameters (the demo is too short for them) and no
    // Frank leads.
    namespace fs = std::filesystem;
    const std::string folder = program.CaseFolder() + "/";
    for (const char* member : {"tmpecg.kdx", "qrs.kdx", "DiagnoseW.kdx", "qt.kdx", "pmsW.kdx"})
        ASSERT_TRUE(fs::exists(folder + member)) << member;
    ASSERT_GT(fs::file_size(folder + "qrs.kdx"), 0u);
    for (const char* member : {"FcgParam.kdx", "tmpvcg.kdx", "vrs.kdx", "DiagnoseF.kdx"})
        ASSERT_FALSE(fs::exists(folder + member)) << member;
    const auto offered = [&app] {
        std::set<int> items;
        for (int number = 40180; number <= 40191; ++number)
            if (AnalysisItemOffered(app, number))
                items.insert(number);
        return items;
    };
    // HFECG, QT, HRV, ST level, HRT, pacemaker ECG; not FCG (a diagnosis
    // with beats and no FCG parameters), not T-wave alternans, none of the
    // Frank modules; not the review, whose command this program lacks.
    const std::set<int> analysed = {40182, 40183, 40184, 40185, 40186, 40187};
    EXPECT_EQ(offered(), analysed);
    // The start page's module buttons share the commands.
    wxToolBar* tools = app.m_startFrame->GetToolBar();
    tools->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    for (int number = 40180; number <= 40191; ++number)
        if (tools->FindById(ModuleCommand(number)) != nullptr) {
            EXPECT_EQ(tools->GetToolEnabled(ModuleCommand(number)), analysed.count(number) == 1) << number;
        }
    EXPECT_EQ(tools->FindById(ModuleCommand(40188)), nullptr);
    // Without qt.kdx QT dispersion is not offered; the others stay.
    fs::rename(folder + "qt.kdx", folder + "qt.kdx.kept");
    std::set<int> withoutQt = analysed;
    withoutQt.erase(40183);
    EXPECT_EQ(offered(), withoutQt);
    fs::rename(folder + "qt.kdx.kept", folder + "qt.kdx");
    // No current case: nothing.
    const CASE_INFO current = app.m_curCase;
    app.m_curCase = CASE_INFO();
    EXPECT_EQ(offered(), std::set<int> {});
    app.m_curCase = current;
    EXPECT_EQ(offered(), analysed);

    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        app.SetLanguage(language, true);
        EXPECT_FALSE(AnalysisItemOffered(app, 40188));
        SendModuleCommand(app, 40188);
        CTWADoc* doc = OpenDocument<CTWADoc>(app);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(app.m_curModule, 8);
        EXPECT_EQ(g_leadCount, 12);
        EXPECT_EQ(app.m_startFrame, nullptr);
        auto* view = dynamic_cast<CTWAView*>(doc->GetFirstView());
        ASSERT_NE(view, nullptr);
        auto* frame = dynamic_cast<wxDocMDIChildFrame*>(view->GetFrame());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetTitle().utf8_string().rfind(std::string(kCaseId) + " Alice Smith ", 0), 0u);
        // Every command of the form inside the window at 1024 x 768.
        for (int id : {CTWAView::kIdOk, CTWAView::kIdCancel, CTWAView::kIdClose}) {
            wxWindow* button = view->Form()->FindWindow(id);
            ASSERT_NE(button, nullptr);
            EXPECT_FALSE(button->GetLabel().IsEmpty());
            EXPECT_TRUE(app.GetMainFrame()->GetScreenRect().Contains(button->GetScreenRect())) << id;
        }
        SaveWindowPicture(app.GetMainFrame(),
                          std::string("twa-") + (language[0] == 'E' ? "english" : "chinese") + ".png");

        // OK and Cancel change nothing; the window stays.
        for (int id : {CTWAView::kIdOk, CTWAView::kIdCancel}) {
            wxCommandEvent click(wxEVT_BUTTON, id);
            view->Form()->FindWindow(id)->GetEventHandler()->ProcessEvent(click);
        }
        RunEventLoopFor(200);
        EXPECT_EQ(OpenDocument<CTWADoc>(app), doc);

        // Reanalyse with the module open: the views load again, the windows stay.
        wxPanel* form = view->Form();
        RefreshOpenModule(app);
        EXPECT_EQ(view->Form(), form);
        EXPECT_EQ(app.m_reanalysing, 0);

        // Close: no module open, the start page is back.
        wxCommandEvent close(wxEVT_BUTTON, CTWAView::kIdClose);
        form->FindWindow(CTWAView::kIdClose)->GetEventHandler()->ProcessEvent(close);
        RunEventLoopFor(800);
        EXPECT_EQ(OpenDocument<CTWADoc>(app), nullptr);
        EXPECT_EQ(app.m_curModule, -1);
        EXPECT_NE(app.m_startFrame, nullptr);
    }

    // Every module of the Analysis menu has its windows in this version.
    CModuleWindowRegistry windows;
    RegisterModuleWindows(windows);
    CModuleRegistry registry;
    for (const ModuleDescriptor& module : registry.Modules())
        EXPECT_NE(windows.Find(module.index), nullptr) << module.id;

    app.GetMainFrame()->Close(true);
    RunEventLoopFor(300);
    app.OnExit();
    wxEntryCleanup();
}
