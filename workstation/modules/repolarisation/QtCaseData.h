// The QT-dispersion data of one open case, as the module's document holds
// it: the marks of every beat, the five measured beats, their result and
// tables. The document, the wave view and the report page are thin over it.
//
// Rules:
// 1. Open reads; it writes nothing but the case summary CCalcQT rebuilds
//    when commonW.kdx is missing. Save writes qt.kdx, the marks and the
//    conclusion as one set.
// 2. The five beats are those qt.kdx names (its first-beat index, read
//    back), when the file is valid and the index leaves five beats in the
//    case; otherwise beats 0 ... 4.
// 3. Mark edits keep every lead's marks in order, 0 <= QRS onset <= QRS end
//    <= T end (no negative QT or JT), and T end within kMaxQt_ms of the
//    onset (so every mark stays a 16-bit offset from the beat's position in
//    qrs.kdx); the T-wave middle never moves.
// 4. Every change of the five beats or of a mark measures them again.
#pragma once

#include "workstation/casestore/CaseReadState.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/repolarisation/CCalcQT.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class QtMark { QrsOnset = 0, QrsEnd = 1, TEnd = 2 };

class CQtCaseData {
public:
    static constexpr int kMaxQt_ms = 2000;

    CQtCaseData(int leads, const CasePaths& paths);
    // The data of the case a window read (casestore/CaseReadState.h): its
    // reads are of that state, and Save goes onto it.
    CQtCaseData(int leads, std::shared_ptr<CCaseReadState> state);

    // Results: true when the case summary was read (the lead count is
    // 1 ... 18); the data then hold the case, possibly with no beats.
    // false (error, when given, says why, naming the file) when it could
    // not be read or counts more beats than the beat file holds.
    bool Open(std::string* error = nullptr);

    int GetLeadCount() const { return m_nLeads; }
    int GetBeatCount() const { return static_cast<int>(m_rows.size()); }
    int GetFirstBeat() const { return m_nFirstBeat; }

    // The five beats from `first`, brought inside 0 ... beats - 5 (0 when the
    // case has fewer than five). Results: the first beat now measured.
    int SetFirstBeat(int first);
    // The five beats centred on `beat` (a beat label clicked): centre
    // brought inside 2 ... beats - 3. Results: the first beat now measured.
    int SelectCentreBeat(int beat);

    // Moves one mark of beat `beatOfFive` (0 ... 4) in `lead` by `frames`
    // (negative: earlier), within rule 3, and measures again.
    // Results: false for a beat or lead outside the data; true otherwise
    // (also when the mark could not move further).
    bool MoveMark(int beatOfFive, int lead, QtMark mark, int frames);

    // The marks of beat first + beatOfFive (zero beyond the case).
    const QtMarks& Row(int beatOfFive) const;
    const QtMarks* Rows() const { return m_five; }
    const std::vector<QtMarks>& AllRows() const { return m_rows; }
    const QtResult& Result() const { return m_result; }
    // 5 x leads, row-major; ms, -1 without a T wave.
    const std::vector<int16_t>& QtTable() const { return m_qt; }
    const std::vector<int16_t>& QtmTable() const { return m_qtm; }
    // Beats of the five with a T wave in some lead.
    int MeasuredBeats() const { return m_nMeasuredBeats; }

    // Writes qt.kdx (result, tables, first beat), the marks of every beat
    // into qrs.kdx (CCalcQT::SaveBeatMarks: all records kept) and, when
    // given, the conclusion into QT.diag: one set put in place through a
    // stage of the case folder (WriteCaseFileSet), after the folder's
    // readers; the data of a window's state only onto the analysis it read.
    // This thread must hold no CCaseFolderRead of the folder. Without the
    // case summary only the conclusion is written.
    // Results: true when every file is in place; false (error says why,
    // outcome, when given, why nothing was put in place) with the case as
    // it was, or with only the conclusion written.
    bool Save(const std::string* conclusion = nullptr, std::string* error = nullptr,
              CaseSaveOutcome* outcome = nullptr);

private:
    void Remeasure();

    int m_nLeads;
    std::shared_ptr<CCaseReadState> m_case;
    CasePaths m_paths;
    CCalcQT m_calc;
    std::vector<QtMarks> m_rows; // one per beat record the summary counts
    QtMarks m_five[CCalcQT::kBeats] {};
    int m_nFirstBeat = 0;
    QtResult m_result;
    std::vector<int16_t> m_qt;
    std::vector<int16_t> m_qtm;
    int m_nMeasuredBeats = 0;
};
