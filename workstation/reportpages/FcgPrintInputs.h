#pragma once

// What the FCG report pages draw: the lead scores, axis and findings of
// page A and the spectra and lead-pair curves of page B, as the FCG
// window or the case's own calculation hands them over. Plain data; the
// page renderer reads no FCG file itself except the parameter file's
// existence, which the caller puts into `parameterFile`.

#include <array>
#include <cmath>
#include <string>
#include <vector>

inline constexpr int kFcgPrintLeads = 12;
inline constexpr int kFcgPrintBins = 103;

struct FcgPrintInputs {
    // FcgParam.kdx exists: curves, value labels and score markers are drawn.
    bool parameterFile = false;

    // Page A.
    std::array<int, kFcgPrintLeads> scores {}; // 0 .. 100; a lead without a score holds 0
    std::array<bool, kFcgPrintLeads> scored {};
    double axisAngle_rad = 0.0;
    std::string findingsText;
    std::string physicianName;

    // Page B.
    std::array<std::array<float, kFcgPrintBins>, kFcgPrintLeads> spectra {};
    std::array<float, kFcgPrintLeads> peakValues {}; // first-harmonic peak per lead; 0: none
    std::vector<float> phase;                        // degrees
    std::vector<float> logGain;
    std::vector<float> coherence;
    std::vector<float> crossCorrelation; // zero lag in the middle
    std::vector<float> impulseResponse;  // zero lag in the middle
    // Points drawn per lead-pair panel: phase, log gain, coherence,
    // impulse response; 0: every entry of the array.
    int phaseSteps = 0, gainSteps = 0, coherenceSteps = 0, impulseSteps = 0;
    // Caption entries: 2 x lead (+1 inverted) of the limb and chest tables.
    int limbIndex = 2;
    int chestIndex = 8;
};

// The caption entries of the lead pair.
inline constexpr const char* kFcgLimbCaptions[12] = {"I",   "-I",   "II",  "-II",  "III", "-III",
                                                     "aVR", "-aVR", "aVL", "-aVL", "aVF", "-aVF"};
inline constexpr const char* kFcgChestCaptions[12] = {"V1", "-V1", "V2", "-V2", "V3", "-V3",
                                                      "V4", "-V4", "V5", "-V5", "V6", "-V6"};

// The vertical scale of a page-B spectrum cell of cellHeight page units:
// n = ((H - 9 u) x 4) / 5 with u = H / 14 (integers), scale = n / peak, so
// that the first harmonic stands n units above the cell's axis.
// Results: true with the scale; false for a peak that is not positive and
// finite (no fundamental: the cell shows "--" instead of a curve).
inline bool FcgRowScale(float peak, int cellHeight, double& scale)
{
    scale = 0.0;
    if (!(peak > 0.0f) || !std::isfinite(peak))
        return false;
    const int u = cellHeight / 14;
    const int n = ((cellHeight - 9 * u) * 4) / 5;
    scale = static_cast<double>(n) / static_cast<double>(peak);
    return true;
}
