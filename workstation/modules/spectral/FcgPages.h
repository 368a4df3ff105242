// What the FCG report pages draw, computed from a case without the module's
// window: page A (lead scores, axis, findings) and page B (spectra of the
// twelve standard leads and the curves of one lead pair), and the results
// of a case folder as name/value pairs for tools/module_case.
//
// Rules:
// 1. Nothing here writes a file.
// 2. The page says what it analysed: the lead pair of page B is the one
//    FcgParam.kdx names when it names a limb lead (0 .. 5) as the response
//    and a chest lead (6 .. 11) as the reference, else the calculation's
//    default pair II / V5; the caption entries follow that pair.
// 3. A lead without a score (no parameter file, or no first harmonic) is
//    flagged, never shown as a number: its value stays 0.
#pragma once

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/spectral/CCalcFcg.h"
#include "workstation/reportpages/FcgPrintInputs.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

using CaseResultPairs = std::vector<std::pair<std::string, std::string>>;

inline constexpr int kFcgPageLeads = 12;

struct FcgPageData {
    int leads = 0;              // the case's channel count handed to the calculation
    bool parameterFile = false; // FcgParam.kdx exists: curves and lamps are drawn

    // Page A.
    double axisAngle_rad = 0.0;
    int fundamental = 0; // bin of the 103-bin spectra; 0: none
    std::array<int, kFcgPageLeads> scores {};
    std::array<bool, kFcgPageLeads> scored {};
    std::string findingsText;

    // Page B.
    bool spectraRead = false; // the samples of the full spectra were read
    int leadA = 10;           // reference (chest) lead analysed
    int leadB = 1;            // response (limb) lead analysed
    int limbIndex = 2;        // caption entries: 2 x lead, the leads as recorded
    int chestIndex = 8;
    bool pairFromFile = false; // the pair is the one FcgParam.kdx named
    double scale = 10.0;       // the saved display scale; 10.0 without one
    std::array<std::array<float, CCalcFcg::kPowerBins>, kFcgPageLeads> spectra {};
    std::array<float, kFcgPageLeads> peakValues {}; // first-harmonic peak per lead
    std::vector<float> phase;                       // degrees, 410 / divisor points
    std::vector<float> logGain;
    std::vector<float> coherence;
    std::vector<float> crossCorrelation; // 3000, zero lag at 1500
    std::vector<float> impulseResponse;  // 287, zero lag at 143
};

// Results: the page's data; pageB selects what is computed beyond the
// lead scores (the full spectra and the pair's curves).
FcgPageData ComputeFcgPage(const CasePaths& paths, int leads, bool pageB);

// The page data of a calculation that has been analysed: scores (0 for a
// lead without one), spectra, peaks and the caption entries of its pair
// (-1 for a lead outside the pair's group); with `curves` (the full
// spectra loaded) the pair's curves too (CalcCrossSpectrum runs).
void FillFcgPage(FcgPageData& page, CCalcFcg& calc, bool curves);

// What the report pages draw of the page data.
FcgPrintInputs MakeFcgPrintInputs(const FcgPageData& page);

// The FCG results of the case whose files `paths` names as page A computes them (the
// saved fundamental applied, scores only with FcgParam.kdx), no file
// written. Names, in this order: fundamental_bin, fundamental_Hz,
// heart_rate_bpm, axis_deg, score_I .. score_V6 ("--" for a lead without a
// score), abnormal_leads (names separated by blanks, "none", or "--" when no
// lead has a score), pair (the page-B pair as "II/V5").
CaseResultPairs FcgCaseResults(const CasePaths& paths, int leads);
