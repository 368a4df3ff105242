#include "workstation/core/ui/CQuillon2App.h"

#include <wx/frame.h>
#include <wx/mdi.h>

bool CQuillon2App::OnInit()
{
    if (!wxApp::OnInit())
        return false;
    auto* frame = new wxMDIParentFrame(nullptr, wxID_ANY, "Corvella");
    frame->Maximize(true);
    frame->Show(true);
    SetTopWindow(frame);
    return true;
}

int CQuillon2App::OnExit()
{
    return wxApp::OnExit();
}
