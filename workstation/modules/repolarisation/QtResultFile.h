// qt.kdx, the stored QT dispersion of a case (little-endian, n = leads):
//
//    0 int32 total length of the file      4 int32 32 (result offset)
//    8 int32 80 (result size)             12 int32 112 (QT table offset)
//   16 int32 10n (QT table size)          20 int32 112 + 10n (QTM offset)
//   24 int32 10n (QTM table size)         28 int32 112 + 20n (index offset)
//   32 QtResult (80 bytes)
//  112 QT table: 5 rows of n int16 (ms, -1 without a T wave)
//  112 + 10n QTM table, same layout
//  112 + 20n int32 index of the first measured beat in qrs.kdx
//
// Rules:
// 1. The file is 116 + 20n bytes and valid when word 0 equals its size on
//    disk; readers rewrite any other file.
// 2. It is replaced as a whole (platform/AtomicFile.h).
#pragma once

#include "workstation/modules/repolarisation/CCalcQT.h"

#include <cstdint>
#include <string>
#include <vector>

struct QtResultFile {
    int leadCount = 0;
    QtResult result;
    std::vector<int16_t> qt;  // 5 x leadCount, row-major
    std::vector<int16_t> qtm; // 5 x leadCount
    int32_t firstBeat = 0;

    static size_t FileSize(int leadCount) { return 116 + 20 * static_cast<size_t>(leadCount); }
};

// Results: the file's bytes; empty when leadCount is not 1 ... 18 or a
// table is not 5 x leadCount long.
std::string EncodeQtResultFile(const QtResultFile& file);

// Writes qt.kdx. Results: true when the file is in place; false (error,
// when given, says why) with the file as it was.
bool WriteQtResultFile(const std::string& path, const QtResultFile& file, std::string* error = nullptr);

// Reads qt.kdx for leadCount leads. Results: true when the file exists,
// its word 0 equals its size and that size is 116 + 20 x leadCount with the
// header's offsets and sizes; false for a missing or stale file.
bool ReadQtResultFile(const std::string& path, int leadCount, QtResultFile& file);

// Reads qt.kdx for leadCount leads; a missing or stale file is measured and
// written again first (MeasureAndWriteQtResult). Results: true when file
// holds the stored result.
bool LoadQtResultFile(int leadCount, const CasePaths& paths, QtResultFile& file);

// Measures the first five beats of the case and writes qt.kdx with first
// beat 0, the way the batch reanalysis keeps it. Results: true when written;
// false when the case has fewer than five beat records or a file failed.
bool MeasureAndWriteQtResult(int leadCount, const CasePaths& paths, const std::string& path);
