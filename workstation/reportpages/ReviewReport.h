#pragma once

// The review's report of the case it shows: the 12-lead page at the
// review's speed, gain and position with the conclusion as edited, on the
// print queue, as preview pictures, as a report file in the report folder,
// and as the case folder's PDF that Send hands on. Engine code: the review's
// windows only gather the state and show the outcome.

#include "workstation/casestore/CaseInfo.h"
#include "workstation/report/ReportDC.h"
#include "workstation/reportpages/EcgPageData.h"
#include "workstation/reportpages/EcgPageLayout.h"

#include <string>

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
};

struct ReviewReport {
    EcgPageData data;
    EcgPageOptions options;
    int paper = 0;
};

// Results: false with the reason when the case's samples or diagnosis file
// cannot be read.
bool LoadReviewReport(const ReviewReportSource& source, ReviewReport& report, std::string& error);

// The page in 1/600 inch: A4 4950 x 7008, B5 4283 x 6058.
ReportRect ReviewPageRect(int paper);

// The preview picture of the page at 1/scale of the page units.
RgbImage DrawReviewPreview(const ReviewReport& report, int scale = 5);

// Whether the conclusion fits the page's diagnosis region.
bool ReviewConclusionFits(const ReviewReport& report);

// Prints the page on `printer` (empty: the default one). Results: false
// with the reason when no printer exists or the job cannot be handed over.
bool PrintReviewReport(const ReviewReport& report, const std::string& printer, const std::string& title, int& jobId,
                       std::string& error);

// Report files of the report folder.
struct ReviewFileSettings {
    std::string saveFolder; // PrintSavePath
    int picType = 0;        // 0 PDF, 1 JPEG, 2 BMP, 3 PNG; others: no file
    int fileSaveName = 0;   // 0 CaseID, 1 CaseHistoryID, else none
    bool smallBk = true;    // picture at 1/2 of the page units, else 1/5
    bool writeAecg = false; // CreateaEcg
    std::string samplePath; // the case's sample file, for the aECG file
    int64_t byteOffset = 0; // position of the review in it
    std::string stamp;      // empty: the time now
};

struct ReviewFileOutcome {
    std::string report;  // the report file, when written
    std::string infoXml; // the measurement XML, when written
    std::string dataXml; // the aECG XML, when written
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

struct ReviewSendOutcome {
    std::string pdf;
    bool sent = false; // handed on (or listed, with singleReport)
};

// Makes the case folder's report PDF ("ECG.pdf", or the report-name form
// when it is handed on), counts it, and with singleReport clear hands it on.
// Results: false with the reason when no PDF results (counter unchanged);
// true with outcome.sent false when the PDF exists but could not be sent.
bool MakeReviewPdfReport(const ReviewReport& report, const std::string& caseFolder, bool singleReport,
                         ReviewSendOutcome& outcome, std::string& error);
