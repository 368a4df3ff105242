// The QT-dispersion, ST-level and pacemaker-ECG results of a case folder as
// name/value pairs, for the developer tool that prints a module's results
// (tools/module_case). Nothing here writes a case file, except the pacing
// classes of a case that has none current (PmecgCaseResults).
#pragma once

#include "workstation/core/CaseMemberFiles.h"

#include <string>
#include <utility>
#include <vector>

using CaseResultPairs = std::vector<std::pair<std::string, std::string>>;

// QT dispersion of the five beats qt.kdx names (beats 0 ... 4 without one),
// measured from the marks of qrs.kdx as the module shows them. Names, in
// this order: first_beat, beats_used (of the five, those with a T wave in
// some lead), QTd_ms, QTcd_ms, QTmax_ms, QTmin_ms, QTmean_ms, QTcmax_ms,
// QTcmin_ms, QTc_ms, JTd_ms, JTcd_ms (two decimals; "n/a" when no beat of
// the five had a T wave to measure). Empty without a case summary, or with
// one the beat file disagrees with (error, when given, says why).
CaseResultPairs QtCaseResults(const CasePaths& paths, int leads, std::string* error = nullptr);

// The ST levels of the case. Names, in this order: beats, selected_beat
// (stle.kdx's, brought inside the beats), then ST_<lead>_uV of the selected
// beat for every lead, then ST_mean_<lead>_uV over all beats (one decimal).
CaseResultPairs StleCaseResults(const CasePaths& paths, int leads);

// The pacing classification as the module shows it (LoadOrAnalyse: the
// saved classes and ratios when current, else classified now and saved,
// as opening the module does). Names, in this order: beats, pulses, then
// per class DD, AP, AOS, VP, VUS, VOS, VFB, VO: <class>_count and
// <class>_pct (the ratio x 100, two decimals), then legacy_kinds (beats
// whose kind an older version overwrote). Empty when the beats could not be
// read or the classes not saved (error, when given, names the file and why).
CaseResultPairs PmecgCaseResults(const CasePaths& paths, int leads, std::string* error = nullptr);
