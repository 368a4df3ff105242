#pragma once

// The case's .app file: the analysis results of a case as printing, sync
// and the result screen read them (60508 bytes, little-endian).

#include "cart/analysis/AnalysisTypes.h"

#include <string>

inline constexpr size_t kAppFileSize = 60508;

struct AppFileContents {
    EcgLeadMeasure lead[kLeadCount];
    EcgGlobalMeasure global;
    int16_t beat[kBeatWindowFrames * kLeadCount];
    EcgWaveMarks leadMarks[kLeadCount];
    EcgWaveMarks beatMarks;
    int16_t signals[kBeatWindowFrames * kLeadCount]; // slot 0 slope, slot 1 deviation
};

// Whether lead `lead` of a 1200-frame average beat moves by more than
// kNoSignalRange.
bool BeatLeadHoldsSignal(const int16_t* beat, int lead);

// Takes out what the average beat cannot show: the record of every lead
// without signal is cleared (no amplitude, so no statement, is drawn from
// it), no axis stands when lead I or III holds no signal (the axes are
// taken from them), and no axis stands for a wave of no duration.
void WithholdUnmeasured(AppFileContents& contents);

std::string EncodeAppFile(const AppFileContents& contents);

// Results: true when data is a whole .app image (shorter data is refused).
bool DecodeAppFile(const std::string& data, AppFileContents& contents);

// Reads path (at most one .app image), with WithholdUnmeasured applied,
// so that a file written before that rule reads as a new one. Results:
// true when a whole image was read; false for a missing, unreadable or
// short file (contents are then cleared, never left from an earlier case).
bool ReadAppFile(const std::string& path, AppFileContents& contents);
