#include "workstation/app/CQuillon2App.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/commands/AcquisitionCommands.h"
#include "workstation/app/commands/CaseDownloadCommand.h"
#include "workstation/app/commands/CaseManagerLaunch.h"
#include "workstation/app/commands/ReviewCommand.h"
#include "workstation/app/commands/ModuleCommands.h"
#include "workstation/report/ui/CSelWord.h"

#include "workstation/app/commands/QuickPrintCommand.h"
#include "workstation/app/commands/SettingsCommands.h"

namespace {

// The program: the application object with the windows of the libraries
// above it joined in.
class CCorvellaProgram : public CQuillon2App {
public:
    CCorvellaProgram()
    {
        m_commandWindows.caseDownload = RunCaseDownloadDialog;
        m_commandWindows.caseManager = RunCaseManager;
        m_commandWindows.systemSettings = [](CQuillon2App& app) { RunSystemSettings(app); };
        m_commandWindows.factorySettings = RunFactorySettings;
        m_commandWindows.userSettings = RunUserSettings;
        JoinAcquisitionWindows(m_commandWindows);
        m_commandWindows.review = [](CQuillon2App& app) { RunReview(app, false); };
        m_commandWindows.caliperDialog = RunCaliperCommand;
        m_commandWindows.quickPrint = RunQuickPrintCommand;
        JoinModuleCommands(m_commandWindows);
    }

    // The one word-selection dialog of the program, hidden until a view
    // shows it.
    void CreateWordSelectionDialog() override
    {
        auto* dialog = new CSelWord(GetMainFrame());
        dialog->OnInitDialog();
        dialog->Hide();
        // It goes with the main frame, before shut-down would destroy it.
        dialog->Bind(wxEVT_DESTROY, [this, dialog](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == dialog)
                m_pSelWord = nullptr;
            event.Skip();
        });
        m_pSelWord = dialog;
    }
};

// wxIMPLEMENT_APP spelled out: wxGetApp keeps the type the workstation
// declares.
wxAppConsole* CreateProgram()
{
    wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "Corvella");
    return new CCorvellaProgram;
}

} // namespace

CQuillon2App& wxGetApp()
{
    return *static_cast<CQuillon2App*>(wxApp::GetInstance());
}

wxAppInitializer wxTheAppInitializer(CreateProgram);

wxIMPLEMENT_WXWIN_MAIN
