#include "workstation/app/CorvellaProgram.h"

namespace {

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
