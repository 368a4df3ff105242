/*
 * Re-analyses a case in a working copy of its folder, lets the markers of the averaged beat be
 * moved, and puts the copy in the place of the case. Open makes the copy and loads up to two lead
 * sets; dragging changes the global points of the set on show; confirming measures the loaded
 * sets, writes their results and commits. While a copy is open m_paths names its files, otherwise
 * those of the case. The flags m_writeFailed and m_confirmFailed keep Close from committing an
 * incomplete copy. ReanalyseCase runs the whole sequence without marker changes and repeats it
 * when another writer was first.
 */
#include "workstation/review/CaliperSession.h"

#include "workstation/analysis/AnalysisFileCheck.h"
#include "workstation/analysis/CAnalysisReporter.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/review/BeatEditing.h"
#include "workstation/review/BestSegment.h"
#include "workstation/review/ModuleRefresh.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace {

bool LoadSet(const CasePaths& paths, int system, int channels, const AnalysisSettings& settings,
             CAnalysisReporter* reporter, CaliperLeadSet& set, bool& writeFailed,
             std::vector<FileWriteFailure>& failures)
{
    // System and channels are set before the analysis, so a set that fails still has its channel
    // count; PutWorkInPlace goes by that count, not by loaded.
    set = CaliperLeadSet {};
    set.leadSystem = system;
    set.channels = channels;
    LeadSystemAnalysis result;
    const bool analysed = ReanalyseLeadSystem(paths, system, channels, settings, reporter, result);
    // Collected over both sets: a later success does not clear an earlier failure.
    writeFailed = writeFailed || result.writeFailed;
    // Without details from the analysis, the raw file is named with error 0.
    if (result.writeFailed)
        failures.push_back(result.writeFailure.Failed() ? result.writeFailure : FileWriteFailure(paths.raw[system], 0));
    if (!analysed)
        return false;
    set.beat = std::move(result.averageBeat);
    set.leadPoints = std::move(result.leadPoints);
    set.measures = std::move(result.leadMeasures);
    set.global = result.global;
    set.meanRR = result.meanRR_ms;
    set.beats = result.beatCount;
    set.loaded = true;
    return true;
}

} // namespace

// The tens digit chooses the lead count: 10 gives 12, 21 gives 15, 32 gives 18. Other tens digits
// give 0, which Open raises to 12 unless the fashion is 1.
int CCaliperSession::WilsonLeadCount(int sampleFashion)
{
    switch (sampleFashion / 10) {
    case 1:
        return 12;
    case 2:
        return 15;
    case 3:
        return 18;
    default:
        return 0;
    }
}

bool CCaliperSession::Open(const CasePaths& paths, int sampleFashion, const AnalysisSettings& analysis,
                           const InterpretationSettings& interpretation, CAnalysisReporter* reporter)
{
    if (sampleFashion <= 0)
        return false;
    // Drops the copy of an earlier Open while the session still has the old case's paths.
    EndWork();
    m_reporter = reporter;
    m_casePaths = paths;
    m_paths = paths;
    // Before the beat files are made again (rule 5).
    m_kept = ReadModuleEntries(paths);
    m_analysis = analysis;
    m_interpretation = interpretation;
    // A units digit other than 0 means Frank leads are present. Fashion 1 is Frank alone, 10 is 12
    // Wilson leads alone, 21 is 15 Wilson leads with Frank.
    const bool frank = sampleFashion % 10 != 0;
    const int wilson = sampleFashion == 1 ? 0 : std::max(WilsonLeadCount(sampleFashion), 12);
    m_both = frank && wilson > 0;
    m_wilson = CaliperLeadSet {};
    m_frank = CaliperLeadSet {};
    m_saveFailures.clear();
    m_saveReasons.clear();
    // BeginWork empties the failure list and so must run before the sets are loaded. If it fails,
    // neither set is loaded but Open still returns true; the failures tell the caller why.
    if (BeginWork()) {
        if (frank)
            LoadSet(m_paths, kFrankLeads, 3, analysis, reporter, m_frank, m_writeFailed, m_openFailures);
        if (wilson > 0)
            LoadSet(m_paths, kWilsonLeads, wilson, analysis, reporter, m_wilson, m_writeFailed, m_openFailures);
    }
    // Told at once: a set whose files failed is not loaded, and Confirm
    // never comes for a case with none.
    for (const FileWriteFailure& failure : m_openFailures)
        AddSaveFailure(failure.file, failure.why);
    NameAsCaseFiles();
    m_frankShown = wilson == 0;
    // Taken once at opening, so the left edge of the window does not move while the P onset is
    // dragged.
    m_windowPOnset = Shown().global.m_nPOn;
    return true;
}

void CCaliperSession::ShowFrank(bool frank)
{
    if (m_both)
        m_frankShown = frank;
}

// Sample points become columns by whole division, so a point between two columns shows at the
// lower one. A k out of range gives 0.
int CCaliperSession::MarkerColumn(int k) const
{
    const GlobalMeasure& g = Shown().global;
    const int points[kMarkers] = {g.m_nPOn, g.m_nPOff, g.m_nQrsOn, g.m_nQrsOff, g.m_nTOn, g.m_nTOff};
    return k >= 0 && k < kMarkers ? points[k] / kStep : 0;
}

int CCaliperSession::FirstColumn() const
{
    const int64_t v = int64_t {Shown().meanRR} * 5 / 6; // wide: the RR comes from a file
    // The window starts at column 0 when 5/6 of the RR reaches 400, that is from RR 480 on. For a
    // shorter RR, such as 420 with 350, it starts 10 points before the P onset at opening, but not
    // below 0.
    return 400 - v > 0 ? std::max(0, m_windowPOnset - 10) / kStep : 0;
}

int CCaliperSession::EndColumn() const
{
    const int64_t v = int64_t {Shown().meanRR} * 5 / 6; // wide: the RR comes from a file
    // The window ends 5/6 of the RR after point 400, at most 600 after it: RR 600 ends at 500
    // beyond, RR 720 and more at the limit.
    return static_cast<int>(std::min<int64_t>(v, 600)) / kStep + 400 / kStep;
}

void CCaliperSession::DragMarker(int k, int column)
{
    if (k < 0 || k >= kMarkers)
        return;
    int columns[kMarkers];
    for (int i = 0; i < kMarkers; ++i)
        columns[i] = MarkerColumn(i);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. Markers are not held in order, so one may be dragged past its neighbour;
    // MarkerIntervals then reports -1.
    columns[k] = std::clamp(column, FirstColumn(), std::max(FirstColumn(), EndColumn()));
    GlobalMeasure& g = Shown().global;
    int32_t* points[kMarkers] = {&g.m_nPOn, &g.m_nPOff, &g.m_nQrsOn, &g.m_nQrsOff, &g.m_nTOn, &g.m_nTOff};
    // All six points are written back from their columns, so undragged markers also land on
    // multiples of kStep.
    for (int i = 0; i < kMarkers; ++i)
        *points[i] = columns[i] * kStep;
    CWaveDiagnose diagnose(m_paths);
    diagnose.Init(Shown().leadSystem, Shown().channels);
    if (!Shown().beat.empty())
        diagnose.CalcIntervals(Shown().beat.data(), g, Shown().meanRR);
}

// Gives P, PR, QRS, the stretch from QRS end to T onset, T and QT, with -1 for one that is not
// positive. PR also needs a P wave and QT a T wave: with P onset and offset in the same column,
// both P and PR are -1.
void CCaliperSession::MarkerIntervals(int out[6]) const
{
    int m[kMarkers];
    for (int i = 0; i < kMarkers; ++i)
        m[i] = MarkerColumn(i);
    const int p = (m[1] - m[0]) * kStep;
    const int t = (m[5] - m[4]) * kStep;
    const int pr = (m[2] - m[0]) * kStep;
    const int qt = (m[5] - m[2]) * kStep;
    out[0] = p > 0 ? p : -1;
    out[1] = pr < 1 || p <= 0 ? -1 : pr;
    out[2] = (m[3] - m[2]) * kStep > 0 ? (m[3] - m[2]) * kStep : -1;
    out[3] = (m[4] - m[3]) * kStep > 0 ? (m[4] - m[3]) * kStep : -1;
    out[4] = t > 0 ? t : -1;
    out[5] = qt < 1 || t <= 0 ? -1 : qt;
}

bool CCaliperSession::AnalyseSet(CaliperLeadSet& set, std::string& conclusion, FileWriteFailure* failure) const
{
    if (!set.loaded || set.beat.empty())
        return false;
    // Works on a copy of the set, moved back only at the end, so a failed measurement leaves the
    // markers and the conclusion as they were.
    CaliperLeadSet copy = set;
    CWaveDiagnose diagnose(m_paths);
    diagnose.Init(copy.leadSystem, copy.channels);
    diagnose.SetInterpretationSettings(m_interpretation);
    // Each lead starts from the global points as the markers now stand, then MeasureLeads works on
    // them.
    std::fill(copy.leadPoints.begin(), copy.leadPoints.end(), copy.global.Points());
    diagnose.MeasureLeads(copy.beat.data(), copy.global.Points(), copy.leadPoints.data());
    diagnose.FinishWavePoints(copy.beat.data(), CWaveDiagnose::kBeatSamples, copy.channels, copy.global, copy.meanRR);
    if (diagnose.BuildBeatFile(copy.leadPoints.data(), failure) != 1)
        return false;
    // Needs m_nMidScale, so it follows the measuring calls. The conclusion is made from the
    // shifted beat, which is also the one the set keeps.
    ShiftToIsoelectric(copy.beat.data(), copy.channels, diagnose.m_nMidScale, copy.global);
    std::string text;
    copy.statements.fill(0);
    diagnose.MakeConclusion(copy.beat.data(), copy.leadPoints.data(), copy.measures.data(), copy.global, copy.shapes,
                            text, &copy.statements);
    set = std::move(copy);
    conclusion = std::move(text);
    return true;
}

// Measures only the set on show and commits nothing; ConfirmWork measures every loaded set again.
bool CCaliperSession::Analyse()
{
    return AnalyseSet(Shown(), m_conclusion);
}

bool CCaliperSession::BeginWork()
{
    m_writeFailed = false;
    m_confirmFailed = false;
    m_openFailures.clear();
    const std::string folder = CaseFolderOf(m_casePaths);
    std::string why;
    // Either failure counts as a missed write, so ConfirmWork refuses to go on and Close has
    // nothing to commit.
    if (folder.empty() || !m_work.Begin(folder, kAnalysisStageKind, &why)) {
        m_writeFailed = true;
        FileWriteFailure failure;
        failure.file = CaseFolderText();
        failure.why = folder.empty() ? "not the files of one folder" : why;
        m_openFailures.push_back(failure);
        CAnalysisReporter& report = m_reporter ? *m_reporter : NullAnalysisReporter();
        report.Log("Re-analysis: the working copy of the case " + CaseFolderText() +
                   " could not be made: " + failure.why);
        return false;
    }
    // Switched only once the copy exists; from here reads and writes through m_paths go to it.
    m_paths = m_work.Paths();
    return true;
}

bool CCaliperSession::PutWorkInPlace(std::string* reason)
{
    std::string why;
    // The analysis files are cut in the copy, before the commit. The first error stops further
    // cuts and the commit, as both ask for an empty why.
    for (const CaliperLeadSet* set : {&m_wilson, &m_frank}) {
        if (set->channels > 0 && why.empty())
            why = CutAnalysisFile(m_paths, set->leadSystem, set->channels);
    }
    const bool placed = why.empty() && m_work.Commit(&why);
    if (!placed) {
        CAnalysisReporter& report = m_reporter ? *m_reporter : NullAnalysisReporter();
        const int replaced = m_work.ReplacedCommits();
        // The text promises a new start only when ReanalyseCase set the flag and attempts remain;
        // otherwise the reason is logged.
        if (m_startAgainWhenReplaced && replaced > 0 && replaced < kStagedWorkAttempts)
            report.Log("Re-analysis: another writer put a newer state of " + m_work.CaseFolder() +
                       " in place while this one ran; the re-analysis starts again on that state");
        else
            report.Log("Re-analysis: the new files of " + m_work.CaseFolder() + " are not put in place: " + why);
        if (reason)
            *reason = why;
    }
    // Ends the copy on success and failure alike, so the caller finds m_paths back on the case and
    // the flags cleared.
    EndWork();
    return placed;
}

std::string CCaliperSession::CaseFolderText() const
{
    const std::string folder = CaseFolderOf(m_casePaths);
    return folder.empty() ? m_casePaths.raw[kWilsonLeads] : folder;
}

// Files and reasons are two lists matched by index, so they must grow and be cleared together.
void CCaliperSession::AddSaveFailure(const std::string& file, const std::string& why)
{
    m_saveFailures.push_back(file);
    m_saveReasons.push_back(why);
}

std::vector<std::string> CCaliperSession::SaveFailureLines() const
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < m_saveFailures.size(); ++i)
        lines.push_back(m_saveFailures[i] + ": " + (i < m_saveReasons.size() ? m_saveReasons[i] : std::string()));
    return lines;
}

// Also used after a commit. The save failures are left alone, so the user can still be told of
// them once the copy is gone.
void CCaliperSession::EndWork()
{
    m_work.Abandon();
    m_paths = m_casePaths;
    m_writeFailed = false;
    m_openFailures.clear();
    m_confirmFailed = false;
}

bool CCaliperSession::Confirm()
{
    return ConfirmWork(false);
}

// The strip position goes into the copy before the commit. Close then drops a copy that failed;
// after a commit, done or refused, no copy is open any more.
bool CCaliperSession::ConfirmAndClose()
{
    const bool confirmed = ConfirmWork(true);
    Close();
    return confirmed;
}

bool CCaliperSession::ConfirmWork(bool withStrip)
{
    m_saveFailures.clear();
    m_saveReasons.clear();
    // Rule 6: a copy that missed a write is never put in place; without a
    // copy (after Close) a new one is made from the case.
    if (m_writeFailed || (!m_work.IsOpen() && !BeginWork())) {
        for (const FileWriteFailure& failure : m_openFailures)
            AddSaveFailure(failure.file, failure.why);
        // A missed write without a recorded file still has to give the user one line.
        if (m_saveFailures.empty())
            AddSaveFailure(CaseFolderText(), "an earlier write of the analysis failed");
        NameAsCaseFiles();
        return false;
    }
    // Assumed failed until all files are written, so that every early return below makes Close
    // drop the half-written copy.
    m_confirmFailed = true;
    std::string wilsonText, frankText;
    // All loaded sets are measured before any old result is removed or a diagnosis file written.
    for (CaliperLeadSet* set : {&m_wilson, &m_frank}) {
        FileWriteFailure failure;
        if (set->loaded && !AnalyseSet(*set, set == &m_frank ? frankText : wilsonText, &failure)) {
            // Rule 7: the beat records that could not be written, or the
            // measurement that could not be made.
            if (failure.Failed())
                AddSaveFailure(failure.file, failure.why);
            else
                AddSaveFailure(m_paths.beats[set->leadSystem], "the averaged beat could not be measured");
            NameAsCaseFiles();
            return false;
        }
    }
    // The results of the old measurement go now; the new diagnosis files
    // replace theirs whole below, and the refresh writes the results again
    // with what the physician entered (rule 5). The pacemaker record stays
    // whatever the pace field says: its programmed values are the
    // physician's, and a paced case's refresh computes its ratios again.
    // The pacing classes are the earlier beats' (a paced case's refresh
    // classifies the new ones).
    const std::string stale[] = {m_paths.summary[0], m_paths.fcgParam,  m_paths.hfe,    m_paths.hrv,
                                 m_paths.qt,         m_paths.stle,      m_paths.ecgPos, m_paths.summary[1],
                                 m_paths.vlp,        m_paths.vcgReport, m_paths.tvcg,   m_paths.fcgDiag,
                                 m_paths.paceClass};
    std::error_code error;
    for (const std::string& path : stale) {
        // The error is not looked at: many of these files need not exist, and removing a missing
        // one is no error.
        if (!path.empty())
            std::filesystem::remove(path, error);
    }
    for (CaliperLeadSet* set : {&m_wilson, &m_frank}) {
        if (!set->loaded)
            continue;
        const bool frank = set == &m_frank;
        std::string& text = frank ? frankText : wilsonText;
        // Cleared so that the reason given on failure is not left over from an earlier call.
        errno = 0;
        if (SaveDiagnosisFile(m_paths.diagnose[set->leadSystem], set->beat.data(), CWaveDiagnose::kBeatSamples,
                              set->channels, set->meanRR, set->measures.data(), set->global, set->leadPoints.data(),
                              set->shapes, text, m_interpretation) != 1)
            AddSaveFailure(m_paths.diagnose[set->leadSystem], WriteErrorText(errno));
        // Gets the entries read in Open, since the result files themselves were removed above.
        CModuleRefresh refresh(set->channels, m_paced, m_paths, &m_kept);
        refresh.RefreshModuleResults(frank ? 3 : set->channels);
        const ModuleRefreshReport& report = refresh.Report();
        for (size_t i = 0; i < report.failures.size(); ++i)
            AddSaveFailure(report.failures[i], i < report.reasons.size() ? report.reasons[i] : WriteErrorText(0));
        // With both systems the Wilson text is the one shown; Frank text goes only to its
        // diagnosis file.
        if (!frank)
            m_conclusion = text;
    }
    // Failures of both sets are gathered first, so the user sees the full list; any one of them
    // stops the commit.
    if (!m_saveFailures.empty()) {
        NameAsCaseFiles();
        return false;
    }
    // The strip goes in with the rest, so the folder is whole the moment it appears.
    if (withStrip && m_wilson.channels > 3)
        EnsureStripPosition(m_paths.ecgPos, m_paths.filtered[kWilsonLeads], m_wilson.channels);
    m_confirmFailed = false;
    if (std::string why; !PutWorkInPlace(&why)) {
        AddSaveFailure(CaseFolderText(), why);
        return false;
    }
    return true;
}

void CCaliperSession::NameAsCaseFiles()
{
    // The working copy is no place the user knows; the reasons name its
    // files too ("cannot write <copy>/hfe.kdx: ...").
    const std::string work = m_work.Work() + "/";
    const std::string folder = CaseFolderOf(m_casePaths) + "/";
    // Without a copy only the slash is left, and replacing that would damage every path. So this
    // must run before EndWork.
    if (work.size() <= 1)
        return;
    for (std::vector<std::string>* texts : {&m_saveFailures, &m_saveReasons})
        for (std::string& text : *texts)
            for (size_t at = text.find(work); at != std::string::npos; at = text.find(work, at + folder.size()))
                text.replace(at, work.size(), folder);
}

void CCaliperSession::Close()
{
    if (m_work.IsOpen()) {
        // A copy without failures is committed even if Confirm was never called, so the
        // re-analysis made by Open is kept.
        if (m_writeFailed || m_confirmFailed)
            EndWork();
        else
            PutWorkInPlace();
    }
    // By now m_paths names the case again, so a strip position still missing there is added
    // directly.
    if (m_wilson.channels > 3)
        EnsureStripPosition(m_paths.ecgPos, m_paths.filtered[kWilsonLeads], m_wilson.channels);
}

bool ReanalyseCase(CCaliperSession& session, const CasePaths& paths, int sampleFashion,
                   const AnalysisSettings& analysis, const InterpretationSettings& interpretation, bool paced,
                   CAnalysisReporter* reporter)
{
    session.SetPaced(paced);
    session.m_startAgainWhenReplaced = true;
    // The same reading of the fashion as in Open, used at the end to check that every expected
    // system was measured.
    const bool frank = sampleFashion % 10 != 0;
    const bool wilson = sampleFashion != 1;
    // Done again on the newer state when another writer put the case in
    // place first (StagedCaseFolder.h rule 8).
    for (;;) {
        if (!session.Open(paths, sampleFashion, analysis, interpretation, reporter))
            return false;
        // What was measured is kept, as OK keeps it; a lead system that could
        // not be measured still fails the whole.
        bool measured = false;
        if (session.HasWilson() || session.HasFrank())
            measured = session.ConfirmAndClose();
        else
            session.Close();
        // Another round is run only when the result was not put in place, a commit was replaced by
        // another writer, and attempts remain. Success needs exactly the expected sets: fashion 11
        // with only Wilson measured is committed but returns false.
        if (measured || session.ReplacedCommits() == 0 || session.ReplacedCommits() >= kStagedWorkAttempts)
            return measured && session.HasWilson() == wilson && session.HasFrank() == frank;
    }
}
