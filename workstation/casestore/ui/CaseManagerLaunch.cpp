// The application's Database Management command: the case manager on the
// program's own database and settings.

#include "workstation/casestore/ui/CaseManagerLaunch.h"

#include "platform/ProgramFolder.h"
#include "workstation/casestore/ui/CCaseManage.h"
#include "workstation/core/ui/CQuillon2App.h"
#include "workstation/core/ui/CMainFrame.h"
#include "workstation/settings/CSystemSettingStore.h"

void RunCaseManager(CQuillon2App& app)
{
    // Without an open database the command ends silently.
    if (!app.m_database.IsOpen())
        return;
    CaseManagerContext context;
    // Database, current case and signature path go in as pointers to the application's own
    // members, which must outlive the modal window.
    context.db = &app.m_database;
    context.programDir = GetProgramFolder() + "/";
    context.currentCase = &app.m_curCase;
    context.doctorSignPath = &app.m_doctorSignPath;
    context.offices.assign(std::begin(app.m_officeNames), std::end(app.m_officeNames));
    // Only the first ten physician names are taken, so the array must hold at least ten; the
    // office names are taken whole.
    context.physicians.assign(std::begin(app.m_physicianNames), std::begin(app.m_physicianNames) + 10);
    context.showAgeDays = CSystemSettingStore::AgePre == 1;
    context.exportFolder = CSystemSettingStore::PrintSavePath;
    CCaseManage window(app.GetMainFrame(), context);
    window.ShowModal();
}
