/*
 * Runs the download dialog with the application's settings and a snapshot of the connected carts.
 * Afterwards it reads the last downloaded case back from the database into the current case, and
 * then updates the start page. The current case has to be set before SelectCurrentCase is called.
 */
#include "workstation/app/commands/CaseDownloadCommand.h"

#include "platform/AdoRecordset.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/download/ui/CCaseDownLoadDlg.h"
#include "workstation/settings/CSystemSettingStore.h"

void RunCaseDownloadDialog(CQuillon2App& app)
{
    CaseDownloadContext context;
    context.programDir = app.m_appDir;
    context.archiveDir = app.m_archiveDir;
    context.db = &app.m_database;
    context.caseIdAdd = CSystemSettingStore::CaseIDAdd;
    context.calculateVcg = app.m_calcVcg != 0;
    // Without a cart link the list stays empty and the dialog opens all the same.
    if (app.m_cartLink)
        for (const DEVICE_INFO& device : app.m_cartLink->m_devices.Snapshot())
            context.carts.push_back({device.portName, device.baudRate, device.modelName});
    CCaseDownLoadDlg dialog(app.GetTopWindow(), context);
    // If the source cannot be opened, the command ends here without showing the dialog.
    if (!dialog.OpenDownloadSource())
        return;
    dialog.CentreOnParent();
    dialog.ShowModal();
    if (dialog.Downloaded()) {
        // The last case downloaded becomes the current case.
        CADORecordset rs(app.m_database);
        CASE_INFO info;
        // The current case changes only when the row is found and read completely; otherwise the
        // previous one stays.
        if (rs.Open("SELECT * FROM CaseManage WHERE CaseID = ?", {dialog.LastCaseId()}) && !rs.IsEOF() &&
            ReadCaseRecord(rs, info))
            CopyCaseInfoFields(app.m_curCase, info, app.m_appDir, app.m_doctorSignPath);
    }
    // The list is refreshed even when nothing was downloaded, but the selection moves only after a
    // download.
    if (app.m_startFrame) {
        app.m_startFrame->RefreshCaseList();
        if (dialog.Downloaded())
            app.m_startFrame->SelectCurrentCase();
    }
}
