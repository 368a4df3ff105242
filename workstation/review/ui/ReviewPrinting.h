#pragma once

// The review's Print, Preview and Send: the state the review shows gathered
// into a report, handed to the report pages, and the outcome shown.

#include "workstation/reportpages/ReviewReport.h"

#include <string>

class CChanView;
class CQuillon2App;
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
// template that exists. Results: false for the built-in page.
bool GatherReviewTemplate(const CChanView& pane, const ReviewReport& report, ReviewTemplateJob& job);
// The preview window of the template's pages (not yet shown); null with
// the reason when the template cannot be drawn.
wxDialog* MakeReviewTemplatePreview(wxWindow* parent, const ReviewTemplateJob& job, std::string& error);

// Runs the command for the case shown in `pane`.
void RunReviewOutput(CQuillon2App& app, CChanView& pane, ReviewOutput what);
