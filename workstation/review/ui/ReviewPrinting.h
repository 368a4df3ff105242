#pragma once

// The review's Print, Preview and Send: the state the review shows gathered
// into a report, handed to the report pages, and the outcome shown.

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/reportpages/ReviewReport.h"

#include <string>
#include <vector>

class CChanView;
class wxDialog;
class wxWindow;
enum class ReviewOutput;

// The report of what the pane shows (speed, gain, position, conclusion as
// edited). Results: false with the reason when the case cannot be read.
bool GatherReviewReport(const CChanView& pane, const std::string& caseFolder, const CASE_INFO& info,
                        ReviewReport& report, std::string& error);

// The preview window of the report's page (not yet shown).
wxDialog* MakeReviewPreview(wxWindow* parent, const ReviewReport& report);

// The custom template job of the report, when the print style chose a
// template that exists, its waves drawn from the case files `read` (the
// copy of the state the report is of). Results: false for the built-in
// page.
bool GatherReviewTemplate(const CChanView& pane, const ReviewReport& report, const CasePaths& read,
                          ReviewTemplateJob& job);
// The preview window of the template's pages (not yet shown); null with
// the reason when the template cannot be drawn.
wxDialog* MakeReviewTemplatePreview(wxWindow* parent, const ReviewTemplateJob& job, std::string& error);

// What the review's output reads and keeps of the program around it,
// handed in by the program's review command.
struct ReviewOutputContext {
    std::string programDir; // ends with '/'
    const CASE_INFO& currentCase;
    // The single-file reports made in this run, by file name, with their
    // kinds (the conclusion they carry).
    std::vector<std::string>& reportFiles;
    std::vector<std::string>& reportKinds;
};

// Runs the command for the case shown in `pane`: the report is of the
// analysis the review opened, read from a private copy of the case; when
// the case was analysed again, replaced or removed since, nothing is
// printed or written and a box says why.
void RunReviewOutput(const ReviewOutputContext& context, CChanView& pane, ReviewOutput what);
