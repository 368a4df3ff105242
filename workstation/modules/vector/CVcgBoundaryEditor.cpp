/*
 * Holds one case's averaged Frank beat, its six wave boundaries and the record and quadrant shares
 * worked out from them, and writes the edited result back. Load fills this state from m_calc and
 * takes the boundaries as the baseline for Changed(). Edits arrive through SetBoundary or through
 * BeginDrag, DragTo and EndDrag; both routes end in Recalculate, which replaces boundaries, record
 * and shares together or not at all. During a drag m_boundaries runs ahead of the record, so code
 * that saves or compares has to allow for it. The saves go through SaveSet as one staged file set.
 */
#include "workstation/modules/vector/CVcgBoundaryEditor.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/analysis/InterpretationRecords.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"

#include <algorithm>
#include <vector>

CVcgBoundaryEditor::CVcgBoundaryEditor(const CasePaths& paths) : m_paths(paths), m_calc(3, paths) {}

CVcgBoundaryEditor::CVcgBoundaryEditor() : CVcgBoundaryEditor(CasePaths {}) {}

// The calculator is given its paths at construction, so it is built anew for the new case. The
// paths are taken before state is moved from. Loops, boundaries and record stay those of the
// previous case until Load runs.
void CVcgBoundaryEditor::UseCase(std::shared_ptr<CCaseReadState> state)
{
    m_paths = state != nullptr ? CCaseReadStateDoor::Paths(*state) : CasePaths {};
    m_case = std::move(state);
    m_calc = CCalcVcgPara(3, m_paths);
}

bool CVcgBoundaryEditor::LoadReport(VCG_PARAM& record, std::string& prompt) const
{
    return LoadVcgReportFile(m_paths.vcgReport, record, prompt);
}

// The callers pass a whole error message, not a bare path. Without a case state the text comes
// back as it is.
std::string CVcgBoundaryEditor::Named(const std::string& path) const
{
    return m_case != nullptr ? CCaseReadStateDoor::AsCaseFolder(*m_case, path) : path;
}

// write must put its files at the staged paths it is handed, not at m_paths. With a case state the
// set goes onto the state the window read; without one it is written by path alone.
CaseSaveOutcome CVcgBoundaryEditor::SaveSet(const std::function<bool(const CasePaths& staged, std::string& why)>& write,
                                            std::string& why)
{
    if (m_case != nullptr)
        return CCaseReadStateDoor::Save(*m_case, write, &why);
    return WriteCaseFileSet(m_paths, write, &why) ? CaseSaveOutcome::Saved : CaseSaveOutcome::Failed;
}

bool CVcgBoundaryEditor::Load()
{
    m_dragged = -1;
    // A reader works out a missing summary for itself: the window writes
    // nothing into the case it reads.
    m_calc.Calculate(false);
    m_sampleCount = m_calc.GetSampleCount();
    // The buffers get their full length first, because GetLoops is handed bare pointers without a
    // length.
    m_x.assign(static_cast<size_t>(m_sampleCount), 0.0f);
    m_y.assign(static_cast<size_t>(m_sampleCount), 0.0f);
    m_z.assign(static_cast<size_t>(m_sampleCount), 0.0f);
    m_calc.GetLoops(m_x.data(), m_y.data(), m_z.data(), m_boundaries.data(), m_shares);
    m_calc.GetParams(&m_params);
    m_loaded = m_boundaries;
    return m_sampleCount > 0;
}

// Only the neighbours and the ends of the beat set the limits; the sample the boundary holds now
// plays no part. With P onset at 100 and QRS onset at 220, P offset may take 101 to 219. Loaded
// boundaries that are out of order can give lo > hi; refusing that here keeps std::clamp in DragTo
// within its precondition.
bool CVcgBoundaryEditor::Range(int which, int& lo, int& hi) const
{
    if (m_sampleCount <= 0 || which < 0 || which >= CCalcVcgPara::kBoundaryCount)
        return false;
    lo = which == 0 ? 0 : m_boundaries[which - 1] + 1;
    hi = which == CCalcVcgPara::kTOff ? m_sampleCount - 1 : m_boundaries[which + 1] - 1;
    // In a beat of 1000 samples the QRS onset stops at 959, so that onset + 40 is still the last
    // sample, 999.
    if (which == CCalcVcgPara::kQrsOn)
        hi = std::min(hi, m_sampleCount - 1 - kQrsVectorSpan_ms);
    return lo <= hi;
}

bool CVcgBoundaryEditor::Recalculate(const Boundaries& candidate)
{
    // The parameters are worked out in a copy, so a refusal by CalcLoopParams leaves record,
    // boundaries and shares as they were.
    VCG_PARAM params = m_params;
    if (!m_calc.CalcLoopParams(m_x.data(), m_y.data(), m_z.data(), candidate.data(), m_sampleCount, &params))
        return false;
    m_params = params;
    m_boundaries = candidate;
    m_calc.CalcQuadrantAreas(m_x.data(), m_y.data(), m_z.data(), m_boundaries.data(), m_shares);
    return true;
}

bool CVcgBoundaryEditor::SetBoundary(int which, int sample)
{
    int lo = 0, hi = 0;
    // Refused during a drag, when m_boundaries holds an unconfirmed sample that a recalculation
    // would take into the record.
    if (m_dragged >= 0 || !Range(which, lo, hi) || sample < lo || sample > hi)
        return false;
    if (m_boundaries[which] == sample)
        return true;
    Boundaries candidate = m_boundaries;
    candidate[which] = sample;
    return Recalculate(candidate);
}

bool CVcgBoundaryEditor::BeginDrag(int which)
{
    int lo = 0, hi = 0;
    if (m_dragged >= 0 || !Range(which, lo, hi))
        return false;
    m_dragged = which;
    // The sample the record still belongs to; EndDrag and Changed() fall back on it.
    m_dragStart = m_boundaries[which];
    return true;
}

int CVcgBoundaryEditor::DragTo(int sample)
{
    int lo = 0, hi = 0;
    if (m_dragged < 0 || !Range(m_dragged, lo, hi))
        return -1;
    // The limits stay the same throughout a drag, since the neighbours do not move; a pointer far
    // outside pins the boundary to lo or hi.
    m_boundaries[m_dragged] = std::clamp(sample, lo, hi);
    return m_boundaries[m_dragged];
}

bool CVcgBoundaryEditor::EndDrag(bool keep)
{
    if (m_dragged < 0)
        return false;
    const int which = m_dragged;
    m_dragged = -1;
    const int moved = m_boundaries[which];
    // The start sample goes back before anything is decided, so a cancelled drag, one that ended
    // where it began and one whose recalculation fails all leave boundaries and record in
    // agreement.
    m_boundaries[which] = m_dragStart;
    if (!keep || moved == m_dragStart)
        return false;
    Boundaries candidate = m_boundaries;
    candidate[which] = moved;
    return Recalculate(candidate);
}

bool CVcgBoundaryEditor::Changed() const
{
    Boundaries shown = m_boundaries;
    if (m_dragged >= 0)
        shown[m_dragged] = m_dragStart;
    return shown != m_loaded;
}

bool CVcgBoundaryEditor::Save(const std::string& prompt, std::string* error, CaseSaveOutcome* outcome)
{
    // Has to come before the writes: m_boundaries goes into the file below, and a dragged sample
    // has no record yet.
    EndDrag(false);
    const bool boundaries = m_sampleCount > 0 && Changed();
    std::string failed; // the file of the set that could not be made
    std::string why;    // ending with the writer's reason, the case's file named
    const CaseSaveOutcome placed = SaveSet(
        [&](const CasePaths& staged, std::string& reason) {
            // Without a beat (none, or a damaged DiagnoseF.kdx) the record
            // saved before stays; only the prompt is the window's.
            VCG_PARAM record = m_params;
            if (m_sampleCount == 0) {
                std::string stored;
                LoadVcgReportFile(staged.vcgReport, record, stored);
            }
            // Set before each step and cleared after the last, so the message names the file whose
            // step failed. If it is empty after a failed save, no step failed and the trouble lay
            // in staging or placing the set.
            failed = m_paths.vcgReport;
            if (!SaveVcgReportFile(staged.vcgReport, record, prompt, &reason))
                return false;
            failed = m_paths.diagnose[kFrankLeads];
            if (boundaries && !WriteFrankBoundaries(staged.diagnose[kFrankLeads], staged, m_boundaries.data()))
                return false;
            failed.clear();
            return true;
        },
        why);
    if (outcome != nullptr)
        *outcome = placed;
    if (placed == CaseSaveOutcome::Saved) {
        // The saved boundaries become the baseline, so a second Save without further edits leaves
        // DiagnoseF.kdx alone.
        if (boundaries)
            m_loaded = m_boundaries;
        return true;
    }
    if (failed.empty())
        failed = boundaries ? m_paths.vcgReport + ", " + m_paths.diagnose[kFrankLeads] : m_paths.vcgReport;
    if (error != nullptr)
        *error = Named("cannot write " + failed + ": " + why);
    return false;
}

bool CVcgBoundaryEditor::SaveLoadedRecord(std::string* error, CaseSaveOutcome* outcome)
{
    // Set ahead of the early return, where a case without a beat counts as saved.
    if (outcome != nullptr)
        *outcome = CaseSaveOutcome::Saved;
    if (m_sampleCount <= 0)
        return true;
    std::string why;
    const CaseSaveOutcome placed =
        SaveSet([&](const CasePaths& staged,
                    std::string& reason) { return UpdateVcgReportRecord(staged.vcgReport, m_params, &reason); },
                why);
    if (outcome != nullptr)
        *outcome = placed;
    if (placed == CaseSaveOutcome::Saved)
        return true;
    if (error != nullptr)
        *error = Named("cannot write " + m_paths.vcgReport + ": " + why);
    return false;
}

bool WriteFrankBoundaries(const std::string& path, const CasePaths& paths, const int* boundaries)
{
    if (boundaries == nullptr)
        return false;
    CWaveDiagnose diagnose(paths);
    diagnose.Init(1, 3);
    // Room for kMaxChannels leads rather than three, since the loader is given no buffer sizes.
    std::vector<int16_t> beat(static_cast<size_t>(CWaveDiagnose::kBeatSamples) * analysis::kMaxChannels);
    std::vector<LeadMeasure> measures(analysis::kMaxChannels);
    std::vector<WavePoints> leadPoints(analysis::kMaxChannels);
    GlobalMeasure global;
    QrsShapes shapes;
    std::string conclusion;
    int meanRR = 0;
    if (diagnose.LoadDiagnosisFile(path, beat.data(), meanRR, measures.data(), global, leadPoints.data(), shapes,
                                   conclusion) != 1)
        return false;
    global.m_nPOn = boundaries[CCalcVcgPara::kPOn];
    global.m_nPOff = boundaries[CCalcVcgPara::kPOff];
    global.m_nQrsOn = boundaries[CCalcVcgPara::kQrsOn];
    global.m_nQrsOff = boundaries[CCalcVcgPara::kQrsOff];
    global.m_nTOn = boundaries[CCalcVcgPara::kTOn];
    global.m_nTOff = boundaries[CCalcVcgPara::kTOff];
    // Needs the six new points in global first, as the intervals follow from them.
    diagnose.CalcIntervals(beat.data(), global, meanRR);
    // The file's own conclusion goes back unchanged: no outside file may
    // replace it or the measures here.
    InterpretationSettings keep;
    keep.SetConclusion = 1;
    keep.DeviceParam = 0;
    keep.DavaConclusion = 0;
    return SaveDiagnosisFile(path, beat.data(), CWaveDiagnose::kBeatSamples, diagnose.m_nChannels, meanRR,
                             measures.data(), global, leadPoints.data(), shapes, conclusion, keep) == 1;
}
