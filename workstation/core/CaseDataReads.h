#pragma once

#include "workstation/core/CaseMemberFiles.h"

#include <cstdint>
#include <string>

// Reads of a case's sample and beat-record files, and the reduction of many
// samples to the one value drawn for a screen or paper column.
//
// Rules:
//   1. A raw sample file is a run of frames; a frame is one 16-bit
//      little-endian sample per channel, channels interleaved. Wilson files
//      have 12, 15 or 18 channels around mid-scale 2048, Frank files 3
//      channels around 0.
//   2. A beat-record file holds 504-byte records back to back; record i
//      starts at byte 504 x i.
//   3. A missing, unreadable or short file gives a short or empty read and
//      the counts say so; nothing here throws or reads outside a buffer.
//   4. Files are opened and closed on every call; no cache, no lock.

constexpr uint32_t kBeatRecordBytes = 504;

// Reads `count` bytes of the sample file at `path` into `buffer` from
// `offset` rounded down to a whole frame (2 x channelCount bytes). Bytes of
// `buffer` beyond those read keep their contents.
// Results: the number of bytes read: fewer near the end of the file; 0 when
// the file cannot be opened, the offset lies at or past its end, or
// channelCount is below 1.
uint32_t ReadSampleBlock(const std::string& path, void* buffer, uint32_t offset, uint32_t count, int channelCount);

// Reads up to `count` beat records from record `first` into `buffer`, which
// holds `count` x 504 bytes. Records not read keep their contents.
// Results: the number of whole records read; 0 for a missing or empty file
// or a `first` at or past the last record.
uint32_t ReadBeatRecords(const std::string& path, void* buffer, uint32_t first, uint32_t count);

// Chooses the value drawn for frames first .. first+n-1 of one channel
// (sample of frame i at samples[channel + channelCount x i]; its pace mark,
// 1 for a marked pulse, at paceMarks[i], or no marks when paceMarks is null).
// With a marked frame: the extreme farther from the baseline (2048 above 3
// channels, else 0), the maximum on a tie. Otherwise, with high/low the
// larger/smaller of the first and last values: the last value when the run
// stays within them, the maximum or minimum when only that one leaves them,
// the mean (truncated toward zero) when both do.
// Results: that value; 0 when n, channelCount or channel are out of range
// or samples is null.
int16_t PickColumnSample(const int16_t* samples, const uint8_t* paceMarks, int first, int n, int channelCount,
                         int channel);

// Snaps a marker to where `channel` bends most sharply: among the 2n frames
// from `offset` (frame-aligned), the one with the strictly greatest
// |2 x[i] - x[i-25] - x[i+25]| (frames 25 either side; the first on ties).
// Neighbour frames before the start or past the end of the file repeat the
// first or last frame there is.
// Results: the byte offset of the chosen frame; `offset` itself for a flat
// channel, a missing file, a window with no frame in the file, or
// arguments out of range.
uint32_t FindSharpestSample(const std::string& path, uint32_t offset, int channel, int n, int channelCount);

// Results: 1 when the case's tmpecg.kdx, qrs.kdx and DiagnoseW.kdx all
// exist, else 0.
int HasWilsonAnalysisFiles(const CasePaths& paths);

// Results: 1 when the case's tmpvcg.kdx, vrs.kdx and DiagnoseF.kdx all
// exist, else 0.
int HasFrankAnalysisFiles(const CasePaths& paths);
