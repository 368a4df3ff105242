// Heart-rate variability of the Wilson recording of a case, from its beat
// records (qrs.kdx), as the Task Force of the ESC and NASPE (1996) defines
// the measures.
//
// What it computes, once per object (make, Calculate, read, destroy):
//   - the series of all RR intervals from the beat positions (record byte
//     256, ms) and of their successive differences, kept for the plots and
//     hrv.kdx (16-bit, one interval per beat after the first);
//   - the NN intervals: intervals whose two beats the analysis classed
//     normal (kind 1); an interval next to an ectopic, artefact or other beat
//     is left out and counted as excluded;
//   - from the NN intervals: SDNN (n - 1 divisor around the mean), RMSSD and
//     SDSD (n - 1) over the successive differences of adjacent NN intervals,
//     pNN10 ... pNN70 (|difference| > x ms per difference, %);
//   - the NN series resampled at 4 Hz (natural cubic spline) and its Welch
//     power spectral density (Hann, 300-s segments, half overlapping), in
//     ms^2/Hz at k/2048 Hz, of which bins 0 .. 818 (up to 0.4 Hz) are kept;
//     VLF 0.0033-0.04, LF 0.04-0.15 and HF 0.15-0.4 Hz and the total up to
//     0.4 Hz are the densities times the bin width, in ms^2;
//   - a 1-ms histogram of each stored series.
// One series serves all of them: the beat positions.
//
// Rules:
// 1. The beat count is the number of whole records of the beat file;
//    commonW.kdx is rebuilt when it is missing or not 12 bytes, as the
//    other readers of the case expect it, but its count is not trusted.
// 2. A missing or unreadable beat file gives the zero state (no series,
//    zero parameters and spectrum); nothing throws.
// 3. It writes no result file; HrvResultFile.h lays the results down.
#pragma once

#include "workstation/analysis/CCalcCom.h"
#include "workstation/core/CaseMemberFiles.h"

#include <cstdint>
#include <string>
#include <vector>

// Index of each of the 15 parameters in GetParams.
enum HrvParam {
    kHrvSDNN = 0,
    kHrvRMSSD,
    kHrvSDSD,
    kHrvPNN10,
    kHrvPNN20,
    kHrvPNN30,
    kHrvPNN40,
    kHrvPNN50,
    kHrvPNN60,
    kHrvPNN70,
    kHrvTotalPower,
    kHrvVLF,
    kHrvLF,
    kHrvHF,
    kHrvLFHF,
    kHrvParamCount
};

// One histogram bin: a value in ms and how many intervals (or differences)
// had it. 8 bytes in hrv.kdx.
struct HrvHistogramPair {
    int32_t value = 0;
    int32_t count = 0;
};

// Short-recording caveats (Task Force 1996): a spectral band needs a
// recording of about ten times its longest period. Flags of HrvCaveats.
enum HrvCaveat : unsigned {
    kHrvCaveatNone = 0,
    kHrvCaveatVlf = 1u << 0, // 5 minutes or less: VLF is not a meaningful value
    kHrvCaveatLf = 1u << 1,  // under 2 minutes: LF (and LF/HF) not meaningful
    kHrvCaveatHf = 1u << 2,  // under 1 minute: HF not meaningful
};

// Recording lengths below (or, for VLF, up to) which a caveat holds.
constexpr double kHrvVlfMinDuration_s = 300.0;
constexpr double kHrvLfMinDuration_s = 120.0;
constexpr double kHrvHfMinDuration_s = 60.0;

// Results: the caveat flags for a recording of duration_s seconds.
unsigned HrvCaveatsForDuration(double duration_s);

// Results: the recording length in seconds that an RR series spans (the sum
// of its positive intervals, ms), as hrv.kdx stores the series.
double HrvSeriesDuration_s(const int16_t* rr, int count);

// Results: the language keys of the caveat texts for flags, in the order
// VLF, LF, HF ("IDS_TXT_HRV_CAVEAT_VLF", "IDS_TXT_HRV_CAVEAT_LF",
// "IDS_TXT_HRV_CAVEAT_HF").
std::vector<std::string> HrvCaveatKeys(unsigned flags);

// A caveat's text with "{span}" replaced by the whole seconds the beat
// intervals span, rounded down (a span short of a minute never reads 60):
// the recording's length counts from its start, the intervals from its
// first beat, so the two differ.
std::string FillHrvCaveat(std::string text, double duration_s);

class CCalcHRV {
public:
    static constexpr int kHeaderWords = 13;
    static constexpr int kSpectrumBinsPerHz = 2048; // bin k stands for k / 2048 Hz
    static constexpr int kSpectrumKept = 819;       // bins 0 .. 818 kept (to 0.4 Hz)
    static constexpr int kResampleRate_Hz = 4;
    static constexpr int kWelchSegment_s = 300;

    // leadCount is only used when the case summary has to be rebuilt.
    CCalcHRV(int leadCount, const CasePaths& paths);
    virtual ~CCalcHRV();
    CCalcHRV(const CCalcHRV&) = delete;
    CCalcHRV& operator=(const CCalcHRV&) = delete;

    // Runs the whole calculation; called once per object.
    void Calculate();

    // Copying getters: out holds as many items as the matching count says.
    // A null out copies nothing.
    void GetHeader(int32_t* out) const; // 13 words, word 0 = 0
    void GetParams(double* out) const;  // 15 doubles (HrvParam)
    void GetSpectrum(float* out) const; // S[0 .. 818], ms^2/Hz at k / 2048 Hz
    void GetRRIntervals(int16_t* out) const;
    void GetRRDifferences(int16_t* out) const;
    void GetRRHistogram(HrvHistogramPair* out) const;
    void GetDiffHistogram(HrvHistogramPair* out) const;

    int GetParamCount() const { return kHrvParamCount; }
    int GetSpectrumCount() const { return kSpectrumKept; }
    int GetRRCount() const { return m_rrCount; }     // max(beats - 1, 0)
    int GetDiffCount() const { return m_diffCount; } // max(beats - 2, 0)
    int GetRRHistogramCount() const { return static_cast<int>(m_rrHistogram.size()); }
    int GetDiffHistogramCount() const { return static_cast<int>(m_diffHistogram.size()); }

    // The beat count the calculation used.
    int GetBeatCount() const { return m_beatCount; }
    // NN intervals used, and RR intervals left out (next to a beat not
    // classed normal, or not positive): together GetRRCount().
    int GetNNCount() const { return m_nnCount; }
    int GetExcludedCount() const { return m_rrCount - m_nnCount; }
    // Mean NN interval, ms (0 without NN intervals).
    double GetMeanNN_ms() const { return m_meanNN_ms; }
    // Recording length spanned by the RR series, s, and its caveats.
    double GetDuration_s() const { return m_duration_s; }
    unsigned GetCaveats() const { return HrvCaveatsForDuration(m_duration_s); }
    // The case summary of the Wilson leads: the case's file, or worked out
    // from the beat and sample files when that is missing or damaged.
    const CaseSummary& GetSummary() const { return m_summary; }

private:
    void ReadSummary();
    void ReadBeats(std::vector<int32_t>& kinds, std::vector<int32_t>& positions);
    void BuildRRSeries(const std::vector<int32_t>& positions);
    void CalcTimeDomain(const std::vector<int32_t>& kinds, const std::vector<int32_t>& positions);
    void CalcSpectrum(const std::vector<int32_t>& kinds, const std::vector<int32_t>& positions);
    void CalcBandPowers();
    void BuildRRHistogram();
    void BuildDiffHistogram();
    void FillHeader();

    CasePaths m_paths;
    std::string m_beatFile;
    CaseSummary m_summary;
    int m_beatCount = 0; // B
    int m_rrCount = 0;   // R
    int m_diffCount = 0; // D
    int m_nnCount = 0;
    double m_meanNN_ms = 0.0;
    double m_duration_s = 0.0;
    std::vector<int16_t> m_rr;
    std::vector<int16_t> m_diff;
    std::vector<HrvHistogramPair> m_rrHistogram;
    std::vector<HrvHistogramPair> m_diffHistogram;
    double m_params[kHrvParamCount] = {};
    // Densities from 0 Hz up to the last bin below 0.4 Hz (0 .. 819).
    std::vector<double> m_spectrum;
    int32_t m_header[kHeaderWords] = {};
    int m_leadCount = 0;
};
