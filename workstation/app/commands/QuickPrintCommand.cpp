/*
 * Collects what the quick print dialog needs from the application object, the settings store and
 * the case's XML file into one context, then opens the dialog on it. The case ID is checked before
 * anything else because the folder path and the XML path are both built from it. A refused case is
 * told to the user here, since the caller gets no result.
 */
#include "workstation/app/commands/QuickPrintCommand.h"

#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/casestore/CaseInfoXml.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/FileUtils.h"
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/report/CPrinterDC.h"
#include "workstation/report/PrinterChoice.h"
#include "workstation/reportpages/ui/CQuickPrintDlg.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <memory>

void RunQuickPrintCommand(CQuillon2App& app)
{
    const std::string caseId = app.m_curCase.CaseID;
    // The case ID names a folder: only a plain name is taken.
    if (caseId.empty() || !IsPlainFileName(caseId)) {
        app.TellNotAvailable("quick print without a chosen case");
        return;
    }
    CQuickPrintDlg::Context context;
    context.qcase.caseFolder = app.m_archiveDir + "/" + caseId;
    context.qcase.info = app.m_curCase;
    context.qcase.xmlId = GetCaseIdFromXml(context.qcase.caseFolder + "/" + caseId + ".xml");
    context.qcase.pages = PrintContextFromStore();
    context.qcase.pages.deviceModel = app.m_deviceModel;
    context.qcase.pages.programDir = app.m_appDir;
    context.qcase.pages.doctorSignPicture = app.m_doctorSignPath;
    // The registry is filled before it is handed on, and shared ownership lets the page source
    // keep it after this function returns.
    auto modules = std::make_shared<CModuleRegistry>();
    RegisterModuleEntries(*modules);
    context.qcase.modules = ModuleQuickPrintPages(modules);
    context.settings.saveFolder = CSystemSettingStore::PrintSavePath;
    context.settings.fileSaveName = CSystemSettingStore::FileSaveName;
    context.settings.smallBk = CSystemSettingStore::SmallBk != 0;
    // Quick print makes A4 pages whatever the paper setting.
    context.settings.paper = 0;
    context.settings.printerPdf.enabled = CSystemSettingStore::UsePrinterPDF != 0;
    context.settings.printerPdf.programDir = app.m_appDir;
    // Only the printer's name is kept; the device is let go when this if ends. Without a device
    // the name stays as the context was made with.
    if (auto printer = CreateReportPrinterDC(app.m_appDir, 1, 9))
        context.settings.printer = printer->PrinterName();
    context.text = [](const std::string& key) { return g_language.GetString(key); };
    context.choosePrinter = CSystemSettingStore::SelectPrinter != 0;
    RunQuickPrintDialog(app.GetMainFrame(), std::move(context));
}
