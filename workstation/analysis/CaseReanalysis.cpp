/*
 * Turns the raw recording of one lead system into the data derived from it: a filtered copy, a
 * beat index, an averaged beat with wave points and measures, a beat-record file and a summary.
 * Control runs straight down one function, and later stages read the files and arrays that earlier
 * ones left, so their order matters. The filter helpers decide beforehand which stages still have
 * to run and afterwards what the copy is recorded as holding. The first failure ends the run with
 * false, and the result keeps what was filled in up to then.
 */
#include "workstation/analysis/CaseReanalysis.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/CAnalysisReporter.h"
#include "workstation/analysis/CWaveAnalyze.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <system_error>

// A stage that is off leaves its field untouched; the functions below read 0 there as "no such
// filter".
SampleFilters FiltersOfSettings(const AnalysisSettings& settings)
{
    SampleFilters filters;
    if (settings.FilterEMG)
        filters.lowPassHz = settings.EmgType == 0 ? 25 : 35;
    if (settings.FilterBase)
        filters.highPassHz = settings.BaseLineType == 0 ? 0.32 : 1;
    // The notch counts only with FilterMethod 0. With another method notchHz stays unset, so a
    // held notch never switches Filter50Hz off and none is added to the filter record.
    if (settings.Filter50Hz && settings.FilterMethod == 0)
        filters.notchHz = settings.FilterType == 0 ? 50 : 60;
    return filters;
}

AnalysisSettings WithoutHeldFilters(AnalysisSettings settings, const SampleFilters& held)
{
    const SampleFilters ours = FiltersOfSettings(settings);
    // For a low-pass the lower cut-off is the stronger one: held 25 against a setting of 35 makes
    // the stage redundant, held 40 does not. The tests for > 0 keep an absent filter, stored as 0,
    // from passing as the strongest.
    if (ours.lowPassHz > 0 && held.lowPassHz > 0 && held.lowPassHz <= ours.lowPassHz)
        settings.FilterEMG = 0;
    // The comparison turns round for a high-pass, where the higher cut-off is stronger: held 1
    // covers a setting of 0.32, held 0.05 does not.
    if (ours.highPassHz > 0 && held.highPassHz > 0 && held.highPassHz >= ours.highPassHz)
        settings.FilterBase = 0;
    // A notch has no stronger or weaker side, so it has to match within half a hertz: held 50.2
    // covers 50, held 60 does not.
    if (ours.notchHz > 0 && std::abs(held.notchHz - ours.notchHz) < 0.5)
        settings.Filter50Hz = 0;
    return settings;
}

namespace {

// What the analysis copy holds: the recording's own filters and the stages run.
SampleFilters CombinedFilters(const SampleFilters& held, const SampleFilters& applied)
{
    SampleFilters both = held;
    // Two low-passes in a row act at the lower cut-off, so held 40 with 25 applied gives 25. The
    // zero test is needed because a missing held filter would otherwise count as lower than the
    // applied one.
    if (applied.lowPassHz > 0 && (both.lowPassHz == 0 || applied.lowPassHz < both.lowPassHz))
        both.lowPassHz = applied.lowPassHz;
    // The larger high-pass wins, and since 0 means none the maximum needs no test for absence.
    both.highPassHz = std::max(both.highPassHz, applied.highPassHz);
    if (applied.notchHz > 0)
        both.notchHz = applied.notchHz;
    return both;
}

} // namespace

void ShiftToIsoelectric(int16_t* beat, int channels, int midScale, const WavePoints& global)
{
    // With a P offset of 360 and a QRS onset of 400 the reference is sample 380. The clamp keeps
    // the index inside the beat when the wave points were not found or lie outside it.
    const int at = std::clamp((global.m_nQrsOn + global.m_nPOff) / 2, 0, CWaveDiagnose::kBeatSamples - 1);
    for (int c = 0; c < channels; ++c) {
        // Taken before the inner loop, which overwrites the reference sample too. A reference of
        // 1034 on a mid-scale of 1024 gives 10, and the whole channel moves down by 10.
        const int delta = beat[static_cast<size_t>(at) * channels + c] - midScale;
        for (int i = 0; i < CWaveDiagnose::kBeatSamples; ++i) {
            int16_t& v = beat[static_cast<size_t>(i) * channels + c];
            // The subtraction is done in int and limited before the cast; without the limit a
            // sample near the end of the 16-bit range would wrap to the opposite sign.
            v = static_cast<int16_t>(std::clamp(v - delta, static_cast<int>(INT16_MIN), static_cast<int>(INT16_MAX)));
        }
    }
}

bool ReanalyseLeadSystem(const CasePaths& paths, int leadSystem, int channels, const AnalysisSettings& storeSettings,
                         CAnalysisReporter* reporter, LeadSystemAnalysis& result)
{
    CAnalysisReporter& report = reporter ? *reporter : NullAnalysisReporter();
    const int ls = LeadSystemIndex(leadSystem);
    // Clears what an earlier run left in the caller's object, so an early return cannot show old
    // measurements.
    result = LeadSystemAnalysis {};
    result.leadSystem = ls;
    result.channels = channels;
    if (channels < 1 || channels > analysis::kMaxChannels) {
        report.Log("Re-analysis with an invalid channel count");
        return false;
    }

    // Rule 6.
    // failure: the file and why; path and the errno of the write by default.
    const auto writeFailed = [&](const std::string& text, const std::string& path, FileWriteFailure failure = {}) {
        if (!failure.Failed())
            failure = FileWriteFailure(path, errno);
        report.Log(text + " (" + failure.file + ": " + failure.why + ")");
        result.writeFailed = true;
        result.writeFailure = std::move(failure);
        return false;
    };
    // A complete re-analysis starts from the raw recording alone. The two
    // files grow in place below, so the old ones must be gone, not emptied.
    std::error_code ec;
    for (const std::string* path : {&paths.filtered[ls], &paths.beatIndex[ls]}) {
        // remove() also returns false for a file that was not there, but then without an error
        // code, so only a set ec counts as a failure.
        if (!std::filesystem::remove(*path, ec) && ec)
            return writeFailed("Cannot remove " + *path, *path, FileWriteFailure(*path, ec.value()));
    }
    // The filter record describes the copy just deleted; left behind, it would be taken for a
    // description of the new one.
    if (!RemoveSampleFilters(paths.filtered[ls]))
        return writeFailed("Cannot remove the filter record of " + paths.filtered[ls],
                           SampleFilterRecordPath(paths.filtered[ls]));
    const SampleFilters held = ReadSampleFilters(paths.raw[ls]);
    // From here on the reduced settings are used, both for running the stages and for recording
    // them.
    const AnalysisSettings settings = WithoutHeldFilters(storeSettings, held);

    const int64_t rawLength = analysis::FileLength(paths.raw[ls]);
    if (rawLength < 0) {
        report.Log("No raw recording " + paths.raw[ls]);
        return false;
    }
    if (rawLength > kMaxRecordingBytes) {
        // Refused before the pace marks or a copy of it are written.
        report.ShowMessage(kRecordingTooLongText);
        report.Log("Not analysed: the raw recording " + paths.raw[ls] + " is longer than " +
                   std::to_string(kMaxRecordingBytes) + " bytes");
        return false;
    }
    // Two bytes per sample, channels interleaved: 160000 bytes with 8 channels are 10000 samples
    // per channel. The pace file holds one byte for each of these, so its length is compared
    // directly.
    const int64_t samples = rawLength / 2 / channels;
    if (analysis::FileLength(paths.pace[ls]) != samples) {
        // Pace marks that do not match the recording are replaced by none.
        std::vector<uint8_t> none(static_cast<size_t>(samples), 0);
        if (!WriteFileAtomically(paths.pace[ls],
                                 std::string_view(reinterpret_cast<const char*>(none.data()), none.size())))
            return writeFailed("Cannot write the pace marks " + paths.pace[ls], paths.pace[ls]);
    }
    // Tested on the reduced settings, so a recording that already holds every chosen filter is
    // copied byte for byte as well.
    const bool anyFilter = settings.FilterBase || settings.Filter50Hz || settings.FilterEMG;
    if (!anyFilter && !CopyFileAtomically(paths.raw[ls], paths.filtered[ls], false))
        return writeFailed("Cannot copy the raw recording to " + paths.filtered[ls], paths.filtered[ls]);

    {
        // The block ends the life of the analyser before the steps below work with the same files;
        // the beat count is therefore copied out inside it.
        CWaveAnalyze analyse(paths, settings, &report);
        analyse.BeginAnalysis(ls, channels, settings.FilterType, settings.FilterMethod, settings.FilterBase,
                              settings.Filter50Hz, settings.FilterEMG, settings.DetectLeadFor(ls, channels), 1, 0);
        analyse.Reanalyse(1);
        analyse.ResetDetector();
        // Asked before the beat count is taken, so that a count from incomplete files is not
        // reported.
        if (analyse.WriteFailed())
            return writeFailed("The analysis files of " + paths.raw[ls] + " were not written whole", paths.filtered[ls],
                               analyse.WriteFailure());
        result.beatCount = analyse.GetBeatCount();
    }
    // Placed before the test for beats, so a copy without any beat still gets its record. With 25
    // held and 35 set the EMG stage was switched off, and the record says 25.
    if (std::filesystem::exists(paths.filtered[ls], ec) &&
        !WriteSampleFilters(paths.filtered[ls], CombinedFilters(held, FiltersOfSettings(settings))))
        return writeFailed("Cannot record the filters of " + paths.filtered[ls],
                           SampleFilterRecordPath(paths.filtered[ls]));
    if (result.beatCount <= 0) {
        report.Log("Re-analysis found no beat in " + paths.raw[ls]);
        return false;
    }

    CWaveDiagnose diagnose(paths, &report);
    diagnose.Init(ls, channels);
    result.meanRR_ms = diagnose.GetMeanRR();
    // Starts as a flat line on the mid-scale in every channel.
    result.averageBeat.assign(static_cast<size_t>(CWaveDiagnose::kBeatSamples) * channels,
                              static_cast<int16_t>(diagnose.m_nMidScale));
    diagnose.BuildAverageBeat(result.averageBeat.data());
    diagnose.FindWavePoints(result.averageBeat.data(), result.meanRR_ms, result.global);
    ShiftToIsoelectric(result.averageBeat.data(), channels, diagnose.m_nMidScale, result.global);

    // Each lead starts from the global wave points, and MeasureLeads then works on its own entry.
    result.leadPoints.assign(static_cast<size_t>(channels), result.global.Points());
    diagnose.Init(ls, channels);
    diagnose.MeasureLeads(result.averageBeat.data(), result.global.Points(), result.leadPoints.data());
    diagnose.FinishWavePoints(result.averageBeat.data(), CWaveDiagnose::kBeatSamples, channels, result.global,
                              result.meanRR_ms);
    if (FileWriteFailure failure; !diagnose.BuildBeatFile(result.leadPoints.data(), &failure))
        return writeFailed("Cannot write the beat-record file " + paths.beats[ls], paths.beats[ls], failure);
    // Lines the beat up with the global points as they stand now. If neither they nor the beat
    // changed since the first shift, the difference is 0 and nothing moves.
    ShiftToIsoelectric(result.averageBeat.data(), channels, diagnose.m_nMidScale, result.global);

    result.leadMeasures.assign(static_cast<size_t>(channels), LeadMeasure {});
    diagnose.MeasureWaves(result.averageBeat.data(), result.leadPoints.data(), result.leadMeasures.data());

    CCalcCom calc(channels, paths);
    // Reads the beat-record file written above, so it cannot move ahead of BuildBeatFile.
    calc.Calc(paths.beats[ls], paths.filtered[ls], ls == 0 ? "Wilson" : "Frank");
    if (!calc.SaveSummary())
        return writeFailed("Cannot write the case summary " + paths.summary[ls], paths.summary[ls]);
    result.summary = calc.Summary();
    return true;
}
