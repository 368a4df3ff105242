#pragma once

// The case-information XML kept beside a case's data and copied beside
// every exported report as "..._info.xml".

#include "workstation/casestore/CaseInfo.h"

#include <string>

struct GlobalMeasure;

// The six rate-variability values the HRV module hands over.
struct HrvValues {
    double totalPower = 0; // ms*ms
    double lfPower = 0;    // ms*ms
    double hfPower = 0;    // ms*ms
    double lfHfRatio = 0;  // no unit
    double sdnn = 0;       // ms
    double rmssd = 0;      // ms
};

// Number of 32-bit integers of one lead's record in `leadMeasures`, and the
// places of its R and S amplitudes (uV).
inline constexpr int kLeadMeasureInts = 40;
inline constexpr int kLeadMeasureR = 5;
inline constexpr int kLeadMeasureS = 6;

// Writes or updates the case-information file `xmlPath` (UTF-8, declared
// so): a new file gets the case record's fields, the conclusion and, when
// given, the measurements (`leadMeasures`: 12 leads of kLeadMeasureInts,
// `measure`: the global measurements; both or neither) and the HRV values;
// an existing file keeps its fields and gets only the conclusion and the
// values updated, its instructions before the root (a style sheet) kept.
// `axisAsPositive` writes a negative axis plus 360. The file is replaced
// atomically. Results: 1 when written; 0 when an existing file cannot be
// read (ProgramFiles.h) or parsed, has another root than "CaseInfo", or the
// save failed, and then `why` (when given) says which, with the reader's
// reason, and an existing file is left as it was.
int ExportDataXml(const std::string& xmlPath, const CASE_INFO& caseInfo, const std::string& conclusion,
                  const int* leadMeasures, const GlobalMeasure* measure, const HrvValues* hrv, bool axisAsPositive,
                  std::string* why = nullptr);
// The same with `axisAsPositive` from the settings store's SetAxis.
int ExportDataXml(const std::string& xmlPath, const CASE_INFO& caseInfo, const std::string& conclusion,
                  const int* leadMeasures, const GlobalMeasure* measure, const HrvValues* hrv,
                  std::string* why = nullptr);
