#include "workstation/core/ui/CQuillon2App.h"
#include "workstation/casestore/ui/CaseManagerLaunch.h"
#include "workstation/download/ui/CaseDownloadCommand.h"

namespace {

// The program: the application object with the windows its commands open.
class CCorvellaProgram : public CQuillon2App {
public:
    CCorvellaProgram()
    {
        m_commandWindows.caseDownload = RunCaseDownloadDialog;
        m_commandWindows.caseManager = RunCaseManager;
    }
};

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
