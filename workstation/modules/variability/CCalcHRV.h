// Heart-rate variability of the Wilson recording of a case, from its beat
// records (qrs.kdx) and case summary (commonW.kdx).
//
// What it computes, once per object (make, Calculate, read, destroy):
//   - the RR series from the beat positions (record byte 256) and the
//     series of its successive differences, in ms (16-bit);
//   - 15 parameters: SDNN, rMSSD, SDSD, pNN10 ... pNN70, TotalPower, VLF,
//     LF, HF and LF/HF (see HrvParam);
//   - an autoregressive spectrum of the RR fields of the records (byte 448,
//     one value per beat), 2048 bins of k/2048 cycles per beat, of which
//     819 (up to 0.4 "Hz") are kept;
//   - a 1-ms histogram of each series.
// The time-domain values use the first 2000 beats only; every sum there has
// n - 2 terms and is divided by n - 1, and pNNx divides by the beat count.
// These keep the values of results stored by earlier versions comparable.
//
// Rules:
// 1. The beat count comes from commonW.kdx, rebuilt from the beat file when
//    it is missing or not 12 bytes; no more records are used than the beat
//    file holds, so a stale summary never reads past the end.
// 2. A missing or unreadable beat file gives the zero state (no series,
//    zero parameters and spectrum); nothing throws.
// 3. It writes no result file; HrvResultFile.h lays the results down.
#pragma once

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

class CCalcHRV {
public:
    static constexpr int kHeaderWords = 13;
    static constexpr int kSpectrumPoints = 2048; // bins computed
    static constexpr int kSpectrumKept = 819;    // bins 0 .. 818 kept
    // Beats of which the time-domain values are taken.
    static constexpr int kTimeDomainBeats = 2000;
    // Most beat records whose RR field enters the spectrum.
    static constexpr int kSpectrumMaxBeats = 108001;

    // leadCount is only used when the case summary has to be rebuilt.
    explicit CCalcHRV(int leadCount, const CasePaths& paths = g_casePaths);
    virtual ~CCalcHRV();
    CCalcHRV(const CCalcHRV&) = delete;
    CCalcHRV& operator=(const CCalcHRV&) = delete;

    // Runs the whole calculation; called once per object.
    void Calculate();

    // Copying getters: out holds as many items as the matching count says.
    // A null out copies nothing.
    void GetHeader(int32_t* out) const; // 13 words, word 0 = 0
    void GetParams(double* out) const;  // 15 doubles
    void GetSpectrum(float* out) const; // S[0 .. 818]
    void GetRRIntervals(int16_t* out) const;
    void GetRRDifferences(int16_t* out) const;
    void GetRRHistogram(HrvHistogramPair* out) const;
    void GetDiffHistogram(HrvHistogramPair* out) const;

    int GetParamCount() const { return kHrvParamCount; }
    int GetSpectrumCount() const { return m_spectrumCount; }
    int GetRRCount() const { return m_rrCount; }     // max(beats - 1, 0)
    int GetDiffCount() const { return m_diffCount; } // max(beats - 2, 0)
    int GetRRHistogramCount() const { return static_cast<int>(m_rrHistogram.size()); }
    int GetDiffHistogramCount() const { return static_cast<int>(m_diffHistogram.size()); }

    // The beat count the calculation used and the mean RR (ms) of step 3.
    int GetBeatCount() const { return m_beatCount; }
    int GetMeanRR() const { return m_meanRR; }

private:
    void ReadSummary();
    void BuildRRSeries();
    void CalcTimeDomain();
    void CalcPNN();
    void CalcSpectrum();
    void CalcBandPowers();
    void BuildRRHistogram();
    void BuildDiffHistogram();
    void FillHeader();

    CasePaths m_paths;
    std::string m_beatFile;
    int m_beatCount = 0; // B
    int m_meanRR = 0;    // M, ms
    int m_spectrumCount = kSpectrumKept;
    int m_rrCount = 0;   // R
    int m_diffCount = 0; // D
    std::vector<int16_t> m_rr;
    std::vector<int16_t> m_diff;
    std::vector<HrvHistogramPair> m_rrHistogram;
    std::vector<HrvHistogramPair> m_diffHistogram;
    double m_params[kHrvParamCount] = {};
    std::vector<float> m_spectrum;
    int32_t m_header[kHeaderWords] = {};
    int m_leadCount = 0;
};
