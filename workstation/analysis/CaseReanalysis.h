// The re-analysis of one lead system of a stored case, in the order the
// Reanalyse command runs it: fresh analysis copy and beat index from the
// raw recording, beat reclassification, averaged beat, global and per-lead
// wave points, beat-record file, lead measurement and case summary.
//
// Rules for the case files:
// 1. The raw recording is only read.
// 2. The analysis copy and the beat index are deleted first and rebuilt;
//    with every filter switch off the copy is a byte copy of the raw file.
// 3. A pace-mark file whose length is not the recording's sample count is
//    replaced by one zero mark per sample.
// 4. The beat-record file and the case summary are replaced as a whole; a
//    failed write keeps the previous file.
// 5. A filter the raw recording already holds (its filter record, written by
//    an import of a document that declared it) is not applied again when it
//    is at least as strong as the setting's: a low-pass at or below the EMG
//    cut-off, a high-pass at or above the baseline cut-off, a notch at the
//    mains frequency. The analysis copy records what it then holds.
// 6. A write that fails (a full disk) fails the run and says so
//    (LeadSystemAnalysis::writeFailed, and writeFailure names the file and
//    why): the files may then hold part of the run, so the caller puts none
//    of them in place (StagedCaseFolder.h).
#pragma once

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/SampleFilterRecord.h"
#include "workstation/analysis/AnalysisSettings.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/analysis/MeasureRecords.h"
#include "platform/AtomicFile.h"

#include <cstdint>
#include <string>
#include <vector>

class CAnalysisReporter;

struct LeadSystemAnalysis {
    int leadSystem = 0;
    int channels = 0;
    int beatCount = 0;
    int meanRR_ms = 0;
    std::vector<int16_t> averageBeat; // 1000 x channels, interleaved
    GlobalMeasure global;
    std::vector<WavePoints> leadPoints;    // one per channel
    std::vector<LeadMeasure> leadMeasures; // one per channel
    CaseSummary summary;
    bool writeFailed = false;      // rule 6
    FileWriteFailure writeFailure; // the write that failed
};

// Results: true when beats were found and every file written; false (with
// the reason in the log) when the raw recording is missing, too short or
// longer than kMaxRecordingBytes (then with the message
// kRecordingTooLongText and no file written), no beat was found or a file
// could not be written (then with result.writeFailed set).
bool ReanalyseLeadSystem(const CasePaths& paths, int leadSystem, int channels, const AnalysisSettings& settings,
                         CAnalysisReporter* reporter, LeadSystemAnalysis& result);

// Results: the filters a run with these settings puts into the analysis
// copy (EMG 25 or 35 Hz low-pass, baseline 0.32 or 1 Hz high-pass, mains 50
// or 60 Hz notch).
SampleFilters FiltersOfSettings(const AnalysisSettings& settings);
// Results: the settings with the stages off that `held` makes redundant
// (rule 5).
AnalysisSettings WithoutHeldFilters(AnalysisSettings settings, const SampleFilters& held);

// Shifts every channel of an averaged beat so that its sample halfway
// between the global P offset and QRS onset lies on the mid-scale.
void ShiftToIsoelectric(int16_t* beat, int channels, int midScale, const WavePoints& global);
