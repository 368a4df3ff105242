#pragma once

// The review's report output without the review window: a case folder and
// the options in, the 12-lead report out as the file of the report folder
// (PDF or picture), as the case's own ECG.pdf handed on for sending, or as
// a job on the print queue. The review window builds these requests from
// its state; tools and tests call them directly.

#include "workstation/casestore/CaseInfo.h"
#include "workstation/reportpages/EcgPageLayout.h"

#include <string>

struct ReviewReportCase {
    std::string caseFolder;
    CASE_INFO info;
    int leads = 12;    // 12, 15 or 18
    std::string xmlId; // the HIS case ID of the case XML; may be empty
    EcgPageOptions options;
};

struct ReviewReportFileSettings {
    std::string saveFolder; // PrintSavePath
    int picRptType = 0;     // 0 PDF, 1 JPEG, 2 BMP, 3 PNG; other values write no file
    int fileSaveName = 0;   // 0 CaseID, 1 CaseHistoryID, else nothing
    int paper = 0;          // 0 A4, else B5
    bool smallBk = true;    // pictures at 1/2 instead of 1/5 of the page units
    std::string stamp;      // empty: the time now
};

// Writes the report file <stamp>_<name part>_<HIS case ID>_ECG.<ext> into
// the save folder (made when missing); the name's parts keep only safe
// characters, so the file lies in that folder. Nothing is drawn when the
// file cannot be opened. Results: true with the path; false with the reason.
bool WriteReviewReportFile(const ReviewReportCase& rcase, const ReviewReportFileSettings& settings, std::string& path,
                           std::string& error);

// The Send command: ECG.pdf in the case folder (replacing an older one),
// the case's report counter in Rptlog.ini [RPT_TYPE_NUM] "ECG" raised by
// one, then the hand-on step. Results: what happened to the report.
enum class ReviewSendResult { Sent, NotAvailable, Failed };
ReviewSendResult SendReviewReport(const ReviewReportCase& rcase, int paper, std::string& pdfPath, std::string& error);
// The number of PDF reports made for the case so far.
int ReviewReportCount(const std::string& caseFolder);

// Prints the report on the printer (empty: the default one). Results: the
// job id; 0 with the reason when no printer takes it.
int PrintReviewReport(const ReviewReportCase& rcase, const std::string& printer, int paper, std::string& error);
