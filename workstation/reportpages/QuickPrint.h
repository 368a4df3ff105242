#pragma once

// Quick print: the reports of several analyses of one case in one action,
// each with a number of copies, to the printer queue, to a preview, or into
// PDF or picture files of their own. Engine code: the dialog only builds
// the request and shows what comes back.

#include "workstation/casestore/CaseInfo.h"
#include "workstation/report/PrinterChoice.h"
#include "workstation/report/ReportDC.h"
#include "workstation/reportpages/PrintContext.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int kQuickPrintSlots = 14;
constexpr int kQuickPrintRows = 12;

// Copies per report kind, in the fixed slot order (ECG, FCG A, FCG B,
// HFECG A, HFECG B, QTD, HRV, STLE, HRT, TWA, VLP, VCG, TVCG, PMECG).
struct QuickPrintRequest {
    int32_t copies[kQuickPrintSlots] = {};
    int Total() const;
};

enum QuickPrintRoute {
    kQuickPreview = 0,
    kQuickPaper = 1,
    kQuickPdf = 2,
    kQuickJpeg = 3,
    kQuickBmp = 4,
    kQuickPng = 5
};

// The slot's part of file names ("ECG" ...) and its language key.
const char* QuickPrintTag(int slot);
const char* QuickPrintNameKey(int slot);
// Lead count of a case by its lead-system code: 12, 15, 18, or 0.
int QuickPrintLeadCount(const std::string& sampleFasion);
// The request of the dialog's twelve rows (copies per row): FCG fills both
// of its pages, HFECG page B only for more than 12 leads.
QuickPrintRequest QuickPrintRequestFromRows(const int rowCopies[kQuickPrintRows], int leads);
// Which rows can be printed for the case folder's files.
void QuickPrintAvailableRows(const std::string& caseFolder, bool available[kQuickPrintRows]);
// Whether the slot's page is drawn here (12-lead, T-wave alternans, TVCG,
// pacemaker ECG); the other modules draw their own (QuickPrintModulePages),
// and a slot nobody draws is reported as not available.
bool QuickPrintSlotDrawn(int slot);

// One page of the output: its slot, the copy within its report (from 1) and
// the ordinal of its report among the requested ones (from 1).
struct QuickPrintPage {
    int slot = 0;
    int copy = 1;
    int ordinal = 1;
};
// Paper: every copy, slot by slot; preview: each requested report once.
std::vector<QuickPrintPage> QuickPrintPages(const QuickPrintRequest& request, bool preview);

// A case field made fit for a file name: only letters, digits, '-' and '_'
// are kept.
std::string QuickPrintSafePart(const std::string& text);
// The output file: folder/stamp_casePart_xmlId_TAG_copy.ext (".pdf", ".jpg",
// ".bmp", ".png" by route; a route above 5 gives ".jpg"). The parts are made
// safe first, so the file always lies in the folder.
std::string QuickPrintFileName(const std::string& folder, const std::string& stamp, const std::string& casePart,
                               const std::string& xmlId, int slot, int copy, int route);
// The local time as "%04d%02d%02d%02d%02d%02d%03d".
std::string QuickPrintStamp();

// The HRV report's diagnosis text: after the 172-byte head and the five
// blocks whose lengths words 4, 6, 8, 10 and 12 of the head give, to the
// end of the file or its first zero byte. Lengths are added in 64 bits and
// checked against the file's size. Results: false when the file cannot be
// read or the text would start outside it (text empty).
bool ReadHrvDiagnosisText(const std::string& path, std::string& text);

// The pages of the analysis modules, drawn by the modules themselves from
// the case folder's files (the program fills this from its modules); slots
// drawn here are never asked for.
struct QuickPrintModulePages {
    std::function<bool(int slot)> draws;
    // Draws the page of `slot`, reading the case and writing nothing into it.
    std::function<bool(CReportDC& dc, const ReportRect& page, int slot, const PrintContext& context, int leads)> draw;
};

struct QuickPrintCase {
    std::string caseFolder;
    CASE_INFO info;
    std::string xmlId;  // the identifier of the case's XML file, may be empty
    PrintContext pages; // settings, texts and application values of the pages
    QuickPrintModulePages modules;
};

struct QuickPrintSettings {
    std::string saveFolder; // PrintSavePath
    int fileSaveName = 0;   // 0 CaseID, 1 CaseHistoryID, else nothing
    bool smallBk = true;    // pictures of wave pages at 1/2 instead of 1/5 of the page units
    int paper = 0;          // 0 A4, 1 B5 (paper route)
    std::string printer;    // paper route; empty: the default printer
    std::string stamp;      // empty: the time now
    // UsePrinterPDF: the PDF route's pages are made by the report printer
    // (on the paper above); without one nothing is written.
    ReportPrinterPdf printerPdf;
};

// The renderer's context for the case's pages: qcase.pages with the case.
PrintContext QuickPrintContext(const QuickPrintCase& qcase);
// One page of the report in `slot` on dc, from the case folder's files.
void DrawQuickPrintPage(CReportDC& dc, const ReportRect& page, int slot, const PrintContext& context, int leads);

struct QuickPrintOutcome {
    std::vector<std::string> files;     // files written
    std::vector<std::string> failed;    // files that could not be written
    std::vector<int> skippedSlots;      // reports this version cannot draw
    std::vector<int> missingSlots;      // reports whose case files cannot be read
    int jobId = 0;                      // paper route
    std::vector<RgbImage> previewPages; // preview route
};

// Progress: pages done, pages in all.
using QuickPrintProgress = std::function<void(int done, int total)>;

// Makes the output of the request on the route. Each report is drawn from
// its own files; a report whose files cannot be read is listed in
// outcome.missingSlots and the others still go out. Results: true when
// every page that could be drawn went where it should (outcome lists what
// was made, skipped and missing); false with the reason in error when no
// requested report's files can be read, no printer takes the job, or a
// file could not be written (the first such page's reason: the report
// printer driver's own where it made the PDF).
bool RunQuickPrint(const QuickPrintRequest& request, int route, const QuickPrintCase& qcase,
                   const QuickPrintSettings& settings, QuickPrintOutcome& outcome, std::string& error,
                   const QuickPrintProgress& progress = {});

// Reports whose diagnosis text does not fit its box on the page (slots).
std::vector<int> QuickPrintDiagnosisMisfits(const QuickPrintRequest& request, const QuickPrintCase& qcase);
