// The beat selection of the late-potential module: a beat enters the signal
// average when its RR interval lies within a band around the mean RR of the
// Frank beat-record file (vrs.kdx): +-10 % for the automatic selection, the
// auto-check dialog's percentages (3 to 23 %) when the user asks for them.
//
// The mean is taken over the beats that have an RR interval (RR > 0): the
// first beat of a recording has none and would pull the mean down. A beat
// without an RR interval is never selected by a band.
#pragma once

#include "workstation/core/CaseMemberFiles.h"

#include <cstdint>
#include <string>
#include <vector>

// One record of vrs.kdx as the module sees it.
struct VlpBeat {
    int32_t position = 0; // sample of the analysis copy (record offset 16)
    int32_t rr_ms = 0;    // interval from the previous beat (offset 448); 0 for none
};

// The auto-check dialog's band, percent of the mean RR.
inline constexpr int kAutoCheckMinPercent = 3;
inline constexpr int kAutoCheckMaxPercent = 23;
inline constexpr int kAutoCheckDefaultPercent = 10;

// Results: percent held within 3 ... 23.
int ClampAutoCheckPercent(int percent);

// Reads every whole record of a beat-record file. Results: true when the
// file could be read (a file shorter than one record gives no beats); false
// for a missing or unreadable file (beats emptied).
bool ReadVlpBeats(const std::string& beatFile, std::vector<VlpBeat>& beats);

// Results: the integer mean (truncated) of the RR intervals above 0; 0 when
// no beat has one.
int MeanRr_ms(const std::vector<VlpBeat>& beats);

// One flag per beat: 1 when mean - mean*lower/100 <= RR <= mean +
// mean*upper/100 (integer arithmetic, the mean of MeanRr_ms) and RR > 0,
// else 0. upper and lower are taken as given (callers clamp them).
std::vector<int> FlagsWithinRrBand(const std::vector<VlpBeat>& beats, int upperPercent, int lowerPercent);

class CCalcVLP {
public:
    CCalcVLP(int leadCount, const CasePaths& paths);
    virtual ~CCalcVLP();

    // Sets flags[i] to the +-10 % band's flag of record i of beatFile.
    // flags must hold one int per record (file length / 504); when
    // flagCount is not negative at most that many flags are written.
    // Results: the number of records (also in m_nBeatCount); 0 for a missing
    // or unreadable file or one shorter than a record (nothing written).
    int SelectBeats(const std::string& beatFile, int* flags, int flagCount = -1);
    // The same into a vector sized to the record count.
    std::vector<int> SelectBeats(const std::string& beatFile);

    int m_nBeatCount = 0;

private:
    int m_leadCount;
    CasePaths m_paths;
};
