/*
 * Saves the beat selection when the window closes and, if the selection or the beats changed,
 * rebuilds the averaged Frank beat with its measurements. The save functions come in pairs, by
 * case paths or onto the state the window read; a pair differs in the SetSaver it hands to
 * SaveOnClose or SaveSelection and in the rewording of errors. The saver calls back with staged
 * paths, where tvcg.kdx is written first and RebuildFrankAverage then works, so that both files go
 * in place as one set.
 */
#include "workstation/modules/vector/TvcgClose.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/BeatSelection.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/analysis/InterpretationRecords.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr int kFrankChannels = 3;

// Puts a set made by `write` in place: a window's onto the case it read.
using SetWriter = std::function<bool(const CasePaths& staged, std::string& why)>;
using SetSaver = std::function<CaseSaveOutcome(const SetWriter& write, std::string& why)>;

// The lambda keeps its own copy of the paths, so the saver does not depend on the caller's object.
SetSaver ByPaths(const CasePaths& paths)
{
    return [paths](const SetWriter& write, std::string& why) {
        return WriteCaseFileSet(paths, write, &why) ? CaseSaveOutcome::Saved : CaseSaveOutcome::Failed;
    };
}

// The lambda holds a reference, so state has to outlive the saver; the callers here use the saver
// up within one call.
SetSaver OntoState(CCaseReadState& state)
{
    return [&state](const SetWriter& write, std::string& why) { return CCaseReadStateDoor::Save(state, write, &why); };
}

bool AnySet(const std::vector<int>& flags)
{
    return std::any_of(flags.begin(), flags.end(), [](int f) { return f != 0; });
}

} // namespace

// Averages the beats, finds and measures the waves and writes the Frank diagnosis file named in
// paths, all from the files of that same set. SaveOnClose passes staged paths, which keeps the
// case's own file out of reach of a failed rebuild.
bool RebuildFrankAverage(const CasePaths& paths, const std::vector<int>& recordFlags,
                         const InterpretationSettings& interpretation)
{
    // Without the analysis copy or the beat index there is nothing to
    // average, and a flat beat must not replace the one there is.
    if (!analysis::FileHasData(paths.filtered[kFrankLeads]) || !analysis::FileHasData(paths.beatIndex[kFrankLeads]))
        return false;
    CWaveDiagnose diagnose(paths);
    diagnose.Init(1, kFrankChannels);
    diagnose.SetInterpretationSettings(interpretation);
    std::vector<int16_t> beat(static_cast<size_t>(CWaveDiagnose::kBeatSamples) * kFrankChannels, 0);
    if (AnySet(recordFlags)) {
        // recordFlags holds one flag per beat record, while BuildAverageBeat takes one per beat
        // index entry, so the flags are translated first.
        const std::vector<int> entries =
            IndexFlagsOfRecords(paths.beatIndex[kFrankLeads], paths.beats[kFrankLeads], recordFlags);
        // Selected records without a single flagged index entry end in failure instead of quietly
        // giving the average of an empty selection.
        if (!AnySet(entries))
            return false;
        diagnose.BuildAverageBeat(beat.data(), entries.data(), static_cast<int>(entries.size()), 1);
    } else {
        // An empty selection is no error: the average is then built without a flag list.
        diagnose.BuildAverageBeat(beat.data());
    }

    // The steps and their order of the Reanalyse command's measurement.
    const int meanRR = diagnose.GetMeanRR();
    GlobalMeasure global;
    diagnose.FindWavePoints(beat.data(), meanRR, global);
    ShiftToIsoelectric(beat.data(), kFrankChannels, diagnose.m_nMidScale, global);
    // Each lead starts from its own copy of the global points.
    std::vector<WavePoints> leadPoints(kFrankChannels, global.Points());
    diagnose.Init(1, kFrankChannels);
    diagnose.MeasureLeads(beat.data(), global.Points(), leadPoints.data());
    diagnose.FinishWavePoints(beat.data(), CWaveDiagnose::kBeatSamples, kFrankChannels, global, meanRR);
    // Shifted a second time because global was handed to FinishWavePoints after the first shift;
    // the baseline now follows the points as that call leaves them.
    ShiftToIsoelectric(beat.data(), kFrankChannels, diagnose.m_nMidScale, global);

    std::vector<LeadMeasure> measures(kFrankChannels);
    QrsShapes shapes;
    std::string conclusion;
    diagnose.MakeConclusion(beat.data(), leadPoints.data(), measures.data(), global, shapes, conclusion);
    return SaveDiagnosisFile(paths.diagnose[kFrankLeads], beat.data(), CWaveDiagnose::kBeatSamples, kFrankChannels,
                             meanRR, measures.data(), global, leadPoints.data(), shapes, conclusion,
                             interpretation) == 1;
}

namespace {

TvcgCloseResult SaveOnClose(const CasePaths& paths, const SetSaver& save, const CTvcgBeatSelection& selection,
                            const InterpretationSettings& interpretation)
{
    TvcgCloseResult result;
    // A case without Frank beats has no selection to keep.
    if (selection.Count() == 0 && !selection.BeatsEdited())
        return result;
    // Read once, before the save, so the writer, the result and the error text agree. A count of
    // zero comes this far when the beats were edited.
    const bool rebuild = selection.Changed();
    std::string failed; // the file of the set that could not be made
    std::string why;    // ending with the writer's reason, the case's file named
    result.outcome = save(
        [&](const CasePaths& staged, std::string& reason) {
            // The case's own path goes into the message, although the writer works on the staged
            // one.
            failed = paths.tvcg;
            if (!selection.WriteSelectionFile(staged.tvcg, &reason))
                return false;
            failed = paths.diagnose[kFrankLeads];
            // A failed rebuild fails the whole set, so this save does not place new flags beside
            // the old average.
            if (rebuild && !RebuildFrankAverage(staged, selection.Flags(), interpretation))
                return false;
            failed.clear();
            return true;
        },
        why);
    if (result.outcome == CaseSaveOutcome::Saved) {
        result.selectionSaved = true;
        result.averageRebuilt = rebuild;
        return result;
    }
    // Empty here means that no step of the writer failed, so the message names the whole set.
    if (failed.empty())
        failed = rebuild ? paths.tvcg + ", " + paths.diagnose[kFrankLeads] : paths.tvcg;
    result.error = "cannot write " + failed + ": " + why;
    return result;
}

// Writes the flags alone, without rebuilding the average. selection is const, so Changed() keeps
// its value and closing the window afterwards still rebuilds.
CaseSaveOutcome SaveSelection(const SetSaver& save, const CTvcgBeatSelection& selection, std::string* error)
{
    std::string why;
    const CaseSaveOutcome saved =
        save([&](const CasePaths& staged,
                 std::string& reason) { return selection.WriteSelectionFile(staged.tvcg, &reason); },
             why);
    // On success the caller's text is left as it was.
    if (saved != CaseSaveOutcome::Saved && error != nullptr)
        *error = why;
    return saved;
}

} // namespace

TvcgCloseResult SaveTvcgOnClose(const CasePaths& paths, const CTvcgBeatSelection& selection,
                                const InterpretationSettings& interpretation)
{
    return SaveOnClose(paths, ByPaths(paths), selection, interpretation);
}

bool SaveTvcgSelection(const CasePaths& paths, const CTvcgBeatSelection& selection, std::string* error)
{
    return SaveSelection(ByPaths(paths), selection, error) == CaseSaveOutcome::Saved;
}

TvcgCloseResult SaveTvcgOnClose(CCaseReadState& state, const CTvcgBeatSelection& selection,
                                const InterpretationSettings& interpretation)
{
    // The message is composed with the state's paths and translated as a whole afterwards.
    TvcgCloseResult result = SaveOnClose(CCaseReadStateDoor::Paths(state), OntoState(state), selection, interpretation);
    result.error = CCaseReadStateDoor::AsCaseFolder(state, result.error);
    return result;
}

CaseSaveOutcome SaveTvcgSelection(CCaseReadState& state, const CTvcgBeatSelection& selection, std::string* error)
{
    const CaseSaveOutcome saved = SaveSelection(OntoState(state), selection, error);
    if (error != nullptr)
        *error = CCaseReadStateDoor::AsCaseFolder(state, *error);
    return saved;
}

// beatCount has to be the record count of this same state, since a file of another length leaves
// every beat unselected.
bool LoadTvcgSelection(CTvcgBeatSelection& selection, const CCaseReadState& state, int beatCount)
{
    return selection.Load(CCaseReadStateDoor::Paths(state).tvcg, beatCount);
}
