#pragma once

// The 59 numbered report field texts of a case: a template label named N
// shows entry N after its own text. Every template relies on the
// numbering.
//
// Rules:
// 1. Nothing here writes a file: a missing case summary is computed in
//    memory (for the case's own lead count) and used, never saved from a
//    print path.
// 2. Missing measurements show "--" ("-- " for amplitudes); missing case
//    fields show "".

#include "workstation/analysis/MeasureRecords.h"
#include "workstation/casestore/CaseInfo.h"
#include "workstation/core/CaseMemberFiles.h"

#include <string>
#include <vector>

class CLanguage;

constexpr int kReportFieldCount = 59;

// What the texts read beside the case record.
struct ReportFieldContext {
    const CASE_INFO* currentCase = nullptr; // entries read from the current case; the copy when null
    std::string hospitalName;               // the default report title
    const CLanguage* language = nullptr;    // the loaded language; g_language when null
    const CasePaths* paths = nullptr;       // the case's member files; the current case's when null
};

// Appends the 59 texts to texts. leads: the 12 per-lead records of the
// average beat (I, II, III, aVR, aVL, aVF, V1..V6) or null; global: the
// global measurement or null. titleIndex: the report title 0..13
// (ReportTitle1..14) when self titles are on; another index gives the
// hospital name. leadCount is kept for the callers; the case's own lead
// count (SampleFasion) decides a summary that must be computed.
void BuildReportFieldTexts(std::vector<std::string>& texts, const CASE_INFO& caseInfo, const std::string& text,
                           int titleIndex, const LeadMeasure* leads, const GlobalMeasure* global, int leadCount,
                           const ReportFieldContext& context = {});

// Results: 12, 15 or 18 by the first digit of SampleFasion (1, 2, 3); 12
// otherwise.
int CaseLeadCount(const CASE_INFO& caseInfo);
