/*
 * Joins the acquisition dialogs and the steps after a recording to the application's command
 * table. The new-case and sampling-type dialogs hand their choices back as an acquisition plan in
 * a NewCase result. The other steps read the application's plan and current case, so these must
 * describe the recording before measurement, beat-file removal or derivation is called. Changes to
 * the case files run through WriteCaseFileSet on staged paths.
 */
#include "workstation/app/commands/AcquisitionCommands.h"

#include "workstation/acquisition/CaseMeasurement.h"
#include "workstation/acquisition/StoreSettings.h"
#include "workstation/acquisition/ui/CCollectFrm.h"
#include "workstation/acquisition/ui/CDlgSelSmpType.h"
#include "workstation/acquisition/ui/CUpgrade.h"
#include "workstation/analysis/FrankDerivation.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/casestore/ui/CCaseTabDlg.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/interchange/ui/CDlgDownloadCase.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/msgdlg.h>
#include <wx/utils.h>

namespace {

using Store = CSystemSettingStore;

// Collects what the new-case dialog needs from the application. The database goes in as a pointer,
// so the application must outlive the context.
NewCaseContext ContextOf(CQuillon2App& app)
{
    NewCaseContext context;
    context.db = &app.m_database;
    context.programDir = app.m_appDir;
    context.archiveDir = app.m_archiveDir;
    context.resampleMode = app.m_resampleMode != 0;
    context.physicianNames.assign(std::begin(app.m_physicianNames), std::end(app.m_physicianNames));
    context.physicianPhones.assign(std::begin(app.m_physicianPhones), std::end(app.m_physicianPhones));
    context.physicianIndex = app.m_physicianIndex;
    context.officeNames.assign(std::begin(app.m_officeNames), std::end(app.m_officeNames));
    context.officeIndex = app.m_officeIndex;
    for (int k = 0; k < 4; ++k) {
        context.customCaptions[k] = app.m_customCaptions[k];
        context.customIndex[k] = app.m_customIndex[k];
    }
    context.customItems = app.m_customItems;
    return context;
}

// The initialisers are matched by position, so their order must follow the declaration of
// AcquisitionWindowContext. The two callbacks hold a reference to the application and ask for the
// main frame when called, not when the context is built.
AcquisitionWindowContext AcquisitionContextOf(CQuillon2App& app)
{
    AcquisitionWindowContext context {app.m_database,
                                      app.m_curCase,
                                      app.m_plan,
                                      app.m_cartLink,
                                      app.m_deviceModel,
                                      app.m_busy,
                                      app.m_acquisitionOpen,
                                      app.m_printPowerFilter,
                                      app.m_printBaseFilter,
                                      app.m_printEmgFilter,
                                      app.m_demoPlayback,
                                      app.m_appDir,
                                      app.m_archiveDir,
                                      [&app]() -> wxMDIParentFrame* { return app.GetMainFrame(); },
                                      [&app] { app.TranslateMainMenu(); }};
    return context;
}

// Returns -1 when the dialog could not be prepared, 0 when the user cancels and 1 on OK. The
// result and the application's report fields are written only in the last case, so a cancelled
// dialog leaves them as they were.
int RunNewCaseDialog(CQuillon2App& app, const CASE_INFO* stored, const std::string& remark,
                     CommandWindows::NewCase& result)
{
    CCaseTabDlg dialog(app.GetMainFrame(), ContextOf(app), 0, stored != nullptr ? 1 : 0, stored, remark);
    std::string error;
    // Preparation is checked before the dialog is shown: without a case number there is nothing to
    // fill in, so the reason is logged and the user gets a message.
    if (!dialog.Prepared(error)) {
        WriteLog("new-case dialog: " + error);
        app.TellKey("IDS_TXT_NOCASEID", "No case number could be given to the new case.");
        return -1;
    }
    if (dialog.ShowModal() != wxID_OK)
        return 0;
    const CCaseInfoDlg& page = *dialog.m_pInfoPage;
    result.record = page.m_caseInfo;
    result.remark = dialog.m_pExPage->m_remark;
    result.demo = page.m_sampleType;
    // Starts from a fresh plan, so a lead system that was not chosen keeps the plan's default
    // values and nothing is carried over from an earlier case.
    AcquisitionPlan plan;
    plan.m_firstPart = page.m_order;
    plan.m_deriveVcg = page.m_calcFrank;
    if (page.m_wilsonType != 0) {
        plan.m_wilsonLeadCode = page.m_wilsonType;
        plan.m_wilsonTimed = page.m_wilsonLimit;
        plan.m_wilsonSeconds = page.m_wilsonTime;
    }
    if (page.m_frank == 1) {
        plan.m_frankOn = 1;
        plan.m_frankTimed = page.m_frankLimit;
        plan.m_frankSeconds = page.m_frankTime;
    }
    result.plan = plan;
    // With a Wilson type of 0 and Frank off this is false, which lets the caller tell an OK
    // without leads from one with a plan to record.
    result.leadChosen = page.m_wilsonType != 0 || page.m_frank != 0;
    // Copies the four custom fields of the record to the application's numbered report fields: k =
    // 2 takes Custom3.
    for (int k = 0; k < 4; ++k)
        app.m_reportCustom[k] = k == 0   ? result.record.Custom1
                                : k == 1 ? result.record.Custom2
                                : k == 2 ? result.record.Custom3
                                         : result.record.Custom4;
    return 1;
}

} // namespace

void JoinAcquisitionWindows(CommandWindows& windows)
{
    windows.newCaseDialog = RunNewCaseDialog;
    // Asks only for the leads, times and pace. On OK it replaces the plan and the pace in the
    // result and leaves its other fields alone; on cancel it returns 0 and changes nothing.
    windows.samplingTypeDialog = [](CQuillon2App& app, CommandWindows::NewCase& result) {
        CDlgSelSmpType dialog(app.GetMainFrame(), app.m_appDir);
        if (dialog.ShowModal() != wxID_OK)
            return 0;
        AcquisitionPlan plan;
        if (dialog.m_nWilsonLeads != 0) {
            plan.m_wilsonLeadCode = dialog.m_nWilsonLeads;
            plan.m_wilsonTimed = dialog.m_bWilsonTimed;
            plan.m_wilsonSeconds = dialog.m_nWilsonSeconds;
        }
        if (dialog.m_bFrank == 1) {
            plan.m_frankOn = 1;
            plan.m_frankTimed = dialog.m_bFrankTimed;
            plan.m_frankSeconds = dialog.m_nFrankSeconds;
        }
        plan.m_firstPart = dialog.m_nFirstPart;
        plan.m_deriveVcg = dialog.m_bDeriveVcg;
        result.plan = plan;
        result.record.CasePace = dialog.m_strPace;
        return 1;
    };
    // Reports true when an acquisition window came back and false when the call returned null.
    windows.acquisitionPart = [](CQuillon2App& app) {
        return OpenAcquisitionWindow(AcquisitionContextOf(app)) != nullptr;
    };
    windows.measurement = [](CQuillon2App& app) {
        wxBusyCursor busy;
        const InterpretationSettings interpretation = InterpretationSettingsFromStore(app.m_curCase.CaseSex);
        // The Wilson lead code counts only when the plan's Wilson state is 3; otherwise code 0
        // goes into the lead count. Frank data is included when its own state is 3 or when the
        // application is set to calculate the VCG.
        const int code = app.m_plan.m_wilsonState == 3 ? app.m_plan.m_wilsonLeadCode : 0;
        const bool frank = app.m_plan.m_frankState == 3 || app.m_calcVcg != 0;
        std::string why;
        if (!MeasureRecordedCase(app.m_archiveDir + "/" + app.m_curCase.CaseID, LeadCountOfCode(code), frank,
                                 AnalysisSettingsFromStore(), interpretation, &why)) {
            // A failed measurement is logged and shown, with the reason on a line of its own. The
            // built-in English text is used when the language table returns an empty string.
            WriteLog("measurement after the recording of " + app.m_curCase.CaseID + " did not complete: " + why);
            const std::string text = g_language.GetString("IDS_TXT_MEASURE_NOTSAVED");
            wxMessageBox(wxString::FromUTF8((text.empty() ? "The analysis of the recording could not be saved (the "
                                                            "recording is kept):"
                                                          : text) +
                                            "\n" + why),
                         "Corvella", wxOK | wxICON_ERROR, app.GetMainFrame());
        }
    };
    // Changes of the recorded case go in place through a stage of its folder.
    windows.removeEmptyBeatFiles = [](CQuillon2App& app) {
        std::string why;
        // The callback works on the staged paths, not on the case folder itself. Its return value
        // tells WriteCaseFileSet whether the step succeeded; a failure of the whole change goes to
        // the log without a message to the user.
        if (!WriteCaseFileSet(
                app.m_archiveDir + "/" + app.m_curCase.CaseID,
                [](const CasePaths& staged) {
                    RemoveEmptyBeatFiles(staged);
                    return true;
                },
                &why))
            WriteLog("the empty beat files of " + app.m_curCase.CaseID + " are not removed: " + why);
    };
    windows.deriveVcg = [](CQuillon2App& app) {
        // The lead count is worked out first and captured by value. Inside the stage the
        // derivation gets the Wilson and Frank raw files, and only a result of 1 counts as
        // success.
        const int leads = LeadCountOfCode(app.m_plan.m_wilsonLeadCode);
        WriteCaseFileSet(app.m_archiveDir + "/" + app.m_curCase.CaseID, [leads](const CasePaths& staged) {
            return DeriveVcgFromEcg(leads, staged.raw[kWilsonLeads], staged.raw[kFrankLeads]) == 1;
        });
    };
    windows.firmwareUpgrade = [](CQuillon2App& app) {
        // The link is created on first need and stays with the application, so later commands find
        // the same one.
        if (!app.m_cartLink) {
            app.m_cartLink = std::make_unique<CCartLinkHost>();
            app.m_cartLink->appDir = app.m_appDir;
        }
        {
            // The upgrade looks at the ports itself; a port search still
            // probing them would answer in its place.
            wxBusyCursor busy;
            // The enclosing scope ends the busy cursor before the upgrade dialog opens.
            app.m_cartLink->WaitForPortSearch(30000);
        }
        return RunFirmwareUpgradeDialog(app.GetMainFrame(), *app.m_cartLink);
    };
    windows.importDialog = [](CQuillon2App& app) {
        CDlgDownloadCase dialog(nullptr, app.m_appDir, ImportSettings::FromStore(app.m_appDir), &app.m_importLog);
        // Set before the dialog is shown, since imports happen while it is open. The case list is
        // refreshed only while no module is current (index -1) and the start frame exists.
        dialog.onImported = [&app](const std::vector<std::string>&) {
            if (app.m_curModule == -1 && app.m_startFrame != nullptr)
                app.m_startFrame->RefreshCaseList();
        };
        dialog.ShowModal();
    };
}
