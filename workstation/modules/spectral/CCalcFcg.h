// The FCG calculation (frequency-domain ECG) of one case: per-lead averaged
// power spectra of the first 16.384 s of the raw recording, the fundamental
// (heart-rate line) common to all leads, the peaks of its harmonics 1 to 8,
// a score per lead (above 50: abnormal), the full complex spectra and, for a
// pair of leads, transfer function, coherence, impulse response and
// cross-correlation.
//
// Files (all in the case folder, little-endian):
//   ecg.kdx       read only: int16 interleaved, 1000 Hz, mid-scale 2048.
//   FcgParam.kdx  FcgParamHeader (24 bytes). Its existence alone decides
//                 whether scores are computed and a failed read reported.
//   FcgDiag.kdx   26 FcgFindingEntry records (208 bytes), then the finding
//                 text (UTF-8, no terminator) to the end of the file.
//   DiagnoseW.kdx read only: the QRS axis of the 12-lead measurement.
//
// Rules:
// 1. Reads check every length: a missing, short or damaged file gives the
//    documented zero results, never a read past a buffer; a failed sample
//    read computes nothing and is reported.
// 2. FcgParam.kdx and FcgDiag.kdx are replaced whole (platform/AtomicFile).
// 3. The 16384-point tables live on the heap, so the object itself is small
//    enough for any thread's stack; the full spectra take one row per lead
//    once they are loaded.
// 4. Results are valid only after the operations that compute them (see
//    each member); the views set m_nFundamental, m_nLeadA, m_nLeadB,
//    m_bInverted and m_dScale and rerun the steps that depend on them.
#pragma once

#include "workstation/casestore/CaseReadState.h"
#include "workstation/core/CaseMemberFiles.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAnalysisReporter;
class CLanguage;

// FcgParam.kdx: the saved view parameters of the FCG module.
struct FcgParamHeader {
    static constexpr size_t kSize = 24;

    int32_t m_nFundamental = 0; // bin; -1 = use the computed one
    int32_t m_nReserved = 0;    // read by nobody
    double m_dScale = 0.0;      // display scale, pixels per unit
    int32_t m_nLeadA = 0;
    int32_t m_nLeadB = 0;

    // What the batch reanalysis writes: {-1, 0, 10.0, 10, 1}.
    static FcgParamHeader Defaults();

    void Encode(uint8_t* out) const;
    static FcgParamHeader Decode(const uint8_t* in);
};

// One record of the lead-circle table at the head of FcgDiag.kdx.
struct FcgFindingEntry {
    static constexpr size_t kSize = 8;

    int32_t m_nPosition = 0; // 0 .. 12 on its circle
    int32_t m_nNormal = 0;   // 1: score of the position's lead is 50 or less

    void Encode(uint8_t* out) const;
    static FcgFindingEntry Decode(const uint8_t* in);
};

// Records 0 .. 12: the chest-lead circle; 13 .. 25: the limb-lead circle.
inline constexpr int kFcgFindingCount = 26;
inline constexpr size_t kFcgFindingTableSize = kFcgFindingCount * FcgFindingEntry::kSize; // 208
inline constexpr const char* kFcgFindingNames[kFcgFindingCount] = {
    "V1", "V2",  "V3",  "V4",   "V5",   "V6",  "-V1", "-V2",  "-V3", "-V4", "-V5", "-V6",  "V1",
    "-I", "aVR", "-II", "-aVF", "-III", "aVL", "I",   "-aVR", "II",  "aVF", "III", "-aVL", "-I"};
inline constexpr int kFcgFindingLeads[kFcgFindingCount] = {6, 7, 8, 9, 10, 11, 6, 7, 8, 9, 10, 11, 6,
                                                           0, 3, 1, 5, 2,  4,  0, 3, 1, 5, 2,  4,  0};

// Results: the finding text stored after the table of an FcgDiag.kdx file;
// "" when the file is missing, unreadable or 208 bytes or shorter.
std::string ReadFcgFindingText(const std::string& path);
// The same of the case a window read (casestore/CaseReadState.h).
std::string ReadFcgFindingText(const CCaseReadState& state);

// Replaces the text after the table of an FcgDiag.kdx file with `text` (an
// empty text leaves the 208-byte table alone), keeping the table as it is;
// a missing or shorter file gets a zero table. The file is replaced whole.
// Results: true when written; false (error, when given, names the file and
// why) with the old file kept.
bool WriteFcgConclusion(const std::string& path, const std::string& text, std::string* error = nullptr);

class CCalcFcg {
public:
    static constexpr int kMaxLeads = 18;
    static constexpr int kPowerBins = 103;        // 0.244140625 Hz each
    static constexpr int kBlockSamples = 4096;    // per lead, one averaging block
    static constexpr int kBlockCount = 4;         // 16.384 s
    static constexpr int kFullPoints = 16384;     // full spectrum, divisor 1
    static constexpr int kCurvePoints = 410;      // bins up to 25 Hz, divisor 1
    static constexpr int kCrossCorrPoints = 3000; // lags -1500 .. +1499
    static constexpr int kImpulsePoints = 287;    // lags -143 .. +143
    static constexpr int kHarmonics = 8;
    static constexpr int kAbnormalScore = 50; // a score above it is abnormal
    // The fundamentals a user may set: below bin 3 the first harmonic falls
    // on the bins the spectra leave at 0, above 20 outside the marker strip.
    static constexpr int kMinFundamental = 3;
    static constexpr int kMaxFundamental = 20;

    // Initialises as Init(leads) for the case of paths.
    CCalcFcg(int leads, const CasePaths& paths);
    // The same for the case the FCG window read: every later read (a lead
    // chosen later) is of that state, and the window's save goes only onto
    // it.
    CCalcFcg(int leads, std::shared_ptr<CCaseReadState> state);
    // From now on the case of `state` (a re-analysis read anew); the caller
    // runs Init next.
    void UseCase(std::shared_ptr<CCaseReadState> state);
    // Clears m_fPower only; the caller runs Init next.
    CCalcFcg();
    virtual ~CCalcFcg();
    CCalcFcg(const CCalcFcg&) = delete;
    CCalcFcg& operator=(const CCalcFcg&) = delete;

    // Lead pair (10, 1), scale 10.0, no lead inverted, no impulse buffer;
    // m_nLengthDivisor 2 when ecg.kdx holds fewer than leads x 32768 bytes,
    // else 1 (also 1 when it is missing).
    void Init(int leads);

    // Where the one message of the calculation goes (the failed sample read
    // of LoadSpectra); none: it is not shown.
    void SetReporter(CAnalysisReporter* reporter) { m_reporter = reporter; }

    // CalcHarmonicSpectrum, then CalcLeadScores.
    void Analyse();
    // Averaged 103-bin spectra of up to four 4096-sample blocks (the power
    // summed over the blocks read, divided by their count x 4096), then
    // m_nFundamental = FindFundamental() and FindHarmonicPeaks().
    void CalcHarmonicSpectrum();
    // Results: the fundamental's bin in the 103-bin spectra, 3 .. 12; 0 when
    // none is found.
    int FindFundamental() const;
    // m_fHarmonic from m_fPower around the multiples of m_nFundamental.
    void FindHarmonicPeaks();
    // Results: the score of a lead from its harmonic peaks, at most 100; 0 for
    // a lead out of range or without a first harmonic (H1 = 0).
    int LeadScore(int lead) const;
    // Results: true with the lead's score as LeadScore gives it; false (score
    // 0) for a lead out of range or without a first harmonic, whose score
    // would divide by zero: callers show "--" for it.
    bool TryLeadScore(int lead, int& score) const;
    // m_nScore and m_bScored of every lead, only when FcgParam.kdx exists.
    void CalcLeadScores();
    // The fundamental the user drags or the parameter file names: sets
    // m_nFundamental and runs FindHarmonicPeaks (CalcLeadScores is the
    // caller's next step).
    // Results: true when set; false, nothing changed, for a bin outside
    // kMinFundamental .. kMaxFundamental.
    bool SetFundamental(int bin);
    // Report part A's step: a saved fundamental other than -1 and other than
    // the computed one replaces it (SetFundamental, then CalcLeadScores).
    // Results: true when it did; false when there was nothing to apply or the
    // saved bin was refused (the computed fundamental stays).
    bool ApplySavedFundamental(const FcgParamHeader& header);
    // The full complex spectra (16384 / m_nLengthDivisor points) of every
    // lead, negated where m_bInverted is set.
    // Results: true when the samples were read; false otherwise: IDS_TXT_433
    // is reported and the spectra are kept as they were.
    bool LoadSpectra();
    // LoadSpectra for leads A and B only (what CalcCrossSpectrum needs: the
    // report's page B); the other leads' rows keep what they held. The
    // samples read last (by LoadSpectra, or by this call as the first after
    // Init) are kept: a lead chosen later takes the recording the load read
    // (its case folder held), never one an analysis put in place since.
    bool LoadPairSpectra();
    // The pair results of (m_nLeadA, m_nLeadB) from the full spectra; the
    // phase in degrees from -180 to +180. Zero denominators give infinite or
    // undefined values, as floating point has them. Nothing is computed for
    // a lead out of range or before LoadSpectra first succeeded.
    void CalcCrossSpectrum();
    // Writes FcgDiag.kdx when the setting SetFcgCondition is on: the lead
    // circles and the finding of the first rule whose leads are all
    // abnormal, texts from `language`.
    // Results: true when the file was written; false when the setting is off
    // (error, when given, empty) or the file could not be written (error
    // names the file and why; the old file is kept).
    bool WriteFindings(const CLanguage& language, std::string* error = nullptr);
    bool WriteFindings(std::string* error = nullptr);
    // Results: the finding of the current scores as WriteFindings would
    // store it, texts from `language`; nothing is written.
    std::string FindingsText(const CLanguage& language) const;

    // Results: the QRS axis of the case in degrees; 0.0 when DiagnoseW.kdx is
    // missing or too short.
    double ReadMeasureAngle() const;
    // Results: true when ecg.kdx exists and holds at least leads x 32768
    // bytes (16384 samples per lead).
    bool HasEnoughData() const;
    // Zeroes the record, then reads it from FcgParam.kdx when it exists.
    // Results: true when it was read whole.
    bool ReadParamHeader(FcgParamHeader& header) const;
    // Replaces FcgParam.kdx (or `path`) with the record. Results: true when
    // written; false (error, when given, names the file and why).
    bool WriteParamHeader(const FcgParamHeader& header, const std::string& path = {},
                          std::string* error = nullptr) const;
    // Closing the window: the view's parameters (fundamental, scale, leads;
    // only where FcgParam.kdx exists) and `conclusion` (FcgDiag.kdx) go in
    // place as one set through a stage of `caseFolder`, after its readers;
    // this thread holds no CCaseFolderRead of it. Results: false (why in
    // `error`) with both files as they were.
    bool SaveViewAndConclusion(const std::string& caseFolder, const std::string& conclusion,
                               std::string* error = nullptr) const;
    // The same onto the case the window read (the object made from its
    // state). Results: Saved, or why nothing was put in place.
    CaseSaveOutcome SaveViewAndConclusion(const std::string& conclusion, std::string* error = nullptr) const;
    // Whether the case the object reads has FcgParam.kdx.
    bool HasParamFile() const;
    // Zero-fills bufferSize bytes of buffer, then reads length bytes of
    // ecg.kdx from byte offset into it.
    // Results: 1 read; 0 cannot open; -1 file too short; -2 short read;
    // -3 the request does not fit the buffer or is negative (nothing read).
    int ReadEcgBlock(int offset, int length, int16_t* buffer, int bufferSize) const;

    // In-place baseline removal of n samples (counts, mid-scale already
    // subtracted): a 400-sample moving mean followed by a slow tracker.
    static void RemoveBaseline(float* x, int n);
    // out = num / den, bin by bin, for n complex values.
    static void DivideSpectra(const float* numRe, const float* numIm, const float* denRe, const float* denIm,
                              float* outRe, float* outIm, int n);

    // Results, read directly by the views (member order of the module).
    int32_t m_nLeadA = 10; // denominator of the transfer function (chest lead)
    int32_t m_nLeadB = 1;  // numerator (limb lead)
    std::array<int32_t, kMaxLeads> m_nScore {};
    std::array<bool, kMaxLeads> m_bScored {}; // m_nScore holds a computed score
    int32_t m_nFundamental = 0;               // bin in the 103-bin spectra; 0 = none
    int32_t m_nLengthDivisor = 1;
    int32_t m_nPhaseCount = kCurvePoints;
    int32_t m_nLogMagCount = kCurvePoints;
    int32_t m_nCrossCorrCount = kCrossCorrPoints;
    int32_t m_nImpulseCount = kImpulsePoints;
    int32_t m_nCoherenceCount = kCurvePoints;
    std::array<std::array<float, kPowerBins>, kMaxLeads> m_fPower {}; // bins 0..2 always 0
    std::array<float, kCurvePoints> m_fPhase {};                      // degrees
    std::array<float, kCurvePoints> m_fLogMag {};                     // ln(|H| / 0.01)
    std::array<float, kCrossCorrPoints> m_fCrossCorr {};
    std::array<float, kCurvePoints> m_fCoherence {};
    std::vector<float> m_fImpulseFull;   // kFullPoints; the first n valid
    std::unique_ptr<float[]> m_pImpulse; // kImpulsePoints, after CalcCrossSpectrum
    float m_fImpulseMax = 0.0f;
    float m_fCrossCorrMax = 0.0f;
    std::array<std::array<float, kHarmonics>, kMaxLeads> m_fHarmonic {};
    std::array<bool, kMaxLeads> m_bInverted {};
    double m_dScale = 10.0; // pixels per unit of the spectrum plots
    // One row per lead, from the first LoadSpectra that succeeds on.
    std::vector<std::array<float, kFullPoints>> m_fSpecRe;
    std::vector<std::array<float, kFullPoints>> m_fSpecIm;
    int32_t m_nLeads = 0;

private:
    // Results: the lead count usable as an index bound, 0 when m_nLeads is
    // outside 1 .. kMaxLeads.
    int UsableLeads() const;
    int FullPoints() const { return kFullPoints / m_nLengthDivisor; }
    void AllocateTables();
    // The full spectra of every lead (both -1) or of the two leads named,
    // from the samples read now (`read`) or those kept since.
    bool LoadSpectraOf(int leadA, int leadB, bool read);
    // The table of the lead circles and the finding text of the scores.
    std::string FindingsImage(const CLanguage& language) const;

    CasePaths m_paths;
    std::shared_ptr<CCaseReadState> m_case;
    CAnalysisReporter* m_reporter = nullptr;
    bool m_bSpectraLoaded = false;
    std::vector<int16_t> m_samples; // what the spectra were made of; none before the first read
};
