/*
 * Fills the table of command callbacks with the functions that open the program's dialogs and
 * windows, and makes the word-selection dialog on request. The constructor only stores functions,
 * so no window opens until a command calls its entry with the application. The dialog is shared
 * through m_pSelWord, which is set back to null when the dialog is destroyed.
 */
#include "workstation/app/CorvellaProgram.h"

#include "workstation/app/CMainFrame.h"
#include "workstation/app/commands/AcquisitionCommands.h"
#include "workstation/app/commands/CaseDownloadCommand.h"
#include "workstation/app/commands/CaseManagerLaunch.h"
#include "workstation/app/commands/ModuleCommands.h"
#include "workstation/app/commands/QuickPrintCommand.h"
#include "workstation/app/commands/ReviewCommand.h"
#include "workstation/app/commands/SettingsCommands.h"
#include "workstation/report/ui/CSelWord.h"

CCorvellaProgram::CCorvellaProgram()
{
    m_commandWindows.caseDownload = RunCaseDownloadDialog;
    m_commandWindows.caseManager = RunCaseManager;
    m_commandWindows.systemSettings = [](CQuillon2App& app) { RunSystemSettings(app); };
    m_commandWindows.factorySettings = RunFactorySettings;
    m_commandWindows.userSettings = RunUserSettings;
    JoinAcquisitionWindows(m_commandWindows);
    // The entry passes only the application, so the lambda fixes RunReview's second argument at
    // false.
    m_commandWindows.review = [](CQuillon2App& app) { RunReview(app, false); };
    m_commandWindows.caliperDialog = RunCaliperCommand;
    m_commandWindows.quickPrint = RunQuickPrintCommand;
    JoinModuleCommands(m_commandWindows);
}

void CCorvellaProgram::CreateWordSelectionDialog()
{
    // The main frame becomes the parent, so it has to exist before this runs.
    auto* dialog = new CSelWord(GetMainFrame());
    dialog->OnInitDialog();
    dialog->Hide();
    // It goes with the main frame, before shut-down would destroy it.
    dialog->Bind(wxEVT_DESTROY, [this, dialog](wxWindowDestroyEvent& event) {
        // Destroy events of child controls travel up to this handler too; without the test, the
        // first child destroyed would clear the pointer.
        if (event.GetEventObject() == dialog)
            m_pSelWord = nullptr;
        event.Skip();
    });
    m_pSelWord = dialog;
}
