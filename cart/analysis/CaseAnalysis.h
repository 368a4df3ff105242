#pragma once

// The cart's own measurement of one stored case: beats, beat records
// (.qrs), labels, the dominant beat shape averaged into one 1200-frame
// beat, its wave points and the per-lead and global measurements.
//
// Rules for the case files:
// 1. The recording (.ecg) is only read; it is never held in memory whole:
//    each beat window is read on its own.
// 2. A base path whose file names do not fit the cart's 256-byte name
//    buffers is refused, never cut (a cut name would name another file).
// 3. .app appears only complete: it is written to a temporary beside it
//    and renamed, so an older .app stays intact until the new one is
//    ready, and a reader never sees a half-written one.
// 4. Every failure closes what it opened and leaves no .tmp behind.

#include "cart/analysis/AnalysisTypes.h"
#include "cart/analysis/AppFile.h"
#include "cart/analysis/BeatDetector.h"

// Result codes.
enum CaseAnalysisCode {
    kAnalysisOk = 0,
    kAnalysisNoRecording = 1, // .ecg missing, or the base path too long
    kAnalysisNoBeatFile = 2,
    kAnalysisNoOutputFile = 3,
    kAnalysisNoBeats = 4,
    kAnalysisNoWholeBeat = 5,
    kAnalysisNoRecords = 7,
    kAnalysisNoAverage = 8,
};

inline constexpr size_t kMaxBasePathLength = 251;

// What a run found beyond the stored results (driver and tests).
struct CaseAnalysisDetails {
    int32_t detectedBeats = 0;
    int32_t keptBeats = 0;
    int32_t averagedBeats = 0;
    int32_t meanRR = 0;
    EcgWavePoints beatPoints {};
    EcgWavePoints leadPoints[kLeadCount] {};
};

// basePath: the case path without extension. makeAppFile non-zero writes
// .app (and an empty .all); zero deletes an existing .app. leadResult and
// globalResult may be null. Results: a CaseAnalysisCode.
int AnalyzeCase(const char* basePath, int makeAppFile, EcgLeadMeasure* leadResult, EcgGlobalMeasure* globalResult,
                int firstLead, int leadCount);

// The same, also handing back the whole .app image and the details; span:
// the stretch of the recording read.
int AnalyzeCaseDetailed(const char* basePath, int makeAppFile, int firstLead, int leadCount, AppFileContents* app,
                        CaseAnalysisDetails* details, AnalysisSpan span = AnalysisSpan::LastPrint);
