// The application's Database Management command: the case manager on the
// program's own database and settings.

#include "platform/ProgramFolder.h"
#include "workstation/casestore/ui/CCaseManage.h"
#include "workstation/core/ui/CQuillon2App.h"
#include "workstation/core/ui/CMainFrame.h"
#include "workstation/settings/CSystemSettingStore.h"

// Found by the application under this unmangled name (it cannot link the
// case store's windows itself: they sit above it).
extern "C" void CorvellaRunCaseManager(CQuillon2App* program)
{
    CQuillon2App& app = *program;
    if (!app.m_database.IsOpen())
        return;
    CaseManagerContext context;
    context.db = &app.m_database;
    context.programDir = GetProgramFolder() + "/";
    context.currentCase = &app.m_curCase;
    context.doctorSignPath = &app.m_doctorSignPath;
    context.offices.assign(std::begin(app.m_officeNames), std::end(app.m_officeNames));
    context.physicians.assign(std::begin(app.m_physicianNames), std::begin(app.m_physicianNames) + 10);
    context.showAgeDays = CSystemSettingStore::AgePre == 1;
    context.exportFolder = CSystemSettingStore::PrintSavePath;
    CCaseManage window(app.GetMainFrame(), context);
    window.ShowModal();
}
