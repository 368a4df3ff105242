// The application's Database Management command: the case manager on the
// program's own database and settings.

#include "workstation/app/commands/CaseManagerLaunch.h"

#include "platform/ProgramFolder.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/casestore/ui/CCaseManage.h"
#include "workstation/settings/CSystemSettingStore.h"

// Builds the window's context from the application, runs it, then acts on its result. The current
// case and signature path go in as pointers, so the window works on the application's own values.
void RunCaseManager(CQuillon2App& app)
{
    if (!app.m_database.IsOpen())
        return;
    CaseManagerContext context;
    context.db = &app.m_database;
    context.programDir = GetProgramFolder() + "/";
    context.currentCase = &app.m_curCase;
    context.doctorSignPath = &app.m_doctorSignPath;
    context.offices.assign(std::begin(app.m_officeNames), std::end(app.m_officeNames));
    // Only the first ten physician names are handed over.
    context.physicians.assign(std::begin(app.m_physicianNames), std::begin(app.m_physicianNames) + 10);
    context.showAgeDays = CSystemSettingStore::AgePre == 1;
    context.exportFolder = CSystemSettingStore::PrintSavePath;
    context.customNames = {CSystemSettingStore::Custom1, CSystemSettingStore::Custom2, CSystemSettingStore::Custom3,
                           CSystemSettingStore::Custom4};
    context.refreshCaseList = [&app] {
        if (app.m_startFrame != nullptr)
            app.m_startFrame->RefreshCaseList();
    };
    // Answers with the title of the open case window when the asked case is the current one, and
    // with an empty string for other cases.
    context.windowHolding = [&app](const std::string& caseId) {
        return caseId == app.m_curCase.CaseID ? app.OpenCaseWindowTitle().ToStdString(wxConvUTF8) : std::string();
    };
    int result = 0;
    {
        // The scope destroys the window before a follow-up command can open the next dialog.
        CCaseManage window(app.GetMainFrame(), context);
        result = window.ShowModal();
    }
    if (result == kCaseManagerResample) {
        // A new recording of the selected patient: New Patient takes the
        // patient data from the current case.
        app.m_resampleMode = 1;
        // ProcessEvent runs the command at once, so the resample mode has to be set before it.
        wxCommandEvent command(wxEVT_MENU, wxID_NEW);
        app.ProcessEvent(command);
    }
}
