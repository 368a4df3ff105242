// What the HRV window and the HRV report page show of a case, from one HRV
// calculation: the stored series and parameters, the counts behind them
// (NN intervals used, intervals left out), the short-recording caveats, the
// five-minute segments of the tachogram and the heart-rate trend. No
// window: the plot panes and the page draw from it.
//
// Rules:
// 1. One calculation serves every pane, the table and the file written on
//    closing, so they can never disagree.
// 2. Beat positions are samples at 1000 per second (ms) from the start of
//    the recording.
#pragma once

#include "workstation/analysis/CCalcCom.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/variability/CCalcHRV.h"
#include "workstation/modules/variability/HrvResultFile.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr int kHrvSegments = 8;            // five-minute segments of the tachogram
inline constexpr int kHrvSegment_ms = 300000;     // one segment
inline constexpr int kHrvTrendColumn_ms = 4000;   // one column of the heart-rate trend
inline constexpr int kHrvTrendColumns = 600;      // 40 minutes
inline constexpr int kHrvSpectrumColumns = 400;   // 0 .. 0.4 Hz in steps of 0.001 Hz
inline constexpr double kHrvSpectrumTop_Hz = 0.4; // right edge of the spectrum plots

struct HrvDisplay {
    HrvFileContents results; // parameters, spectrum, series and histograms (no conclusion)
    int beatCount = 0;
    int nnCount = 0;
    int excludedCount = 0;
    double duration_s = 0.0;
    unsigned caveats = kHrvCaveatNone;
    CaseSummary summary; // recording length, beat count, mean rate of the case
    std::vector<int32_t> positions;
    // Per segment the index of the first beat after it (the beat count when
    // the recording ends inside it).
    std::array<int, kHrvSegments> segmentEnds {};
    // Per 4-s column the rate (bpm) of the first beat in it; -1 where none.
    std::vector<int> trend;
};

// Results: the segment ends of beats at positions (ascending samples) in a
// recording of recordingSeconds: for segment s the index of the first beat
// beyond 300000 x (s + 1) samples, or positions.size() when the recording
// ends inside the segment or no beat lies beyond it.
std::array<int, kHrvSegments> HrvSegmentEnds(const std::vector<int32_t>& positions, int recordingSeconds);

// Results: per 4-s column c (0 .. 599) the rate of the first beat whose
// position lies in [4000 c, 4000 (c + 1)), from the interval that ends at
// it (rr[i - 1] for beat i, 60000 / rr rounded); -1 for a column without a
// beat, for beat 0 and for an interval that is not positive.
std::vector<int> HrvTrendRates(const std::vector<int32_t>& positions, const std::vector<int16_t>& rr);

// Results: per column of 0.001 Hz (0 .. 0.4 Hz) the mean density of the
// spectrum bins whose frequency (bin / 2048 Hz) falls in it; the 0-Hz bin
// (the mean, removed) counts for no column; a column without a bin is 0.
std::vector<double> HrvSpectrumColumns(const std::vector<float>& spectrum);

// Results: the smallest 1, 2 or 5 x 10^n at or above value (1 for a value
// of 0 or less): the top of a plot axis.
double HrvAxisCeiling(double value);

// Results: an axis number short enough for the margin that still tells the
// ticks apart: 0 as "0", whole numbers from 1 on whole, from 10000 on in
// thousands ("20k"), any other with up to three significant digits
// ("0.0004", "2.5e-07").
std::string HrvAxisLabel(double value);

// Results: true when params (HrvParam) hold an LF/HF ratio: HF has power.
// Without it hrv.kdx keeps 0 there, and 0 is no ratio of two zero powers.
bool HrvHasRatio(const double* params);

// Results: true when one of the caveats makes parameter param (HrvParam)
// not meaningful: VLF under the VLF caveat, LF and LF/HF under the LF
// caveat, HF under the HF caveat.
bool HrvParamHasCaveat(unsigned caveats, int param);

// Runs one HRV calculation for leadCount on the case of paths and fills
// display; calc (when given) receives the calculation, for writing hrv.kdx
// from the same values. Results: true when the beat file was read (a case
// without beats gives an empty display and false).
bool LoadHrvDisplay(int leadCount, const CasePaths& paths, HrvDisplay& display,
                    std::unique_ptr<CCalcHRV>* calc = nullptr);
// The same of the case a window read (casestore/CaseReadState.h).
class CCaseReadState;
bool LoadHrvDisplay(int leadCount, const CCaseReadState& state, HrvDisplay& display,
                    std::unique_ptr<CCalcHRV>* calc = nullptr);
