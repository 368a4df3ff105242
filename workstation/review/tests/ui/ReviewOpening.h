#pragma once

// The 12-lead review opened on a case folder as the program's review
// command opens it, settled, for the review's window tests.

#include "workstation/casestore/CaseInfo.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/review/ui/CCHANSFrame.h"

#include <string>

// Results: the review's document; null when it did not open.
inline CWaveDoc* OpenReviewOn(wxDocManager& manager, const std::string& caseFolder, const std::string& programDir,
                              const CASE_INFO& info)
{
    ReviewOpenOptions options;
    options.paths = MakeCasePaths(caseFolder);
    options.pane.programDir = programDir;
    options.pane.leadCount = 12;
    options.caseId = info.CaseID;
    options.title = info.CaseID + " " + info.CaseName;
    CWaveDoc* doc = OpenReviewDocument(manager, options);
    RunEventLoopFor(300);
    return doc;
}
