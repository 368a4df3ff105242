/*
 * Gathers the application's directories, its database pointer and the cart link's devices into a
 * context, runs the download dialog on it modally and then has the start frame refresh its case
 * list.
 */
#include "workstation/download/ui/CaseDownloadCommand.h"

#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/core/ui/CQuillon2App.h"
#include "workstation/core/ui/CStartSplit.h"
#include "workstation/download/ui/CCaseDownLoadDlg.h"
#include "workstation/settings/CSystemSettingStore.h"

void RunCaseDownloadDialog(CQuillon2App& app)
{
    CaseDownloadContext context;
    context.programDir = app.m_appDir;
    context.archiveDir = app.m_archiveDir;
    context.db = &app.m_database;
    context.caseIdAdd = CSystemSettingStore::CaseIDAdd;
    if (app.m_cartLink)
        for (const DEVICE_INFO& device : app.m_cartLink->m_devices.Snapshot())
            context.carts.push_back({device.portName, device.baudRate, device.modelName});
    CCaseDownLoadDlg dialog(app.GetTopWindow(), context);
    // Without an opened source the function ends here, before the dialog is shown or the list
    // refreshed.
    if (!dialog.OpenDownloadSource())
        return;
    dialog.CentreOnParent();
    dialog.ShowModal();
    if (app.m_startFrame)
        app.m_startFrame->RefreshCaseList();
}
