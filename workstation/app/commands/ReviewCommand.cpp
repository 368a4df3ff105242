/*
 * Opens the current case in the 12-lead review, measuring it first through the caliper dialog when
 * that is asked for or needed. RunReview closes the windows that hold a case, checks the analysis
 * files, opens the review document and hooks lead swapping and printing to its pane. A lead swap
 * closes that document, rewrites the recordings and comes back to RunReview through the event
 * loop. The application object carries the shared state: m_reanalysing is 1 while the caliper
 * dialog runs, and m_curModule is 0 for an open review and -1 once it has closed.
 */
#include "workstation/app/commands/ReviewCommand.h"

#include "platform/IniFile.h"
#include "workstation/acquisition/AnalysisStoreSettings.h"
#include "workstation/analysis/AnalysisFileCheck.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/CaseDataReads.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/review/CaliperSession.h"
#include "workstation/review/LeadSwap.h"
#include "workstation/review/ui/CCHANSFrame.h"
#include "workstation/review/ui/CDlgChangeLeads.h"
#include "workstation/review/ui/CDlgScaler.h"
#include "workstation/review/ui/ReviewPrinting.h"
#include "workstation/review/ui/ReviewTexts.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/msgdlg.h>

namespace {

using Store = CSystemSettingStore;

// The lead-system code of a case row; older rows hold words.
int SampleFashionCode(const std::string& text)
{
    if (text == "Wilson")
        return 10;
    if (text == "Frank")
        return 1;
    if (text == "WilsonFrank")
        return 11;
    // Other text is read as the code itself. The last digit matters later: code % 10 is 0 for 10
    // (Wilson) but 1 for both 1 (Frank) and 11 (WilsonFrank).
    return LeadingInt(text);
}

// Runs the caliper dialog. Results: true when the case was re-measured.
bool RunCaliperDialog(CQuillon2App& app, int code, bool autoAccept)
{
    // Raised for the whole life of the dialog and lowered on both paths below; a return added in
    // between would leave it at 1.
    app.m_reanalysing = 1;
    // The case's files named by the store; the dialog works on a stage of them.
    const CasePaths paths = CCaseFolderRead(CurrentCaseFolder()).Paths();
    CDlgScaler dialog(app.GetMainFrame(), paths, code, AnalysisSettingsFromStore(),
                      InterpretationSettingsFromStore(app.m_curCase.CaseSex), autoAccept,
                      app.m_curCase.CasePace == "1");
    // Stays false when the dialog could not open its files, so the caller sees a failure and a
    // cancel alike.
    bool accepted = false;
    if (!dialog.Opened())
        wxMessageBox(ReviewText("IDS_TXT_DATA_ERROR"), "Corvella", wxOK | wxICON_ERROR, app.GetMainFrame());
    else
        accepted = dialog.ShowModal() == wxID_OK;
    app.m_reanalysing = 0;
    return accepted;
}

void SwapLeads(CQuillon2App& app, CWaveDoc* doc, int leads)
{
    CDlgChangeLeads dialog(app.GetMainFrame(), leads);
    if (dialog.ShowModal() != wxID_OK)
        return;
    if (wxMessageBox(ReviewText("IDS_TXT_SWAPCONFIRM"), "Corvella", wxYES_NO | wxICON_QUESTION, app.GetMainFrame()) !=
        wxYES)
        return;
    // The review closes first, saving its edits on the recording they were
    // made on; then the leads are swapped, the case is re-analysed and the
    // review opens again.
    if (wxDocManager* manager = doc->GetDocumentManager())
        manager->CloseDocument(doc);
    // The swapped recording and the Frank leads derived from it go in place
    // together, never one beside the other's old state.
    const int code = SampleFashionCode(app.m_curCase.SampleFasion);
    // Starts as a failure, so if the file set gives up before calling the lambda, the user still
    // gets the error message.
    LeadSwapResult result = LeadSwapResult::ReadFailed;
    bool derived = true;
    std::string why;
    const bool placed = WriteCaseFileSet(
        CurrentCaseFolder(),
        [&](const CasePaths& staged) {
            result = RewriteSwappedLeads(dialog.m_nLeft, dialog.m_nRight, leads, 2048, staged.raw[kWilsonLeads]);
            // The Frank leads are derived from the staged Wilson file, so this has to follow the
            // rewrite. A failed derivation does not stop the swap: it is only logged further down.
            if (result == LeadSwapResult::Rewritten)
                derived = RederiveFrankLeads(leads, staged.raw[kWilsonLeads], staged.raw[kFrankLeads], code % 10 != 0);
            return result == LeadSwapResult::Rewritten;
        },
        &why);
    // The rewrite worked on the stage but the files did not reach the case folder, so it counts as
    // a write failure and takes the same way out.
    if (result == LeadSwapResult::Rewritten && !placed) {
        WriteLog("review: the swapped leads are not put in place: " + why);
        result = LeadSwapResult::WriteFailed;
    }
    if (result == LeadSwapResult::ReadFailed || result == LeadSwapResult::WriteFailed) {
        wxMessageBox(ReviewText("IDS_TXT_SWAPFAILED"), "Corvella", wxOK | wxICON_ERROR, app.GetMainFrame());
        // The review was closed above, so it is opened again on failure too. CallAfter lets this
        // call, which came from the closed review's pane, return first.
        app.CallAfter([&app] { RunReview(app, false); });
        return;
    }
    if (!derived)
        WriteLog("review: the Frank leads could not be derived again after the lead swap");
    // This runs after the function has returned, so the code is captured by value. The leads have
    // changed, hence the measuring comes before the review opens.
    app.CallAfter([&app, code] {
        RunCaliperDialog(app, code, true);
        RunReview(app, false);
    });
}

} // namespace

bool RunCaliperCommand(CQuillon2App& app, int /*mode*/)
{
    if (app.m_curCase.CaseID.empty())
        return false;
    // Set before the dialog, which finds its files through the current case folder.
    SetCurrentCasePaths();
    return RunCaliperDialog(app, SampleFashionCode(app.m_curCase.SampleFasion), false);
}

void RunReview(CQuillon2App& app, bool reanalyse)
{
    if (app.m_curCase.CaseID.empty() || app.GetDocManager() == nullptr) {
        wxMessageBox(ReviewText("IDS_TXT_NOCASE"), "Corvella", wxOK, app.GetMainFrame());
        return;
    }
    SetCurrentCasePaths();
    const int code = SampleFashionCode(app.m_curCase.SampleFasion);
    // Never below 12, even if the code stands for fewer leads.
    const int leads = std::max(12, CCaliperSession::WilsonLeadCount(code));
    // An open review or module saves its edits before the case is measured
    // again; and the review takes the place of the window that held the
    // case, as a module does, never a second one beside it.
    for (wxDocument* open : app.GetDocManager()->GetDocumentsVector()) {
        // Documents with a template index below kTemplateReview, or of another template class,
        // stay open. If a document refuses to close, the whole command stops before anything is
        // measured.
        const auto* tmpl = dynamic_cast<const CMultiDocTemplate*>(open->GetDocumentTemplate());
        if (tmpl != nullptr && tmpl->Index() >= kTemplateReview && !app.GetDocManager()->CloseDocument(open))
            return;
    }
    if (!app.OpenCaseWindowTitle().empty())
        return;
    // Files an analysis cut off left short are analysed again before anything reads them.
    std::string cut;
    bool analysed = false;
    {
        // The read is held only within this block, so it has ended before the caliper dialog works
        // on the same files.
        CCaseFolderRead held;
        std::string why;
        if (!held.Open(CurrentCaseFolder(), &why)) {
            WriteLog("review: " + why);
            wxMessageBox(wxString::FromUTF8(why), "Corvella", wxOK | wxICON_WARNING, app.GetMainFrame());
            return;
        }
        cut = CutAnalysisFile(held.Paths(), kWilsonLeads, leads);
        analysed = HasWilsonAnalysisFiles(held.Paths()) != 0;
    }
    if (!reanalyse && !cut.empty()) {
        WriteLog("review: the analysis of case " + app.m_curCase.CaseID + " is incomplete: " + cut);
        wxMessageBox(ReviewText("IDS_TXT_ANALYSISCUT_AGAIN"), "Corvella", wxOK | wxICON_INFORMATION,
                     app.GetMainFrame());
    }
    // The dialog's result is not used: the review opens after a cancel as well.
    if (reanalyse || !cut.empty() || !analysed)
        RunCaliperDialog(app, code, false);
    if (app.m_startFrame != nullptr) {
        if (wxDocument* start = app.m_startFrame->GetDocument())
            app.GetDocManager()->CloseDocument(start, true);
    }
    app.m_curModule = 0;

    ReviewOpenOptions options;
    // The paths are asked for again because the measuring above may have put new files in place.
    options.paths = CCaseFolderRead(CurrentCaseFolder()).Paths();
    options.settings.SetAxis = Store::SetAxis;
    options.settings.MarkColor = Store::MarkColor;
    options.settings.Remark = Store::Remark;
    // For example 18 leads take the 18-channel setting, 15 to 17 the 15-channel one and 12 to 14
    // the 12-channel one.
    options.settings.DefaultLead = leads >= 18   ? Store::FilterWilsonChan18
                                   : leads >= 15 ? Store::FilterWilsonChan15
                                                 : Store::FilterWilsonChan12;
    options.settings.interpretation = InterpretationSettingsFromStore(app.m_curCase.CaseSex);
    options.pane.programDir = app.m_appDir;
    options.pane.leadCount = leads;
    options.pane.leadSort = Store::LeadSort;
    options.pane.female = app.m_curCase.CaseSex == "1";
    // The name is joined without a separator, so m_appDir must end with a slash.
    options.pane.measureStyle = CIniFile(app.m_appDir + "Settings.ini").GetInt("MEASURE_STYLE", "HORIZONTAL", 1);
    options.pane.checkTime = app.m_curCase.CheckTime;
    options.pane.wordDialog = dynamic_cast<CSelWord*>(app.m_pSelWord);
    options.pane.wordTreeExpand = Store::WordTreeExpand;
    options.pane.wordTreeOrder = Store::WordTreeOrder;
    options.caseId = app.m_curCase.CaseID;
    options.title = app.m_curCase.CaseID + " " + app.m_curCase.CaseName + " " + g_language.GetString("IDS_TXT_289");
    options.database = &app.m_database;
    // Keeps the case row in memory in step with the saved remark, so a later print or review shows
    // the new text.
    options.onRemarkSaved = [&app](const std::string& remark) { app.m_curCase.CaseRemark = remark; };
    options.onClosed = [&app] {
        app.m_curModule = -1;
        // Put off until the closing of the review has finished.
        app.CallAfter([&app] { app.ReopenStartPage(); });
    };
    CWaveDoc* doc = OpenReviewDocument(*app.GetDocManager(), options);
    // The start page was closed above, so without reopening it here the user would be left with no
    // page at all.
    if (doc == nullptr) {
        app.m_curModule = -1;
        app.ReopenStartPage();
        return;
    }
    doc->Pane()->onSwapLeads = [&app, doc, leads] { SwapLeads(app, doc, leads); };
    // The print context is built at each print, so it takes the case row as it is then, with a
    // remark saved meanwhile.
    doc->Pane()->onPrint = [&app, doc](ReviewOutput what) {
        RunReviewOutput({app.m_appDir, app.m_curCase, app.m_reportFiles, app.m_reportKinds}, *doc->Pane(), what);
    };
}
