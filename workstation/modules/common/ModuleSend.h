#pragma once

// Send of an analysis module: the module's report as a PDF in the case
// folder, handed to the report-sending step, and counted per module in the
// case's Rptlog.ini. Engine code: the window asks its questions (a report
// sent before, a conclusion too long) and shows the outcome.
//
// Rules:
// 1. The PDF is named by the module: with SingleReport its fixed name
//    ("FCG.pdf"), otherwise the report name of the case and its check time
//    followed by the module's suffix name ("<case ID>_<time>_FCG.pdf").
//    A name that would not be a plain file name falls back to the fixed
//    one, so the file always lies in the case folder.
// 2. With SingleReport the report is listed (the program's report list,
//    one line per PDF name) and counts as sent; otherwise the hand-over
//    step decides.
// 3. Rptlog.ini counts a report only once it was sent (or listed); a
//    report that was not made or not sent leaves the count as it was.
// 4. The PDF and the count are written into the case only onto the state
//    the window read (casestore/CaseReadState.h), the count read from it:
//    when the case changed since, nothing is written and the outcome says
//    why.

#include "workstation/modules/common/ModuleReportOutput.h"

#include <functional>
#include <string>
#include <vector>

// The report-sending step: the PDF, the text handed over and the type
// name. Results: true when the report was handed over.
using ReportHandOver =
    std::function<bool(const std::string& pdf, const std::string& text, const std::string& typeName)>;

struct ModuleSendOutcome {
    std::string pdf;
    bool sent = false;    // handed over, or listed (rule 2)
    bool counted = false; // Rptlog.ini counts it (rule 3)
    int count = 0;        // the module's count afterwards
    // Saved, or why the PDF or the count was not written into the case
    // (rule 4).
    CaseSaveOutcome caseSave = CaseSaveOutcome::Saved;
};

// The module's count in the case folder's Rptlog.ini; 0 when missing.
int ModuleReportCount(const std::string& caseFolder, const ModuleDescriptor& module);
// The same as the state the window read holds it (rule 4).
int ModuleReportCount(const CCaseReadState& state, const ModuleDescriptor& module);

// The PDF's file name (rule 1).
std::string ModuleSendFileName(const ModuleDescriptor& module, const CASE_INFO& info, bool singleReport);

// The line of the report list: the module's line with `text` for "%s".
std::string ModuleReportListLine(const ModuleDescriptor& module, const std::string& text);

// Makes, hands over (or lists) and counts the PDF, in the case of
// job.caseState (rule 4). `text` is what the module hands over (its Send
// text); files and kinds the program's report list. The thread holds no
// read of the case folder.
// Results: false with the reason when no PDF results (outcome.caseSave
// tells a case changed since it was read); true with outcome.sent false
// when it exists but could not be handed over, outcome.counted false (and
// outcome.caseSave why) when the count could not be written.
bool SendModuleReport(const ModuleReportJob& job, const std::string& text, bool singleReport,
                      const ReportHandOver& handOver, std::vector<std::string>& files, std::vector<std::string>& kinds,
                      ModuleSendOutcome& outcome, std::string& error);
