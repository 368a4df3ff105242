#pragma once
// The measurement that follows a recording when no caliper dialog runs it:
// each recorded lead system is analysed, its conclusion built and its beat
// and diagnosis files written, as the Reanalyse command leaves them. The
// files are written into a working copy of the case folder, which takes the
// folder's place only when every write succeeded and the analysis files are
// whole (StagedCaseFolder.h); otherwise the case keeps what it had.

#include "workstation/analysis/AnalysisSettings.h"
#include "workstation/analysis/InterpretationSettings.h"
#include "workstation/core/CaseMemberFiles.h"

// `wilsonLeads` 0 when no Wilson leads were recorded; `frank` when the
// folder holds (recorded or derived) Frank leads. Results: true when every
// lead system present was analysed and its diagnosis file written and put in
// place; false otherwise, error (when given) naming the case's file that
// could not be written and why, or what could not be measured.
bool MeasureRecordedCase(const std::string& caseFolder, int wilsonLeads, bool frank, const AnalysisSettings& settings,
                         const InterpretationSettings& interpretation, std::string* error = nullptr);

// Empty beat files are removed in pairs: an empty qrs.kdx or tmpqrs.kdx
// removes both (the same for vrs.kdx and tmpvrs.kdx).
void RemoveEmptyBeatFiles(const CasePaths& paths);
