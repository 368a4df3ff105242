#pragma once

// The Analysis menu of the running workstation in the module tests: an item
// chosen as a click chooses it, whether an item is offered, a module opened
// past the menu, and the module document it opened.

#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/StartCommands.h"
#include "workstation/app/commands/ModuleCommands.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/core/ui/DocTemplates.h"

#include <wx/docview.h>
#include <wx/menu.h>

#include <gtest/gtest.h>

// Chooses the item of the module `number` once the menu finds it enabled.
inline void ChooseAnalysisItem(CQuillon2App& app, int number)
{
    wxMenuBar* bar = app.GetMainFrame()->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    const int id = ModuleCommand(number);
    ASSERT_NE(bar->FindItem(id), nullptr) << number;
    bar->GetMenu(1)->UpdateUI();
    ASSERT_TRUE(bar->IsEnabled(id)) << number;
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(app.GetMainFrame());
    app.GetMainFrame()->GetEventHandler()->ProcessEvent(command);
    RunEventLoopFor(600);
}

// Results: whether the Analysis menu offers the item of the module
// `number`, as the menu finds it when it opens.
inline bool AnalysisItemOffered(CQuillon2App& app, int number)
{
    wxMenuBar* bar = app.GetMainFrame()->GetMenuBar();
    if (bar == nullptr || bar->FindItem(ModuleCommand(number)) == nullptr)
        return false;
    bar->GetMenu(1)->UpdateUI();
    return bar->IsEnabled(ModuleCommand(number));
}

// Opens the module `number` past the menu, as a command sent straight to
// the application: the road for a module the menu does not offer.
inline void SendModuleCommand(CQuillon2App& app, int number)
{
    wxCommandEvent command(wxEVT_MENU, ModuleCommand(number));
    app.ProcessEvent(command);
    RunEventLoopFor(600);
}

// Results: the open document of the class; null when none is open.
template <typename Doc>
Doc* OpenDocument(CQuillon2App& app)
{
    for (wxDocument* doc : app.GetDocManager()->GetDocumentsVector())
        if (auto* found = dynamic_cast<Doc*>(doc))
            return found;
    return nullptr;
}
