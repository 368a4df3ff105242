/*
 * Starts the program with a maximised MDI main frame and switches the interface language.
 * SetLanguage loads the global language before it refreshes the menu bar of the current top
 * window, so a refresh before OnInit has made that frame changes no menu.
 */
#include "workstation/core/ui/CQuillon2App.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/ui/CommandIds.h"
#include "workstation/core/ui/LanguageWindows.h"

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

bool CQuillon2App::SetLanguage(const std::string& name, bool refresh)
{
    g_language.Load(name);
    if (refresh)
        TranslateMainMenu();
    return true;
}

void CQuillon2App::TranslateMainMenu()
{
    if (auto* frame = dynamic_cast<wxFrame*>(GetTopWindow()))
        TranslateMainMenuBar(frame->GetMenuBar(), {ID_CHANGE_CASEINFO, ID_SIMILAR_CASES});
}
