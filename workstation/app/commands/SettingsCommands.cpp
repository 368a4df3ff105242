/*
 * Runs the settings dialogs modally over the main window. The system settings dialog gets a host
 * of plain values and callbacks, through which it changes the language, passes on the import mode,
 * refreshes the case list and starts a backup or a restore. The callbacks act while the dialog is
 * open, whereas the stored settings reach the application object only after OK.
 */
#include "workstation/app/commands/SettingsCommands.h"

#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/casestore/CaseBackup.h"
#include "workstation/casestore/ui/CResumeBKDlg.h"
#include "workstation/core/UserMessages.h"
#include "workstation/core/ui/UserMessageEvent.h"
#include "workstation/settings/ui/CDlgFactorySet.h"
#include "workstation/settings/ui/CDlgUserSet.h"
#include "workstation/settings/ui/CSystemSettingDlg.h"

#include <wx/stdpaths.h>

bool BackupFromSettingsPage(const std::string& programDir, const std::string& folder)
{
    std::string source = programDir;
    // "/opt/app/" becomes "/opt/app", while a lone "/" is kept, since cutting it would leave an
    // empty path.
    if (source.size() > 1 && source.back() == '/')
        source.pop_back();
    return BackupCaseDatabase(source, folder, MakeBackupName(), 1) == 1;
}

void RunSystemSettings(CQuillon2App& app, bool openOnImportPage)
{
    SettingsDialogHost host;
    host.programDir = app.m_appDir;
    host.documentsFolder = wxStandardPaths::Get().GetDocumentsDir().utf8_string();
    host.defaultLanguage = app.m_defaultLanguage;
    host.deviceModel = app.m_deviceModel;
    host.language = [&app](const std::string& language) {
        app.SetLanguage(language, true);
        app.m_language = language;
    };
    // The message is posted, not sent, so the main window handles it later from its event loop.
    host.importMode = [&app](int mode) {
        if (app.GetMainFrame())
            PostUserMessage(app.GetMainFrame(), WM_AUTOIMPORT, mode, 0);
    };
    host.refreshCaseList = [&app] {
        if (app.m_startFrame)
            app.m_startFrame->RefreshCaseList();
    };
    // Captures a copy of the folder name instead of the application object, so the job does not
    // depend on it.
    host.backupDatabase = [programDir = app.m_appDir](const std::string& folder) {
        return BackupFromSettingsPage(programDir, folder);
    };
    host.restoreDatabase = [&app](int method, const std::string& folder) {
        if (!app.m_database.IsOpen())
            return;
        CResumeBKDlg restore(app.GetMainFrame(), app.m_database, folder, method);
        restore.ShowModal();
        // The list is refreshed however the restore dialog ended.
        if (app.m_startFrame)
            app.m_startFrame->RefreshCaseList();
    };
    CSystemSettingDlg dialog(app.GetMainFrame(), host);
    dialog.m_openOnImportPage = openOnImportPage ? 1 : 0;
    if (openOnImportPage)
        dialog.ShowPage(SettingsPage::Import);
    if (dialog.ShowModal() == wxID_OK) {
        app.m_hospitalName = CSystemSettingStore::HospitalName;
        app.CopySettingsFromStore();
    }
}

void RunFactorySettings(CQuillon2App& app)
{
    CDlgFactorySet dialog(app.GetMainFrame(), app.m_appDir);
    dialog.ShowModal();
}

void RunUserSettings(CQuillon2App& app)
{
    CDlgUserSet dialog(app.GetMainFrame(), app.m_appDir);
    dialog.ShowModal();
}
