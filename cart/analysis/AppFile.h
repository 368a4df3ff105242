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

std::string EncodeAppFile(const AppFileContents& contents);

// Results: true when data is a whole .app image (shorter data is refused).
bool DecodeAppFile(const std::string& data, AppFileContents& contents);

// Reads path (at most one .app image). Results: true when a whole image
// was read; false for a missing, unreadable or short file (contents are
// then cleared, never left from an earlier case).
bool ReadAppFile(const std::string& path, AppFileContents& contents);
