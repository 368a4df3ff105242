#include "workstation/core/ui/CQuillon2App.h"
#include "workstation/settings/ui/SettingsCommands.h"

// The program's application class: the workstation's application object
// with the windows of the libraries above it joined in.
class CCorvellaApp : public CQuillon2App {
public:
    void OpenSystemSettings() override { RunSystemSettings(*this); }
    void OpenFactorySettings() override { RunFactorySettings(*this); }
    void OpenUserSettings() override { RunUserSettings(*this); }
};

// wxIMPLEMENT_APP spelled out: wxGetApp keeps the type the workstation
// declares.
static wxAppConsole* CreateCorvellaApp()
{
    wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "Corvella");
    return new CCorvellaApp;
}
static wxAppInitializer corvellaAppInitializer(CreateCorvellaApp);
CQuillon2App& wxGetApp()
{
    return *static_cast<CQuillon2App*>(wxApp::GetInstance());
}
wxIMPLEMENT_WXWIN_MAIN
