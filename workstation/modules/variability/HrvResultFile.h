// hrv.kdx: the HRV results of a case, little-endian, no padding.
//
//   0      52  header, 13 int32: word 0 the file length, then offset/size
//              pairs of the sections below
//   52    120  the 15 parameters, double (HrvParam order)
//   172  3276  spectrum S[0 .. 818], float, ms^2/Hz at k / 2048 Hz
//   3448   2R  RR series, int16 ms          (word 5 / word 6)
//   w7     2D  difference series, int16 ms  (word 7 / word 8)
//   w9         RR histogram, {int32 ms, int32 count}         (word 9 / 10)
//   w11        difference histogram, {int32 ms, int32 count} (word 11 / 12)
//   then, to the end, the optional conclusion text of the HRV form view
//   (single-byte characters, no terminator, no length field).
//
// Rules:
// 1. Readers find every section through the header; a file whose word 0 is
//    not its length, or whose sections do not lie inside it in this order,
//    is stale and is computed and written again.
// 2. The file is replaced as a whole (platform/AtomicFile.h).
#pragma once

#include "workstation/casestore/CaseReadState.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/variability/CCalcHRV.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct HrvFileContents {
    int32_t header[CCalcHRV::kHeaderWords] = {};
    double params[kHrvParamCount] = {};
    std::vector<float> spectrum;
    std::vector<int16_t> rr;
    std::vector<int16_t> diff;
    std::vector<HrvHistogramPair> rrHistogram;
    std::vector<HrvHistogramPair> diffHistogram;
    std::string conclusion;
};

// Results: the bytes of hrv.kdx for a calculated object, with the
// conclusion text (may be empty) at the end and the length in word 0.
std::string EncodeHrvFile(const CCalcHRV& calc, std::string_view conclusion = {});

// Writes EncodeHrvFile to path. Results: true when the file is in place;
// false (error, when given, says why) with the file as it was.
bool WriteHrvFile(const CCalcHRV& calc, const std::string& path, std::string_view conclusion = {},
                  std::string* error = nullptr);

// What the HRV window saves: hrv.kdx onto the case it read
// (casestore/CaseReadState.h), put in place through a stage of its folder
// once the folder's readers are done, and only while the case holds the
// analysis the window read. This thread must hold no read of the folder.
// Results: Saved when the file is in place; otherwise why not (error says
// it in words), the case as it was.
CaseSaveOutcome SaveHrvFile(const CCalcHRV& calc, CCaseReadState& state, std::string_view conclusion,
                            std::string* error = nullptr);

enum class HrvFileState {
    Ok,      // contents filled
    Missing, // no file
    Stale,   // unreadable, wrong length in word 0 or sections out of place
};

// Reads and checks hrv.kdx. Results: the state; contents are filled only
// for Ok.
HrvFileState ReadHrvFile(const std::string& path, HrvFileContents& contents);

// The conclusion text at the end of the hrv.kdx at path, also from a file
// that is stale only by its length word (its sections in place).
// Results: the text; empty when there is none or the file has no usable
// layout.
std::string ReadHrvConclusion(const std::string& path);
// The same of the case a window read.
std::string ReadHrvConclusion(const CCaseReadState& state);

// What the batch reanalysis, the report pages and the own-template graph
// boxes do: a new calculation for leadCount on the case of paths, written to
// path (empty: the case's hrv.kdx) with the conclusion that file already
// held (ReadHrvConclusion), so a recalculation never loses it.
// Results: true when written.
bool MakeHrvFile(int leadCount, const std::string& path, const CasePaths& paths);

// What the report pages do before they draw: reads path (empty: the case's
// hrv.kdx) and, when it is missing or stale, makes it again (MakeHrvFile,
// keeping a conclusion it can still find) and reads that.
// Results: true with contents filled.
bool ReadOrMakeHrvFile(int leadCount, HrvFileContents& contents, const std::string& path, const CasePaths& paths);
