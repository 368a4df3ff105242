/*
 * Turns a loaded case into a preview, a print job, a PDF or picture file, or a PDF kept in the
 * case folder. LoadReviewReport fills the ReviewReport that the built-in page is drawn from; a
 * ReviewTemplateJob takes another road, where PrepareReviewTemplatePage fills the template before
 * each page is drawn. WriteReviewPdf joins both roads for the two functions that save reports,
 * WriteReviewReportFile and MakeReviewPdfReport. When given a case state, these refuse to start if
 * the case has changed since it was read, and they check again while saving into it.
 */
#include "workstation/reportpages/ReviewReport.h"

#include "platform/IniFile.h"
#include "workstation/casestore/CaseInfoXml.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/interchange/AecgExport.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/report/CDrawObject.h"
#include "workstation/report/CPdfDC.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/report/ReportTemplatePrep.h"
#include "workstation/report/CPrinterDC.h"
#include "workstation/report/CRasterSurface.h"
#include "workstation/report/PrinterChoice.h"
#include "workstation/report/PrinterQueue.h"
#include "workstation/report/ReportExportSupport.h"
#include "workstation/reportpages/CPrintPages.h"
#include "workstation/reportpages/CReportBoxRenderer.h"
#include "workstation/reportpages/EcgReportOutput.h"
#include "workstation/reportpages/QuickPrint.h"
#include "workstation/reportpages/ReportFiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

bool LoadReviewReport(const ReviewReportSource& source, ReviewReport& report, std::string& error)
{
    report = {};
    if (!LoadEcgPageData(source.caseFolder, source.leads, report.data, error))
        return false;
    // Info without a case ID leaves the patient read from the folder in place. This has to come
    // before the context is filled and the device model is tested, since both read
    // report.data.patient.
    if (!source.info.CaseID.empty())
        report.data.patient = source.info;
    if (source.useConclusion)
        report.data.conclusion = source.conclusion;
    report.options.context = PrintContextFromStore();
    report.options.context.currentCase = report.data.patient;
    report.options.context.caseFolder = source.caseFolder;
    report.options.context.settings.b5 = source.paper != 0;
    report.options.waveStyle = source.waveStyle ? CheckedWaveStyle(*source.waveStyle, report.data.channels)
                                                : DefaultWaveStyle(report.data.channels);
    report.options.leadShown = source.leadShown;
    report.options.leadPositions = source.leadPositions;
    report.options.speedIndex = source.speedIndex;
    report.options.gain = source.gain;
    // A negative start is moved to the first frame of the recording.
    report.options.startFrame = std::max(0, source.startFrame);
    report.paper = source.paper;
    if (source.reportKind == 0) {
        // The single-lead page is always upright.
        report.options.pageMode = 0;
        // With 12 channels, 15 becomes 11 and -1 becomes 0. The inner max keeps the upper bound at
        // 0 when there are no channels; std::clamp needs a lower bound that is not above the upper
        // one.
        report.options.singleLead = std::clamp(source.singleLead, 0, std::max(0, report.data.channels - 1));
        report.landscape = 0;
    } else {
        // The conditional covers the whole "or": a landscape request or this one device model
        // gives 1, anything else 0. The single-lead page above ignores both.
        report.landscape = source.landscape != 0 || report.data.patient.DeviceModel == "TAVROX" ? 1 : 0;
    }
    report.options.landscape = report.landscape != 0;
    return true;
}

// The sheet in drawing units, upright; callers divide it to get pixels. The larger sheet at a
// divisor of 5 gives 990 by 1401 pixels, the B5 one 856 by 1211, as the integer division drops the
// rest.
ReportRect ReviewPageRect(int paper)
{
    return paper != 0 ? ReportRect {0, 0, 4283, 6058} : ReportRect {0, 0, 4950, 7008};
}

RgbImage DrawReviewPreview(const ReviewReport& report, int scale)
{
    const ReportRect sheet = ReviewPageRect(report.paper);
    // Keeps the divisions below from dividing by zero or turning negative.
    scale = std::max(1, scale);
    EcgPageLayout layout;
    if (!report.options.landscape)
        return DrawEcgReportPicture(report.data, report.options, sheet, sheet.Width() / scale, sheet.Height() / scale,
                                    layout);
    // The preview shows a landscape page upright; paper and files get it
    // turned onto the sheet.
    const ReportRect page {0, 0, sheet.Height(), sheet.Width()};
    CRasterSurface dc;
    // A surface that cannot be made gives an empty image, which the caller has to expect. At scale
    // 5 a landscape A4 page needs 1401 by 990 pixels.
    if (!dc.Create(page.Width() / scale, page.Height() / scale))
        return {};
    dc.SetMapMode(kMapIsotropic);
    // The window keeps the full page units while the viewport has the pixels, so the page code
    // draws with the same coordinates at every scale.
    dc.SetWindowExt(page.Width(), page.Height());
    dc.SetViewportExt(dc.Width(), dc.Height());
    PrintContext context = report.options.context;
    // A context that names no case gets the report's patient, in a copy, so that the const report
    // is not changed.
    if (context.currentCase.CaseID.empty() && context.currentCase.CaseName.empty())
        context.currentCase = report.data.patient;
    CPrint<CReportDC> renderer(context);
    renderer.DrawEcgPage(&dc, page, report.data, report.options);
    return dc.Snapshot();
}

bool ReviewConclusionFits(const ReviewReport& report)
{
    const ReportRect page = ReviewPageRect(report.paper);
    CRasterSurface dc;
    // When the conclusion cannot be measured it counts as fitting, so a lack of memory raises no
    // false alarm about a long text.
    if (!dc.Create(page.Width() / 5, page.Height() / 5))
        return true;
    dc.SetMapMode(kMapIsotropic);
    dc.SetWindowExt(page.Width(), page.Height());
    dc.SetViewportExt(dc.Width(), dc.Height());
    CPrint<CReportDC> renderer(report.options.context);
    return renderer.ConclusionFits(&dc, page, report.data, report.options);
}

namespace {

// The page as one job on the printer device.
bool PrintReviewPage(const ReviewReport& report, CPrinterDC& dc, const std::string& title, std::string& error)
{
    // Set before StartDoc, since the paper belongs to the job: 2 stands for B5 and 0 for A4 here,
    // as in WriteReviewPdf.
    dc.SetPaper(report.paper != 0 ? 2 : 0);
    if (!dc.StartDoc(title)) {
        error = "the print file cannot be made";
        return false;
    }
    dc.StartPage();
    // A landscape page is turned onto the portrait sheet.
    DrawEcgReportPage(dc, EcgPageRect(report.paper != 0 ? EcgPaper::B5 : EcgPaper::A4), report.data, report.options);
    dc.EndPage();
    // The job can still fail on closing, so success is reported only after EndDoc, with the
    // device's own reason otherwise.
    if (!dc.EndDoc()) {
        error = dc.LastError();
        return false;
    }
    return true;
}

// Declared early because WriteReviewPdf needs it, while its body relies on the template helpers
// further down.
bool PrintTemplatePages(const ReviewTemplateJob& job, CPrinterDC& dc, std::string& error);

// Prints one job on `printer` (empty: the default one) through `print`.
bool PrintOnPrinter(const std::string& printer, const std::function<bool(CPrinterDC&, std::string&)>& print, int& jobId,
                    std::string& error)
{
    // The job number stays 0 on every failure; only a job that `print` finished gets the device's
    // number.
    jobId = 0;
    std::string name = printer;
    // DefaultPrinterName is asked only when no printer was given, and writes its answer into
    // `name`.
    if (name.empty() && !DefaultPrinterName(name)) {
        error = "no printer is installed";
        return false;
    }
    CPrinterDC dc(name);
    if (!print(dc, error))
        return false;
    jobId = dc.JobId();
    return true;
}

// The log lines of the report file and of Send when no report printer is installed.
const char* const kFileNoPrinterLog = "ECG本地打印: 创建打印机HDC=NULL。";
const char* const kSendNoPrinterLog = "ECG模块: 创建打印机HDC=NULL。";

// The report's PDF at path: the built-in page or, with job, the template,
// drawn by the PDF device or by the report printer (report.printerPdf).
bool WriteReviewPdf(const ReviewReport& report, const ReviewTemplateJob* job, const std::string& path,
                    const char* noPrinterLog, std::string& error)
{
    if (report.printerPdf.enabled) {
        // The settings are copied so that the log line of the calling road (file or Send) can be
        // set without touching the const report.
        ReportPrinterPdf road = report.printerPdf;
        road.noPrinterLog = noPrinterLog;
        const std::string title = report.data.patient.CaseID + " " + report.data.patient.CaseName;
        // Both kinds of page are wrapped into one callback, so the printer road need not know
        // whether a template is used. A template job prints under its own title and does not use
        // the one built above.
        const auto print = [&](CPrinterDC& dc, std::string& why) {
            return job != nullptr ? PrintTemplatePages(*job, dc, why) : PrintReviewPage(report, dc, title, why);
        };
        // The page sets the job's paper as it prints (a template its own).
        return MakePdfThroughReportPrinter(road, report.paper != 0 ? 2 : 0, print, path, error) ==
               PrinterPdfResult::Made;
    }
    if (job != nullptr)
        return WriteReviewTemplatePdf(*job, path, error);
    EcgReportFile file;
    file.paper = report.paper != 0 ? EcgPaper::B5 : EcgPaper::A4;
    EcgPageLayout layout;
    return WriteEcgReportPdf(report.data, report.options, file, path, layout, error);
}

} // namespace

bool PrintReviewReport(const ReviewReport& report, const std::string& printer, const std::string& title, int& jobId,
                       std::string& error)
{
    return PrintOnPrinter(
        printer, [&](CPrinterDC& dc, std::string& why) { return PrintReviewPage(report, dc, title, why); }, jobId,
        error);
}

// Joins the parts as folder/stamp_namePart_hisId plus tail. With parts that need no change,
// "/out/", "S", "7", "H1" and "_info.xml" give "/out/S_7_H1_info.xml"; an empty name part leaves
// two underscores in a row. UniqueReportStamp and the companion files use this same function, so a
// change here moves them together.
std::string ReviewFileName(const std::string& folder, const std::string& stamp, const std::string& namePart,
                           const std::string& hisId, const std::string& tail)
{
    std::string base = folder;
    // Trailing slashes go, but a folder that is just "/" keeps its one character.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // The tail is split at its first dot: the part before it is reduced like the others, while the
    // extension is added as given, so its dot cannot be altered.
    return base + "/" + QuickPrintSafePart(stamp) + "_" + QuickPrintSafePart(namePart) + "_" +
           QuickPrintSafePart(hisId) + QuickPrintSafePart(tail.substr(0, tail.find('.'))) +
           (tail.find('.') == std::string::npos ? std::string() : tail.substr(tail.find('.')));
}

// Works in a fixed order: refuse, name, draw, update the case XML, write the companions. Only a
// report that exists gets companions, and a case that changes between the first check and the XML
// update costs the report that was just drawn. A failed companion still returns true, with the
// reason in `outcome`.
bool WriteReviewReportFile(const ReviewReport& report, const ReviewFileSettings& settings, const std::string& caseXml,
                           ReviewFileOutcome& outcome, std::string& error)
{
    outcome = {};
    const char* extension = ReportFileExtension(settings.picType);
    if (extension == nullptr) {
        error = "no report file of this type";
        return false;
    }
    if (settings.saveFolder.empty()) {
        error = "no folder for the report files";
        return false;
    }
    if (!DirectoryExists(settings.saveFolder))
        MakeDirectoryPath(settings.saveFolder);
    const CASE_INFO& info = report.data.patient;
    // A case changed since its state was read gets no report of the old.
    CCaseReadState* state = settings.caseState;
    if (state != nullptr) {
        if (const CaseSaveOutcome refused = SaveRefusalOf(state->Since()); refused != CaseSaveOutcome::Saved) {
            outcome.caseSave = refused;
            error = CaseSaveRefusalText(refused, state->CaseFolder());
            return false;
        }
    }
    // With a state, the XML comes from the state's own copy and `caseXml` is not read. The history
    // number in the file name and the later update thus belong to the same state.
    const std::string readXml = state != nullptr ? CaseXmlOf(*state, info.CaseID) : caseXml;
    const std::string hisId = GetCaseIdFromXml(readXml);
    const std::string namePart = ReportNamePart(info, settings.fileSaveName);
    const std::string tail = std::string("_ECG") + extension;
    const std::string stamp = UniqueReportStamp(
        settings.saveFolder, settings.stamp.empty() ? QuickPrintStamp() : settings.stamp, namePart, hisId, {tail});
    const std::string path = ReviewFileName(settings.saveFolder, stamp, namePart, hisId, tail);
    bool written = false;
    if (settings.templateJob != nullptr) {
        // A copy is changed, not the caller's job: asNamed limits the report file to the first
        // page of the named template, even for an events-and-routine one.
        ReviewTemplateJob job = *settings.templateJob;
        job.asNamed = true;
        written = settings.picType == 0 ? WriteReviewPdf(report, &job, path, kFileNoPrinterLog, error)
                                        : WriteReviewTemplatePicture(job, path, settings.smallBk ? 2 : 5, error);
    } else if (settings.picType == 0) {
        written = WriteReviewPdf(report, nullptr, path, kFileNoPrinterLog, error);
    } else {
        const ReportRect page = ReviewPageRect(report.paper);
        // The divisor sets the picture's size: an A4 page comes out at 2475 by 3504 pixels with 2,
        // and at 990 by 1401 with 5.
        const int divisor = settings.smallBk ? 2 : 5;
        written = WriteEcgReportPicture(report.data, report.options, page, page.Width() / divisor,
                                        page.Height() / divisor, path, error);
    }
    // The writer's word is not enough: the file must also be there. A partial file is removed, and
    // an empty error gets a text so that the caller has something to show.
    if (!written || !PathExists(path)) {
        RemoveReportFile(path);
        if (error.empty())
            error = "cannot write " + path;
        return false;
    }
    outcome.report = path;

    // The measurement XML carries the measurements the page shows, of the
    // state read.
    const CaseXmlMeasures measures = MakeCaseXmlMeasures(report.data.measures, report.data.global);
    // Starts as the caller's XML and, when a state is updated, is replaced by UpdateCaseXml with
    // the state's copy, or emptied if that fails.
    std::string infoSource = caseXml;
    if (state != nullptr && !readXml.empty()) {
        std::string why;
        outcome.caseSave = UpdateCaseXml(*state, info, report.options.context.hospitalName, report.data.conclusion,
                                         nullptr, infoSource, &why, &measures);
        // What remains after these two is a change of the case, so the report drawn from the old
        // state is taken back. A mere failure to write the XML keeps the report and is recorded
        // below.
        if (outcome.caseSave != CaseSaveOutcome::Saved && outcome.caseSave != CaseSaveOutcome::Failed) {
            RemoveReportFile(path);
            outcome.report.clear();
            error = why;
            return false;
        }
        if (outcome.caseSave == CaseSaveOutcome::Failed) {
            outcome.infoRefused = CCaseReadStateDoor::AsCaseFolder(*state, why);
            WriteLog("Report: no measurement XML beside " + path + ": " + outcome.infoRefused);
        }
    }

    ReportCompanionRequest companions;
    companions.folder = settings.saveFolder;
    companions.stamp = stamp;
    companions.namePart = namePart;
    companions.xmlId = hisId;
    companions.caseXml = infoSource;
    // With a state the XML was brought up to date above, so the companion step must only copy it.
    // Without one, the caller's XML is updated first and then copied.
    companions.caseXmlCurrent = state != nullptr;
    companions.info = info;
    companions.hospitalName = report.options.context.hospitalName;
    companions.conclusion = report.data.conclusion;
    // Only the address is passed; `measures` has to live until WriteReportCompanions returns.
    companions.measures = &measures;
    companions.writeAecg = settings.writeAecg;
    companions.caseFolder = state != nullptr ? CCaseReadStateDoor::Folder(*state) : settings.caseFolder;
    companions.aecgLeadSystem = kAecgWilsonLeads;
    companions.channels = report.data.channels;
    companions.byteOffset = settings.byteOffset;
    const ReportCompanions beside = WriteReportCompanions(companions);
    outcome.infoXml = beside.infoXml;
    // A reason recorded by the failed update is kept. In that case the companion step got an empty
    // XML path and has no reason of its own to give.
    if (outcome.infoRefused.empty())
        outcome.infoRefused =
            state != nullptr ? CCaseReadStateDoor::AsCaseFolder(*state, beside.infoRefused) : beside.infoRefused;
    outcome.dataXml = beside.dataXml;
    outcome.dataRefused =
        state != nullptr ? CCaseReadStateDoor::AsCaseFolder(*state, beside.dataRefused) : beside.dataRefused;
    return true;
}

int ReviewReportCount(const std::string& caseFolder)
{
    // A missing entry reads as 0, and a negative one is raised to 0, so the next count is at least
    // 1.
    return std::max(0, CIniFile(caseFolder + "/Rptlog.ini").GetInt("RPT_TYPE_NUM", "ECG", 0));
}

int ReviewReportCount(const CCaseReadState& state)
{
    return state.IsOpen() ? ReviewReportCount(CCaseReadStateDoor::Folder(state)) : 0;
}

// Saves into the case in two steps: first the PDF, then the raised report count. The PDF decides
// the result; a count that cannot be saved is logged and the function still returns true, with
// outcome.caseSave telling how the count's save went.
bool MakeReviewPdfReport(const ReviewReport& report, CCaseReadState& state, bool singleReport,
                         ReviewSendOutcome& outcome, std::string& error, const ReviewTemplateJob* job)
{
    outcome = {};
    if (!state.IsOpen()) {
        error = "no case was read";
        return false;
    }
    // A report of the state read goes into no other.
    if (const CaseSaveOutcome refused = SaveRefusalOf(state.Since()); refused != CaseSaveOutcome::Saved) {
        outcome.caseSave = refused;
        error = CaseSaveRefusalText(refused, state.CaseFolder());
        return false;
    }
    const std::string given =
        singleReport ? std::string("ECG.pdf") : GetReportNameSuffix(report.data.patient, "_ECG.pdf");
    // The suffix name is built from patient data and is joined to a path, so one that is no plain
    // file name gives way to the fixed name.
    const std::string name = IsPlainFileName(given) ? given : std::string("ECG.pdf");
    if (report.printerPdf.enabled)
        WriteLog("进入使用打印机打印pdf报告");
    outcome.caseSave = CCaseReadStateDoor::Save(
        state,
        [&](const CasePaths& staged, std::string& why) {
            const std::string path = CaseFolderOf(staged) + "/" + name;
            // The staged folder may already hold a report of this name. With it gone, the
            // existence check after drawing can only be met by the new file.
            RemoveReportFile(path);
            bool written = false;
            if (job != nullptr) {
                // An events-and-routine template sends both its pages; any
                // other its first page as named.
                ReviewTemplateJob named = *job;
                named.asNamed = !IsEventsAndRoutineTemplatePath(job->templatePath);
                written = WriteReviewPdf(report, &named, path, kSendNoPrinterLog, why);
            } else {
                written = WriteReviewPdf(report, nullptr, path, kSendNoPrinterLog, why);
            }
            if (!written || !PathExists(path)) {
                if (why.empty())
                    why = "cannot write " + path;
                return false;
            }
            return true;
        },
        &error);
    if (outcome.caseSave != CaseSaveOutcome::Saved)
        return false;
    // The staged path was good only inside the callback; from here on the PDF is named by its
    // place in the case folder.
    const std::string path = state.CaseFolder() + "/" + name;
    outcome.pdf = path;
    // Listed reports count as sent; handed-on ones only when the hand-on
    // step says so.
    outcome.sent = singleReport || SendReport(path, std::string(), std::string(), 0, 0);
    // Counts on from the state after the first save: 3 earlier reports make this one number 4.
    const int count = ReviewReportCount(state) + 1;
    std::string why;
    outcome.caseSave = CCaseReadStateDoor::Save(
        state,
        [&](const CasePaths& staged, std::string&) {
            return CIniFile(CaseFolderOf(staged) + "/Rptlog.ini").WriteInt("RPT_TYPE_NUM", "ECG", count);
        },
        &why);
    if (outcome.caseSave != CaseSaveOutcome::Saved)
        WriteLog("review: the report count of " + state.CaseFolder() + " is not saved: " + why);
    return true;
}

namespace {

// The first occurrence of this is taken out of an events-and-routine
// template's path for its routine page.
const char* const kEventsPart = "\xE5\xBF\x83\xE7\x94\xB5\xE4\xBA\x8B\xE4\xBB\xB6\xE4\xB8\x8E";
// Begins with the same bytes as kEventsPart, so a path that matches here always has a part for
// RoutineTemplatePath to take out. The two must be changed together.
const char* const kEventsAndRoutine = "\xE5\xBF\x83\xE7\x94\xB5\xE4\xBA\x8B\xE4\xBB\xB6\xE4\xB8\x8E\xE5"
                                      "\xB8\xB8\xE8\xA7\x84\xE5\xBF\x83\xE7\x94\xB5";
// Has no closing bracket, so it also finds tags that carry more text after these characters.
const char* const kEventTag = "[%EVENTCONTEXT";

// Draws every page of the job on dc, one call of between() per page
// boundary. Results: the pages drawn.
template <typename BeginPage, typename EndPage>
int DrawTemplatePages(const ReviewTemplateJob& job, CReportDC& dc, BeginPage begin, EndPage end, std::string& error)
{
    // A count of 0 means that the template could not be loaded; the loop is then skipped and
    // `error` already holds the reason.
    const int pages = ReviewTemplatePageCount(job, error);
    CReportGenerator engine;
    CReportBoxRenderer boxes;
    engine.SetBoxContentRenderer(&boxes);
    int drawn = 0;
    for (int page = 1; page <= pages; ++page) {
        // The page is prepared before begin() is called, since the paper type is known only once
        // the template is loaded. A page that stops here is not counted in `drawn`, and end() is
        // not called for it.
        if (!PrepareReviewTemplatePage(engine, job, page, error) || !begin(engine.GetPaperType()))
            break;
        engine.Paginate();
        engine.DrawPage(&dc, 1, kOutputDevice, "");
        end();
        ++drawn;
    }
    return drawn;
}

// Every page of the template as one job on the printer device.
bool PrintTemplatePages(const ReviewTemplateJob& job, CPrinterDC& dc, std::string& error)
{
    // Tells a document that never opened from one that opened but got no page; the first needs no
    // closing, the second has to be aborted.
    bool started = false;
    const auto begin = [&](int paperType) {
        // The document opens with the first page and not earlier, because its paper comes from
        // that page's template. Later pages join the same job and keep its paper.
        if (!started) {
            // Paper and orientation follow the template's paper line.
            dc.SetPaper(paperType);
            if (!dc.StartDoc(job.title))
                return false;
            started = true;
        }
        return dc.StartPage();
    };
    const int pages = DrawTemplatePages(
        job, dc, begin, [&] { dc.EndPage(); }, error);
    if (!started) {
        if (error.empty())
            error = "the print file cannot be made";
        return false;
    }
    // An opened job without a page is dropped, so no empty job goes to the printer.
    if (pages == 0) {
        dc.AbortDoc();
        return false;
    }
    if (!dc.EndDoc()) {
        error = dc.LastError();
        return false;
    }
    return true;
}

} // namespace

std::string ReviewEventText(const std::string& prefix, int startFrame, int samplesPerSecond)
{
    // Whole seconds from the start of the recording, rounded down. Frame 1830000 at 500 samples a
    // second gives 3660, shown as "01:01:00"; with the prefix "AF" the result is "AF 01:01:00". A
    // negative frame counts as 0, and a rate below 1 as 1, which avoids a division by zero. Hours
    // do not wrap at 24.
    const long seconds = std::max(0, startFrame) / std::max(1, samplesPerSecond);
    char time[32];
    std::snprintf(time, sizeof time, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return prefix.empty() ? std::string(time) : prefix + " " + time;
}

bool IsEventsAndRoutineTemplatePath(const std::string& path)
{
    return path.find(kEventsAndRoutine) != std::string::npos;
}

// A path without the events part comes back unchanged, and only the first occurrence is removed,
// in folder names too if it is found there first.
std::string RoutineTemplatePath(const std::string& path)
{
    std::string routine = path;
    const size_t at = routine.find(kEventsPart);
    if (at != std::string::npos)
        routine.erase(at, std::char_traits<char>::length(kEventsPart));
    return routine;
}

int ReviewTemplatePageCount(const ReviewTemplateJob& job, std::string& error)
{
    // The events page and the routine page come from two templates, so their number is fixed and
    // nothing is loaded to find it.
    if (!job.asNamed && IsEventsAndRoutineTemplatePath(job.templatePath))
        return 2;
    CReportGenerator engine;
    if (LoadReportTemplate(engine, job.templatePath, job.leadCount, job.checkTime, std::string()) == 0) {
        error = "cannot load the report template " + job.templatePath;
        return 0;
    }
    // A template as named gives its first page only.
    return job.asNamed ? 1 : std::max(1, engine.Paginate());
}

// Loads the template afresh on each call, so texts and waves set for one page do not carry over to
// the next. `page` counts from 1. The engine is left filled but not paginated; callers run
// Paginate before they draw.
bool PrepareReviewTemplatePage(CReportGenerator& engine, const ReviewTemplateJob& job, int page, std::string& error)
{
    const bool eventsAndRoutine = !job.asNamed && IsEventsAndRoutineTemplatePath(job.templatePath);
    const std::string path = eventsAndRoutine && page == 2 ? RoutineTemplatePath(job.templatePath) : job.templatePath;
    if (LoadReportTemplate(engine, path, job.leadCount, job.checkTime, std::string()) == 0) {
        error = "cannot load the report template " + path;
        return false;
    }
    engine.SetTitle(job.title);
    // A copy, since the events page may change the layout and lead positions, while the routine
    // page needs the job's own.
    WavePrintInfo wave = job.wave;
    const bool eventsPage = eventsAndRoutine && page == 1;
    // The events page shows its first lead alone, in the template's layout,
    // unless the template holds its own rhythm strips.
    if (eventsPage && TemplateHasFieldValue(job.templatePath, 12) == 0) {
        wave.layout = job.eventWaveStyle;
        wave.leadPositions.assign(18, 0.0);
        // Half of one lead's equal share: 1/24 for 12 leads. The max guards against a lead count
        // of 0.
        wave.leadPositions[0] = 1.0 / (2.0 * std::max(1, job.leadCount));
    }
    const int count = engine.GetObjectsCount(0);
    for (int i = 0; i < count; ++i) {
        const std::string name = engine.GetObjectName(i, 0);
        const int type = engine.GetObjectType(i, 0);
        // Tested before the name check, so a label without a name can still take the event text.
        // Outside the events page this needs a nonzero eventMode.
        if (type == kReportLabel && (job.eventMode != 0 || eventsPage) &&
            engine.GetObjectText(i, 0).find(kEventTag) != std::string::npos)
            engine.SetObjectText(i, job.eventText, 0);
        if (name.empty())
            continue;
        // The number at the start of an object's name picks its content: a label starting with 7
        // shows fieldTexts[7], and a number past the end of the list leaves the label as the
        // template has it. Boxes numbered 0, 12 and 13 get the wave settings.
        const int n = LeadingInt(name);
        if (type == kReportLabel && n >= 0 && static_cast<size_t>(n) < job.fieldTexts.size())
            engine.SetObjectValue(i, job.fieldTexts[static_cast<size_t>(n)], 0);
        else if (type == kReportBox && (n == 0 || n == 12 || n == 13))
            engine.SetBoxWavePrintInfo(i, wave, 0);
    }
    return true;
}

// Returns the pages drawn up to the first failure, so a list that is not empty can come with an
// error set; callers should look at both.
std::vector<RgbImage> DrawReviewTemplatePreview(const ReviewTemplateJob& job, int scale, std::string& error)
{
    std::vector<RgbImage> pictures;
    scale = std::max(1, scale);
    const int pages = ReviewTemplatePageCount(job, error);
    CReportGenerator engine;
    CReportBoxRenderer boxes;
    engine.SetBoxContentRenderer(&boxes);
    for (int page = 1; page <= pages; ++page) {
        if (!PrepareReviewTemplatePage(engine, job, page, error))
            break;
        engine.Paginate();
        // Read after the page is prepared, as each template brings its own paper and the two pages
        // may differ in size.
        const ReportSize units = CReportGenerator::PageUnits(engine.GetPaperType());
        CRasterSurface dc;
        if (!dc.Create(units.cx / scale, units.cy / scale)) {
            error = "no memory for the preview";
            break;
        }
        dc.SetMapMode(kMapIsotropic);
        dc.SetWindowExt(units.cx, units.cy);
        dc.SetViewportExt(units.cx / scale, units.cy / scale);
        engine.DrawPage(&dc, 1, kOutputDevice, "");
        pictures.push_back(dc.Snapshot());
    }
    return pictures;
}

bool PrintReviewTemplate(const ReviewTemplateJob& job, const std::string& printer, int& jobId, std::string& error)
{
    return PrintOnPrinter(
        printer, [&](CPrinterDC& dc, std::string& why) { return PrintTemplatePages(job, dc, why); }, jobId, error);
}

bool WriteReviewTemplatePdf(const ReviewTemplateJob& job, const std::string& path, std::string& error)
{
    // The inner block ends the life of the PDF device before a failed file is removed, so the file
    // is no longer held by it at that moment.
    bool written = false;
    {
        CPdfDC dc;
        // Nothing is drawn on a document that has no file to go to.
        if (!dc.OpenFile(path)) {
            error = "cannot write " + path;
            return false;
        }
        const auto begin = [&](int paperType) {
            dc.SetPaperSize(paperType);
            dc.BeginPage();
            return true;
        };
        const int pages = DrawTemplatePages(
            job, dc, begin, [&] { dc.EndPage(); }, error);
        std::string why;
        // CloseFile stands first so that it runs even when no page was drawn. A document without
        // pages counts as failed and its file is removed. A reason from the template is kept in
        // preference to the one from closing.
        written = dc.CloseFile(&why) && pages > 0;
        if (!written && error.empty())
            error = "cannot write " + path + ": " + why;
    }
    if (!written)
        RemoveReportFile(path);
    return written;
}

// Makes one picture, of page 1 only, whatever the number of pages. Both sides are divided by
// `divisor`, which is raised to at least 1, and the engine draws in full page units that the
// viewport scales down.
bool WriteReviewTemplatePicture(const ReviewTemplateJob& job, const std::string& path, int divisor, std::string& error)
{
    CReportGenerator engine;
    CReportBoxRenderer boxes;
    engine.SetBoxContentRenderer(&boxes);
    if (!PrepareReviewTemplatePage(engine, job, 1, error))
        return false;
    engine.Paginate();
    divisor = std::max(1, divisor);
    const ReportSize units = CReportGenerator::PageUnits(engine.GetPaperType());
    CRasterSurface dc;
    if (!dc.Create(units.cx / divisor, units.cy / divisor)) {
        error = "no memory for a picture of this size";
        return false;
    }
    dc.SetMapMode(kMapIsotropic);
    dc.SetWindowExt(units.cx, units.cy);
    dc.SetViewportExt(units.cx / divisor, units.cy / divisor);
    engine.DrawPage(&dc, 1, kOutputDevice, "");
    // A failed save may leave part of a file behind, so it is removed before the error is
    // returned.
    if (!dc.SaveImage(path, 100)) {
        RemoveReportFile(path);
        error = "cannot write " + path;
        return false;
    }
    return true;
}
