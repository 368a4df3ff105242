#pragma once

// The Analysis menu of the running workstation in the module tests: an item
// chosen as a click chooses it, and the module document it opened.

#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/commands/ModuleCommands.h"
#include "workstation/core/tests/support/ScreenGrab.h"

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

// Results: the open document of the class; null when none is open.
template <typename Doc>
Doc* OpenDocument(CQuillon2App& app)
{
    for (wxDocument* doc : app.GetDocManager()->GetDocumentsVector())
        if (auto* found = dynamic_cast<Doc*>(doc))
            return found;
    return nullptr;
}
