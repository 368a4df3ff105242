#pragma once

// The review's report of the case it shows: the 12-lead page at the
// review's speed, gain and position with the conclusion as edited, on the
// print queue, as preview pictures, as a report file in the report folder,
// and as the case folder's PDF that Send hands on. Engine code: the review's
// windows only gather the state and show the outcome.

#include "workstation/casestore/CaseInfo.h"
#include "workstation/casestore/CaseReadState.h"
#include "workstation/report/BoxPrintParams.h"
#include "workstation/report/PrinterChoice.h"
#include "workstation/report/ReportDC.h"
#include "workstation/reportpages/EcgPageData.h"
#include "workstation/reportpages/EcgPageLayout.h"

#include "platform/SystemTime.h"

#include <optional>
#include <string>
#include <vector>

class CReportGenerator;

struct ReviewReportSource {
    std::string caseFolder;
    int leads = 12; // 12, 15 or 18
    CASE_INFO info; // the case row; an empty CaseID keeps what the folder holds
    bool useConclusion = false;
    std::string conclusion; // the advice text shown, when useConclusion is set
    int speedIndex = 1;
    int gain = 10;      // mm/mV
    int startFrame = 0; // first frame shown
    int paper = 0;      // the A4 setting: 0 A4, nonzero B5
    int landscape = 0;  // the review's print style (12-lead report only)
    int reportKind = 1; // 1 the 12-lead report, 0 the single-lead report
    int singleLead = 0; // the lead of the single-lead report
    // The review's lead layout (columns, rows, rhythm strips), shown rows
    // and row positions; none: one row per lead, every row shown, rows
    // spaced evenly.
    std::optional<WaveStyle> waveStyle;
    std::vector<int> leadShown;
    std::vector<double> leadPositions;
};

struct ReviewReport {
    EcgPageData data;
    EcgPageOptions options;
    int paper = 0;
    // The built-in page across the paper: the 12-lead report when the
    // print style asks for it or the case came from a cart that prints so.
    int landscape = 0;
    // UsePrinterPDF: the report file's PDF and the sent PDF are made by the
    // report printer.
    ReportPrinterPdf printerPdf;
};

// Results: false with the reason when the case's samples or diagnosis file
// cannot be read.
bool LoadReviewReport(const ReviewReportSource& source, ReviewReport& report, std::string& error);

// The sheet in 1/600 inch: A4 4950 x 7008, B5 4283 x 6058 (a landscape
// page is turned onto it).
ReportRect ReviewPageRect(int paper);

// The preview picture of the page at 1/scale of the page units.
RgbImage DrawReviewPreview(const ReviewReport& report, int scale = 5);

// Whether the conclusion fits the page's diagnosis region.
bool ReviewConclusionFits(const ReviewReport& report);

// Prints the page on `printer` (empty: the default one). Results: false
// with the reason when no printer exists or the job cannot be handed over.
bool PrintReviewReport(const ReviewReport& report, const std::string& printer, const std::string& title, int& jobId,
                       std::string& error);

struct ReviewTemplateJob;

// Report files of the report folder.
struct ReviewFileSettings {
    std::string saveFolder; // PrintSavePath
    int picType = 0;        // 0 PDF, 1 JPEG, 2 BMP, 3 PNG; others: no file
    int fileSaveName = 0;   // 0 CaseID, 1 CaseHistoryID, else none
    bool smallBk = true;    // picture at 1/2 of the page units, else 1/5
    bool writeAecg = false; // CreateaEcg
    std::string caseFolder; // the case, for the aECG file of its analysis copy
    int64_t byteOffset = 0; // position of the review in it
    // The state of the case the report is of (casestore/CaseReadState.h):
    // when given, the aECG file is read from its copy and the case XML
    // brought up to date on it (caseFolder and caseXml are not used); a
    // case changed since it was read gets no report.
    CCaseReadState* caseState = nullptr;
    std::string stamp; // empty: the time now
    // The custom template of the print style, when the report uses one:
    // its first page as named is the report file.
    const ReviewTemplateJob* templateJob = nullptr;
};

struct ReviewFileOutcome {
    std::string report;  // the report file, when written
    std::string infoXml; // the measurement XML, when written
    // Why the measurement XML of a case with a case XML was not written.
    std::string infoRefused;
    std::string dataXml;     // the aECG XML, when written
    std::string dataRefused; // why the aECG XML asked for was not written
    // Saved, or why no report was made on a case changed since its state
    // was read (settings.caseState).
    CaseSaveOutcome caseSave = CaseSaveOutcome::Saved;
};

// stamp_namePart_hisId + tail ("_ECG.pdf", "_info.xml" ...), every part
// made of safe characters only, so the file always lies in `folder`.
std::string ReviewFileName(const std::string& folder, const std::string& stamp, const std::string& namePart,
                           const std::string& hisId, const std::string& tail);

// Writes the report file and, beside it, the measurement XML (from the case
// XML `caseXml`, which is updated; none when it is empty) and the aECG file
// when asked. Results:
// false with the reason when no report file results (nothing is drawn once
// the file cannot be opened; no XML is written then).
bool WriteReviewReportFile(const ReviewReport& report, const ReviewFileSettings& settings, const std::string& caseXml,
                           ReviewFileOutcome& outcome, std::string& error);

// The counter of PDF reports made for the case (Rptlog.ini [RPT_TYPE_NUM]
// "ECG"); 0 when missing.
int ReviewReportCount(const std::string& caseFolder);
// The same as the state read holds it.
int ReviewReportCount(const CCaseReadState& state);

struct ReviewSendOutcome {
    std::string pdf;
    bool sent = false; // handed on (or listed, with singleReport)
    // Saved, or why the PDF or its count was not put into the case.
    CaseSaveOutcome caseSave = CaseSaveOutcome::Saved;
};

// Makes the case folder's report PDF ("ECG.pdf", or the report-name form
// when it is handed on) from the built-in page or, with job, from the
// chosen template, counts it, and with singleReport clear hands it on. The
// PDF and the count go into the case only onto the state `state` read
// (casestore/CaseReadState.h); the thread holds no read of the case
// folder. Results: false with the reason when no PDF results (counter
// unchanged; outcome.caseSave tells a case changed since it was read);
// true with outcome.sent false when the PDF exists but could not be sent.
bool MakeReviewPdfReport(const ReviewReport& report, CCaseReadState& state, bool singleReport,
                         ReviewSendOutcome& outcome, std::string& error, const ReviewTemplateJob* job = nullptr);

// The review's report through a custom report template: the template's
// labels get the case's report field texts, its wave boxes (named 0, 12,
// 13) the review's wave state. An events-and-routine template prints two
// pages, the second from the template whose name lacks the events part.
struct ReviewTemplateJob {
    std::string templatePath;
    int leadCount = 12;
    SYSTEMTIME checkTime {};
    // The template carries the event text and a lead layout of its own.
    int eventMode = 0;
    WaveStyle eventWaveStyle;
    std::string eventText;
    WavePrintInfo wave;
    std::vector<std::string> fieldTexts; // BuildReportFieldTexts
    std::string title;
    // Only the template as named, without the events-and-routine pages.
    bool asNamed = false;
};

// The event's description that an event template prints in its layout
// label ("[%EVENTCONTEXT"): where in the recording the strip shown starts,
// "<prefix> hh:mm:ss" (prefix: the language's "Event at").
std::string ReviewEventText(const std::string& prefix, int startFrame, int samplesPerSecond = 1000);

bool IsEventsAndRoutineTemplatePath(const std::string& path);
// The template of page 2 of an events-and-routine template.
std::string RoutineTemplatePath(const std::string& path);
// Results: the job's page count (2 for an events-and-routine template);
// 0 with the reason when the template cannot be loaded.
int ReviewTemplatePageCount(const ReviewTemplateJob& job, std::string& error);
// Loads the template of `page` (from 1) into engine and fills it.
// Results: false with the reason when it cannot be loaded.
bool PrepareReviewTemplatePage(CReportGenerator& engine, const ReviewTemplateJob& job, int page, std::string& error);
// The pages as preview pictures at 1/scale of the page units; none when
// the template cannot be loaded.
std::vector<RgbImage> DrawReviewTemplatePreview(const ReviewTemplateJob& job, int scale, std::string& error);
// Prints every page as one job on `printer` (empty: the default one), in
// the template's paper and orientation.
bool PrintReviewTemplate(const ReviewTemplateJob& job, const std::string& printer, int& jobId, std::string& error);
// Writes the pages into one PDF file. Results: false with the reason when
// no complete file results (nothing is left at path then).
bool WriteReviewTemplatePdf(const ReviewTemplateJob& job, const std::string& path, std::string& error);
// Writes page 1 of the template into a picture of 1/divisor of the page
// units; the format follows the extension.
bool WriteReviewTemplatePicture(const ReviewTemplateJob& job, const std::string& path, int divisor, std::string& error);
