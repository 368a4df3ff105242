// Filters a recording already went through are not applied again, and the
// analysis copy records what it holds.
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/analysis/tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace {

// A held stage makes the same stage superfluous if it removes at least as much: a low-pass at or
// below the wanted cutoff, a high-pass at or above it, a notch at the same mains frequency.
TEST(HeldFilters, StagesTheRecordingHoldsAtLeastAsStronglyAreSkipped)
{
    // Each variant changes one setting from the defaults: a 35 Hz low-pass instead of 25, a 1 Hz
    // baseline high-pass instead of 0.32, and 60 Hz mains instead of 50.
    AnalysisSettings emg35;
    emg35.EmgType = 1;
    AnalysisSettings base1;
    base1.BaseLineType = 1;
    AnalysisSettings mains60;
    mains60.FilterType = 1;
    struct Case {
        const char* what;
        AnalysisSettings settings;
        // Low-pass, high-pass and notch in Hz, with 0 for a stage that was not applied. A 0 must
        // not be compared as a cutoff, or a missing low-pass would count as stronger than 25 Hz.
        SampleFilters held;
        int emg, base, mains; // the switches left on
    } cases[] = {
        {"nothing held", {}, {}, 1, 1, 1},
        {"all three held", {}, {25, 0.32, 50}, 0, 0, 0},
        {"a 20 Hz low-pass is stronger than EMG 25", {}, {20, 0, 0}, 0, 1, 1},
        {"a 35 Hz low-pass leaves more than EMG 25", {}, {35, 0, 0}, 1, 1, 1},
        {"EMG 35 over a 25 Hz low-pass", emg35, {25, 0, 0}, 0, 1, 1},
        {"a 0.5 Hz high-pass is stronger than 0.32", {}, {0, 0.5, 0}, 1, 0, 1},
        {"a 0.05 Hz high-pass leaves the wander", {}, {0, 0.05, 0}, 1, 1, 1},
        {"baseline 1 Hz over a 0.32 Hz high-pass", base1, {0, 0.32, 0}, 1, 1, 1},
        {"a 60 Hz notch against 50 Hz mains", {}, {0, 0, 60}, 1, 1, 1},
        {"a 60 Hz notch against 60 Hz mains", mains60, {0, 0, 60}, 1, 1, 0},
    };
    for (const Case& c : cases) {
        // The three stages are judged separately: a held 20 Hz low-pass turns off the EMG stage
        // and leaves baseline and mains on.
        const AnalysisSettings run = WithoutHeldFilters(c.settings, c.held);
        EXPECT_EQ(run.FilterEMG, c.emg) << c.what;
        EXPECT_EQ(run.FilterBase, c.base) << c.what;
        EXPECT_EQ(run.Filter50Hz, c.mains) << c.what;
    }
    // The reverse direction, from settings to the record that a run with them leaves behind.
    EXPECT_EQ(FiltersOfSettings(AnalysisSettings {}), (SampleFilters {25, 0.32, 50}));
    EXPECT_EQ(FiltersOfSettings(emg35), (SampleFilters {35, 0.32, 50}));
    AnalysisSettings noMainsStage;
    // This method has no mains stage, so the notch is recorded as 0 and a later run does not take
    // the mains for removed.
    noMainsStage.FilterMethod = 1;
    EXPECT_EQ(FiltersOfSettings(noMainsStage), (SampleFilters {25, 0.32, 0}));
}

TEST(HeldFilters, ReanalysisOfAFilteredRecordingCopiesItAndRecordsItsFilters)
{
    TempFolder temp;
    synth::Options options;
    options.duration_ms = 10000;
    options.beats = synth::RegularBeats(400, 800, 9700);
    const synth::Recording recording = synth::Generate(options);
    ASSERT_TRUE(synth::WriteCase(recording, temp.Path()));
    const CasePaths paths = MakeCasePaths(temp.Path());

    LeadSystemAnalysis result;
    // The raw file has no filter record yet, so all stages run; the copy gets their record and its
    // samples differ from the raw ones.
    ASSERT_TRUE(ReanalyseLeadSystem(paths, 0, 12, AnalysisSettings {}, nullptr, result));
    EXPECT_EQ(ReadSampleFilters(paths.filtered[0]), (SampleFilters {25, 0.32, 50}));
    EXPECT_NE(testfiles::ReadBytes(paths.filtered[0]), testfiles::ReadBytes(paths.raw[0]));

    // Only the record is added and the samples stay as they are. All default stages now count as
    // held, so the second run has to leave the samples untouched, byte for byte.
    ASSERT_TRUE(WriteSampleFilters(paths.raw[0], {25, 0.32, 50}));
    ASSERT_TRUE(ReanalyseLeadSystem(paths, 0, 12, AnalysisSettings {}, nullptr, result));
    EXPECT_EQ(testfiles::ReadBytes(paths.filtered[0]), testfiles::ReadBytes(paths.raw[0]));
    // The copy needs the record as well, although this run filtered nothing; otherwise its samples
    // would look unfiltered to the next reader.
    EXPECT_EQ(ReadSampleFilters(paths.filtered[0]), (SampleFilters {25, 0.32, 50}));
    EXPECT_GT(result.beatCount, 0);
}

TEST(HeldFilters, ARecordCountsOnlyForTheFileItWasWrittenFor)
{
    TempFolder temp;
    const std::string file = temp / "ecg.kdx";
    // The size matters, not the content: the record notes the byte count of its file, and 240
    // against 264 bytes exposes a stale one.
    testfiles::WriteBytes(file, std::vector<uint8_t>(240, 0));
    EXPECT_FALSE(ReadSampleFilters(file).Any());
    ASSERT_TRUE(WriteSampleFilters(file, {25, 0.32, 50}));
    EXPECT_EQ(ReadSampleFilters(file), (SampleFilters {25, 0.32, 50}));
    testfiles::WriteBytes(file, std::vector<uint8_t>(264, 0)); // written again without its record
    EXPECT_FALSE(ReadSampleFilters(file).Any());
    // The byte count matches the file this time, so the unreadable low-pass value alone has to
    // make the record invalid.
    TempFolder::WriteFile(SampleFilterRecordPath(file), "lowpass=nan highpass=0 notch=0 bytes=264\n");
    EXPECT_FALSE(ReadSampleFilters(file).Any());
    // Writing an empty set removes the record file, so "no filters" has one form on disk.
    ASSERT_TRUE(WriteSampleFilters(file, {}));
    EXPECT_FALSE(std::filesystem::exists(SampleFilterRecordPath(file)));
}

} // namespace
