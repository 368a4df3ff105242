// vlp.kdx as the report pages and the review's refresh read and write it.
//
// Two layouts, all little-endian 32-bit ints:
//   long  (the module's, 24 + 4n): band flag, magnitude gain, averaged QRS
//         onset and offset, filtered QRS onset and offset, n beat flags;
//   short (pages and refresh, 8 + 4n): band flag, magnitude gain, n flags.
// The band flag is 0 for 25 Hz, any other value 40 Hz; the gain 200 is
// 5 uV/div, any other value 10 uV/div. n counts the records of vrs.kdx.
//
// Rules:
// 1. A page never writes over an existing vlp.kdx: the default selection
//    is written (short layout) only where no file exists, so a page can
//    never shorten the module's long layout.
// 2. A page sizes its selection by the smaller of the summary's beat count
//    (commonF.kdx) and the records of vrs.kdx, and reads a file of either
//    layout for either count.
// 3. The refresh after a re-analysis keeps the band, the gain and the four
//    marks of an existing file; only the flags are chosen afresh (the beats
//    changed). vlp.diag, the conclusion, is never touched.
// 4. Every write replaces the file as a whole (platform/AtomicFile.h).
#pragma once

#include "workstation/core/CaseMemberFiles.h"

#include <cstdint>
#include <string>
#include <vector>

// The short layout's bytes.
std::string VlpShortLayoutBytes(int32_t bandFlag, int32_t gain, const std::vector<int32_t>& flags);

// The beat selection a page prints with.
struct VlpPageSelection {
    int filter = 0;         // 0 = 25 Hz, 1 = 40 Hz
    int gain = 100;         // 100 or 200
    std::vector<int> flags; // one per record of vrs.kdx; beyond the page's count 0
    bool fromFile = false;  // flags read from vlp.kdx
    bool wroteDefault = false;
};

// Results: the selection of rule 2; the default of the +-10 % band when
// vlp.kdx is missing or of neither layout, written only when writeDefault
// is set and no file exists (rule 1).
VlpPageSelection LoadVlpPageSelection(const CasePaths& paths, bool writeDefault);

// The module's long layout when `bytes` holds one that fits no count
// known here: the four marks are read when every pair is (0, 0) or lies
// within 0 <= onset < offset <= 599 with an offset above 1 (pairs of flags
// never do). Results: true with marks filled when such marks are present.
bool ReadVlpMarks(const std::string& bytes, int marks[4]);

// The refresh's writer after a re-analysis (rule 3): flags of the +-10 %
// band over the new vrs.kdx; with the marks of an existing long layout the
// long layout sized to vrs.kdx, else the short layout sized to the smaller
// of `beats` and the records. Results: true when the file is in place
// (error, when given, says why not).
bool WriteVlpAfterReanalysis(const CasePaths& paths, int beats, const std::string& path, std::string* error = nullptr);
