// The time-domain measures of the signal-averaged ECG as the 1991
// ESC/AHA/ACC consensus (Breithardt et al.) defines them, on the filtered
// vector magnitude of the 600-ms analysis window, and the band the
// analysis applied.
//
// Definitions (v = vector magnitude in uV, one sample per ms, QRS limits
// on and off on the filtered magnitude):
//   fQRSd  = off - on (ms).
//   RMS40  = sqrt(mean of v^2 over the last 40 ms of the filtered QRS,
//            samples off - 39 ... off).
//   LAS40  = off - k, k the last sample in on ... off with v >= 40 uV (the
//            point where the magnitude last rises above 40 uV, seen from the
//            offset); off - on when no sample reaches 40 uV; never negative.
//   noise  = sqrt(mean of v^2) over a 40-ms segment of the ST-T region:
//            off + 50 ... off + 89, so that the 99-tap filter (reach +-49
//            samples) carries no QRS into it; moved earlier to end at the
//            window's last sample when it would pass it.
// Consensus cut-offs (40 Hz high pass): fQRSd > 114 ms, RMS40 < 20 uV,
// LAS40 > 38 ms; late potentials when two or more are met.
#pragma once

#include <string>
#include <vector>

inline constexpr int kSaecgWindow = 600; // samples of the analysis window
inline constexpr int kRmsSpan_ms = 40;
inline constexpr double kLasThreshold_uV = 40.0;
inline constexpr int kNoiseSpan_ms = 40;
inline constexpr int kNoiseAfterOffset_ms = 50;
inline constexpr int kConsensusHighPass_Hz = 40;
inline constexpr int kConsensusFqrsd_ms = 114;   // abnormal above
inline constexpr double kConsensusRms40_uV = 20; // abnormal below
inline constexpr int kConsensusLas40_ms = 38;    // abnormal above

struct SaecgMeasures {
    int fqrsd_ms = 0;
    int las40_ms = 0;
    int lasStart = 0; // k of the definition: the 40 uV crossing
    double rms40_uV = 0;
    double noise_uV = 0;
    int noiseFrom = 0; // first sample of the noise segment
};

// The measures of a magnitude (counts of 2.25 uV, `count` samples) between
// the filtered QRS limits on and off. Limits are held within the samples;
// only samples that exist enter a mean.
SaecgMeasures MeasureSaecg(const double* magnitudeCounts, int count, int on, int off);

// The noise limit of the QRS search on a magnitude (counts, `count`
// samples) whose QRS ends at `off`: the mean + 3 SD (uV) of the noise
// segment MeasureSaecg reads, as the consensus sets its limits.
double SaecgNoiseLimit_uV(const double* magnitudeCounts, int count, int off);

// The band the analysis applied: a high pass only (the designer's 99-tap
// Blackman window FIR); no low pass is applied, so the upper edge is that of
// the recording.
struct SaecgBand {
    int highPass_Hz = 25;
    int lowPass_Hz = 0;     // 0: none applied
    bool consensus = false; // the consensus's 40 Hz high pass

    bool operator==(const SaecgBand&) const = default;
};

// The band of a filter choice: 0 is 25 Hz, any other value 40 Hz (the page's
// reading of vlp.kdx's band flag).
SaecgBand BandOfFilter(int filterChoice);
// Language-neutral text of the applied band, as the plots print it:
// "HP 25Hz" or "HP 40Hz".
std::string SaecgBandText(const SaecgBand& band);
// Language keys: the band for the result lists ("IDS_TXT_VLP_BAND_25" or
// "IDS_TXT_VLP_BAND_40") and the note a page shows when the filter is not
// the consensus's ("IDS_TXT_VLP_NOT_CONSENSUS"; "" with the 40 Hz filter).
const char* SaecgBandKey(const SaecgBand& band);
const char* SaecgFilterNoteKey(const SaecgBand& band);

// The measures read against the consensus cut-offs.
struct SaecgCriteria {
    bool fqrsdLong = false;
    bool rms40Low = false;
    bool las40Long = false;
    int met = 0;
    bool latePotentials = false; // two or more met
    bool cutOffsApply = false;   // the cut-offs are those of the 40 Hz filter
};
SaecgCriteria EvaluateSaecg(const SaecgMeasures& measures, const SaecgBand& band);

// The scales of the analysis panes: sample i at pixel column x0 + i (one
// pixel a millisecond) under a grid of 20-pixel squares; the averaged leads
// 5 uV a pixel; the magnitude gain / 50 pixels a uV (gain 100: 2, 200: 4).
inline constexpr int kPaneGrid_px = 20;
inline constexpr int kPanePixelsPerMs = 1;
inline constexpr int kLeadPaneUvPerPixel = 5;
// What one grid division spans: 20 ms across; 100 uV of the averaged
// leads; 10 (gain 100) or 5 (gain 200) uV of the magnitude.
inline constexpr int PaneDivision_ms()
{
    return kPaneGrid_px / kPanePixelsPerMs;
}
inline constexpr int LeadPaneDivision_uV()
{
    return kPaneGrid_px * kLeadPaneUvPerPixel;
}
inline constexpr int MagnitudePaneDivision_uV(int gain)
{
    return gain > 0 ? kPaneGrid_px * 50 / gain : 0;
}

// The panes' marker clamp on the pair (on, off) in place: on = on when on
// <= off - 40, else max(off - 40, 40); off = max(off, on + 40); on = max(on,
// 40); off = min(off, limit). The magnitude pane uses limit 560, the
// averaged-lead pane 280.
inline constexpr int kMagnitudeMarkLimit = 560;
inline constexpr int kLeadMarkLimit = 280;
void ClampMarkerPair(int& on, int& off, int limit);
// The averaged-lead pane's window-start drag in frequency mode, on the
// values before the move: onset = min(onset, start - 40), start = max(start,
// old onset + 40), then onset = max(onset, 40), start = min(start, 280).
void ClampWindowStart(int& onset, int& start);

// The spectral-temporal maps: per lead 25 magnitude spectra of 1024 bins of
// Blackman-windowed 80-ms segments starting one sample apart from the
// window start, each sample taken relative to the sample at `base` and
// scaled by 0.09. filteredXyz holds 600 interleaved X, Y, Z samples. A
// start above 460 (the segments would pass the window) makes every start
// 0. Results: 3 x 25 x 1024 floats, lead-major, spectrum t of lead L at
// (L * 25 + t) * 1024.
inline constexpr int kSpectrumSlices = 25;
inline constexpr int kSpectrumBins = 1024;
inline constexpr int kSpectrumSegment = 80;
inline constexpr int kMaxWindowStart = 460;
std::vector<float> ComputeSaecgSpectra(const float* filteredXyz, int base, const int windowStart[3]);
