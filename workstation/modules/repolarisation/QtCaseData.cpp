/*
 * Holds the marks of every beat in m_rows and a working copy of five of them in m_five, from which
 * the result and tables are measured. Open has to come first, because it fills the rows and picks
 * the first beat. SetFirstBeat and MoveMark then change the window or a mark, and both end in
 * Remeasure, which copies the rows again and refreshes everything derived. Save hands the rows,
 * result and tables to one staged write.
 */
#include "workstation/modules/repolarisation/QtCaseData.h"

#include "workstation/analysis/CCalcCom.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/modules/repolarisation/QtConclusion.h"
#include "workstation/modules/repolarisation/QtResultFile.h"

#include <algorithm>

// m_qtm takes its size from m_qt, so m_qt must stay declared before it. The clamp keeps a lead
// count out of range from sizing the tables wrongly.
CQtCaseData::CQtCaseData(int leads, const CasePaths& paths)
    : m_nLeads(leads), m_paths(paths), m_calc(leads, paths),
      m_qt(static_cast<size_t>(CCalcQT::kBeats) * static_cast<size_t>(std::clamp(leads, 0, CCalcQT::kMaxLeads)), -1),
      m_qtm(m_qt.size(), -1)
{}

// The delegated constructor reads the paths through the pointer before the body moves it into
// m_case. A null state gives empty paths and leaves m_case null.
CQtCaseData::CQtCaseData(int leads, std::shared_ptr<CCaseReadState> state)
    : CQtCaseData(leads, state != nullptr ? CCaseReadStateDoor::Paths(*state) : CasePaths {})
{
    m_case = std::move(state);
}

bool CQtCaseData::Open(std::string* error)
{
    m_rows.clear();
    m_nFirstBeat = 0;
    if (!m_calc.IsReady()) {
        // With the rows already cleared, this replaces the marks and result of an earlier Open, so
        // a failed one does not show old measurements.
        Remeasure();
        if (error != nullptr)
            *error = "cannot read the case summary " + m_paths.summary[kWilsonLeads];
        return false;
    }
    // The summary's count sizes the rows.
    CaseSummary counted;
    counted.m_nBeats = m_calc.GetBeatCount();
    // The count is checked against the beat file before it is used to allocate the rows.
    if (std::string damaged = DamagedSummaryCount(m_paths.summary[kWilsonLeads], counted, m_paths.beats[kWilsonLeads]);
        !damaged.empty()) {
        Remeasure();
        if (error != nullptr)
            *error = std::move(damaged);
        return false;
    }
    m_rows.assign(static_cast<size_t>(counted.m_nBeats), QtMarks {});
    const uint32_t read = m_calc.LoadBeatMarks(m_rows.data(), static_cast<uint32_t>(m_rows.size()));
    // Rows the beat file could not give are no beats to measure.
    m_rows.resize(read);
    QtResultFile stored;
    const int first = ReadQtResultFile(m_paths.qt, m_nLeads, stored) ? stored.firstBeat : 0;
    const int lastFirst = GetBeatCount() - CCalcQT::kBeats;
    // With 3 beats lastFirst is -2, so no stored index passes and the window starts at 0.
    SetFirstBeat(first >= 0 && first <= lastFirst ? first : 0);
    return true;
}

int CQtCaseData::SetFirstBeat(int first)
{
    m_nFirstBeat = std::clamp(first, 0, std::max(GetBeatCount() - CCalcQT::kBeats, 0));
    Remeasure();
    return m_nFirstBeat;
}

int CQtCaseData::SelectCentreBeat(int beat)
{
    // With 100 beats, a click on beat 99 is brought to 97 and the window starts at 95. A click on
    // beat 0 gives -2, which SetFirstBeat raises to 0.
    return SetFirstBeat(std::min(beat, GetBeatCount() - 3) - 2);
}

const QtMarks& CQtCaseData::Row(int beatOfFive) const
{
    return m_five[std::clamp(beatOfFive, 0, CCalcQT::kBeats - 1)];
}

bool CQtCaseData::MoveMark(int beatOfFive, int lead, QtMark mark, int frames)
{
    const int beat = m_nFirstBeat + beatOfFive;
    if (beatOfFive < 0 || beatOfFive >= CCalcQT::kBeats || beat >= GetBeatCount() || lead < 0 || lead >= m_nLeads)
        return false;
    uint32_t* marks = m_rows[static_cast<size_t>(beat)].m_marks;
    // Marks advance by 2 x leads per frame, one 16-bit sample for each lead. In a 12-lead case, 3
    // frames move a mark by 72. The signed 64-bit type lets a step to the left go below zero
    // before it is clamped.
    const int64_t frame = 2 * static_cast<int64_t>(m_nLeads);
    uint32_t& onset = marks[QtMarks::kQrsOnset + lead];
    uint32_t& qrsEnd = marks[QtMarks::kQrsEnd + lead];
    uint32_t& tEnd = marks[QtMarks::kTEnd + lead];
    const int64_t step = static_cast<int64_t>(frames) * frame;
    const int64_t span = kMaxQt_ms * frame;
    const int64_t latestEnd = std::min<int64_t>(static_cast<int64_t>(onset) + span, UINT32_MAX);
    switch (mark) {
    case QtMark::QrsOnset: {
        const int64_t latest = std::min<int64_t>(qrsEnd, tEnd);
        // The lower limit is itself capped at latest, because std::clamp needs its limits in order
        // even when the stored marks are not.
        const int64_t earliest = std::min<int64_t>(std::max<int64_t>(static_cast<int64_t>(tEnd) - span, 0), latest);
        onset = static_cast<uint32_t>(std::clamp<int64_t>(onset + step, earliest, latest));
        break;
    }
    case QtMark::QrsEnd:
        // If the stored T end lies before the onset, both limits become the onset and the clamp
        // stays valid.
        qrsEnd = static_cast<uint32_t>(std::clamp<int64_t>(qrsEnd + step, onset, std::max<int64_t>(onset, tEnd)));
        break;
    case QtMark::TEnd:
        tEnd = static_cast<uint32_t>(
            std::clamp<int64_t>(tEnd + step, std::max<int64_t>(onset, qrsEnd), std::max<int64_t>(latestEnd, qrsEnd)));
        break;
    }
    Remeasure();
    return true;
}

void CQtCaseData::Remeasure()
{
    for (int b = 0; b < CCalcQT::kBeats; ++b) {
        const int beat = m_nFirstBeat + b;
        // Places past the last beat get zero marks, so a case with fewer than five beats still
        // fills all of m_five.
        m_five[b] = beat < GetBeatCount() ? m_rows[static_cast<size_t>(beat)] : QtMarks {};
    }
    m_calc.Measure(m_result, m_five, m_nFirstBeat);
    m_calc.CopyQtMarks(m_qt.data(), m_qtm.data(), std::clamp(m_nLeads, 0, CCalcQT::kMaxLeads));
    m_nMeasuredBeats = m_calc.GetMeasuredBeats();
}

bool CQtCaseData::Save(const std::string* conclusion, std::string* error, CaseSaveOutcome* outcome)
{
    // Set first so that the early return below also reports a failure.
    if (outcome != nullptr)
        *outcome = CaseSaveOutcome::Failed;
    const bool ready = m_calc.IsReady();
    if (!ready && conclusion == nullptr) {
        if (error != nullptr)
            *error = "the case summary was not read";
        return false;
    }
    QtResultFile file;
    file.leadCount = m_nLeads;
    file.result = m_result;
    file.qt = m_qt;
    file.qtm = m_qtm;
    file.firstBeat = m_nFirstBeat;
    // Runs against the staged paths, not m_paths. Each step returns false at once, leaving its
    // reason in why.
    const auto write = [&](const CasePaths& staged, std::string& why) {
        if (ready && !WriteQtResultFile(staged.qt, file, &why))
            return false;
        if (ready && !m_rows.empty() &&
            !m_calc.SaveBeatMarks(m_rows.data(), static_cast<uint32_t>(m_rows.size()), staged.beats[kWilsonLeads],
                                  &why))
            return false;
        if (conclusion == nullptr)
            return true;
        return WriteQtConclusion(staged, *conclusion, &why);
    };
    // Data taken from a window's state must be saved through that state. Data built from bare
    // paths have none and are written as a plain file set.
    const CaseSaveOutcome placed =
        m_case != nullptr
            ? CCaseReadStateDoor::Save(*m_case, write, error)
            : (WriteCaseFileSet(m_paths, write, error) ? CaseSaveOutcome::Saved : CaseSaveOutcome::Failed);
    if (outcome != nullptr)
        *outcome = placed;
    if (placed != CaseSaveOutcome::Saved)
        return false;
    // The conclusion is in place by now and outcome says Saved, yet the call returns false so that
    // the caller learns the measurements were not written.
    if (!ready) {
        if (error != nullptr)
            *error = "the case summary was not read: only QT.diag is written";
        return false;
    }
    return true;
}
