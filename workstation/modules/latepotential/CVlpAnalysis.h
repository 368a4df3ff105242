// The SAECG calculation of a case: the signal average of the selected Frank
// beats of the unfiltered recording (the analysis copy is low-passed by the
// EMG filter, which would take the late potentials away), in double
// precision so that the average's own noise is not the 2.25 uV count, a 600-ms window around the averaged QRS, the 99-tap FIR
// high pass of each lead with its 49-sample delay removed (the filtered QRS
// lies where the averaged one does), the filtered vector magnitude, the QRS
// limits on the averaged leads and on the magnitude, and the measures of
// SaecgMeasures.h (fQRSd, RMS40, LAS40 and the noise level).
//
// The module's view, its panes, the SAECG page and the quick print all use
// one object of this class: results are computed when an input changes
// (selection, filter, marks) and kept here; the panes paint from them and
// never ask for a computation. Revision() changes with every new result.
//
// Units: counts of 2.25 uV at 1000 samples per second (one sample is 1 ms);
// marks are indices 0..599 of the analysis window, whose sample 200 is the
// averaged beat's fiducial.
//
// Rules for the case files:
// 1. vlp.kdx (24 + 4n bytes: filter, pane gain, four shown marks, one flag
//    per record of vrs.kdx) and vlp.diag (the conclusion text) are replaced
//    as a whole (platform/AtomicFile.h); a failed write keeps the old file.
// 2. vlp.kdx's marks and flags are taken only at exactly 24 + 4n bytes; its
//    filter and gain also from the page's 8 + 4n bytes. A mark outside
//    0..599 is not taken (its pair is derived afresh).
// 3. The flags belong to the records of vrs.kdx; a record enters the
//    average through the beat-index entry within 50 ms of its position
//    (the beat-record file leaves out beats near the recording's ends).
// 4. vlp.diag is written only when the conclusion differs from what was
//    read: an untouched (or empty, never loaded) text never truncates it.
#pragma once

#include "workstation/casestore/CaseReadState.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/analysis/MeasureRecords.h"
#include "workstation/modules/latepotential/SaecgMeasures.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Everything the SAECG page draws, as the analysis holds it now.
struct SaecgPageData {
    int filter = 0; // 0 = 25 Hz, 1 = 40 Hz
    SaecgBand band;
    int gain = 100;        // magnitude scale: 100 = 10 uV/div, 200 = 5 uV/div
    int qrsLimits[4] = {}; // averaged onset, offset; filtered onset, offset
    SaecgMeasures measures;
    int las40_ms = 0;
    int rms40_uV = 0;                       // truncated, as the lists and the page print it
    int beatsTotal = 0;                     // records of vrs.kdx
    int beatsSelected = 0;                  // nonzero flags
    int beatsAveraged = 0;                  // of those, the beats that entered the average
    std::vector<float> rawX, rawY, rawZ;    // 600 each, counts
    std::vector<float> filtX, filtY, filtZ; // 600 each, counts
    std::vector<double> magnitude;          // 600, counts
    std::vector<float> spectra;             // 3 x 25 x 1024 (ComputeSaecgSpectra)
    int windowStart = 0;                    // of the spectra
    std::string diagnosis;
};

struct VlpBeat;

class CVlpAnalysis {
public:
    static constexpr int kWindow = kSaecgWindow; // analysis window, samples
    static constexpr int kWorkWindow = 800;
    static constexpr int kTaps = 99; // the whole design; its last tap is 0
    static constexpr int kMaxMark = kWindow - 1;
    // The filter choices.
    static constexpr int kFilter25Hz = 0;
    static constexpr int kFilter40Hz = 1;
    static constexpr int kGain10uV = 100;
    static constexpr int kGain5uV = 200;

    CVlpAnalysis(int leadCount, const CasePaths& paths);
    // No case until UseCase.
    explicit CVlpAnalysis(int leadCount);
    virtual ~CVlpAnalysis();
    // From now on the case a window read (casestore/CaseReadState.h): every
    // read is of that state (the record count read again), and the saves
    // go only onto it.
    void UseCase(std::shared_ptr<CCaseReadState> state);

    // The view's first update: one flag per record of vrs.kdx, all 1; then
    // the marks and flags of vlp.kdx when it has exactly 24 + 4n bytes, else
    // the beats are selected afresh (CCalcVLP) and the marks kept. The
    // filter and gain come from either layout of vlp.kdx.
    // Results: true when vlp.kdx's marks and flags were taken.
    bool LoadSelection();

    // The whole calculation on m_beatFlags with m_nFilter. reanalysing is
    // the application's re-analysis flag (see FindQrsLimits).
    void RunAnalysis(bool reanalysing = false);
    // After the case's beats were analysed again: the record count is read
    // anew, the beats are selected afresh and the calculation runs with
    // reanalysing set. The conclusion, the filter, the gain and the marks
    // the user placed are kept.
    void Reanalyse();
    // Derives the marks of a pair that is 0, 0; while reanalysing, also a
    // pair still at its remembered automatic values (marks the user placed
    // stay).
    void FindQrsLimits(bool reanalysing = false);
    // Onset and offset of the filtered QRS on a 600-value magnitude
    // (counts) into out[0], out[1]. The onset is searched from outside the
    // QRS (before the averaged leads' onset, m_nQrsOn, when their marks are
    // set) to where the magnitude rises above the noise limit of the ST
    // segment (SaecgNoiseLimit_uV); the offset forward from inside it until
    // the magnitude stays below 5 uV.
    void DetectFilteredQrs(const double* magnitude, int out[2]) const;
    // LAS40 start (the 40 uV crossing), end and duration (ms) and RMS40
    // (uV, truncated) of a 600-value magnitude between m_nShowFQrsOn and
    // m_nShowFQrsOff (definitions in SaecgMeasures.h).
    void MeasureLatePotentials(const double* magnitude, int* lasStart, int* lasEnd, int* las40, int* rms) const;
    // RR statistics (ms) of the selected records of a beat-record file;
    // all 0 when none is selected. Beats without an RR interval (RR 0)
    // count as selected but enter neither the limits nor the mean. flags
    // holds one per record, or flagCount when that is not negative (later
    // records count as not selected).
    void GetBeatRrStats(const std::string& path, const int* flags, int* max, int* min, int* mean, int* count,
                        int* rejected, int flagCount = -1) const;
    // The same of beats read before (a window's, read while it held the
    // case folder).
    static void GetBeatRrStats(const std::vector<VlpBeat>& beats, const int* flags, int* max, int* min, int* mean,
                               int* count, int* rejected, int flagCount = -1);

    // --- Changes; each computes what depends on it and bumps Revision() ---

    // New selection, one flag per record of vrs.kdx (missing flags are 0):
    // the beats are averaged again.
    void SetBeatFlags(const std::vector<int>& flags);
    // 0 = 25 Hz, 1 = 40 Hz (any other value counts as 1): filters again
    // when it changed.
    void SetFilter(int filter);
    // 100 or 200; other values are ignored.
    void SetGain(int gain);
    // The averaged-lead marks, as the pane moved them (clamped by
    // ClampMarkerPair with limit 280).
    void SetAveragedMarks(int on, int off);
    // The filtered-QRS marks, as the magnitude pane moved them (clamped with
    // limit 560); the measures follow.
    void SetFilteredMarks(int on, int off);
    // The first sample of the spectral segments; -1 follows the averaged
    // QRS offset.
    void SetWindowStart(int start);
    int WindowStart() const;
    int Revision() const { return m_nRevision; }

    // The page's data from the current state, marks as edited; nothing is
    // analysed again and no mark reloaded.
    SaecgPageData PageData();
    // The spectra of the current state and window start (recomputed only
    // when either changed).
    const std::vector<float>& Spectra();
    // The band applied by the last calculation and its measures.
    SaecgBand Band() const { return BandOfFilter(m_nFilter); }
    const SaecgMeasures& Measures() const { return m_measures; }
    int BeatsAveraged() const { return m_nBeatsAveraged; }

    // Writes vlp.kdx with the filter choice, the pane's vertical scale and
    // the shown marks (first copied into the current marks) and the flags.
    // Results: true when the file is in place; false (error, when given,
    // names the file and why).
    // into: the case files to write (a stage of the case), the case's own
    // by default.
    bool SaveVlpFile(int paneGain, const CasePaths* into = nullptr, std::string* error = nullptr);
    bool SaveVlpFile() { return SaveVlpFile(m_nGain); }
    // vlp.diag beside vlp.kdx. Load: true when a non-empty text was read
    // (an empty or missing file keeps m_strDiagnosis). Save: writes only a
    // text that differs from the one read (rule 4); true when the file
    // holds the text.
    bool LoadDiagnosis();
    bool SaveDiagnosis(const CasePaths* into = nullptr, std::string* error = nullptr);
    std::string DiagnosisPath(const CasePaths* of = nullptr) const;
    // The conclusion and, with choice, vlp.kdx as one set: both in place
    // or neither (StagedCaseFolder.h); a window's only onto the case it
    // read. Results: true when the set is in place; outcome (when given)
    // why it is not, and error (when given) the file and why in words.
    bool SaveConclusionAndChoice(bool choice, CaseSaveOutcome* outcome = nullptr, std::string* error = nullptr);

    // Accessors of the panes.
    int GetQrsOnset() const { return m_nQrsOn; }
    void GetFilteredMagnitude(double* out) const;
    // 600 interleaved X, Y, Z floats (7200 bytes).
    void GetFilteredLeads(void* out) const;
    void GetAveragedLeads(float* x, float* y, float* z) const;
    // The selected records as flags of the beat-index entries (one per
    // entry of tmpvrs.kdx), matched by position.
    std::vector<int> FlagsOfIndexEntries() const;

    int m_nFiducial = 0;
    int m_nBeatCount = 0;
    int m_nQrsOn = 0;
    int m_nQrsOff = 0;
    int m_nFQrsOn = 0;
    int m_nFQrsOff = 0;
    int m_nAutoQrsOn = 0;
    int m_nAutoQrsOff = 0;
    int m_nAutoFQrsOn = 0;
    int m_nAutoFQrsOff = 0;
    int m_nShowQrsOn = 0;
    int m_nShowQrsOff = 0;
    int m_nShowFQrsOn = 0;
    int m_nShowFQrsOff = 0;
    int m_nLasStart = 0;
    int m_nLasEnd = 0;
    int m_nLas40 = 0;
    int m_nRms = 0; // RMS40, uV, truncated
    int m_nGain = kGain10uV;
    std::vector<int> m_beatFlags;         // one per record of vrs.kdx; nonzero = averaged
    std::vector<int16_t> m_avgBeat;       // 1000 x 3, interleaved X, Y, Z, rounded
    WavePoints m_wavePoints[3];           // in analysis-window indices
    float m_fWindow[kWorkWindow][3] = {}; // filtered beat from fiducial - 400
    float m_fRawX[kWindow] = {};
    float m_fRawY[kWindow] = {};
    float m_fRawZ[kWindow] = {};
    float m_fFiltX[kWindow] = {};
    float m_fFiltY[kWindow] = {};
    float m_fFiltZ[kWindow] = {};
    float m_fFiltXyz[kWindow][3] = {};
    double m_dFiltMag[kWindow] = {};
    int m_nFilter = kFilter25Hz;
    std::string m_strDiagnosis;

private:
    // Averages the selected beats of the unfiltered Frank recording
    // (vcg.kdx, beat positions moved by the stored-copy offset; the analysis
    // copy only when there is no recording) into `average` (1000 x 3
    // doubles, mid-scale removed). Results: the beats averaged.
    int AverageSelectedBeats(std::vector<double>& average) const;
    // The measures of the shown filtered marks into the members.
    void UpdateMeasures();
    void Changed() { ++m_nRevision; }

    int m_leadCount;
    CasePaths m_paths;
    std::shared_ptr<CCaseReadState> m_case;
    SaecgMeasures m_measures;
    int m_nBeatsAveraged = 0;
    int m_nRevision = 0;
    int m_nWindowStart = -1;
    std::string m_loadedDiagnosis; // the text vlp.diag held when read
    std::vector<float> m_spectra;
    int m_nSpectraRevision = -1;
    int m_nSpectraStart = -1;
};
