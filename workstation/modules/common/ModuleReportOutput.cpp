/*
 * Turns a module's report job into preview pictures, a PDF, picture files or a print job, and
 * writes the report files with their companions beside them. Each output function makes its own
 * CReportPages, which must be prepared before it can count or draw, and which hides whether a page
 * comes from the module's drawing function or from the user's template. WriteModuleReportFile is
 * the longest path: it checks the case against the state the window read, writes the reports,
 * updates the case XML, writes the companions and last starts the outside program.
 * COutsidePrograms holds the programs started that way until they have ended.
 */
#include "workstation/modules/common/ModuleReportOutput.h"

#include "platform/ChildProcess.h"
#include "workstation/casestore/CaseInfoXml.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/interchange/CaseInfoExport.h"
#include "workstation/report/CDrawObject.h"
#include "workstation/report/CPdfDC.h"
#include "workstation/report/CPrinterDC.h"
#include "workstation/report/CRasterSurface.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/report/PrinterQueue.h"
#include "workstation/report/ReportFieldTexts.h"
#include "workstation/report/ReportTemplatePrep.h"
#include "workstation/reportpages/CReportBoxRenderer.h"
#include "workstation/reportpages/QuickPrint.h"
#include "workstation/reportpages/ReportFiles.h"
#include "workstation/reportpages/ReviewReport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// The pages of one output: the built-in pages of the job, or the user's
// template loaded and filled once.
class CReportPages {
public:
    // Keeps a reference to the job, so the job must outlive this object.
    explicit CReportPages(const ModuleReportJob& job) : m_job(job), m_boxes(job.boxDrawers) {}

    // Results: false with the reason when the template cannot be loaded.
    bool Prepare(std::string& error)
    {
        // Without a template path the module draws its own pages. A page count of 0 or less is
        // accepted here and leaves nothing to draw; the callers decide what that means.
        if (m_job.ownTemplate.path.empty()) {
            if (!m_job.drawPage) {
                error = "the module draws no page";
                return false;
            }
            m_count = std::max(0, m_job.pageCount);
            // The job's paper and the paper type of the devices are numbered differently: paper 1
            // becomes type 2, and 0 stays 0.
            m_paperType = m_job.paper != 0 ? 2 : 0;
            m_page = ModulePageRect(m_job.paper);
            return true;
        }
        m_engine = std::make_unique<CReportGenerator>();
        CReportGenerator& engine = *m_engine;
        if (LoadReportTemplate(engine, m_job.ownTemplate.path, m_job.leadCount, m_job.ownTemplate.checkTime,
                               std::string()) == 0) {
            error = "cannot load the report template " + m_job.ownTemplate.path;
            return false;
        }
        engine.SetTitle(m_job.info.CaseID + " " + m_job.info.CaseName);
        // The engine keeps a pointer to m_boxes, so this object must stay where it is once it is
        // prepared.
        engine.SetBoxContentRenderer(&m_boxes);
        // The field texts of the case, without measurements, for 12 leads.
        std::vector<std::string> texts;
        // The position in `texts` is the field number that a template's label carries at the start
        // of its name.
        BuildReportFieldTexts(texts, m_job.info, m_job.conclusion, 0, nullptr, nullptr, 12);
        const std::vector<int> kinds = m_job.module != nullptr ? m_job.module->boxKinds : std::vector<int> {};
        const int count = engine.GetObjectsCount(0);
        for (int i = 0; i < count; ++i) {
            const int type = engine.GetObjectType(i, 0);
            // Comes before the name test below, so labels without a name have their text filled
            // too.
            if (type == kReportLabel && m_job.ownTemplate.fillText) {
                const std::string text = engine.GetObjectText(i, 0);
                const std::string filled = m_job.ownTemplate.fillText(text);
                if (filled != text)
                    engine.SetObjectText(i, filled, 0);
            }
            const std::string name = engine.GetObjectName(i, 0);
            if (name.empty())
                continue;
            // The number means different things by type: for a label it picks the field text, for
            // a box it is the box kind. A box named 17 goes to fillBox only when the module lists
            // kind 17, as HFECG does; numbers outside the ranges are left as the template has
            // them.
            const int n = LeadingInt(name);
            if (type == kReportLabel && n >= 0 && static_cast<size_t>(n) < texts.size())
                engine.SetObjectValue(i, texts[static_cast<size_t>(n)], 0);
            else if (type == kReportBox && m_job.ownTemplate.fillBox &&
                     std::find(kinds.begin(), kinds.end(), n) != kinds.end())
                m_job.ownTemplate.fillBox(engine, i, n);
        }
        // Pages are laid out after the loop, when every text and box has its final content.
        engine.Paginate();
        // A template gives its first page.
        m_count = 1;
        m_paperType = engine.GetPaperType();
        const ReportSize units = CReportGenerator::PageUnits(m_paperType);
        m_page = ReportRect {0, 0, units.cx, units.cy};
        return true;
    }

    int Count() const { return m_count; }
    int PaperType() const { return m_paperType; }
    const ReportRect& Page() const { return m_page; }

    bool Draw(CReportDC& dc, int index)
    {
        // Before Prepare has succeeded the count is 0, so every index is refused. For a template
        // only index 0 passes, which is why the engine can be asked for its page 1 without looking
        // at the index.
        if (index < 0 || index >= m_count)
            return false;
        if (m_engine)
            return m_engine->DrawPage(&dc, 1, kOutputDevice, "") == 1;
        return m_job.drawPage(dc, m_page, index);
    }

private:
    const ModuleReportJob& m_job;
    CReportBoxRenderer m_boxes;
    // Declared after m_boxes and so destroyed before it; the engine never outlives the renderer it
    // points to.
    std::unique_ptr<CReportGenerator> m_engine;
    int m_count = 0;
    int m_paperType = 0;
    ReportRect m_page;
};

// A picture surface of the page at 1/divisor, the page units mapped on it.
bool MakePictureSurface(CRasterSurface& dc, const ReportRect& page, double divisor)
{
    // A divisor of 0 or less counts as 1, one pixel for each page unit. With divisor 5, a page
    // 5000 units wide gives 1000 pixels.
    divisor = divisor > 0 ? divisor : 1;
    const int width = static_cast<int>(page.Width() / divisor);
    const int height = static_cast<int>(page.Height() / divisor);
    // A fraction is cut off, so a very large divisor or an empty page can come to 0 pixels; that
    // fails here like a surface that cannot be made.
    if (width <= 0 || height <= 0 || !dc.Create(width, height))
        return false;
    // The order GDI asks for in an isotropic mapping: the mode, then the window extent, then the
    // viewport extent. Pages can then draw in their own units whatever the picture size.
    dc.SetMapMode(kMapIsotropic);
    dc.SetWindowExt(page.Width(), page.Height());
    dc.SetViewportExt(width, height);
    return true;
}

// Prints every page as one job on the printer device.
bool PrintPages(const ModuleReportJob& job, CReportPages& pages, CPrinterDC& dc, std::string& error)
{
    // The paper is chosen before the document starts, so it holds from the first page on.
    dc.SetPaper(pages.PaperType());
    if (!dc.StartDoc(job.info.CaseID + " " + job.info.CaseName)) {
        error = "the print file cannot be made";
        return false;
    }
    for (int i = 0; i < pages.Count(); ++i) {
        dc.StartPage();
        pages.Draw(dc, i);
        dc.EndPage();
    }
    if (!dc.EndDoc()) {
        error = dc.LastError();
        return false;
    }
    return true;
}

} // namespace

// Starts from the stored settings and puts the job's case over them. With an open state, pages
// read the window's copy of the case, so they show what the window read even if the case folder
// changes meanwhile.
PrintContext ModulePageContext(const ModuleReportJob& job)
{
    PrintContext context = PrintContextFromStore();
    context.currentCase = job.info;
    if (job.caseState != nullptr && job.caseState->IsOpen())
        context.caseFolder = CCaseReadStateDoor::Folder(*job.caseState);
    return context;
}

ReportRect ModulePageRect(int paper)
{
    return ReviewPageRect(paper);
}

// 0 can mean a failed Prepare, with its reason in `error`, or a job that simply has no pages, with
// `error` untouched. A template is loaded in full just to be counted.
int ModuleReportPageCount(const ModuleReportJob& job, std::string& error)
{
    CReportPages pages(job);
    return pages.Prepare(error) ? pages.Count() : 0;
}

bool DrawModuleReportPage(const ModuleReportJob& job, CReportDC& dc, int index, std::string& error)
{
    CReportPages pages(job);
    if (!pages.Prepare(error))
        return false;
    if (!pages.Draw(dc, index)) {
        // The index counts from 0 and the message from 1: index 0 is reported as page 1.
        error = "page " + std::to_string(index + 1) + " cannot be drawn";
        return false;
    }
    return true;
}

std::vector<RgbImage> DrawModuleReportPreview(const ModuleReportJob& job, int scale, std::string& error)
{
    std::vector<RgbImage> pictures;
    CReportPages pages(job);
    if (!pages.Prepare(error))
        return pictures;
    for (int i = 0; i < pages.Count(); ++i) {
        CRasterSurface dc;
        // The scale is a divisor: 10 gives a tenth of the page units in pixels, and anything below
        // 1 is taken as 1. When a surface cannot be made, the pictures finished before it are
        // still returned together with `error`.
        if (!MakePictureSurface(dc, pages.Page(), std::max(1, scale))) {
            error = "no memory for the preview";
            break;
        }
        pages.Draw(dc, i);
        pictures.push_back(dc.Snapshot());
    }
    return pictures;
}

// Two ways to the same file: through the report printer when the job enables it, else drawn
// straight into a PDF document. Both use the one prepared set of pages.
bool WriteModuleReportPdf(const ModuleReportJob& job, const std::string& path, std::string& error)
{
    CReportPages pages(job);
    if (!pages.Prepare(error))
        return false;
    if (job.printerPdf.enabled) {
        const auto print = [&](CPrinterDC& printer, std::string& why) { return PrintPages(job, pages, printer, why); };
        // A copy, because the folder and the log text are filled in here while the job stays
        // const.
        ReportPrinterPdf road = job.printerPdf;
        // The driver's file goes into the window's own copy of the case,
        // never into the case.
        if (job.caseState != nullptr && job.caseState->IsOpen())
            road.caseFolder = CCaseReadStateDoor::Folder(*job.caseState);
        if (job.module != nullptr)
            road.noPrinterLog = job.module->LogWord(job.Part()) + "创建打印机HDC=NULL。";
        return MakePdfThroughReportPrinter(road, pages.PaperType(), print, path, error) == PrinterPdfResult::Made;
    }
    bool written = false;
    {
        // The document lives in an inner block so that it is gone before RemoveReportFile deletes
        // a file that was not completed.
        CPdfDC dc;
        // Nothing is drawn on a document that has no file to go to.
        if (std::string why; !dc.OpenFile(path, &why)) {
            error = "cannot write " + path + ": " + why;
            return false;
        }
        int drawn = 0;
        for (int i = 0; i < pages.Count(); ++i) {
            dc.SetPaperSize(pages.PaperType());
            dc.BeginPage();
            drawn += pages.Draw(dc, i) ? 1 : 0;
            dc.EndPage();
        }
        std::string why;
        // Every page must have been drawn and the file closed. Of two pages with one failed, drawn
        // is 1 and the file is removed; a report without pages passes the comparison as 0 == 0 and
        // is refused by drawn > 0.
        written = dc.CloseFile(&why) && drawn == pages.Count() && drawn > 0;
        if (!written && error.empty())
            error = why.empty() ? "cannot write " + path + ": a page could not be drawn" : why;
    }
    if (!written)
        RemoveReportFile(path);
    return written;
}

// The page is drawn in memory first, so a page that cannot be drawn leaves `path` untouched. Only
// a failed save removes the file.
bool WriteModuleReportPicture(const ModuleReportJob& job, int index, const std::string& path, double divisor,
                              std::string& error)
{
    CReportPages pages(job);
    if (!pages.Prepare(error))
        return false;
    CRasterSurface dc;
    if (!MakePictureSurface(dc, pages.Page(), divisor)) {
        error = "no memory for a picture of this size";
        return false;
    }
    if (!pages.Draw(dc, index)) {
        error = "page " + std::to_string(index + 1) + " cannot be drawn";
        return false;
    }
    if (!dc.SaveImage(path, 100, &error)) {
        RemoveReportFile(path);
        return false;
    }
    return true;
}

bool PrintModuleReport(const ModuleReportJob& job, const std::string& printer, int& jobId, std::string& error)
{
    // Stays 0 on every failure, so a caller never sees the number of an earlier job.
    jobId = 0;
    CReportPages pages(job);
    if (!pages.Prepare(error))
        return false;
    std::string name = printer;
    // An empty name means the default printer. The pages are prepared before this, so a template
    // that cannot be loaded starts no print job.
    if (name.empty() && !DefaultPrinterName(name)) {
        error = "no printer is installed";
        return false;
    }
    CPrinterDC dc(name);
    if (!PrintPages(job, pages, dc, error))
        return false;
    jobId = dc.JobId();
    return true;
}

// Defined here, where CChildProcess is a complete type, because destroying the unique_ptrs in
// m_programs needs it.
COutsidePrograms::COutsidePrograms() = default;
COutsidePrograms::~COutsidePrograms() = default;

bool COutsidePrograms::Start(const std::vector<std::string>& argv, std::string& error)
{
    // Called for its clearing, not its count: ended programs leave the list before another joins,
    // so the list does not grow with every report.
    Running();
    auto program = std::make_unique<CChildProcess>();
    if (!program->Start(argv, &error))
        return false;
    // Only a program that has started is kept; one that failed is destroyed on return.
    m_programs.push_back(std::move(program));
    return true;
}

// Drops the programs that have ended and returns how many still run.
int COutsidePrograms::Running()
{
    // IsRunning reaps a program that has ended.
    m_programs.erase(std::remove_if(m_programs.begin(), m_programs.end(),
                                    [](const std::unique_ptr<CChildProcess>& p) { return !p->IsRunning(); }),
                     m_programs.end());
    return static_cast<int>(m_programs.size());
}

bool WriteModuleReportFile(const ModuleReportJob& job, const ModuleFileSettings& settings, IProgramStarter& programs,
                           ModuleFileOutcome& outcome, std::string& error)
{
    // Cleared first, so every early return leaves an outcome without results of an earlier call.
    outcome = {};
    const ModuleReportPart* part = job.Part();
    if (part == nullptr) {
        error = "no report part of this module";
        return false;
    }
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
    // Rule 6: a case changed since the window read it gets no report of
    // the old state beside it.
    CCaseReadState* state = job.caseState != nullptr && job.caseState->IsOpen() ? job.caseState.get() : nullptr;
    if (state != nullptr) {
        // Saved means here that nothing stands against a save; any other value is the refusal, and
        // it comes before a single file is written.
        if (const CaseSaveOutcome refused = SaveRefusalOf(state->Since()); refused != CaseSaveOutcome::Saved) {
            outcome.caseSave = refused;
            error = CaseSaveRefusalText(refused, state->CaseFolder());
            return false;
        }
    }
    // The case XML as the state holds it.
    const std::string caseXml = state != nullptr ? CaseXmlOf(*state, job.info.CaseID) : std::string();
    const std::string xmlId = caseXml.empty() ? std::string() : GetCaseIdFromXml(caseXml);
    const std::string namePart = ReportNamePart(job.info, settings.fileSaveName);
    const int pageCount = ModuleReportPageCount(job, error);
    if (pageCount <= 0) {
        if (error.empty())
            error = "the report has no page";
        return false;
    }

    // PDF: one file of every page; pictures: one file a page where the
    // report names a suffix for each, else the first page only.
    std::vector<std::string> tails;
    // The job's own page suffixes go before the part's, and both apply to built-in pages only.
    // HFECG pictures of two pages get _HFCGA and _HFCGB; on a user's template, which has one page,
    // just _HFCGA. Pages beyond the last suffix get no file.
    if (settings.picType == 0) {
        tails.push_back(part->suffix + extension);
    } else if (!job.pagePictureSuffixes.empty() && job.ownTemplate.path.empty()) {
        for (int i = 0; i < pageCount && static_cast<size_t>(i) < job.pagePictureSuffixes.size(); ++i)
            tails.push_back(job.pagePictureSuffixes[static_cast<size_t>(i)] + extension);
    } else if (!part->pictureSuffixes.empty() && job.ownTemplate.path.empty()) {
        for (int i = 0; i < pageCount && static_cast<size_t>(i) < part->pictureSuffixes.size(); ++i)
            tails.push_back(part->pictureSuffixes[static_cast<size_t>(i)] + extension);
    } else if (!part->pictureSuffixes.empty()) {
        tails.push_back(part->pictureSuffixes.front() + extension);
    } else {
        tails.push_back(part->suffix + extension);
    }
    // Reports and companions share one stamp, so the endings of the two XML files are handed over
    // with those of the reports when it is chosen.
    std::vector<std::string> taken = tails;
    taken.push_back("_info.xml");
    taken.push_back("_data.xml");
    const std::string stamp = UniqueReportStamp(
        settings.saveFolder, settings.stamp.empty() ? QuickPrintStamp() : settings.stamp, namePart, xmlId, taken);

    // Matters for pictures only. A smaller divisor gives a larger picture: 2 for SAECG with
    // SmallBk instead of 5.
    const double divisor = job.module == nullptr ? 5
                           : settings.smallBk    ? job.module->smallBkPictureDivisor
                                                 : job.module->pictureDivisor;
    // The position in `tails` is also the page index for pictures; a PDF has one tail and holds
    // every page. A file that fails does not stop the others.
    for (size_t i = 0; i < tails.size(); ++i) {
        const std::string path = ReviewFileName(settings.saveFolder, stamp, namePart, xmlId, tails[i]);
        std::string why;
        const bool written = settings.picType == 0
                                 ? WriteModuleReportPdf(job, path, why)
                                 : WriteModuleReportPicture(job, static_cast<int>(i), path, divisor, why);
        // The file itself must be there as well, not just a good result from the writer.
        if (written && PathExists(path)) {
            outcome.reports.push_back(path);
        } else {
            RemoveReportFile(path);
            error = why.empty() ? "cannot write " + path : why;
        }
    }
    if (outcome.reports.empty())
        return false;
    // At least one report exists from here on, so a reason left by another file is not passed on
    // with a successful result.
    error.clear();

    // The case XML brought up to date goes in place only onto the state
    // read (rule 6); a case changed meanwhile keeps no report of the old.
    std::string infoSource;
    if (!caseXml.empty()) {
        std::string why;
        outcome.caseSave =
            UpdateCaseXml(*state, job.info, job.hospitalName, job.conclusion, job.hrvValues.get(), infoSource, &why);
        // Saved and Failed both keep the reports. Any other outcome means the case no longer
        // matches the state read, so the reports just written are taken away again and the call
        // fails.
        if (outcome.caseSave != CaseSaveOutcome::Saved && outcome.caseSave != CaseSaveOutcome::Failed) {
            for (const std::string& report : outcome.reports)
                RemoveReportFile(report);
            outcome.reports.clear();
            error = why;
            return false;
        }
        if (outcome.caseSave == CaseSaveOutcome::Failed)
            outcome.infoRefused = CCaseReadStateDoor::AsCaseFolder(*state, why);
    }

    ReportCompanionRequest companions;
    companions.folder = settings.saveFolder;
    companions.stamp = stamp;
    companions.namePart = namePart;
    companions.xmlId = xmlId;
    // What UpdateCaseXml put into infoSource, or empty when there was no case XML to update.
    companions.caseXml = infoSource;
    companions.caseXmlCurrent = true;
    companions.info = job.info;
    companions.hospitalName = job.hospitalName;
    companions.conclusion = job.conclusion;
    companions.hrv = job.hrvValues.get();
    companions.writeAecg = settings.writeAecg;
    // The folder is named only when the job asks for the aECG and a state is open; it is the
    // state's own folder, so the data matches the report.
    companions.caseFolder = job.aecg && state != nullptr ? CCaseReadStateDoor::Folder(*state) : std::string();
    companions.aecgLeadSystem = job.aecgLeadSystem;
    companions.channels = job.leadCount;
    companions.byteOffset = job.aecgByteOffset;
    const ReportCompanions written = WriteReportCompanions(companions);
    outcome.infoXml = written.infoXml;
    // A reason already set by the failed case update is kept; the companions' reason is used only
    // when there is none.
    if (outcome.infoRefused.empty() && state != nullptr)
        outcome.infoRefused = CCaseReadStateDoor::AsCaseFolder(*state, written.infoRefused);
    outcome.dataXml = written.dataXml;
    outcome.dataRefused =
        state != nullptr ? CCaseReadStateDoor::AsCaseFolder(*state, written.dataRefused) : written.dataRefused;

    // The outside program learns of the report through its _info.xml.
    if (settings.notifyProgram && !settings.program.empty() && PathExists(settings.program) &&
        !outcome.infoXml.empty() && PathExists(outcome.infoXml)) {
        // Reached only when both the program and the _info.xml exist on disk. A program that does
        // not start is noted in the outcome, while the function still returns true because the
        // report files are made.
        outcome.programStarted = programs.Start({settings.program, outcome.infoXml}, outcome.programError);
        if (!outcome.programStarted && outcome.programError.empty())
            outcome.programError = "the program could not be started";
    }
    return true;
}
