// The SAECG calculation of a case: the signal average of the selected Frank
// beats, a 600-ms window around the averaged QRS, the FIR high pass of each
// lead (98 taps, one direction, no delay compensation: the filtered QRS lies
// 49 ms later than the averaged one), the filtered vector magnitude, the QRS
// limits on the averaged leads and on the magnitude, and the late-potential
// measures LAS40 and RMS40. The module's view owns one and reads its results;
// the state and operations keep the view's names.
//
// Units: counts of 2.25 uV at 1000 samples per second (one sample is 1 ms);
// marks are indices 0..599 of the analysis window, whose sample 200 is the
// averaged beat's fiducial.
//
// Rules for the case files:
// 1. vlp.kdx (24 + 4n bytes: filter, pane gain, four shown marks, one flag
//    per record of vrs.kdx) and vlp.diag (the conclusion text) are replaced
//    as a whole (platform/AtomicFile.h); a failed write keeps the old file.
// 2. vlp.kdx is taken only at exactly 24 + 4n bytes; a mark outside 0..599
//    is not taken (its pair is derived afresh).
// 3. The flags belong to the records of vrs.kdx; a record enters the
//    average through the beat-index entry within 50 ms of its position
//    (the beat-record file leaves out beats near the recording's ends).
#pragma once

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/analysis/MeasureRecords.h"

#include <cstdint>
#include <string>
#include <vector>

class CVlpAnalysis {
public:
    static constexpr int kWindow = 600; // analysis window, samples
    static constexpr int kWorkWindow = 800;
    static constexpr int kTaps = 98; // taps used of the 99-tap design
    static constexpr int kMaxMark = kWindow - 1;
    // The filter choices and the cut-offs they design with (1/100 Hz).
    static constexpr int kFilter25Hz = 0;
    static constexpr int kFilter40Hz = 1;

    explicit CVlpAnalysis(int leadCount = 3, const CasePaths& paths = g_casePaths);
    virtual ~CVlpAnalysis();

    // The view's first update: one flag per record of vrs.kdx, all 1; then
    // the marks and flags of vlp.kdx when it has exactly 24 + 4n bytes, else
    // the beats are selected afresh (CCalcVLP) and the marks kept.
    // Results: true when vlp.kdx was taken.
    bool LoadSelection();

    // The whole calculation on m_beatFlags with m_nFilter. reanalysing is
    // the application's re-analysis flag (see FindQrsLimits).
    void RunAnalysis(bool reanalysing = false);
    // Derives the marks of a pair that is 0, 0; while reanalysing, also a
    // pair that differs from its remembered automatic values.
    void FindQrsLimits(bool reanalysing = false);
    // Onset and offset of the filtered QRS on a 600-value magnitude
    // (counts) into out[0], out[1].
    void DetectFilteredQrs(const double* magnitude, int out[2]) const;
    // LAS40 start, end and duration (ms) and the RMS of the terminal 80 ms
    // (uV) of a 600-value magnitude, ending at m_nShowFQrsOff.
    void MeasureLatePotentials(const double* magnitude, int* lasStart, int* lasEnd, int* las40, int* rms) const;
    // RR statistics (ms) of the selected records of a beat-record file;
    // all 0 when none is selected. flags holds one per record, or
    // flagCount when that is not negative (later records count as not
    // selected).
    void GetBeatRrStats(const std::string& path, const int* flags, int* max, int* min, int* mean, int* count,
                        int* rejected, int flagCount = -1) const;

    // Writes vlp.kdx with the filter choice, the pane's vertical scale and
    // the shown marks (first copied into the current marks) and the flags.
    // Results: true when the file is in place.
    bool SaveVlpFile(int paneGain);
    // vlp.diag beside vlp.kdx. Load: true when a non-empty text was read
    // (an empty or missing file keeps m_strDiagnosis). Save: true when the
    // file is in place.
    bool LoadDiagnosis();
    bool SaveDiagnosis() const;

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
    int m_nRms = 0;
    std::vector<int> m_beatFlags;   // one per record of vrs.kdx; nonzero = averaged
    std::vector<int16_t> m_avgBeat; // 1000 x 3, interleaved X, Y, Z
    WavePoints m_wavePoints[3];     // in analysis-window indices
    float m_fWindow[kWorkWindow][3] = {};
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
    std::string DiagnosisPath() const;

    int m_leadCount;
    CasePaths m_paths;
};
