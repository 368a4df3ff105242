/*
 * Turns what the review shows into paper, a preview, a report file or a PDF to send.
 * RunReviewOutput is the entry: it takes a private copy of the case, gathers the report from that
 * copy and the pane, and then picks the custom template or the built-in page. The same report and
 * case state go on to the printing, file and PDF steps, so they work on one reading of the case.
 * The settings are read from the store at the moment each step needs them. A report that fails
 * ends in a log line, a status text and a box.
 */
#include "workstation/review/ui/ReviewPrinting.h"

#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/core/UserMessages.h"
#include "workstation/report/CPrinterDC.h"
#include "workstation/report/PrinterChoice.h"
#include "workstation/report/ReportExportSupport.h"
#include "workstation/report/ReportFieldTexts.h"
#include "workstation/report/ui/PrinterPick.h"
#include "workstation/review/PrintStyle.h"
#include "workstation/reportpages/ReportFiles.h"
#include "workstation/reportpages/ui/CQuickPrintDlg.h"
#include "workstation/review/ReviewModel.h"
#include "workstation/review/WaveViewModel.h"
#include "workstation/review/ui/CChanView.h"
#include "workstation/review/ui/CChanWaveView.h"
#include "workstation/review/ui/ReviewTexts.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <filesystem>

namespace {

using Store = CSystemSettingStore;

// A language text, or the English words when the language file lacks it.
wxString TextOr(const char* key, const char* english)
{
    const wxString text = ReviewText(key);
    return text.IsEmpty() ? wxString::FromUTF8(english) : text;
}

// The plain string form of a language text, without a fallback; the preview dialogs take this
// function as their source of texts.
std::string LanguageText(const std::string& key)
{
    return g_language.GetString(key);
}

// A report not made says so and why in the status bar, where the "made"
// of an earlier report must not stay, and in one box over the pane.
void ShowNotMade(CChanView& pane, const std::string& why, bool sentPdf = false)
{
    const ReportNotMadeTexts texts = MakeReportNotMadeTexts(why, sentPdf);
    // Posted before the box, which blocks until the user closes it, so the status bar is already
    // right while the box is open.
    PostStatusText(texts.status);
    wxMessageBox(wxString::FromUTF8(texts.box), "Corvella", wxOK | wxICON_ERROR, &pane);
}

// Why a report is not made: a change of the case since the review read it
// in the user's words, else `error`.
std::string NotMadeReason(CaseSaveOutcome outcome, const std::string& error)
{
    // An empty reason means the outcome is no refusal that has words of its own, and the technical
    // error is shown instead.
    const std::string reason = CaseRefusalReason(outcome);
    return reason.empty() ? error : reason;
}

// The same for a change the review's own files tell.
std::string ChangeReason(CaseFolderChange change)
{
    switch (change) {
    case CaseFolderChange::Restored:
        return LanguageText("IDS_TXT_WHY_RESTORED");
    case CaseFolderChange::Downloaded:
        return LanguageText("IDS_TXT_WHY_DOWNLOADED");
    case CaseFolderChange::Removed:
        return LanguageText("IDS_TXT_WHY_REMOVED");
    // None comes here too: the caller has already found the opened files no longer current, so a
    // change that cannot be told apart is reported as a new analysis.
    case CaseFolderChange::None:
    case CaseFolderChange::Analysed:
        break;
    }
    return LanguageText("IDS_TXT_WHY_REANALYSED");
}

// The report file of the report folder, when the settings ask for it; one
// not made says why in the status bar and a box, as a paper print does.
void WriteReportFile(const ReviewReport& report, CCaseReadState& state, CChanView& pane,
                     const ReviewTemplateJob* job = nullptr)
{
    ReviewFileSettings settings;
    settings.saveFolder = Store::PrintSavePath;
    settings.picType = Store::PicRptType;
    settings.fileSaveName = Store::FileSaveName;
    settings.smallBk = Store::SmallBk != 0;
    settings.writeAecg = Store::CreateaEcg != 0;
    settings.caseState = &state;
    // This offset counts bytes, not sample frames; GatherReviewReport divides the same value to
    // get a frame number.
    settings.byteOffset = static_cast<int64_t>(pane.GetWavePane()->GetStartOffset());
    // Null when Print calls, set when PrintTemplate does, so that the file follows the page that
    // went to paper.
    settings.templateJob = job;
    ReviewFileOutcome outcome;
    std::string error;
    CReportProgress progress(TextOr("IDS_TXT_PRINT", "Printing...").utf8_string());
    const bool made = WriteReviewReportFile(report, settings, std::string(), outcome, error);
    progress.Made(made);
    if (made) {
        WriteLog("review: report file " + outcome.report);
        progress.End(TextOr("IDS_TXT_PRINTSUCCEED", "The report was made.").utf8_string());
        // The hospital system finds the report by the XML beside it.
        if (!outcome.infoRefused.empty())
            wxMessageBox(TextOr("IDS_TXT_INFOXML_NOTMADE", "The report was made, but the measurement XML beside it "
                                                           "was not:") +
                             "\n" + wxString::FromUTF8(outcome.infoRefused),
                         "Corvella", wxOK | wxICON_WARNING, &pane);
        return;
    }
    WriteLog("review: no report file: " + error);
    // The reason from saving to the case goes before the general error, since it tells the user
    // what happened to the case.
    const std::string why = NotMadeReason(outcome.caseSave, error);
    progress.End(MakeReportNotMadeTexts(why).status);
    ShowNotMade(pane, why);
}

// The printer of the report: the one of Printers.ini (empty: the default
// one), or the user's choice when the settings ask for it at each print.
// Results: false when the user cancelled the choice.
bool ReportPrinter(const ReviewOutputContext& context, CChanView& pane, std::string& printer)
{
    // The printer DC is made here only to learn the printer's name. When none can be made,
    // `printer` keeps the caller's value, which is empty in both callers.
    if (auto dc = CreateReportPrinterDC(context.programDir, 1, Store::A4 != 0 ? 13 : 9))
        printer = dc->PrinterName();
    // With the setting off, the name found above is taken without a question; with it on, the
    // dialog gets that name and the result is the user's answer.
    return Store::SelectPrinter == 0 || ChooseReportPrinter(&pane, printer);
}

// Prints the custom template. With NoPaper set, no printer is asked for and at most the report
// file is written. Otherwise the file comes after the paper and only when printing succeeded, so a
// failed print or a cancelled printer choice leaves no file. Unlike Print, it does not ask about a
// long conclusion, because that check is for the built-in page.
void PrintTemplate(const ReviewOutputContext& context, CChanView& pane, const ReviewTemplateJob& job,
                   const ReviewReport& report, CCaseReadState& state)
{
    WriteLog("OnFilePrint in");
    if (Store::NoPaper != 0) {
        if (Store::PrintPic != 0)
            WriteReportFile(report, state, pane, &job);
        WriteLog("OnFilePrint out");
        return;
    }
    std::string printer;
    if (!ReportPrinter(context, pane, printer)) {
        WriteLog("OnFilePrint out");
        return;
    }
    int printJob = 0;
    std::string error;
    if (!PrintReviewTemplate(job, printer, printJob, error)) {
        WriteLog("review: printing failed: " + error);
        ShowNotMade(pane, error);
    } else if (Store::PrintPic != 0) {
        WriteReportFile(report, state, pane, &job);
    }
    WriteLog("OnFilePrint out");
}

// Asks only when the conclusion does not fit; the result is true when the output may go on.
bool AskWhenConclusionTooLong(wxWindow* parent, const ReviewReport& report)
{
    if (ReviewConclusionFits(report))
        return true;
    return wxMessageBox(
               TextOr("IDS_TXT_DIAGNOSERECTTIP", "The conclusion is longer than its place on the page. Print anyway?"),
               "Corvella", wxYES_NO | wxICON_QUESTION, parent) == wxYES;
}

// The built-in page's counterpart of PrintTemplate, with the same order of paper first and file
// second. The file-only way with NoPaper does not ask about a long conclusion.
void Print(const ReviewOutputContext& context, CChanView& pane, const ReviewReport& report, CCaseReadState& state)
{
    WriteLog("OnFilePrint in");
    if (Store::NoPaper != 0) {
        if (Store::PrintPic != 0)
            WriteReportFile(report, state, pane);
        WriteLog("OnFilePrint out");
        return;
    }
    std::string printer;
    // The printer is chosen first, so a user who cancels that choice is not asked about the
    // conclusion as well.
    if (!ReportPrinter(context, pane, printer) || !AskWhenConclusionTooLong(&pane, report)) {
        WriteLog("OnFilePrint out");
        return;
    }
    int job = 0;
    std::string error;
    // The name of the print job: case ID and patient name with a space between.
    const std::string title = report.data.patient.CaseID + " " + report.data.patient.CaseName;
    if (!PrintReviewReport(report, printer, title, job, error)) {
        WriteLog("review: printing failed: " + error);
        ShowNotMade(pane, error);
    } else if (Store::PrintPic != 0) {
        WriteReportFile(report, state, pane);
    }
    WriteLog("OnFilePrint out");
}

void Send(const ReviewOutputContext& context, CChanView& pane, const ReviewReport& report, CCaseReadState& state)
{
    // The count is read from the private copy of the case. A case without an earlier PDF goes on
    // without a question.
    if (ReviewReportCount(state) > 0 &&
        wxMessageBox(TextOr("IDS_TXT_REPORTTIP", "A PDF report of this case was made before. Make another one?"),
                     "Corvella", wxOK | wxCANCEL | wxICON_QUESTION, &pane) != wxOK)
        return;
    ReviewTemplateJob job;
    // RunReviewOutput does not gather a template for Send, so it is done here. The length question
    // below is left out when a template is used.
    const bool custom = GatherReviewTemplate(pane, report, CCaseReadStateDoor::Paths(state), job);
    if (!custom && !AskWhenConclusionTooLong(&pane, report))
        return;
    const bool single = Store::SingleReport != 0;
    ReviewSendOutcome outcome;
    std::string error;
    CReportProgress progress(TextOr("IDS_TXT_PRINT", "Printing...").utf8_string());
    // A null job selects the built-in page; otherwise the template gathered above is used.
    const bool made = MakeReviewPdfReport(report, state, single, outcome, error, custom ? &job : nullptr);
    progress.Made(made);
    if (!made) {
        WriteLog("review: the PDF report was not made: " + error);
        const std::string why = NotMadeReason(outcome.caseSave, error);
        progress.End(MakeReportNotMadeTexts(why).status);
        ShowNotMade(pane, why, true);
        return;
    }
    // Made and sent, but its count could not go into the case.
    if (const char* key = CaseSaveRefusalKey(outcome.caseSave); *key != '\0')
        wxMessageBox(ReviewText(key), "Corvella", wxOK | wxICON_WARNING, &pane);
    wxString status = TextOr("IDS_TXT_PRINTSUCCEED", "The report was made.");
    if (single) {
        // A single-file report goes into the lists of this run under its bare file name, without
        // the folder, and its status says nothing about sending.
        ListReport(context.reportFiles, context.reportKinds, std::filesystem::path(outcome.pdf).filename().string(),
                   "ECG:  " + report.data.conclusion);
    } else if (outcome.sent) {
        status += "   " + TextOr("IDS_TXT_SENDOK", "Sent.");
    } else {
        // Never "sent" for a report that went nowhere.
        const wxString why =
            TextOr(kSendNotAvailableKey, "Sending is not available: the report was saved but not sent.");
        status += "   " + why;
        wxMessageBox(why, "Corvella", wxOK | wxICON_INFORMATION, &pane);
    }
    // Ends the progress with the full status, after the extra words on sending have been added.
    progress.End(status.utf8_string());
}

} // namespace

bool GatherReviewReport(const CChanView& pane, const std::string& caseFolder, const CASE_INFO& info,
                        ReviewReport& report, std::string& error)
{
    // The wave pane is used without a check, so the pane must already have one.
    const CChanWaveView* wave = pane.GetWavePane();
    ReviewReportSource source;
    source.caseFolder = caseFolder;
    source.leads = pane.LeadCount();
    source.info = info;
    // The text as it stands in the pane goes into the report, so an edit counts here even before
    // it is saved.
    source.useConclusion = true;
    source.conclusion = pane.GetAdviceText().utf8_string();
    source.speedIndex = wave->GetSpeedIndex();
    source.gain = wave::Gain(wave->GetGainIndex());
    // The offset is in bytes and a frame holds two bytes for each lead: with 12 leads, offset
    // 24000 is frame 24000 / 24 = 1000. The lead count must not be zero.
    source.startFrame = static_cast<int>(wave->GetStartOffset() / (2u * static_cast<unsigned>(source.leads)));
    source.paper = Store::A4;
    source.landscape = pane.GetPrintStyle().landscape;
    source.reportKind = wave->m_reportKind;
    source.singleLead = wave->m_singleLead;
    // Paper shows the layout, rows and positions the review shows.
    source.waveStyle = wave->GetWaveStyle();
    // Both lead arrays are copied at their full 18 entries, whatever the lead count, so the pane's
    // arrays must hold that many.
    source.leadShown.assign(wave->GetLeadShown(), wave->GetLeadShown() + 18);
    source.leadPositions.assign(wave->GetLeadPositions(), wave->GetLeadPositions() + 18);
    if (!LoadReviewReport(source, report, error))
        return false;
    // Set after the load has filled the report. The case folder is the one passed in, which from
    // RunReviewOutput is the private copy.
    report.printerPdf.enabled = Store::UsePrinterPDF != 0;
    report.printerPdf.programDir = pane.GetOptions().programDir;
    report.printerPdf.caseFolder = caseFolder;
    return true;
}

bool GatherReviewTemplate(const CChanView& pane, const ReviewReport& report, const CasePaths& read,
                          ReviewTemplateJob& job)
{
    const CChanWaveView* wave = pane.GetWavePane();
    // Report kind 0 is the single-lead report. It and the 12-lead report have separate switches
    // and template folders.
    const bool single = wave->m_reportKind == 0;
    std::string path;
    if (single) {
        const std::string& name = pane.GetPrintStyle().singleTemplateName;
        if (wave->m_useCustomSingle == 0 || name.empty())
            return false;
        path = TemplatePath(pane.GetOptions().programDir, "Single-ECG", name);
    } else {
        if (wave->m_useCustom12 == 0)
            return false;
        const std::string& name = pane.GetPrintStyle().ecgTemplateName;
        // A path set in the wave pane wins; the name in the print style is used only when that
        // path is empty.
        path = wave->m_customTemplatePath;
        if (path.empty() && !name.empty())
            path = TemplatePath(pane.GetOptions().programDir, "ECG", name);
    }
    // A template that is missing on disk is no error: the result is false and the built-in page is
    // used. `job` has not been touched up to here.
    if (path.empty() || !PathExists(path))
        return false;
    const int leads = pane.LeadCount();
    job.templatePath = path;
    job.leadCount = leads;
    job.checkTime = pane.GetOptions().checkTime;
    job.eventMode = wave->m_eventMode;
    job.eventWaveStyle = pane.GetEventWaveStyle();
    // The event page names where the strip it shows lies in the recording.
    job.eventText = ReviewEventText(TextOr("IDS_TXT_EVENTAT", "Event at").utf8_string(),
                                    static_cast<int>(wave->GetStartOffset() / (2u * static_cast<unsigned>(leads))));
    job.title = report.data.patient.CaseID + " " + report.data.patient.CaseName;
    WavePrintInfo& info = job.wave;
    info.leadCount = leads;
    info.leadShown.assign(wave->GetLeadShown(), wave->GetLeadShown() + 18);
    // Kept in bytes here, while the event text above was given the frame number.
    info.start = static_cast<int64_t>(wave->GetStartOffset());
    info.sampleFile = read.filtered[kWilsonLeads];
    info.beatFile = read.beats[kWilsonLeads];
    info.speedIndex = wave->GetSpeedIndex();
    info.gain = static_cast<float>(wave::Gain(wave->GetGainIndex()));
    info.leadPositions.assign(wave->GetLeadPositions(), wave->GetLeadPositions() + 18);
    info.layout = wave->GetWaveStyle();
    // Copies one measurement record per lead, 12 for 12 leads, and the clamp keeps the count
    // between 0 and 18.
    info.amplitudeRecords.assign(report.data.measures, report.data.measures + std::clamp(leads, 0, 18));
    info.layoutFlag = single ? 0 : 1;
    info.singleLead = single ? report.options.singleLead : 0;
    // The flag for the kind of report runs the other way from layoutFlag above: here 1 is the
    // single-lead report and 0 the 12-lead one.
    BuildReportFieldTexts(job.fieldTexts, report.data.patient, report.data.conclusion, single ? 1 : 0,
                          report.data.measures, &report.data.global, leads);
    return true;
}

namespace {

// The preview prints what it shows: it ends with wxID_PRINT.
void AddPrintButton(wxDialog* dialog)
{
    auto* print = new wxButton(dialog, wxID_PRINT, TextOr("IDS_TXT_PRINT", "Print"));
    // The button is a child of the dialog and goes with it, so the captured pointer stays valid
    // for as long as a click can come.
    print->Bind(wxEVT_BUTTON, [dialog](wxCommandEvent&) { dialog->EndModal(wxID_PRINT); });
    if (wxSizer* sizer = dialog->GetSizer()) {
        // Goes in just before the last item: with two items the index is 1, and in an empty sizer
        // it is 0. The subtraction is guarded because the count is unsigned.
        sizer->Insert(sizer->GetItemCount() > 0 ? sizer->GetItemCount() - 1 : 0, print, 0, wxALL | wxALIGN_RIGHT, 6);
        dialog->Layout();
    }
}

} // namespace

wxDialog* MakeReviewTemplatePreview(wxWindow* parent, const ReviewTemplateJob& job, std::string& error)
{
    std::vector<RgbImage> pages = DrawReviewTemplatePreview(job, 5, error);
    // No pages means the drawing failed, and `error` is left for the caller to show. Otherwise the
    // caller shows the dialog and must destroy it.
    if (pages.empty())
        return nullptr;
    wxDialog* dialog = MakeQuickPrintPreview(parent, pages, LanguageText);
    AddPrintButton(dialog);
    return dialog;
}

wxDialog* MakeReviewPreview(wxWindow* parent, const ReviewReport& report)
{
    // The built-in report previews as a list of one page, so the same dialog serves both kinds.
    wxDialog* dialog = MakeQuickPrintPreview(parent, {DrawReviewPreview(report, 5)}, LanguageText);
    AddPrintButton(dialog);
    return dialog;
}

namespace {

// The state of the case the review's report is of: a private copy of the
// case folder (casestore/CaseReadState.h) made while the files the review
// opened are still the case's. Results: null, with the box that says why,
// when the case was analysed again, replaced or removed since the review
// opened it, or cannot be read (`sentPdf`: in the words of Send's PDF).
std::shared_ptr<CCaseReadState> ReadReviewedState(CChanView& pane, bool sentPdf)
{
    const std::string caseFolder = CurrentCaseFolder();
    const std::shared_ptr<const CCaseFileSet> opened = pane.GetModel().WaveFiles();
    const auto refused = [&] {
        const CaseFolderChange change =
            opened != nullptr ? ChangeSinceOpened(*opened, caseFolder) : CaseFolderChange::Removed;
        WriteLog("review: the files of the case " + caseFolder +
                 " were replaced since the review opened; no report is made of them");
        ShowNotMade(pane, ChangeReason(change), sentPdf);
        return nullptr;
    };
    // Checked before the copy to spare the work when the files are already replaced, and again
    // after it, because they can change while the copy is being made. Without opened files, both
    // checks are skipped.
    if (opened != nullptr && !opened->Current())
        return refused();
    auto state = std::make_shared<CCaseReadState>();
    std::string why;
    if (!state->Open(caseFolder, &why)) {
        WriteLog("review: the report cannot be drawn: " + why);
        ShowNotMade(pane, why, sentPdf);
        return nullptr;
    }
    // Still the review's files once the copy is made: the copy is of them.
    if (opened != nullptr && !opened->Current())
        return refused();
    return state;
}

} // namespace

void RunReviewOutput(const ReviewOutputContext& context, CChanView& pane, ReviewOutput what)
{
    // Held until the command ends, so the copied files last through a preview left open and the
    // printing after it.
    const std::shared_ptr<CCaseReadState> state = ReadReviewedState(pane, what == ReviewOutput::Send);
    if (state == nullptr)
        return;
    // From here on the report is read from the copy's folder, not from the current case folder.
    const std::string read = CCaseReadStateDoor::Folder(*state);
    ReviewReport report;
    std::string error;
    if (!GatherReviewReport(pane, read, context.currentCase, report, error)) {
        WriteLog("review: the report cannot be drawn: " + CCaseReadStateDoor::AsCaseFolder(*state, error));
        ShowNotMade(pane, CCaseReadStateDoor::AsCaseFolder(*state, error));
        return;
    }
    ReviewTemplateJob job;
    // For Print and Preview, a template that applies handles the whole command and returns; the
    // switch below is for the built-in page and for Send.
    if (what != ReviewOutput::Send && GatherReviewTemplate(pane, report, CCaseReadStateDoor::Paths(*state), job)) {
        if (what == ReviewOutput::Print) {
            PrintTemplate(context, pane, job, report, *state);
            return;
        }
        wxDialog* dialog = MakeReviewTemplatePreview(&pane, job, error);
        if (dialog == nullptr) {
            WriteLog("review: no preview of the template: " + error);
            ShowNotMade(pane, error);
            return;
        }
        const int answer = dialog->ShowModal();
        dialog->Destroy();
        // The answer is wxID_PRINT only from the added Print button. Printing then uses the job
        // and report that were previewed, without gathering them again.
        if (answer == wxID_PRINT)
            PrintTemplate(context, pane, job, report, *state);
        return;
    }
    switch (what) {
    case ReviewOutput::Preview: {
        wxDialog* dialog = MakeReviewPreview(&pane, report);
        const int answer = dialog->ShowModal();
        dialog->Destroy();
        // The built-in preview also prints the very report it showed; any other answer just closes
        // it.
        if (answer == wxID_PRINT)
            Print(context, pane, report, *state);
        break;
    }
    case ReviewOutput::Print:
        Print(context, pane, report, *state);
        break;
    case ReviewOutput::Send:
        Send(context, pane, report, *state);
        break;
    }
}
