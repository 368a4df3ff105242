// What the module windows read of a case, without the windows: the fuzzed
// folder (FuzzFiles.h) is opened as a window opens it, through one read
// state (CaseReadState.h), and every loader a window calls on that state
// runs, with the steps a user takes (next and previous event, pages, beat
// choice). The first byte chooses the Wilson lead count (12, 15, 18),
// whether the case counts as paced and which SAECG changes the user makes
// (each averages and transforms the beats again, the bulk of an input's
// time); the rest are the member files. None may crash, read outside a
// buffer or size memory by a count the files do not hold.
#include "tools/fuzz/CaseFuzzNames.h"
#include "tools/fuzz/FuzzFiles.h"

#include "workstation/casestore/CaseReadState.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/modules/latepotential/CVlpAnalysis.h"
#include "workstation/modules/latepotential/SaecgRecording.h"
#include "workstation/modules/repolarisation/CCalcPMEcg.h"
#include "workstation/modules/repolarisation/QtCaseData.h"
#include "workstation/modules/repolarisation/QtColourMap.h"
#include "workstation/modules/repolarisation/QtConclusion.h"
#include "workstation/modules/repolarisation/QtPage.h"
#include "workstation/modules/repolarisation/StLevels.h"
#include "workstation/modules/spectral/CCalcFcg.h"
#include "workstation/modules/spectral/FcgViewState.h"
#include "workstation/modules/spectral/HfeResult.h"
#include "workstation/modules/spectral/HfeReview.h"
#include "workstation/modules/variability/CCalcHRT.h"
#include "workstation/modules/variability/HrtDisplay.h"
#include "workstation/modules/variability/HrtResultFile.h"
#include "workstation/modules/variability/HrvDisplay.h"
#include "workstation/modules/variability/HrvResultFile.h"
#include "workstation/modules/vector/CTvcgBeatSelection.h"
#include "workstation/modules/vector/CVcgBoundaryEditor.h"
#include "workstation/modules/vector/TvcgClose.h"
#include "workstation/modules/vector/TvcgLoopPlot.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Beats a fuzzed count may name: the steps walk the first and last few.
constexpr int kBeatsWalked = 3;

// Picks the beats a walk visits: up to three from the start, up to three from the end, then the
// count itself. A count of 10 gives 0, 1, 2, 7, 8, 9, 10; a count of 4 gives 0, 1, 2, 3, 4; a
// count of 0 gives just 0. A negative count comes back as the single entry, so callers that must
// not pass one on clamp it first.
std::vector<int> WalkedBeats(int count)
{
    std::vector<int> beats;
    for (int i = 0; i < std::min(count, kBeatsWalked); ++i)
        beats.push_back(i);
    // Starting no lower than kBeatsWalked keeps the two runs from overlapping: with 4 beats this
    // run begins at 3, not at 1, and with 3 or fewer it adds nothing.
    for (int i = std::max(kBeatsWalked, count - kBeatsWalked); i < count; ++i)
        beats.push_back(i);
    beats.push_back(count); // one past the end, as a stale step asks
    return beats;
}

// Bit 0 of `changes` applies an automatic beat choice, bit 1 a new filter and gain; 0 leaves the
// loaded analysis as it is and 3 makes both changes.
void Saecg(const std::shared_ptr<CCaseReadState>& state, int changes)
{
    CSaecgRecording recording;
    recording.Open(*state);
    CVlpAnalysis analysis(3);
    analysis.UseCase(state);
    analysis.LoadSelection();
    analysis.LoadDiagnosis();
    analysis.RunAnalysis();
    std::vector<int16_t> columns;
    for (int beat : WalkedBeats(recording.BeatCount())) {
        // The column is used in two ways: ReadColumns gets it raised to at least 0, while
        // BeatAtColumn gets it as it came, negative or not.
        const int64_t column = recording.ColumnOfBeat(beat);
        recording.ReadColumns(std::max<int64_t>(column, 0), 64, columns);
        recording.BeatAtColumn(column);
    }
    // The column count is itself one past the last column, the same edge the beat walk ends on.
    recording.BeatAtColumn(recording.ColumnCount());
    if (changes & 1)
        analysis.SetBeatFlags(recording.AutoSelect(10, 10));
    int stats[5] = {};
    CVlpAnalysis::GetBeatRrStats(recording.Beats(), analysis.m_beatFlags.data(), &stats[0], &stats[1], &stats[2],
                                 &stats[3], &stats[4], static_cast<int>(analysis.m_beatFlags.size()));
    if (changes & 2) {
        analysis.SetFilter(CVlpAnalysis::kFilter25Hz);
        analysis.SetGain(CVlpAnalysis::kGain5uV);
    }
    // The page and the spectra are asked for last, so they run on whatever selection, filter and
    // gain the changes above left.
    analysis.PageData();
    analysis.Spectra();
}

void Hrt(int leads, const CCaseReadState& state)
{
    CountHrtBeats(state);
    CCalcHRT calc;
    calc.Init(leads, state);
    HrtFileContents contents;
    FindHrtFile(calc, state, contents);
    // Stepping and the current event's beat need at least one event; without one, the search above
    // is all that runs.
    if (calc.GetEventCount() < 1)
        return;
    // Two steps forward and three back add up to minus one, so the walk also asks for the event
    // before the one it started from.
    for (int step : {1, 1, -1, -1, -1})
        StepHrtFile(calc, step, contents);
    calc.GetCurrentEventBeat();
}

void Pmecg(int leads, bool paced, const std::shared_ptr<CCaseReadState>& state)
{
    WilsonBeatCount(*state);
    PaceMakerParams params;
    ReadPaceMakerParams(*state, params);
    HasWilsonMeasurement(*state);
    // Only the saved pacemaker analysis depends on the paced choice; the reads above run for every
    // case.
    if (paced) {
        CCalcPMEcg calc(leads, state);
        bool read = false;
        calc.LoadSaved(&read);
    }
}

void Stle(int leads, const CCaseReadState& state)
{
    StleResult stored;
    ReadStleResult(state, stored);
    CaseSummary summary;
    ReadCaseSummary(state, leads, summary);
    // The count comes from a fuzzed file, so it is raised to at least 0 before it sizes the paging
    // or the walk.
    const int beats = CountBeatRecords(state);
    const StTrendPaging paging = PageStTrend(std::max(beats, 0), 600);
    ReadStLevels(state, leads, 0, paging.beatsPerPage);
    for (int beat : WalkedBeats(std::max(beats, 0))) {
        ReadStLevels(state, leads, beat, paging.beatsPerPage);
        // The first and last lead stand for the rest: 0 and 11 for a 12-lead case.
        for (int lead : {0, leads - 1})
            LoadStBeatBox(state, leads, beat, lead);
    }
}

void Qt(int leads, const std::shared_ptr<CCaseReadState>& state)
{
    ReadQtConclusion(*state);
    CQtCaseData data(leads, state);
    if (!data.Open())
        return;
    MakeQtPage(data, *state);
    ComputeQtColourMap(*state, leads, data.GetFirstBeat());
    // The walk's end is shifted by the first beat: a first beat of 5 and a count of 20 walk 0, 1,
    // 2, 22, 23, 24 and 25, so beats before the first are selected too. The list is built once,
    // before any selection is made.
    for (int beat : WalkedBeats(data.GetBeatCount() + data.GetFirstBeat())) {
        data.SelectCentreBeat(beat);
        // The first beat is fetched again here, so the map follows the selection just made rather
        // than the value from opening.
        ComputeQtColourMap(*state, leads, data.GetFirstBeat());
    }
}

void Tvcg(const CCaseReadState& state)
{
    // The beat count and the loop reader below take file paths, not the read state, so the paths
    // are taken out of it here.
    const CasePaths& paths = CCaseReadStateDoor::Paths(state);
    const int beats = CountBeatRecords(paths.beats[kFrankLeads]);
    CTvcgBeatSelection selection;
    LoadTvcgSelection(selection, state, std::max(beats, 0));
    for (int beat : WalkedBeats(std::max(beats, 0))) {
        selection.ClickBeat(beat, CTvcgBeatSelection::Click::Plain);
        ReadTvcgBeatLoop(paths.filtered[kFrankLeads], paths.beats[kFrankLeads], beat);
    }
}

void Hfe(int leads, const std::shared_ptr<CCaseReadState>& state)
{
    CHfeResult result(leads, state);
    if (result.LoadStored() != 1)
        return;
    const int beats = HfeBeatCount(result.BeatFile());
    for (int beat : WalkedBeats(beats)) {
        // The walk's last entry equals the count, so each beat passes through HfeClampBeat before
        // the result or a loader gets it.
        const int clamped = HfeClampBeat(beat, beats);
        result.SetCurrentBeat(clamped);
        HfeBeatWindow window;
        LoadHfeBeatWindow(result.SampleFile(), result.BeatFile(), clamped, kHfeStripLead, leads, window);
        const int64_t position = HfeBeatPosition(result.BeatFile(), clamped, kHfeStripLead);
        LoadHfeStripColumns(result.SampleFile(), result.RawFile(), result.PaceFile(),
                            HfeStripPageOf(std::max<int64_t>(position, 0), 80), kHfeStripLead, leads);
    }
}

void Fcg(int leads, const std::shared_ptr<CCaseReadState>& state)
{
    CCalcFcg calc(leads, state);
    calc.Init(leads);
    calc.HasParamFile();
    calc.Analyse();
    FcgParamHeader header;
    // The saved view is restored only from a header that was read; the loaders after it run either
    // way.
    if (calc.ReadParamHeader(header))
        fcg_view::RestoreSavedView(calc, header);
    calc.LoadPairSpectra();
    calc.ReadMeasureAngle();
    ReadFcgFindingText(*state);
}

void Vcg(const std::shared_ptr<CCaseReadState>& state)
{
    CVcgBoundaryEditor editor;
    // The editor is built without a case here, so it must be given the state before Load and
    // LoadReport.
    editor.UseCase(state);
    editor.Load();
    VCG_PARAM stored;
    std::string prompt;
    editor.LoadReport(stored, prompt);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string caseFolder = fuzz::FillCaseFolder(data, size);
    if (caseFolder.empty())
        return 0;
    // The first byte is split by remainder and division so the three choices vary independently.
    // For 17: 17 % 3 = 2 gives 18 leads, 17 / 3 = 5 is odd and so paced, and (17 / 6) % 4 = 2
    // changes the filter and gain but not the beats. Reading data[0] is sound because an empty
    // input has already returned.
    const int leads = 12 + 3 * (data[0] % 3);
    const bool paced = (data[0] / 3) % 2 != 0;
    const int saecgChanges = (data[0] / 6) % 4;
    // A new state for each input, since the folder's files were just rewritten; it is shared
    // because several of the loaders take it as a shared pointer.
    auto state = std::make_shared<CCaseReadState>();
    if (!state->Open(caseFolder))
        return 0;

    Saecg(state, saecgChanges);
    Hrt(leads, *state);
    HrvDisplay hrv;
    LoadHrvDisplay(leads, *state, hrv);
    ReadHrvConclusion(*state);
    Pmecg(leads, paced, state);
    Stle(leads, *state);
    Qt(leads, state);
    Tvcg(*state);
    Hfe(leads, state);
    Fcg(leads, state);
    Vcg(state);
    return 0;
}
