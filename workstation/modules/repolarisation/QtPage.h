// What the QT-dispersion report page draws, from the case's files: the
// stored measurement brought up to date, the five beats it names and where
// the strip starts.
#pragma once

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/repolarisation/CCalcQT.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct QtPageData {
    bool ok = false; // the case has a summary and a lead count of 1 ... 18
    int leads = 0;
    int firstBeat = 0;        // qt.kdx's first beat, read back (0 when it names none)
    QtResult result;          // fields 5 and 6 are the largest and smallest QTc
    std::vector<int16_t> qt;  // 5 x leads
    std::vector<int16_t> qtm; // 5 x leads
    QtMarks marks[CCalcQT::kBeats] {};
    uint32_t stripStartByte = 0; // 500 ms before the first beat, never before the file
    int measuredBeats = 0;
    std::string sampleFile; // the strip's analysis copy and beats, as read
    std::string beatFile;
    std::string why; // without ok: the file that could not be read and why
};

class CQtCaseData;

// The ten values of a result in field order (largest QT ... JTcd), as the
// page and the form show them: every one NaN (shown "--") when none of the
// five beats had a T wave to measure, since the result then holds only the
// start values of the search (a smallest QT of 10000 ms).
std::array<double, 10> QtResultValues(const QtResult& result, int measuredBeats);

// The page of what `data` holds now (the window's own output): its five
// beats, result, tables and marks, the strip from 500 ms before its first
// beat.
QtPageData MakeQtPage(const CQtCaseData& data, const CasePaths& paths);
// The same of the case a window read (casestore/CaseReadState.h).
class CCaseReadState;
QtPageData MakeQtPage(const CQtCaseData& data, const CCaseReadState& state);

// Makes sure qt.kdx is current (LoadQtResultFile rewrites a missing or
// stale one), then measures the five beats it names from the marks of
// qrs.kdx, as the module shows them when it opens.
// Results: the page's data.
QtPageData LoadQtPage(const CasePaths& paths, int leads);
