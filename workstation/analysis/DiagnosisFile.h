// The diagnosis file of a case (DiagnoseW.kdx for the Wilson leads,
// DiagnoseF.kdx for the Frank leads): the result of one measurement run.
//
// Layout, little-endian, C = channel count, S = samples per channel (1000):
//   0                 int32           mean RR of the recording, ms
//   4                 int32           S
//   8                 int32           C
//   12                S x C x int16   averaged beat, channel-interleaved,
//                                     mid-scale included
//   12 + 2SC          C x 36          WavePoints per lead
//   12 + 2SC + 36C    C x 160         LeadMeasure per lead
//   12 + 2SC + 196C   76              GlobalMeasure
//   88 + 2SC + 196C   C x 10          QrsShapes, one string per lead
//   88 + 2SC + 206C   rest            conclusion text (UTF-8), no terminator;
//                                     absent when empty or SetConclusion is off
//
// Rules:
// 1. The file is written whole to a temporary file beside it and renamed over
//    the old one; a failed write keeps the old file, and the caller's records
//    keep the values they had.
// 2. Only S = 1000 and C = 1 ... 18 are written or read; a file is read only
//    when it holds every section and its text is at most
//    kMaxConclusionBytes long.
// 3. DeviceParam.xml and LatestDiagnosis.xml, which another program may place
//    in the case folder, are looked for beside the diagnosis file and only
//    read. Of DeviceParam.xml only the values whose text is present and reads
//    as a number replace the measured ones, and only a non-empty Diagnose
//    replaces the conclusion. LatestDiagnosis.xml is read up to
//    kLatestDiagnosisLimit bytes and DeviceParam.xml up to kDeviceParamLimit
//    (DeviceParamXml.h); a longer file, or one that is not a regular file,
//    is not used.
#pragma once

#include "workstation/analysis/InterpretationRecords.h"
#include "workstation/analysis/InterpretationSettings.h"
#include "workstation/analysis/MeasureRecords.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct DiagnosisFileLayout {
    static constexpr int kSamples = 1000;
    static constexpr int64_t kHeaderSize = 12;

    // Results: the byte where a section begins in a file of c channels.
    static constexpr int64_t BeatAt() { return kHeaderSize; }
    static constexpr int64_t WavePointsAt(int c) { return kHeaderSize + 2LL * kSamples * c; }
    static constexpr int64_t LeadMeasuresAt(int c)
    {
        return WavePointsAt(c) + static_cast<int64_t>(WavePoints::kSize) * c;
    }
    static constexpr int64_t GlobalMeasureAt(int c)
    {
        return LeadMeasuresAt(c) + static_cast<int64_t>(LeadMeasure::kSize) * c;
    }
    static constexpr int64_t ShapesAt(int c) { return GlobalMeasureAt(c) + static_cast<int64_t>(GlobalMeasure::kSize); }
    static constexpr int64_t TextAt(int c) { return ShapesAt(c) + static_cast<int64_t>(QrsShapes::kShapeSize) * c; }
};

inline constexpr size_t kMaxConclusionBytes = size_t {1} << 20;
inline constexpr size_t kLatestDiagnosisLimit = 65536;
inline constexpr const char* kDeviceParamFileName = "DeviceParam.xml";
inline constexpr const char* kLatestDiagnosisFileName = "LatestDiagnosis.xml";

// Writes the diagnosis file at `path` (rules 1 to 3). With the DeviceParam
// and DavaConclusion settings on, `global`, the R of V5 and S of V1 in
// `measures` and `conclusion` first take the values of the two XML files;
// the caller sees them once the file is written. The conclusion text is
// written when it is not empty and SetConclusion is on.
// Results: 1 when the file was written; 0 when samples is not 1000, channels
// is outside 1 ... 18, an array is missing, the conclusion is longer than
// kMaxConclusionBytes or the file cannot be written.
int SaveDiagnosisFile(const std::string& path, const int16_t* beat, int samples, int channels, int meanRR_ms,
                      LeadMeasure* measures, GlobalMeasure& global, const WavePoints* leadPoints,
                      const QrsShapes& shapes, std::string& conclusion, const InterpretationSettings& settings);
