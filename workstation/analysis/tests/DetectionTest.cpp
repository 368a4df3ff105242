// Beat detection on synthetic recordings with known R positions: a beat
// within 50 ms of its true position counts as found. Every true beat that
// lies inside the analysis copy must be found, and every detected beat
// must be a true one.
#include "workstation/analysis/AnalysisFileIo.h"
#include "platform/AtomicFile.h"
#include "workstation/analysis/CAnalyze.h"
#include "workstation/analysis/CWaveAnalyze.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/analysis/tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kTolerance_ms = 50;

struct Scenario {
    std::string name;
    synth::Options options;
    AnalysisSettings settings;
};

struct Outcome {
    std::vector<BeatIndexEntry> beats;
    int offset = 0; // raw sample = copy position + offset
    int copySamples = 0;
};

// Re-analyses the recording as the Reanalyse command does: the filter
// chain rebuilds the copy, or, with every switch off, the raw file is
// copied and only the detector runs.
Outcome Reanalyse(const synth::Recording& rec, const AnalysisSettings& s, const TempFolder& folder)
{
    EXPECT_TRUE(synth::WriteCase(rec, folder.Path()));
    const CasePaths paths = MakeCasePaths(folder.Path());
    const int ls = rec.leadSystem;
    const bool anyFilter = s.FilterBase || s.Filter50Hz || s.FilterEMG;
    if (!anyFilter) {
        EXPECT_TRUE(CopyFileAtomically(paths.raw[ls], paths.filtered[ls], false));
    }
    CWaveAnalyze wa(paths, s);
    wa.BeginAnalysis(ls, rec.channels, s.FilterType, s.FilterMethod, s.FilterBase, s.Filter50Hz, s.FilterEMG,
                     s.DetectLeadFor(ls, rec.channels), 1, 0);
    wa.Reanalyse(1);
    wa.ResetDetector();
    Outcome out;
    out.beats = testfiles::ReadBeatIndexFile(paths.beatIndex[ls]);
    EXPECT_EQ(wa.GetBeatCount(), static_cast<int>(out.beats.size()));
    // The stored chain runs the baseline corrector, which delays by 9 more
    // samples than its warm-up.
    out.offset = anyFilter ? wa.ChainCopyStart() + 9 : 0;
    out.copySamples = static_cast<int>(analysis::FileLength(paths.filtered[ls]) / 2 / rec.channels);
    return out;
}

std::string Describe(const Outcome& o, const synth::Recording& rec)
{
    std::ostringstream s;
    s << "detected (raw):";
    for (const BeatIndexEntry& b : o.beats)
        s << ' ' << b.m_nRPos + o.offset << "/c" << b.m_nClass;
    s << "\ntrue:";
    for (const synth::Beat& b : rec.beats)
        s << ' ' << b.rPos;
    return s.str();
}

void ExpectAllBeatsFound(const Scenario& sc)
{
    TempFolder folder;
    const synth::Recording rec = synth::Generate(sc.options);
    const Outcome o = Reanalyse(rec, sc.settings, folder);
    SCOPED_TRACE(sc.name + "\n" + Describe(o, rec));
    ASSERT_GT(o.copySamples, 0);
    int expected = 0;
    for (const synth::Beat& truth : rec.beats) {
        const int at = truth.rPos - o.offset;
        if (at < 100 || at > o.copySamples - 50)
            continue;
        ++expected;
        const bool found = std::any_of(o.beats.begin(), o.beats.end(), [&](const BeatIndexEntry& b) {
            return std::abs(b.m_nRPos - at) <= kTolerance_ms;
        });
        EXPECT_TRUE(found) << "missed the beat at raw sample " << truth.rPos;
    }
    EXPECT_GE(expected, 3);
    for (const BeatIndexEntry& b : o.beats) {
        const bool real = std::any_of(rec.beats.begin(), rec.beats.end(), [&](const synth::Beat& t) {
            return std::abs(b.m_nRPos + o.offset - t.rPos) <= kTolerance_ms;
        });
        EXPECT_TRUE(real) << "false beat at raw sample " << b.m_nRPos + o.offset;
    }
}

synth::Options Regular(int rr_ms, int duration_ms = 12000)
{
    synth::Options o;
    o.duration_ms = duration_ms;
    o.beats = synth::RegularBeats(400, rr_ms, duration_ms - 300);
    return o;
}

std::vector<Scenario> Scenarios()
{
    std::vector<Scenario> list;
    const AnalysisSettings defaults;
    AnalysisSettings raw;
    raw.FilterBase = raw.Filter50Hz = raw.FilterEMG = 0;

    list.push_back({"normal 75 bpm", Regular(800), defaults});
    list.push_back({"normal 75 bpm, detector only on a raw copy", Regular(800), raw});
    {
        synth::Options o = Regular(400);
        o.morph.qt_ms = 280;
        o.morph.st_ms = 40;
        o.morph.pr_ms = 120;
        list.push_back({"tachycardia 150 bpm", o, defaults});
    }
    list.push_back({"bradycardia 40 bpm", Regular(1500, 20000), defaults});
    {
        synth::Options o;
        o.duration_ms = 14000;
        for (int r = 400; r < 6000; r += 800)
            o.beats.push_back({r});
        for (int r = 8600; r < 13700; r += 800)
            o.beats.push_back({r});
        list.push_back({"pause of 3.4 s", o, defaults});
    }
    {
        synth::Options o;
        o.duration_ms = 16000;
        int r = 400;
        for (int i = 0; r < 15700; ++i) {
            const bool pvc = i % 4 == 3;
            o.beats.push_back({pvc ? r - 320 : r, pvc ? synth::BeatKind::Ventricular : synth::BeatKind::Normal});
            r += 800;
        }
        list.push_back({"premature ventricular beats", o, defaults});
    }
    {
        synth::Options o;
        o.duration_ms = 12000;
        o.beats = synth::RegularBeats(400, 850, 11700, synth::BeatKind::Paced);
        list.push_back({"paced rhythm", o, defaults});
    }
    {
        synth::Options o = Regular(800);
        o.wander_mV = 1.0;
        o.wander_Hz = 0.3;
        list.push_back({"baseline wander 1 mV at 0.3 Hz", o, defaults});
    }
    {
        synth::Options o = Regular(750);
        o.mains_mV = 0.3;
        list.push_back({"50 Hz mains 0.3 mV", o, defaults});
        AnalysisSettings s60;
        s60.FilterType = 1;
        o.mains_Hz = 60.0;
        list.push_back({"60 Hz mains 0.3 mV", o, s60});
    }
    {
        synth::Options o = Regular(800);
        o.noise_uV = 40.0;
        list.push_back({"white noise 40 uV", o, defaults});
    }
    {
        synth::Options o = Regular(800);
        o.flatLead = 10; // the detection lead V5
        list.push_back({"flat detection lead", o, defaults});
        o.flatLead = -1;
        o.leadOffLead = 10;
        list.push_back({"detection lead off (at the rail)", o, defaults});
    }
    for (int channels : {15, 18}) {
        synth::Options o = Regular(800);
        o.channels = channels;
        list.push_back({std::to_string(channels) + " channels", o, defaults});
    }
    {
        synth::Options o = Regular(800);
        o.leadSystem = 1;
        o.channels = 3;
        list.push_back({"Frank leads", o, defaults});
    }
    return list;
}

} // namespace

TEST(Detection, FindsEveryBeatOfSyntheticRecordings)
{
    for (const Scenario& sc : Scenarios())
        ExpectAllBeatsFound(sc);
}

TEST(Detection, PrematureVentricularBeatsAreNotNormal)
{
    synth::Options o;
    o.duration_ms = 40000;
    int r = 400;
    std::vector<int> pvcs;
    for (int i = 0; r < 39600; ++i) {
        const bool pvc = i % 5 == 4;
        if (pvc)
            pvcs.push_back(r - 320);
        o.beats.push_back({pvc ? r - 320 : r, pvc ? synth::BeatKind::Ventricular : synth::BeatKind::Normal});
        r += 800;
    }
    TempFolder folder;
    const synth::Recording rec = synth::Generate(o);
    const Outcome out = Reanalyse(rec, AnalysisSettings {}, folder);
    SCOPED_TRACE(Describe(out, rec));
    int normals = 0;
    for (size_t i = 3; i + 1 < out.beats.size(); ++i) {
        const int raw = out.beats[i].m_nRPos + out.offset;
        const bool isPvc =
            std::any_of(pvcs.begin(), pvcs.end(), [&](int p) { return std::abs(p - raw) <= kTolerance_ms; });
        if (isPvc) {
            EXPECT_TRUE(out.beats[i].m_nClass == kBeatWide || out.beats[i].m_nClass == kBeatPremature)
                << "beat at " << raw;
        } else if (out.beats[i].m_nClass == kBeatNormal) {
            ++normals;
        }
    }
    EXPECT_GT(normals, 20);
}

TEST(Detector, ConstantSignalOnlyDecaysTheThreshold)
{
    // A flat recording has no energy: the threshold shrinks by 4/5 every
    // 500 samples down to the floor (which shrinks too with more than 3
    // channels), jumps to the cap 6 s after the last R peak, and no beat is
    // ever written.
    TempFolder folder;
    const CasePaths paths = MakeCasePaths(folder.Path());
    CAnalyze det;
    det.SetFiles(paths.beatIndex, paths.filtered);
    det.Init(12, 10, 1, 0);
    std::vector<int16_t> ring(static_cast<size_t>(CAnalyze::kRing) * 12, 2048);
    std::vector<int> thresholds;
    for (int i = 0; i < 8000; ++i) {
        det.Process(ring.data());
        thresholds.push_back(det.Threshold());
    }
    EXPECT_EQ(det.m_nBeats, 0);
    EXPECT_EQ(analysis::FileLength(paths.beatIndex[0]), 0);
    EXPECT_EQ(det.m_nHeartRate, 0);
    // The first decay: 60 * 4 / 5.
    EXPECT_EQ(*std::min_element(thresholds.begin(), thresholds.begin() + 600), 48);
    // Down to a floor below the starting floor of 35, then at the cap once
    // it sits at the floor more than 6 s after the (absent) last R peak.
    const auto cap = std::find(thresholds.begin(), thresholds.end(), 200);
    ASSERT_NE(cap, thresholds.end());
    EXPECT_GT(cap - thresholds.begin(), 6000);
    EXPECT_LT(*std::min_element(thresholds.begin(), cap), 35);
}

TEST(Detector, ReclassifiesShortIndexesWithoutRunningPastThem)
{
    // Records 0, 1 and 2 become normal; an index of fewer than three beats
    // has only as many (the write must not run past its end).
    for (int n : {1, 2, 3, 4, 5}) {
        TempFolder folder;
        const CasePaths paths = MakeCasePaths(folder.Path());
        std::vector<BeatIndexEntry> beats(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            beats[i].m_nRPos = 1000 + 800 * i;
            beats[i].m_nRR = 800;
            beats[i].m_nRRPercent = 100;
            beats[i].m_nQrsWidth = 90;
            beats[i].m_nClass = kBeatWide;
        }
        testfiles::WriteBeatIndexFile(paths.beatIndex[0], beats);
        CAnalyze det;
        det.SetFiles(paths.beatIndex, paths.filtered);
        det.Init(12, 10, 0, 0);
        det.ReclassifyBeats();
        const std::vector<BeatIndexEntry> after = testfiles::ReadBeatIndexFile(paths.beatIndex[0]);
        ASSERT_EQ(after.size(), static_cast<size_t>(n));
        for (int i = 0; i < std::min(n, 3); ++i)
            EXPECT_EQ(after[i].m_nClass, kBeatNormal);
        // The last record keeps its live class; with five records record 3
        // is the only one reclassified.
        EXPECT_EQ(after[n - 1].m_nClass, n <= 3 ? kBeatNormal : kBeatWide);
        if (n == 5) {
            EXPECT_EQ(after[3].m_nClass, kBeatNormal);
        }
    }
}

TEST(Detector, ReclassificationMarksLongAndPrematureBeats)
{
    TempFolder folder;
    const CasePaths paths = MakeCasePaths(folder.Path());
    std::vector<BeatIndexEntry> beats(30);
    for (size_t i = 0; i < beats.size(); ++i) {
        beats[i].m_nRR = 800;
        beats[i].m_nRRPercent = 100;
        beats[i].m_nQrsWidth = 90;
        beats[i].m_nClass = kBeatNormal;
    }
    beats[10].m_nRR = 2500; // longer than FilterLongRR
    beats[11].m_nRRPercent = 32;
    beats[15].m_nRR = 31000; // longer than 30 s
    beats[16].m_nRRPercent = 3;
    beats[20].m_nRR = 500; // premature, normal width
    beats[20].m_nRRPercent = 62;
    beats[21].m_nRR = 1100;
    beats[21].m_nRRPercent = 220;
    beats[25].m_nRR = 500; // premature and wide
    beats[25].m_nRRPercent = 62;
    beats[25].m_nQrsWidth = 150;
    beats[26].m_nRR = 1100;
    beats[26].m_nRRPercent = 220;
    testfiles::WriteBeatIndexFile(paths.beatIndex[0], beats);
    CAnalyze det;
    det.SetFiles(paths.beatIndex, paths.filtered);
    det.SetReclassifyLimits(78, 2000);
    det.Init(12, 10, 0, 0);
    det.ReclassifyBeats();
    const std::vector<BeatIndexEntry> after = testfiles::ReadBeatIndexFile(paths.beatIndex[0]);
    ASSERT_EQ(after.size(), beats.size());
    EXPECT_EQ(after[10].m_nClass, kBeatLongRR);
    EXPECT_EQ(after[15].m_nClass, kBeatLongRRNoisy);
    EXPECT_EQ(after[20].m_nClass, kBeatPremature);
    EXPECT_EQ(after[25].m_nClass, kBeatWide);
    EXPECT_EQ(after[5].m_nClass, kBeatNormal);
}

namespace {

// Runs the detector alone over a raw recording (every filter off, the raw
// file copied as the analysis copy). Results: the beat index.
std::vector<BeatIndexEntry> DetectOnRaw(const std::vector<int16_t>& samples, int channels, int detectLead)
{
    TempFolder folder;
    const CasePaths paths = MakeCasePaths(folder.Path());
    testfiles::WriteSamples(paths.raw[0], samples);
    EXPECT_TRUE(CopyFileAtomically(paths.raw[0], paths.filtered[0], false));
    AnalysisSettings s;
    s.FilterBase = s.Filter50Hz = s.FilterEMG = 0;
    CWaveAnalyze wa(paths, s);
    wa.BeginAnalysis(0, channels, 0, 0, 0, 0, 0, detectLead, 1, 0);
    wa.Reanalyse(1);
    return testfiles::ReadBeatIndexFile(paths.beatIndex[0]);
}

} // namespace

// Regression: the R/S choice compared the peak and trough with the baseline
// of the detection lead even when another channel was searched; with the
// detection lead flat, a deep S on an offset channel was taken for its
// small r.
TEST(Detector, PeakChoiceUsesTheBaselineOfTheSearchedChannel)
{
    const int channels = 12;
    const int n = 9000;
    std::vector<int16_t> samples(static_cast<size_t>(n) * channels, 2048);
    std::vector<int> troughs;
    for (int beat = 600; beat < n - 400; beat += 800) {
        troughs.push_back(beat + 30);
        for (int i = -10; i <= 60; ++i) {
            int v = 2048 + 700; // channel 11 sits 700 counts above mid-scale
            if (i >= 0 && i < 20)
                v += static_cast<int>(100 * std::sin(3.14159265 * i / 20));
            if (i >= 20 && i < 40)
                v -= static_cast<int>(1200 * std::sin(3.14159265 * (i - 20) / 20));
            samples[static_cast<size_t>(beat + i) * channels + 11] = static_cast<int16_t>(v);
        }
    }
    for (int i = 0; i < n; ++i) {
        int16_t& v = samples[static_cast<size_t>(i) * channels + 11];
        if (v == 2048)
            v = 2048 + 700;
    }
    const std::vector<BeatIndexEntry> beats = DetectOnRaw(samples, channels, 10);
    ASSERT_GE(beats.size(), 6u);
    for (const BeatIndexEntry& b : beats) {
        const bool atTrough =
            std::any_of(troughs.begin(), troughs.end(), [&](int t) { return std::abs(b.m_nRPos - t) <= 3; });
        EXPECT_TRUE(atTrough) << b.m_nRPos;
    }
}

// Regression: the squared slope sum of 18 channels of full-scale slopes
// passed 32 bits and wrapped, so such beats went undetected.
TEST(Detector, EighteenFullScaleChannelsAreDetected)
{
    const int channels = 18;
    const int n = 9000;
    std::vector<int16_t> samples(static_cast<size_t>(n) * channels, 2048);
    int expected = 0;
    for (int beat = 600; beat < n - 400; beat += 800) {
        ++expected;
        for (int i = 0; i < 60; ++i) {
            const int16_t v = static_cast<int16_t>(i < 30 ? 4095 : 0);
            for (int c = 0; c < channels; ++c)
                samples[static_cast<size_t>(beat + i) * channels + c] = v;
        }
    }
    const std::vector<BeatIndexEntry> beats = DetectOnRaw(samples, channels, 10);
    EXPECT_GE(static_cast<int>(beats.size()), expected - 1);
}
