#pragma once

// The case's .app file: the analysis results of a case as printing, sync
// and the result screen read them (60508 bytes, little-endian).

#include "cart/analysis/AnalysisTypes.h"

#include <cstddef>
#include <span>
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

// One field of the file: where its values lie and the values the analysis
// can give it. A per-lead field repeats in the twelve lead records.
struct AppFileField {
    const char* name;
    size_t offset; // of its first value
    int values;    // in one record
    int records;   // 12 for a per-lead field, else 1
    size_t stride; // bytes from one record to the next
    int width;     // bytes a value: 4 (int32) or 2 (int16)
    int32_t low;   // the values a measurement can be
    int32_t high;
    bool orNoAxis; // -3600 (no axis) as well
};

// Every field of the file, in file order; they cover it whole.
std::span<const AppFileField> AppFileFields();

// Empty when every value of data (a whole image) lies where the analysis
// can put it; otherwise the first one that does not, named.
std::string AppFileValueOutOfRange(const std::string& data);

// Reads path (at most one .app image), with WithholdUnmeasured applied,
// so that a file written before that rule reads as a new one. Results:
// true when a whole image of measurements was read; false for a missing,
// unreadable or short file, or one holding a value no measurement can be
// (damaged or foreign: `refused`, when given, then says which). Contents
// are cleared on false, never left from an earlier case.
bool ReadAppFile(const std::string& path, AppFileContents& contents, std::string* refused = nullptr);
