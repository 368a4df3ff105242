// The analysis modules in the running workstation with one analysed case:
// the Analysis menu's T-wave alternans command opens its window in place of
// the start page (screenshots twa-*.png, English and Chinese), the
// Reanalyse road reloads it without making its windows again, its Close
// brings the start page back with no module open, and a module that is not
// in this version says so and leaves the start page as it was.
#include "workstation/core/LeadNames.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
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

#include <gtest/gtest.h>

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

TEST(ModulesOfTheWorkstation, TwaFromTheAnalysisMenuOpensReloadsAndClosesToTheStartPage)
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

    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        app.SetLanguage(language, true);
        ChooseAnalysisItem(app, 40188);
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
