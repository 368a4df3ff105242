#pragma once

// The report of an analysis module on its three roads: paper (the printer
// queue), the electronic report (PDF, JPG, BMP or PNG in the report folder
// with the case XML "_info.xml" and on request the aECG "_data.xml" beside
// it, and on request a notice to an outside program), and the pictures of
// the print preview. The page is the module's built-in page or a report
// template of the user's own. Engine code: the module's window gathers the
// job, asks its questions and shows the outcome.
//
// Rules:
// 1. The paper is a parameter of the job (ModulePaper): nothing of the
//    settings is changed while a report is made, so no way out can leave
//    the A4 (B5) setting changed.
// 2. File names are stamp_name_xmlId + suffix + extension. Every part that
//    comes from outside (case IDs, history numbers, the case XML's ID,
//    template names) is reduced to safe characters first, so every file
//    lies in its folder. A stem already taken in the folder gets "-2",
//    "-3" ... after the stamp: two outputs in one millisecond never
//    overwrite each other.
// 3. A report counts as made only when its file exists after drawing;
//    without it no XML is written and no program started. Devices write
//    through a temporary file and a rename, so a failed output leaves no
//    half file under the report's name.
// 4. The outside program is started with an argument vector: the program,
//    then the _info.xml path as one argument, whatever characters the
//    paths hold; no shell is involved.
// 5. Nothing here raises a window or asks a question.
// 6. A report is of the state of the case the window read
//    (casestore/CaseReadState.h): its pages, its aECG file and the case XML
//    it copies are read from that state, never from the case folder as it
//    stands. What it writes into the case (the case XML brought up to
//    date) goes in place only onto that state; when the case changed since,
//    no report is made and the outcome says why.

#include "workstation/casestore/CaseInfo.h"
#include "workstation/casestore/CaseReadState.h"
#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/report/PrinterChoice.h"
#include "workstation/report/ReportDC.h"
#include "workstation/reportpages/PrintContext.h"

#include "platform/SystemTime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CChildProcess;
class CReportGenerator;
struct HrvValues;

// A report template of the user's own that replaces the built-in page.
struct ModuleTemplate {
    std::string path; // the .rpt file; empty: the built-in page
    SYSTEMTIME checkTime {};
    // Fills a box element of one of the module's box kinds with the page
    // inputs; none: the box keeps what the template gave it.
    std::function<void(CReportGenerator& engine, int element, int kind)> fillBox;
    // Rewrites the text of a text element (the module's placeholders)
    // before a numbered element gets its field text; none: texts stay.
    std::function<std::string(const std::string& text)> fillText;
};

// What the module's window hands to the output.
struct ModuleReportJob {
    const ModuleDescriptor* module = nullptr;
    int part = 0; // the module's report part (FCG: 0 report A, 1 report B)
    CASE_INFO info;
    std::string hospitalName; // the settings' hospital, for a case without one
    // The case as the window read it (rule 6); null: no case is read or
    // written.
    std::shared_ptr<CCaseReadState> caseState;
    int leadCount = 12;
    std::string conclusion;
    int paper = 0; // 0 A4, 1 B5 (rule 1)
    // The built-in pages, drawn on `page` (1/600 inch) from the window's
    // state.
    int pageCount = 1;
    std::function<bool(CReportDC& dc, const ReportRect& page, int index)> drawPage;
    // The picture suffix of each built-in page where what the page shows,
    // not its number, names it (the VCG plane pages); empty: the part's
    // pictureSuffixes in page order.
    std::vector<std::string> pagePictureSuffixes;
    ModuleTemplate ownTemplate;
    // Drawers of the module box kinds for templates (the registry).
    const IBoxKindDrawers* boxDrawers = nullptr;
    // The case XML beside the report also carries these (HRV); null: none.
    std::shared_ptr<const HrvValues> hrvValues;
    // The aECG file: whether the report has one (of the analysis copy of
    // the state read), its lead system and the first byte the report shows.
    bool aecg = false;
    int aecgLeadSystem = 0;
    int64_t aecgByteOffset = 0;
    // UsePrinterPDF: every PDF of the job (electronic report and Send) is
    // made by the report printer; the line logged without one names the
    // job's module and part (ModuleDescriptor::LogWord).
    ReportPrinterPdf printerPdf;

    const ModuleReportPart* Part() const { return module != nullptr ? module->Part(part) : nullptr; }
};

// The page of the paper (1/600 inch): A4 4950 x 7008, B5 4283 x 6058.
ReportRect ModulePageRect(int paper);

// The page renderer's context for the job's built-in pages: the report
// settings of the settings store, the job's case record and the files of
// the state the window read (rule 6).
PrintContext ModulePageContext(const ModuleReportJob& job);

// The report's page count: the template's or the built-in pages'.
int ModuleReportPageCount(const ModuleReportJob& job, std::string& error);

// Draws page `index` (from 0) of the report on dc, the page units mapped
// onto the device by the caller. Results: false with the reason when the
// template cannot be loaded or the page not drawn.
bool DrawModuleReportPage(const ModuleReportJob& job, CReportDC& dc, int index, std::string& error);

// The preview: every page as a picture of 1/scale of the page units.
std::vector<RgbImage> DrawModuleReportPreview(const ModuleReportJob& job, int scale, std::string& error);

// Writes every page into one PDF at path, drawn by the PDF device or, with
// job.printerPdf on, by the report printer. Results: false with the reason
// when no complete file results (nothing is left at path then).
bool WriteModuleReportPdf(const ModuleReportJob& job, const std::string& path, std::string& error);
// Writes page `index` as a picture of 1/divisor of the page units; the
// format follows the extension (.jpg, .bmp, .png).
bool WriteModuleReportPicture(const ModuleReportJob& job, int index, const std::string& path, double divisor,
                              std::string& error);

// Prints every page as one job on `printer` (empty: the default one).
bool PrintModuleReport(const ModuleReportJob& job, const std::string& printer, int& jobId, std::string& error);

// Where outside programs are started; the program keeps what it started.
class IProgramStarter {
public:
    virtual ~IProgramStarter() = default;
    // Results: true when the program runs; false with the reason.
    virtual bool Start(const std::vector<std::string>& argv, std::string& error) = 0;
};

// Starts programs and lets them run, reaping each once it has ended (so no
// finished program stays behind as a zombie).
class COutsidePrograms : public IProgramStarter {
public:
    COutsidePrograms();
    ~COutsidePrograms() override;
    bool Start(const std::vector<std::string>& argv, std::string& error) override;
    // The programs started that still run.
    int Running();

private:
    std::vector<std::unique_ptr<CChildProcess>> m_programs;
};

// The electronic report's settings (Setting\Others).
struct ModuleFileSettings {
    std::string saveFolder; // PrintSavePath; made with its parents
    int picType = 0;        // 0 PDF, 1 JPEG, 2 BMP, 3 PNG; others: no file
    int fileSaveName = 0;   // 0 CaseID, 1 CaseHistoryID, else none
    bool smallBk = true;
    bool writeAecg = false;     // CreateaEcg
    bool notifyProgram = false; // UseExe2
    std::string program;        // OutExeFile2
    std::string stamp;          // empty: the time now
};

struct ModuleFileOutcome {
    // Saved, or why the case XML was not brought up to date on the state
    // read and so no report was made (rule 6); Failed when the case XML
    // alone could not be written (the report stands without _info.xml).
    CaseSaveOutcome caseSave = CaseSaveOutcome::Saved;
    std::vector<std::string> reports; // report files written (a page each for several pictures)
    std::string infoXml;
    std::string infoRefused; // why the case XML or _info.xml was not written
    std::string dataXml;
    std::string dataRefused; // why the aECG file asked for was not written
    bool programStarted = false;
    std::string programError; // why the outside program did not start
};

// Writes the electronic report (rules 2 to 4, 6). The case XML is the case
// folder's "<case ID>.xml" (brought up to date on the state read and
// copied); the outside program is started through `programs`. The thread
// holds no read of the case folder. Results: false with the reason when no
// report file results (then nothing else is written; outcome.caseSave tells
// a case changed since it was read).
bool WriteModuleReportFile(const ModuleReportJob& job, const ModuleFileSettings& settings, IProgramStarter& programs,
                           ModuleFileOutcome& outcome, std::string& error);
