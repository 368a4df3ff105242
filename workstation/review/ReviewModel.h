#pragma once

// The 12-lead review's case data while the review is open: the averaged
// beat, wave points, measurements, shape strings, conclusion and the report
// strip position of one case, the values its lists show, the edits made to
// them, and what is written back when the review closes.
//
// Rules:
// 1. A diagnosis file is used only when its own channel count is the
//    case's lead count and its sections are whole; any other file is
//    refused and never written.
// 2. The write-back into the diagnosis file checks the file again, keeps
//    its beat and wave points, and replaces it through a temporary file; a
//    damaged file stays as it is.
// 3. A moved wave point first recomputes the intervals, then runs the
//    measurement and the rules on them; the rebuilt shape strings are saved
//    with the rest.
// 4. An edited value that is not a number is refused and changes nothing; a
//    typed amplitude keeps the sign typed.
// 5. The report strip position is read when the case opens and written back
//    when it closes.
// 6. The write-back goes only into the analysis the review opened: when
//    another analysis was put in place meanwhile, nothing is written over
//    it (the edits were made on the old one).

#include "workstation/casestore/CaseFolderChange.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/analysis/InterpretationRecords.h"
#include "workstation/analysis/InterpretationSettings.h"
#include "workstation/analysis/MeasureRecords.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CADODatabase;
class CCaseFileSet;

struct ReviewSettings {
    int SetAxis = 0;
    int MarkColor = 0;
    int Remark = 0;
    int DefaultLead = 10; // analysis lead of the lead count (V5 by default)
    InterpretationSettings interpretation;
};

// The normal ranges of the advice list (AbnormalParams.ini, one sex).
struct AbnormalThresholds {
    double low[12] = {};
    double high[12] = {};
    double sv1Low = 0, sv1High = 1.0;
};
// Reads section MALE or FEMALE of AbnormalParams.ini; missing values take
// the factory ranges.
AbnormalThresholds LoadAbnormalThresholds(const std::string& iniPath, bool female);

// Per-lead values of the parameter list, mV and ms.
struct LeadValues {
    double m_dPPos = 0, m_dQ = 0, m_dR = 0, m_dS = 0, m_dSTJ = 0, m_dTPos = 0, m_dPNeg = 0;
    double m_dQDur = 0, m_dRDur = 0, m_dSDur = 0, m_dTNeg = 0;
};
LeadValues ComputeLeadValues(const LeadMeasure& m);

// Formats shared by the lists: a value below 1 "-- " (A), an axis "%5.2f"
// or "--" for 0 (B), an amplitude "%1.2f" or "--" inside +-0.009 (C).
std::string FormatA(double value);
std::string FormatB(double value);
std::string FormatC(double value);
// An axis in tenths of a degree as shown: 360 added to a negative angle
// when setAxis is on; "--" for 0.
std::string AxisText(int tenths, int setAxis);
// Strict number reading: the whole text (blanks around it allowed) is one
// finite number. Results: false for anything else.
bool ParseNumber(const std::string& text, double& value);
bool ParseInteger(const std::string& text, int& value);
// The first `count` characters (UTF-8 code points) of text.
std::string FirstCharacters(const std::string& text, size_t count);

enum class DiagnosisState {
    Missing, // no diagnosis file: the conclusion comes from Ecg_advice.txt
    Loaded,
    Refused, // rule 1
};

class CReviewModel {
public:
    static constexpr int kPointCount = 6; // P on/off, QRS on/off, T on/end
    static constexpr int kParamRows = 16;
    static constexpr int kAdviceRows = 13;
    static constexpr int kGlobalRows = 12;
    static constexpr int kTableColumns = 25;
    static constexpr const char* kAdviceFileName = "Ecg_advice.txt";

    // Loads the case whose member files `paths` names, its folder held for
    // the read. Results: false for a lead count outside 1 ... 18, for a
    // folder that cannot be held (Unreadable says why; nothing is read) and
    // for analysis files that an analysis cut off left short (AnalysisCut
    // says why); a missing or refused diagnosis file still opens (State
    // says which).
    bool Open(const CasePaths& paths, int leadCount, const ReviewSettings& settings);

    // Why Open refused the case's analysis files; "" when it did not.
    const std::string& AnalysisCut() const { return m_analysisCut; }
    // Why Open could not hold the case folder; "" when it could.
    const std::string& Unreadable() const { return m_unreadable; }
    DiagnosisState State() const { return m_state; }
    const std::string& RefusalReason() const { return m_refusal; }
    int LeadCount() const { return m_leadCount; }
    const CasePaths& Paths() const { return m_paths; }
    // The Wilson files the wave pane shows (wave::WaveFilePaths), opened
    // with the rest of Open's reads from one state of the case folder.
    std::shared_ptr<const CCaseFileSet> WaveFiles() const { return m_waveFiles; }
    // The files of the analysis the review works on after its own beat edit
    // replaced some (rule 6): the edit is the review's, not another analysis.
    void AdoptWaveFiles(std::shared_ptr<const CCaseFileSet> files);
    const ReviewSettings& Settings() const { return m_settings; }
    ReviewSettings& Settings() { return m_settings; }

    // Copies the six global wave points to and from the edit points.
    void LoadEditPoints();
    void StoreEditPoints();
    // Rule 3: after a moved wave point.
    void Remeasure();
    // The automatic conclusion of the shown measurements, with the statement
    // texts whatever SetConclusion says; the records are not changed.
    std::string AutoConclusion() const;

    // Diagnosis view parameter list: the language key of row 0 to 15 and
    // the unit kind (0 text, 1 duration, 2 degree), and the shown value.
    static const char* ParamKey(int row);
    static int ParamUnitKind(int row);
    static const char* ParamUnitText(int row); // "bpm" / "mV" for kind 0
    std::string ParamValue(int row, int lead) const;
    // A typed value of column 1. Results: false when refused (rule 4).
    bool EditParam(int row, const std::string& text, int lead);

    // The 25 columns of the measurement table's row of `lead`.
    std::vector<std::string> MeasureRow(int lead) const;

    // Advice list values and their marks.
    struct AdviceRow {
        std::string value;
        bool abnormal = false;
    };
    std::vector<AdviceRow> AdviceRows(const AbnormalThresholds& limits) const;
    static const char* AdviceKey(int row);
    // Rows 0 to 9 store like the parameter list; rows 10 to 12 keep the
    // typed text. Results: false when refused.
    bool EditAdvice(int row, const std::string& text);

    // Data table page: the twelve global values (the recording's length from
    // the analysis copy) and their edits.
    std::vector<std::string> GlobalValues() const;
    bool EditGlobal(int row, const std::string& text);

    // What closing wrote and what the caller must still do.
    struct SaveReport {
        std::vector<std::string> failures; // language keys or file names
        bool writeRemark = false;
        std::string remark;      // first 254 characters of the text
        bool reanalysed = false; // rule 6: nothing was written
        // With `reanalysed`: what took the place of the files the review
        // opened (an analysis, a restore, ...), for the box that says so.
        CaseFolderChange change = CaseFolderChange::None;
        bool Ok() const { return failures.empty(); }
    };
    SaveReport SaveOnClose(const std::string& adviceText, uint64_t stripOffset);

    // The records, shared by the panes.
    std::vector<int16_t> m_averageBeat; // 1000 x lead count, interleaved
    std::array<WavePoints, 18> m_leadPoints {};
    std::array<LeadMeasure, 18> m_leadMeasures {};
    GlobalMeasure m_global;
    QrsShapes m_shapes;
    std::string m_conclusion;
    int m_meanRR = 0;
    int m_editPoints[kPointCount] = {};
    uint64_t m_stripOffset = 0;
    bool m_hasStripPosition = false;

private:
    bool StoreGlobalRow(int row, const std::string& text);
    // What SaveOnClose keeps, written at the case's files `into`; what
    // could not be written goes to `failures`.
    void WriteInto(const CasePaths& into, const std::string& adviceText, uint64_t stripOffset,
                   std::vector<std::string>& failures) const;

    CasePaths m_paths;
    std::shared_ptr<const CCaseFileSet> m_waveFiles;
    ReviewSettings m_settings;
    int m_leadCount = 12;
    DiagnosisState m_state = DiagnosisState::Missing;
    std::string m_refusal;
    std::string m_analysisCut;
    std::string m_unreadable;
    std::string m_adviceOverride[3];
};

// Reads ecgpos.kdx. Results: true with `offset` when it holds 4 bytes.
bool ReadStripPosition(const std::string& path, uint64_t& offset);
// Writes ecgpos.kdx through a temporary file. Results: true when written.
bool WriteStripPosition(const std::string& path, uint32_t offset);
// Sets CaseRemark of one case row with bound values. Results: true when
// the statement ran.
bool UpdateCaseRemark(CADODatabase& database, const std::string& caseId, const std::string& remark);
// The language key of the box that says the review's files were replaced
// by `change`: on a beat edit (`closing` false) or on the review's close.
const char* ReplacedCaseTextKey(CaseFolderChange change, bool closing);
