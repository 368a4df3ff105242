// Pacemaker ECG: relates the pacemaker pulses detected while the case was
// recorded (pmsW.kdx, one byte per sample, 1 = pulse) to the beats of
// qrs.kdx, gives each beat that a pulse explains, or whose timing breaks the
// programmed limits, one of eight pacing classes (9 ... 16) and computes the
// share of the pulses each class takes. The classes are kept in pacecls.kdx
// (PacingClassFile.h), the programmed parameters and the eight ratios in
// pacepm.kdx.
//
// Rules:
// 1. qrs.kdx is only read, in blocks of at most 512 records (memory stays
//    bounded whatever the recording length): the beat kinds stay the
//    analysis engine's, so HRT, the review and every later run see them.
//    Older versions wrote the classes into the kinds; such a case keeps
//    kinds 9 ... 16 until a re-analysis rebuilds qrs.kdx (LegacyKindCount
//    tells the window).
// 2. pacepm.kdx and pacecls.kdx are replaced as a whole; a missing
//    pacepm.kdx, or one of another length than 128 bytes, gives the
//    defaults.
// 3. Beat-record fields are read at their byte offsets; a damaged or short
//    file classifies fewer beats, never more, and never reads outside it.
// 4. The ratios are computed in one place (ComputePacingStatistics), capped
//    at 1, and the ones saved are the ones the object shows.
// 5. pacepm.kdx is read in one place (ReadPaceMakerParams): saved ratios
//    that are no number, infinite or outside 0 ... 1 are never shown or
//    printed; they are computed again from the classes, and the programmed
//    parameters of the file (the physician's) are kept.
#pragma once

#include "workstation/casestore/CaseReadState.h"
#include "workstation/core/CaseMemberFiles.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct CalendarDate {
    int year = 0;
    int month = 0; // 1 ... 12
    int day = 0;   // 1 ... 31
};

// Today's local date.
CalendarDate LocalToday();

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

// The pacing classes of the classification.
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
    CCalcPMEcg(int leadCount, const CasePaths& paths);
    CCalcPMEcg(int leadCount, const PacingSettings& settings, const CasePaths& paths);
    // On the case a window read (casestore/CaseReadState.h): its reads are
    // of that state, and its saves go only onto it.
    CCalcPMEcg(int leadCount, std::shared_ptr<CCaseReadState> state);
    CCalcPMEcg();
    virtual ~CCalcPMEcg();

    // Reads pacepm.kdx (or takes the defaults) and classifies, saving
    // nothing: SaveResults puts what it made in place. Results: false when
    // the beats cannot be read (error, when given, says which file).
    bool Analyse(std::string* error = nullptr);
    // Reads pacepm.kdx (or takes the defaults), classifies and saves
    // (SaveResults), all in one copy of the case folder put in place as a
    // whole (WriteCaseFileSet): what is read and what is written are of one
    // analysis.
    // Results: true when both files were written; false otherwise, error
    // (when given) naming the file and why (the case then as it was).
    bool AnalyseAndSave(std::string* error = nullptr);
    // The same with the parameters the user gave, which are saved with the
    // classes or not at all.
    bool AnalyseAndSave(const PaceMakerParams& params, std::string* error = nullptr);

    // What the module's window shows when it opens: the saved classes and
    // ratios when pacecls.kdx is current for the beats of qrs.kdx and
    // pacepm.kdx is whole, so that the case is classified once; otherwise
    // AnalyseAndSave.
    // Results: true when the object holds the case's classes and ratios;
    // false (error, when given, says which file and why) when the beats
    // could not be read or the classes not saved.
    bool LoadOrAnalyse(std::string* error = nullptr);
    // The reading half of LoadOrAnalyse: writes nothing.
    // Results: false when the saved classes and ratios are not usable
    // (AnalyseAndSave makes them); `beatsRead` tells whether the beat list
    // could be read.
    bool LoadSaved(bool* beatsRead = nullptr);

    // Classifies the beats of qrs.kdx with the parameters (a copy) into the
    // object's classes, counts and ratios; writes nothing.
    // Results: false when qrs.kdx exists but could not be read; true
    // otherwise (also when nothing was to classify).
    bool ClassifyPacedBeats(PaceMakerParams params);

    // Writes pacecls.kdx with the object's classes and pacepm.kdx with the
    // object's parameters carrying exactly the object's ratios.
    // Results: true when both are in place; false (error, when given, names
    // the file and why) with both as they were.
    bool SaveResults(std::string* error = nullptr);

    // ratios[c - 9] = min(1, (labels equal to c among the first beatCount) /
    // markCount), for c = 9 ... 16; all 0 when markCount is 0. Class 13 needs
    // no pulse of its own, so its share could pass the pulses: it is capped.
    static void ComputePacingStatistics(int beatCount, int markCount, const int* labels, double ratios[8]);

    const double* GetRatios() const { return m_dRatios; }
    const PaceMakerParams& GetParams() const { return m_params; }
    int GetLeadCount() const { return m_nLeads; }
    // Per beat record of qrs.kdx: its pacing class, 0 for none.
    const std::vector<int>& GetClasses() const { return m_labels; }
    // Beats per class 9 ... 16.
    const int* GetClassCounts() const { return m_nClassCounts; }
    // Pulses found between the first and the last beat.
    int GetPulseCount() const { return m_nPulses; }
    // Beat records whose kind an older version overwrote with a class.
    int LegacyKindCount() const { return m_nLegacyKinds; }
    // What the last save did (Saved, or why nothing was put in place).
    CaseSaveOutcome LastSave() const { return m_lastSave; }

private:
    void ClearResults();
    bool AnalyseInCopy(const PaceMakerParams* given, std::string* error);
    // What SaveResults puts in place, written at `into`; error says why not.
    bool WriteResults(const CasePaths& into, std::string& error);
    // m_references and m_nLegacyKinds from qrs.kdx. Results: false on a read
    // error (a missing file is an empty beat list).
    bool ReadBeatList();
    int AnalysisLead() const;

    int m_nLeads = 0;
    PaceMakerParams m_params;
    double m_dRatios[PacingClass::kCount] = {};
    int m_nClassCounts[PacingClass::kCount] = {};
    int m_nPulses = 0;
    int m_nLegacyKinds = 0;
    std::vector<int> m_labels;
    std::vector<int32_t> m_references; // of every record in the analysis lead
    PacingSettings m_settings;
    CasePaths m_paths;
    std::shared_ptr<CCaseReadState> m_case;
    CaseSaveOutcome m_lastSave = CaseSaveOutcome::Failed;

    // A set written by `write` in a stage of the case (onto the window's
    // state when there is one). Results: true when it is in place.
    bool SaveSet(const std::function<bool(const CasePaths& staged, std::string& why)>& write, std::string& why);
};

// Reads pacepm.kdx. Ratios that are not usable (PacingRatiosUsable) are
// read as 0, and ratiosUsable, when given, says so.
// Results: true when it holds exactly 128 bytes; false (params unchanged)
// for a missing, unreadable or damaged file.
bool ReadPaceMakerParams(const std::string& path, PaceMakerParams& params, bool* ratiosUsable = nullptr);
// Results: true when every one of the eight ratios is a number from 0 to 1.
bool PacingRatiosUsable(const double* ratios);
// The pacing ratios of a case for its report page, which writes nothing:
// the saved ones, or, when they are not usable, the ones the saved classes
// give (pacecls.kdx, current for the beats).
// Results: true with the eight ratios; false when there are none to show.
bool ReadPacingRatios(const CasePaths& paths, double ratios[8]);
// Writes the 128-byte record. Results: true when the file is in place;
// false (error, when given, names the file and why) with the old one kept.
bool WritePaceMakerParams(const std::string& path, const PaceMakerParams& params, std::string* error = nullptr);
// The pacemaker window's read of pacepm.kdx and its save of the parameters
// of an unpaced case, on the case as it read it (only onto that analysis).
bool ReadPaceMakerParams(const CCaseReadState& state, PaceMakerParams& params);
CaseSaveOutcome SavePaceMakerParams(CCaseReadState& state, const PaceMakerParams& params, std::string* error = nullptr);
// Whether the Wilson leads of the case a window read were measured (a
// diagnosis file with data), and their beat count.
bool HasWilsonMeasurement(const CCaseReadState& state);
int WilsonBeatCount(const CCaseReadState& state);
