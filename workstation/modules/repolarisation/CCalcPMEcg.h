// Pacemaker ECG: relates the pacemaker pulses detected while the case was
// recorded (pmsW.kdx, one byte per sample, 1 = pulse) to the beats of
// qrs.kdx, gives each beat that a pulse explains, or whose timing breaks the
// programmed limits, one of eight pacing classes (beat kinds 9 ... 16),
// writes that class into the beat record's kind, and computes the ratio of
// each class to the number of pulses. The programmed parameters and the
// eight ratios are kept in pacepm.kdx.
//
// Rules:
// 1. qrs.kdx is read in blocks of at most 512 records (memory stays bounded
//    whatever the recording length), changed only in the kind word of
//    classified records, and replaced as a whole (platform/AtomicFile.h): a
//    failed write leaves the old file.
// 2. pacepm.kdx is replaced as a whole; a missing file, or one of another
//    length than 128 bytes, gives the defaults.
// 3. Beat-record fields are read at their byte offsets; a damaged or short
//    file classifies fewer beats, never more, and never reads outside it.
#pragma once

#include "workstation/core/CaseMemberFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The 128-byte record of pacepm.kdx, little-endian:
//    0 AV delay ms   4 implant day   8 month   12 year
//   16 atrial upper ms  20 atrial lower ms  24 ventricular upper ms
//   28 ventricular lower ms  32 pulse width ms  36 pulse height (0 high,
//   1 common, 2 low)  40 char[11] type  51 char[6] mode  57 7 zero bytes
//   64 8 doubles: pacing ratios of classes 9 ... 16
struct PaceMakerParams {
    static constexpr size_t kSize = 128;
    static constexpr size_t kTypeSize = 11;
    static constexpr size_t kModeSize = 6;

    int32_t m_nAVDelay_ms = 0;
    int32_t m_nImplantDay = 0;
    int32_t m_nImplantMonth = 0;
    int32_t m_nImplantYear = 0;
    int32_t m_nAtrialUpper_ms = 0;
    int32_t m_nAtrialLower_ms = 0;
    int32_t m_nVentricularUpper_ms = 0;
    int32_t m_nVentricularLower_ms = 0;
    int32_t m_nPulseWidth_ms = 0;
    int32_t m_nPulseHeight = 0;
    char m_szType[kTypeSize] = {};
    char m_szMode[kModeSize] = {};
    uint8_t m_reserved[7] = {};
    double m_dRatios[8] = {};

    // The record of a case without pacepm.kdx: AV 200, cycles 500/1000,
    // width 2, height 1, type "DDD", empty mode, implant date today.
    static PaceMakerParams Defaults();

    void Encode(uint8_t* out) const;
    static PaceMakerParams Decode(const uint8_t* in);
};

// Beat kinds the classification writes.
namespace PacingClass {
constexpr int kFirst = 9;
constexpr int kDD = 9;
constexpr int kAP = 10;
constexpr int kAOS = 11;
constexpr int kVP = 12;
constexpr int kVUS = 13;
constexpr int kVOS = 14;
constexpr int kVFB = 15;
constexpr int kVO = 16;
constexpr int kCount = 8;
} // namespace PacingClass

// What the calculation reads from the settings store.
struct PacingSettings {
    int FilterWilsonChan12 = 10;
    int FilterWilsonChan15 = 10;
    int FilterWilsonChan18 = 10;
    int FilterVEWidth = 80; // wide-QRS threshold, ms

    // The current values of the settings store.
    static PacingSettings FromStore();
    // The analysis lead for a Wilson lead count (the 12-lead value for any
    // count but 15 and 18).
    int AnalysisLead(int leadCount) const;
};

class CCalcPMEcg {
public:
    // leadCount: the Wilson channel count (12, 15 or 18). The settings are
    // those of the store at construction.
    explicit CCalcPMEcg(int leadCount, const CasePaths& paths = g_casePaths);
    CCalcPMEcg(int leadCount, const PacingSettings& settings, const CasePaths& paths);
    CCalcPMEcg();
    virtual ~CCalcPMEcg();

    // Reads pacepm.kdx (or takes the defaults), classifies, stores the ratios
    // and writes pacepm.kdx.
    // Results: true when pacepm.kdx was written and qrs.kdx, when changed,
    // was replaced; false otherwise.
    bool AnalyseAndSave();

    // Classifies the beats of qrs.kdx with the parameters (a copy) and sets
    // the object's ratios when pulses were found.
    // Results: false when qrs.kdx had to be changed and could not be
    // replaced; true otherwise (also when nothing was to classify).
    bool ClassifyPacedBeats(PaceMakerParams params);

    // ratios[c - 9] = (labels equal to c among the first beatCount) /
    // markCount, for c = 9 ... 16; all 0 when markCount is 0.
    static void ComputePacingStatistics(int beatCount, int markCount, const int* labels, double ratios[8]);

    const double* GetRatios() const { return m_dRatios; }
    const PaceMakerParams& GetParams() const { return m_params; }
    int GetLeadCount() const { return m_nLeads; }

private:
    int m_nLeads = 0;
    PaceMakerParams m_params;
    double m_dRatios[PacingClass::kCount] = {};
    PacingSettings m_settings;
    CasePaths m_paths;
};

// Reads pacepm.kdx. Results: true when it holds exactly 128 bytes; false
// (params unchanged) for a missing, unreadable or damaged file.
bool ReadPaceMakerParams(const std::string& path, PaceMakerParams& params);
// Writes the 128-byte record. Results: true when the file is in place.
bool WritePaceMakerParams(const std::string& path, const PaceMakerParams& params);
