// The analysis chain of CWaveAnalyze: live timing, the analysis copy and
// the beat positions that index it, pace holds, failure results of the
// re-analysis and two analyses at once.
#include "workstation/analysis/AnalysisFileIo.h"
#include "platform/AtomicFile.h"
#include "workstation/analysis/CWaveAnalyze.h"
#include "workstation/analysis/tests/support/RecordingReporter.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/analysis/tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

synth::Recording NormalRecording(int duration_ms = 12000, int channels = 12, int leadSystem = 0)
{
    synth::Options o;
    o.duration_ms = duration_ms;
    o.channels = channels;
    o.leadSystem = leadSystem;
    o.beats = synth::RegularBeats(400, 800, duration_ms - 300);
    return synth::Generate(o);
}

// Feeds a recording through the live step. Results: the number of calls
// that returned 1.
int FeedLive(CWaveAnalyze& wa, const synth::Recording& rec, int samples = -1)
{
    if (samples < 0)
        samples = rec.SampleCount();
    int produced = 0;
    std::vector<int16_t> frame(static_cast<size_t>(rec.channels));
    for (int i = 0; i < samples; ++i) {
        std::copy_n(&rec.samples[static_cast<size_t>(i) * rec.channels], rec.channels, frame.begin());
        produced += wa.AnalyseSample(frame.data(), rec.pace[static_cast<size_t>(i)]);
    }
    return produced;
}

// The largest distance between a beat position and the R peak (largest
// absolute deviation of the detection lead) within 30 samples of it in the
// analysis copy.
int WorstPeakOffset(const std::vector<BeatIndexEntry>& beats, const std::vector<int16_t>& copy, int channels, int lead,
                    int mid)
{
    const int samples = static_cast<int>(copy.size()) / channels;
    int worst = 0;
    for (const BeatIndexEntry& b : beats) {
        if (b.m_nRPos < 30 || b.m_nRPos + 30 >= samples)
            continue;
        int best = b.m_nRPos;
        for (int i = b.m_nRPos - 30; i <= b.m_nRPos + 30; ++i) {
            if (std::abs(copy[static_cast<size_t>(i) * channels + lead] - mid) >
                std::abs(copy[static_cast<size_t>(best) * channels + lead] - mid))
                best = i;
        }
        worst = std::max(worst, std::abs(best - b.m_nRPos));
    }
    return worst;
}

} // namespace

TEST(Pipeline, LiveTimingOfOutputAndAnalysisCopy)
{
    for (int emgType : {0, 1}) {
        TempFolder folder;
        AnalysisSettings s;
        s.EmgType = emgType;
        const CasePaths paths = MakeCasePaths(folder.Path());
        CWaveAnalyze wa(paths, s);
        wa.BeginAnalysis(0, 12, 0, 0, 1, 1, 1, 10, 1, 1);
        EXPECT_EQ(wa.ChainCopyStart(), emgType == 0 ? 1105 : 1109);
        const int firstOutputInput = emgType == 0 ? 1894 : 1890;
        int16_t frame[12];
        for (int i = 0; i < 4000; ++i) {
            for (int c = 0; c < 12; ++c)
                frame[c] = static_cast<int16_t>(1000 + c + (i % 7));
            const int16_t sent = frame[0];
            const int r = wa.AnalyseSample(frame, 0);
            ASSERT_EQ(wa.m_nFrames, i + 1);
            if (i < 8) {
                ASSERT_EQ(frame[0], sent) << "the first 8 calls leave the sample alone";
            }
            if (i < firstOutputInput) {
                ASSERT_EQ(wa.m_nOutput, 0) << i;
            } else {
                ASSERT_EQ(wa.m_nOutput, i - firstOutputInput + 1) << i;
            }
            ASSERT_EQ(r, i >= 2999 ? 1 : 0) << i;
            if (i == 3997) {
                EXPECT_EQ(analysis::FileLength(paths.filtered[0]), 0) << "no partial block";
            }
        }
        // Inputs 3000 ... 4000 made one whole block.
        EXPECT_EQ(analysis::FileLength(paths.filtered[0]), 1000 * 12 * 2);
    }
}

TEST(Pipeline, ShortLiveRunWritesNoCopy)
{
    TempFolder folder;
    const CasePaths paths = MakeCasePaths(folder.Path());
    const synth::Recording rec = NormalRecording(2999);
    CWaveAnalyze wa(paths);
    wa.BeginAnalysis(0, 12, 0, 0, 1, 1, 1, 10, 1, 1);
    EXPECT_EQ(FeedLive(wa, rec), 0);
    EXPECT_EQ(analysis::FileLength(paths.filtered[0]), 0);
}

// Regression: with every filter switch off the positions used to be written
// unshifted, and with the 25 Hz EMG filter shifted by 1109 while the copy
// starts 1105 samples in. The positions must point at the beats in the
// copy whatever the switches and the EMG type.
TEST(Pipeline, BeatPositionsIndexTheAnalysisCopy)
{
    const synth::Recording rec = NormalRecording(14000);
    struct Case {
        bool live;
        int emgType;
        int switches;
        int needBaseline;
    };
    const Case cases[] = {{true, 0, 1, 0}, {true, 1, 1, 0},  {true, 0, 0, 0},
                          {true, 0, 1, 1}, {false, 0, 1, 0}, {false, 1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "live " << c.live << " EmgType " << c.emgType << " switches " << c.switches
                                          << " baseline " << c.needBaseline);
        TempFolder folder;
        ASSERT_TRUE(synth::WriteCase(rec, folder.Path()));
        AnalysisSettings s;
        s.EmgType = c.emgType;
        const CasePaths paths = MakeCasePaths(folder.Path());
        g_bNeedBaseline = c.needBaseline;
        {
            CWaveAnalyze wa(paths, s);
            wa.BeginAnalysis(0, 12, 0, 0, c.switches, c.switches, c.switches, 10, 1, c.live ? 1 : 0);
            if (c.live) {
                FeedLive(wa, rec);
            } else {
                wa.Reanalyse(1);
                wa.ResetDetector();
            }
            EXPECT_EQ(wa.PositionShift(), wa.ChainCopyStart());
        }
        g_bNeedBaseline = 0;
        const std::vector<BeatIndexEntry> beats = testfiles::ReadBeatIndexFile(paths.beatIndex[0]);
        const std::vector<int16_t> copy = testfiles::ReadSamples(paths.filtered[0]);
        ASSERT_GE(beats.size(), 8u);
        EXPECT_LE(WorstPeakOffset(beats, copy, 12, 10, 2048), 1);
        for (const BeatIndexEntry& b : beats)
            EXPECT_GE(b.m_nQrsBegin, 0);
    }
}

TEST(Pipeline, RawCopyIsIndexedUnshifted)
{
    const synth::Recording rec = NormalRecording();
    TempFolder folder;
    ASSERT_TRUE(synth::WriteCase(rec, folder.Path()));
    const CasePaths paths = MakeCasePaths(folder.Path());
    ASSERT_TRUE(CopyFileAtomically(paths.raw[0], paths.filtered[0], false));
    CWaveAnalyze wa(paths);
    wa.BeginAnalysis(0, 12, 0, 0, 0, 0, 0, 10, 1, 0);
    wa.Reanalyse(1);
    wa.ResetDetector();
    EXPECT_EQ(wa.PositionShift(), 0);
    const std::vector<BeatIndexEntry> beats = testfiles::ReadBeatIndexFile(paths.beatIndex[0]);
    ASSERT_GE(beats.size(), 12u);
    for (const BeatIndexEntry& b : beats) {
        const bool onBeat = std::any_of(rec.beats.begin(), rec.beats.end(),
                                        [&](const synth::Beat& t) { return std::abs(t.rPos - b.m_nRPos) <= 2; });
        EXPECT_TRUE(onBeat) << b.m_nRPos;
    }
}

TEST(Pipeline, PacePulsesAreOutputRaw)
{
    synth::Options o;
    o.duration_ms = 9000;
    o.beats = synth::RegularBeats(400, 850, 8700, synth::BeatKind::Paced);
    const synth::Recording rec = synth::Generate(o);
    TempFolder folder;
    CWaveAnalyze wa(MakeCasePaths(folder.Path()));
    wa.BeginAnalysis(0, 12, 0, 0, 1, 1, 1, 10, 1, 1);
    std::vector<int16_t> frame(12);
    std::vector<int16_t> output(static_cast<size_t>(rec.SampleCount()) * 12, 0);
    for (int i = 0; i < rec.SampleCount(); ++i) {
        std::copy_n(&rec.samples[static_cast<size_t>(i) * 12], 12, frame.begin());
        const int before = wa.m_nOutput;
        wa.AnalyseSample(frame.data(), rec.pace[i]);
        if (wa.m_nOutput > before)
            std::copy_n(frame.begin(), 12, &output[static_cast<size_t>(before) * 12]);
    }
    int checked = 0;
    for (int p = 0; p < wa.m_nOutput - 8; ++p) {
        if (rec.pace[p] != 1 || p < 8)
            continue;
        // The 16 outputs from 8 before to 7 after a pace mark are the raw
        // samples (without the baseline corrector stream and raw indices
        // agree).
        for (int i = p - 8; i <= p + 7; ++i) {
            for (int c = 0; c < 12; ++c)
                ASSERT_EQ(output[static_cast<size_t>(i) * 12 + c], rec.samples[static_cast<size_t>(i) * 12 + c]) << i;
        }
        ++checked;
    }
    EXPECT_GE(checked, 5);
}

TEST(Pipeline, PowerSwitchWithoutPowerStageChangesNothing)
{
    // Regression: with the power-frequency stage removed (FilterMethod 1) the
    // power switch used to select segments that no filter had filled.
    const synth::Recording rec = NormalRecording(9000);
    std::vector<int16_t> outputs[2];
    for (int powerSwitch : {0, 1}) {
        TempFolder folder;
        CWaveAnalyze wa(MakeCasePaths(folder.Path()));
        wa.BeginAnalysis(0, 12, 0, 1, 1, powerSwitch, 1, 10, 1, 1);
        std::vector<int16_t> frame(12);
        for (int i = 0; i < rec.SampleCount(); ++i) {
            std::copy_n(&rec.samples[static_cast<size_t>(i) * 12], 12, frame.begin());
            if (wa.AnalyseSample(frame.data(), 0))
                outputs[powerSwitch].insert(outputs[powerSwitch].end(), frame.begin(), frame.end());
        }
    }
    ASSERT_FALSE(outputs[0].empty());
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(Pipeline, ReanalysisRefusesShortEmptyAndMissingRecordings)
{
    for (const int samples : {-1, 0, 5999}) {
        TempFolder folder;
        const CasePaths paths = MakeCasePaths(folder.Path());
        if (samples >= 0)
            testfiles::WriteSamples(paths.raw[0], std::vector<int16_t>(static_cast<size_t>(samples) * 12, 2048));
        testfiles::WriteBytes(paths.beatIndex[0], std::vector<uint8_t>(56, 7));
        RecordingReporter reporter;
        CWaveAnalyze wa(paths, AnalysisSettings {}, &reporter);
        wa.BeginAnalysis(0, 12, 0, 0, 1, 1, 1, 10, 1, 0);
        wa.Reanalyse(1);
        EXPECT_EQ(reporter.Calls(), std::vector<std::string> {"message IDS_TXT_1025"});
        EXPECT_EQ(testfiles::ReadBytes(paths.beatIndex[0]), std::vector<uint8_t>(56, 7))
            << "the beat index keeps what it held";
        EXPECT_EQ(wa.GetBeatCount(), 2);
    }
}

TEST(Pipeline, ReanalysisOfTruncatedRecordingIgnoresThePartialSample)
{
    const synth::Recording rec = NormalRecording(9000);
    TempFolder folder;
    ASSERT_TRUE(synth::WriteCase(rec, folder.Path()));
    const CasePaths paths = MakeCasePaths(folder.Path());
    // Half a sample more than 9 s, and no pace-mark file at all.
    std::vector<uint8_t> raw = testfiles::ReadBytes(paths.raw[0]);
    raw.insert(raw.end(), {0x12, 0x34, 0x56});
    testfiles::WriteBytes(paths.raw[0], raw);
    std::filesystem::remove(paths.pace[0]);
    RecordingReporter reporter;
    CWaveAnalyze wa(paths, AnalysisSettings {}, &reporter);
    wa.BeginAnalysis(0, 12, 0, 0, 1, 1, 1, 10, 1, 0);
    wa.Reanalyse(1);
    wa.ResetDetector();
    EXPECT_GT(wa.GetBeatCount(), 4);
    EXPECT_EQ(wa.m_nFrames, 9000);
    const std::vector<std::string> calls = reporter.Calls();
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(calls[0], "show");
    EXPECT_EQ(calls[1], "range 0 100");
    EXPECT_EQ(calls[2], "text IDS_TXT_337 ECG");
    EXPECT_EQ(calls[3], "step 5");
    EXPECT_EQ(calls[calls.size() - 2], "hide");
    EXPECT_EQ(calls.back(), "text  ");
    EXPECT_TRUE(reporter.Has("pos 100"));
}

TEST(Pipeline, ShortPaceFileMarksNothingBeyondItsEnd)
{
    // A pace file that ends in the middle of a block, with one mark in the
    // part of its first block that the short read leaves over.
    std::vector<uint8_t> shortPace(1500, 0);
    shortPace[600] = 1;
    std::vector<uint8_t> paddedPace(9000, 0);
    paddedPace[600] = 1;
    const synth::Recording rec = NormalRecording(9000);
    std::vector<std::vector<uint8_t>> copies;
    for (const std::vector<uint8_t>* pace : {&shortPace, &paddedPace}) {
        TempFolder folder;
        ASSERT_TRUE(synth::WriteCase(rec, folder.Path()));
        const CasePaths paths = MakeCasePaths(folder.Path());
        testfiles::WriteBytes(paths.pace[0], *pace);
        CWaveAnalyze wa(paths);
        wa.BeginAnalysis(0, 12, 0, 0, 1, 1, 1, 10, 1, 0);
        wa.Reanalyse(1);
        copies.push_back(testfiles::ReadBytes(paths.filtered[0]));
    }
    ASSERT_FALSE(copies[0].empty());
    EXPECT_TRUE(copies[0] == copies[1]) << "the mark at 600 must not come back at 1600, 2600 ...";
}

TEST(Pipeline, LongReanalysisMatchesTheSampleBySampleChain)
{
    // 40.5 s, read in several runs of blocks: pace marks on both sides of the
    // run edges, a pace file that ends inside a later run and a last block
    // cut short. The stored chain fed one sample at a time, the marks past
    // the file's end taken as none, gives the files and progress expected.
    const synth::Recording rec = NormalRecording(40500);
    std::vector<uint8_t> pace(33500, 0);
    for (int at : {900, 15990, 16010, 31995, 33499})
        pace[static_cast<size_t>(at)] = 1;

    TempFolder stored;
    ASSERT_TRUE(synth::WriteCase(rec, stored.Path()));
    const CasePaths storedPaths = MakeCasePaths(stored.Path());
    testfiles::WriteBytes(storedPaths.pace[0], pace);
    RecordingReporter reporter;
    {
        CWaveAnalyze wa(storedPaths, AnalysisSettings {}, &reporter);
        wa.BeginAnalysis(0, 12, 0, 0, 1, 1, 1, 10, 1, 0);
        wa.Reanalyse(1);
    }

    TempFolder fed;
    const CasePaths fedPaths = MakeCasePaths(fed.Path());
    std::vector<std::string> expectedPositions;
    {
        CWaveAnalyze wa(fedPaths);
        wa.BeginAnalysis(0, 12, 0, 0, 1, 1, 1, 10, 1, 1);
        std::vector<int16_t> frame(12);
        const int samples = rec.SampleCount();
        const int64_t rawBytes = static_cast<int64_t>(samples) * 12 * 2;
        for (int i = 0; i < samples; ++i) {
            if (i % 1000 == 0) {
                const int64_t after = std::min<int64_t>(static_cast<int64_t>(i + 1000) * 24, rawBytes);
                expectedPositions.push_back("pos " + std::to_string(static_cast<int>(after * 100.0 / rawBytes)));
            }
            std::copy_n(&rec.samples[static_cast<size_t>(i) * 12], 12, frame.begin());
            wa.AnalyseStoredSample(frame.data(), i < static_cast<int>(pace.size()) ? pace[static_cast<size_t>(i)] : 0);
        }
    }

    const std::vector<uint8_t> copy = testfiles::ReadBytes(storedPaths.filtered[0]);
    ASSERT_EQ(copy.size(), static_cast<size_t>(40 * 1000 * 12 * 2) - static_cast<size_t>(3 * 1000 * 12 * 2));
    EXPECT_TRUE(copy == testfiles::ReadBytes(fedPaths.filtered[0]));
    const std::vector<uint8_t> index = testfiles::ReadBytes(storedPaths.beatIndex[0]);
    EXPECT_GE(index.size(), static_cast<size_t>(40 * BeatIndexEntry::kSize));
    EXPECT_TRUE(index == testfiles::ReadBytes(fedPaths.beatIndex[0]));
    std::vector<std::string> positions;
    for (const std::string& call : reporter.Calls())
        if (call.rfind("pos ", 0) == 0)
            positions.push_back(call);
    EXPECT_EQ(positions, expectedPositions);
}

TEST(Pipeline, StoredRunsMatchTheSampleBySampleChainWithEverySetting)
{
    // From a minute on the re-analysis runs the stages before the
    // detector on a thread of their own, runs of 1000 samples ahead; with
    // every switch, filter type and channel count its files are those of
    // the chain fed one sample at a time. 61 s wrap the rings before the
    // detector seven times; pace marks lie on run edges and ring edges.
    // Each case runs as the threads happen to go and with the detector's
    // side held at every run until the front is as far ahead as it may be:
    // rings that cannot hold that much lose samples still in use on every
    // run of the test, not only when the front happens to race ahead.
    struct Case {
        const char* name;
        int leadSystem;
        int channels;
        int mainsType;
        int filterMethod;
        int base;
        int power;
        int emg;
        int baseLineType;
        int emgType;
    };
    const Case cases[] = {
        {"all on", 0, 12, 0, 0, 1, 1, 1, 0, 0},
        {"no EMG filter", 0, 12, 0, 0, 1, 1, 0, 0, 0},
        {"no power filter", 0, 12, 0, 0, 1, 0, 1, 0, 0},
        {"neither filter", 0, 12, 0, 0, 1, 0, 0, 0, 0},
        {"no baseline", 0, 12, 0, 0, 0, 1, 1, 0, 0},
        {"short baseline, 36 Hz EMG, 60 Hz", 0, 12, 1, 0, 1, 1, 1, 1, 1},
        {"other filter method", 0, 12, 0, 1, 1, 1, 1, 0, 0},
        {"15 leads", 0, 15, 0, 0, 1, 1, 1, 0, 0},
        {"18 leads, 60 Hz", 0, 18, 1, 0, 1, 1, 1, 0, 0},
        {"Frank", 1, 3, 0, 0, 1, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        synth::Options o;
        o.duration_ms = 61000;
        o.channels = c.channels;
        o.leadSystem = c.leadSystem;
        o.beats = synth::RegularBeats(400, 750, o.duration_ms - 300);
        o.wander_mV = 0.3;
        o.mains_mV = 0.1;
        o.mains_Hz = c.mainsType == 0 ? 50.0 : 60.0;
        o.noise_uV = 15.0;
        const synth::Recording rec = synth::Generate(o);
        std::vector<uint8_t> pace(static_cast<size_t>(rec.SampleCount()), 0);
        for (int at : {3, 999, 1000, 4017, 8191, 8192, 12345, 16383, 16384, 40000, 60990})
            pace[static_cast<size_t>(at)] = 1;
        AnalysisSettings settings;
        settings.BaseLineType = c.baseLineType;
        settings.EmgType = c.emgType;
        const int ls = c.leadSystem;

        TempFolder fed;
        const CasePaths fedPaths = MakeCasePaths(fed.Path());
        {
            CWaveAnalyze wa(fedPaths, settings);
            wa.BeginAnalysis(ls, c.channels, c.mainsType, c.filterMethod, c.base, c.power, c.emg, 0, 1, 1);
            std::vector<int16_t> frame(static_cast<size_t>(c.channels));
            for (int i = 0; i < rec.SampleCount(); ++i) {
                std::copy_n(&rec.samples[static_cast<size_t>(i) * c.channels], c.channels, frame.begin());
                wa.AnalyseStoredSample(frame.data(), pace[static_cast<size_t>(i)]);
            }
        }

        const std::vector<uint8_t> fedCopy = testfiles::ReadBytes(fedPaths.filtered[ls]);
        const std::vector<uint8_t> fedIndex = testfiles::ReadBytes(fedPaths.beatIndex[ls]);

        for (const bool backWaits : {false, true}) {
            SCOPED_TRACE(backWaits ? "back held until the front is full" : "threads as they go");
            TempFolder stored;
            ASSERT_TRUE(synth::WriteCase(rec, stored.Path()));
            const CasePaths storedPaths = MakeCasePaths(stored.Path());
            testfiles::WriteBytes(storedPaths.pace[ls], pace);
            {
                CWaveAnalyze wa(storedPaths, settings);
                wa.SetBackWaitsForFront(backWaits);
                wa.BeginAnalysis(ls, c.channels, c.mainsType, c.filterMethod, c.base, c.power, c.emg, 0, 1, 0);
                wa.Reanalyse(1);
            }
            const std::vector<uint8_t> copy = testfiles::ReadBytes(storedPaths.filtered[ls]);
            EXPECT_EQ(copy.size(), static_cast<size_t>(58 * 1000 * c.channels * 2));
            EXPECT_TRUE(copy == fedCopy);
            const std::vector<uint8_t> index = testfiles::ReadBytes(storedPaths.beatIndex[ls]);
            EXPECT_GE(index.size(), static_cast<size_t>(70 * BeatIndexEntry::kSize));
            EXPECT_TRUE(index == fedIndex);
        }
    }
}

TEST(Pipeline, AnalysisCopyThatCannotGrowIsLoggedOnceAndTheBeatsAreKept)
{
    // The blocks of the copy are appended on the re-analysis' own thread
    // (a recording of a minute or more); a copy that cannot be written
    // (here a folder in its place) is logged once, on the caller's
    // reporter, and the beat index is the one of a run whose copy was
    // written.
    const synth::Recording rec = NormalRecording(61000);
    TempFolder normal, blocked;
    ASSERT_TRUE(synth::WriteCase(rec, normal.Path()));
    ASSERT_TRUE(synth::WriteCase(rec, blocked.Path()));
    const CasePaths normalPaths = MakeCasePaths(normal.Path());
    const CasePaths blockedPaths = MakeCasePaths(blocked.Path());
    std::filesystem::create_directory(blockedPaths.filtered[0]);
    for (const CasePaths* paths : {&normalPaths, &blockedPaths}) {
        RecordingReporter reporter;
        CWaveAnalyze wa(*paths, AnalysisSettings {}, &reporter);
        wa.BeginAnalysis(0, 12, 0, 0, 1, 1, 1, 10, 1, 0);
        wa.Reanalyse(1);
        const std::vector<std::string> calls = reporter.Calls();
        const auto failures =
            std::count(calls.begin(), calls.end(), "log Cannot append to the analysis copy " + paths->filtered[0]);
        EXPECT_EQ(failures, paths == &blockedPaths ? 1 : 0);
    }
    const std::vector<uint8_t> index = testfiles::ReadBytes(normalPaths.beatIndex[0]);
    EXPECT_GE(index.size(), static_cast<size_t>(70 * BeatIndexEntry::kSize));
    EXPECT_TRUE(index == testfiles::ReadBytes(blockedPaths.beatIndex[0]));
}

TEST(Pipeline, ReanalysisWithBothFilesPresentOnlyShowsProgress)
{
    const synth::Recording rec = NormalRecording(7000);
    TempFolder folder;
    ASSERT_TRUE(synth::WriteCase(rec, folder.Path()));
    const CasePaths paths = MakeCasePaths(folder.Path());
    testfiles::WriteBytes(paths.filtered[0], std::vector<uint8_t>(24, 1));
    testfiles::WriteBytes(paths.beatIndex[0], std::vector<uint8_t>(28, 2));
    RecordingReporter reporter;
    CWaveAnalyze wa(paths, AnalysisSettings {}, &reporter);
    wa.BeginAnalysis(0, 12, 0, 0, 1, 1, 1, 10, 1, 0);
    wa.Reanalyse(1);
    EXPECT_EQ(reporter.Calls(),
              (std::vector<std::string> {"show", "range 0 100", "text IDS_TXT_337 ECG", "step 5", "hide", "text  "}));
    EXPECT_EQ(testfiles::ReadBytes(paths.filtered[0]), std::vector<uint8_t>(24, 1));
    EXPECT_EQ(testfiles::ReadBytes(paths.beatIndex[0]), std::vector<uint8_t>(28, 2));
}

TEST(Pipeline, FrankRunUsesTheFrankFiles)
{
    const synth::Recording rec = NormalRecording(10000, 3, 1);
    TempFolder folder;
    ASSERT_TRUE(synth::WriteCase(rec, folder.Path()));
    const CasePaths paths = MakeCasePaths(folder.Path());
    RecordingReporter reporter;
    CWaveAnalyze wa(paths, AnalysisSettings {}, &reporter);
    wa.BeginAnalysis(1, 3, 0, 0, 1, 1, 1, 0, 1, 0);
    wa.Reanalyse(1);
    wa.ResetDetector();
    EXPECT_TRUE(reporter.Has("text IDS_TXT_337 VCG"));
    EXPECT_GT(analysis::FileLength(folder / "tmpvcg.kdx"), 0);
    EXPECT_GT(wa.GetBeatCount(), 5);
    EXPECT_EQ(analysis::FileLength(folder / "tmpvrs.kdx"), wa.GetBeatCount() * 28);
    EXPECT_LT(analysis::FileLength(folder / "tmpecg.kdx"), 0);
    EXPECT_LE(WorstPeakOffset(testfiles::ReadBeatIndexFile(paths.beatIndex[1]),
                              testfiles::ReadSamples(paths.filtered[1]), 3, 1, 0),
              2);
}

TEST(Pipeline, TwoAnalysesAtOnceMatchSeparateRuns)
{
    // A live recording and a re-analysis of another case run at the same
    // time on two threads; neither may disturb the other.
    const synth::Recording liveRec = NormalRecording(12000);
    synth::Options o;
    o.duration_ms = 12000;
    o.beats = synth::RegularBeats(300, 600, 11700);
    o.morph.qrsAxis_deg = -10.0;
    const synth::Recording storedRec = synth::Generate(o);

    const auto runLive = [&](const std::filesystem::path& folder) {
        CWaveAnalyze wa(MakeCasePaths(folder.string()));
        wa.BeginAnalysis(0, 12, 0, 0, 1, 1, 1, 10, 1, 1);
        FeedLive(wa, liveRec);
    };
    const auto runStored = [&](const std::filesystem::path& folder) {
        CWaveAnalyze wa(MakeCasePaths(folder.string()));
        wa.BeginAnalysis(0, 12, 0, 0, 1, 1, 1, 6, 1, 0);
        wa.Reanalyse(1);
        wa.ResetDetector();
    };
    TempFolder aloneLive, aloneStored, bothLive, bothStored;
    ASSERT_TRUE(synth::WriteCase(storedRec, aloneStored.Path()));
    ASSERT_TRUE(synth::WriteCase(storedRec, bothStored.Path()));
    runLive(aloneLive.Path());
    runStored(aloneStored.Path());
    std::thread a([&] { runLive(bothLive.Path()); });
    std::thread b([&] { runStored(bothStored.Path()); });
    a.join();
    b.join();
    for (const char* name : {"tmpecg.kdx", "tmpqrs.kdx"}) {
        EXPECT_EQ(testfiles::ReadBytes(aloneLive / name), testfiles::ReadBytes(bothLive / name)) << name;
        EXPECT_EQ(testfiles::ReadBytes(aloneStored / name), testfiles::ReadBytes(bothStored / name)) << name;
        EXPECT_FALSE(testfiles::ReadBytes(bothLive / name).empty());
    }
}

TEST(Pipeline, HeartRateFollowsTheRhythm)
{
    const synth::Recording rec = NormalRecording(15000);
    TempFolder folder;
    CWaveAnalyze wa(MakeCasePaths(folder.Path()));
    wa.BeginAnalysis(0, 12, 0, 0, 1, 1, 1, 10, 1, 1);
    FeedLive(wa, rec);
    int rate = -1;
    wa.GetHeartRate(&rate);
    EXPECT_NEAR(rate, 75, 1);
    EXPECT_GE(wa.m_analyze.m_nBeats, 12);
}

TEST(Pipeline, SpreadSegmentBuildGivesTheSameOutput)
{
    // The live step spreads each beat's segment filtering over the frames
    // before its first use; the output must be the same as building it at
    // once.
    synth::Options o;
    o.duration_ms = 12000;
    o.beats = synth::RegularBeats(400, 600, 11700);
    o.mains_mV = 0.2;
    o.noise_uV = 20.0;
    const synth::Recording rec = synth::Generate(o);
    TempFolder spread, atOnce;
    for (const auto* folder : {&spread, &atOnce}) {
        CWaveAnalyze wa(MakeCasePaths(folder->Path()));
        wa.SetSegmentsAtOnce(folder == &atOnce);
        wa.BeginAnalysis(0, 12, 0, 0, 1, 1, 1, 10, 1, 1);
        FeedLive(wa, rec);
    }
    EXPECT_FALSE(testfiles::ReadBytes(spread / "tmpecg.kdx").empty());
    EXPECT_EQ(testfiles::ReadBytes(spread / "tmpecg.kdx"), testfiles::ReadBytes(atOnce / "tmpecg.kdx"));
    EXPECT_EQ(testfiles::ReadBytes(spread / "tmpqrs.kdx"), testfiles::ReadBytes(atOnce / "tmpqrs.kdx"));
}
