#pragma once

// What the module views' export paths need beside the pages: a one-line
// patient summary, the file name of a report and the hand-on step.

#include "workstation/casestore/CaseInfo.h"

#include <string>
#include <vector>

class CLanguage;

// Results: "name:value " pairs of the case's name, sex, age and office and
// "check time:YYYY-MM-DD hh:mm:ss", labels from the language file.
std::string BuildPatientSummary(const CASE_INFO& caseInfo, const CLanguage& language);

// Results: the report's file name: the case ID and its check time
// (YYYYMMDDhhmmss) joined by "_", followed by suffix (such as "_HRV.pdf");
// characters that cannot stand in a file name become "_". "Report" stands
// for a case without ID.
std::string GetReportNameSuffix(const CASE_INFO& caseInfo, const std::string& suffix);

// The program's report list is two parallel lists, PDF names and their
// lines: adds the name with its line, or replaces the line of a name listed
// before.
void ListReport(std::vector<std::string>& files, std::vector<std::string>& kinds, const std::string& name,
                const std::string& line);

// The language key of the status text the export paths show after
// SendReport.
constexpr const char* kSendNotAvailableKey = "IDS_TXT_SENDNOTAVAILABLE";

// Hands a written report on to the hospital system. No sending channel
// exists yet, so nothing is sent. Results: false (the caller shows the text
// of kSendNotAvailableKey, never "send OK").
bool SendReport(const std::string& reportPath, const std::string& dataPath, const std::string& infoPath, int kind,
                int flags);
