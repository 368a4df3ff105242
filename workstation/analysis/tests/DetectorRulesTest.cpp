// The detector's timing and class limits, each driven just inside and just
// outside its bound: the detection stage is fed exact smoothed-energy
// bursts (square pulses) and a moving average that carries one R spike per
// burst, so onsets, R positions and peak energies fall on known samples.
// Reclassification limits are driven through hand-made beat indexes.
#include "workstation/analysis/CAnalyze.h"
#include "workstation/analysis/tests/support/TestFiles.h"
#include "workstation/core/CaseMemberFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kChannels = 12;
constexpr int kDetectLead = 10;
constexpr int kMid = 2048;

struct Burst {
    int onset;       // first sample of the energy pulse
    int length = 40; // samples above zero
    int height = 1000;
    int rOffset = 20; // R spike this long after the onset
};

// A detector fed with square energy pulses. A pulse starting at sample o is
// seen at t = o + 1 and its onset counted back to o.
class Feeder {
public:
    Feeder() : m_paths(MakeCasePaths(m_folder.Path()))
    {
        m_det.SetFiles(m_paths.beatIndex, m_paths.filtered);
        m_det.Init(kChannels, kDetectLead, 1, 0);
    }

    CAnalyze& Det() { return m_det; }

    // Feeds samples up to (not including) `end`, with the given bursts.
    void Run(const std::vector<Burst>& bursts, int end)
    {
        std::vector<int16_t> ma(kChannels, kMid);
        for (int i = m_fed; i < end; ++i) {
            int32_t s = 0;
            ma[kDetectLead] = kMid;
            for (const Burst& b : bursts) {
                if (i >= b.onset && i < b.onset + b.length)
                    s = b.height;
                if (i == b.onset + b.rOffset)
                    ma[kDetectLead] = kMid + 300;
            }
            m_det.ProcessSmoothed(s, ma.data());
        }
        m_fed = std::max(m_fed, end);
    }

    const BeatIndexEntry& Beat(int b) const { return m_det.m_beats[b % CAnalyze::kBeatRing]; }

private:
    TempFolder m_folder;
    CasePaths m_paths;
    CAnalyze m_det;
    int m_fed = 0;
};

} // namespace

TEST(DetectorRules, OnsetExactly150AfterTheLastOneIsNoise)
{
    // A one-sample pulse seen 150 samples after the last onset adds noise
    // to the beat being detected and starts nothing; 149 or 151 after it
    // continues the previous beat, whose end moves to the new pulse.
    const struct {
        int seenAfter; // t - last onset
        bool noise;
    } table[] = {{149, false}, {150, true}, {151, false}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.seenAfter);
        Feeder f;
        const int second = 1000 + row.seenAfter - 1;
        f.Run({{1000}, {second, 1, 1000, 1000}}, 1400);
        EXPECT_EQ(f.Det().m_nBeats, 1);
        EXPECT_EQ(f.Beat(1).m_nNoise, row.noise ? 1 : 0);
        EXPECT_EQ(f.Beat(0).m_nQrsEnd, row.noise ? 1041 : second + 2);
    }
}

TEST(DetectorRules, OnsetWithin180ContinuesThePreviousBeat)
{
    const struct {
        int seenAfter;
        int beats;
    } table[] = {{179, 1}, {180, 2}, {181, 2}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.seenAfter);
        Feeder f;
        f.Run({{1000}, {1000 + row.seenAfter - 1}}, 1600);
        EXPECT_EQ(f.Det().m_nBeats, row.beats);
    }
}

TEST(DetectorRules, BurstOf250IsDroppedAndRaisesTheThreshold)
{
    const struct {
        int length;
        int beats;
        int threshold;
        int divisor;
    } table[] = {
        {249, 1, 200, 4}, // threshold then follows the peak: 1000 / 5
        {250, 0, 57, 3},  // 38 (after two decays) x 3 / 2
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.length);
        Feeder f;
        f.Run({{1000, row.length}}, 1300);
        EXPECT_EQ(f.Det().m_nBeats, row.beats);
        EXPECT_EQ(f.Det().Threshold(), row.threshold);
        EXPECT_EQ(f.Det().ThresholdDivisor(), row.divisor);
        if (row.beats == 1) {
            EXPECT_EQ(f.Beat(0).m_nQrsWidth, 250);
        }
    }
}

TEST(DetectorRules, ShortAndWeakIntervalsAreRejected)
{
    // The first beat's R sits 59 after its onset, the second's 1 after, so
    // RR = onset gap - 58 while the onsets stay more than 180 apart.
    const struct {
        int rr;
        int height; // of the second burst; the first is 1000
        int beats;
    } table[] = {
        {149, 1000, 1}, {150, 1000, 2}, // always rejected below 150
        {349, 499, 1},  {350, 499, 2},  // below 350 only when under half the peak
        {349, 500, 2},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row.rr << " " << row.height);
        Feeder f;
        const int second = 1000 + row.rr + 58;
        f.Run({{1000, 60, 1000, 59}, {second, 40, row.height, 1}}, 2000);
        EXPECT_EQ(f.Det().m_nBeats, row.beats);
        if (row.beats == 2) {
            EXPECT_EQ(f.Beat(1).m_nRR, row.rr);
        }
    }
}

TEST(DetectorRules, ClassOfEachBeat)
{
    // Beats at the given R positions (onset 20 before); the class of the
    // last one. Earlier beats are normal.
    const struct {
        const char* what;
        std::vector<int> r;
        int lastLength;
        int cls;
    } table[] = {
        {"width 120", {1000, 1800}, 119, kBeatNormal},
        {"width 121", {1000, 1800}, 120, kBeatWide},
        {"RR 2000", {1000, 3000}, 40, kBeatNormal},
        {"RR 2001", {1000, 3001}, 40, kBeatLongRR},
        {"ratio 78", {1000, 1700, 2246}, 40, kBeatNormal},
        {"ratio 77", {1000, 1700, 2245}, 40, kBeatPremature},
        {"RR 600 at ratio 60", {1000, 2000, 2600}, 40, kBeatPremature},
        {"RR 601 at ratio 60", {1000, 2000, 2601}, 40, kBeatNormal},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        std::vector<Burst> bursts;
        for (size_t i = 0; i < row.r.size(); ++i)
            bursts.push_back({row.r[i] - 20, i + 1 == row.r.size() ? row.lastLength : 40});
        Feeder f;
        f.Run(bursts, row.r.back() + 400);
        const int n = static_cast<int>(row.r.size());
        ASSERT_EQ(f.Det().m_nBeats, n);
        for (int i = 0; i + 1 < n; ++i)
            EXPECT_EQ(f.Beat(i).m_nClass, kBeatNormal) << i;
        EXPECT_EQ(f.Beat(n - 1).m_nClass, row.cls);
    }
}

TEST(DetectorRules, HeartRateGoesStaleFiveSecondsAfterTheLastBeat)
{
    // Eight beats 800 apart; the rate is taken every 1000 samples. At
    // 16000 the last R is 5000 old (rate kept) or 5001 old (rate 0). The
    // detection lags the fed samples by 10.
    for (int lastR : {11000, 10999}) {
        SCOPED_TRACE(lastR);
        std::vector<Burst> bursts;
        for (int i = 7; i >= 0; --i)
            bursts.push_back({lastR - 800 * i - 20});
        Feeder f;
        f.Run(bursts, 15010);
        EXPECT_EQ(f.Det().m_nHeartRate, 75);
        f.Run(bursts, 16010);
        EXPECT_EQ(f.Det().m_nHeartRate, lastR == 11000 ? 75 : 0);
    }
}

TEST(DetectorRules, ThresholdJumpsToTheCapOnlyAfterA6000Pause)
{
    // One beat of peak energy 200 (R at 1020, threshold 40 after it), then
    // silence: threshold and floor decay every 500 samples until they meet
    // at 8 (3500 after the R); the decay step 6000 after the R leaves the
    // threshold there, the one at 6500 (more than 6000) lifts it to the cap.
    const std::vector<Burst> beat = {{1000, 40, 200}};
    Feeder f;
    f.Run(beat, 1020 + 3500 + 11);
    EXPECT_EQ(f.Det().Threshold(), 8);
    f.Run(beat, 1020 + 6000 + 11);
    EXPECT_EQ(f.Det().Threshold(), 8);
    f.Run(beat, 1020 + 6500 + 11);
    EXPECT_EQ(f.Det().Threshold(), 200);
}

namespace {

BeatIndexEntry IndexBeat(int rr, int percent, int width = 90, int cls = kBeatNormal)
{
    BeatIndexEntry b;
    b.m_nRR = static_cast<int16_t>(rr);
    b.m_nRRPercent = static_cast<int16_t>(percent);
    b.m_nQrsWidth = static_cast<int16_t>(width);
    b.m_nClass = cls;
    return b;
}

// Results: the classes after ReclassifyBeats (FilterPerRate 78,
// FilterLongRR 2000).
std::vector<int> Reclassify(std::vector<BeatIndexEntry> beats)
{
    TempFolder folder;
    const CasePaths paths = MakeCasePaths(folder.Path());
    int r = 0;
    for (BeatIndexEntry& b : beats)
        b.m_nRPos = r += b.m_nRR;
    testfiles::WriteBeatIndexFile(paths.beatIndex[0], beats);
    CAnalyze det;
    det.SetFiles(paths.beatIndex, paths.filtered);
    det.SetReclassifyLimits(78, 2000);
    det.Init(12, 10, 0, 0);
    det.ReclassifyBeats();
    std::vector<int> classes;
    for (const BeatIndexEntry& b : testfiles::ReadBeatIndexFile(paths.beatIndex[0]))
        classes.push_back(b.m_nClass);
    return classes;
}

} // namespace

TEST(DetectorRules, ReclassifiedPrematureNeedsANormalRatioBefore)
{
    // A short beat after two normal ones is premature only while the ratio
    // of the beat before it is under 180 %.
    for (int before : {179, 180}) {
        std::vector<BeatIndexEntry> beats(10, IndexBeat(800, 100));
        beats[5] = IndexBeat(900, before);
        beats[6] = IndexBeat(500, 55);
        EXPECT_EQ(Reclassify(beats)[6], before < 180 ? kBeatPremature : kBeatNormal) << before;
    }
}

TEST(DetectorRules, TwoShortIntervalsMakingOneNormalRrAreNormal)
{
    // After 25 normal beats of RR 1024 (the mean), a wide premature beat of
    // RR 512 is followed by a short one: normal when the two together stay
    // within 0.2 of the mean, else premature by its width.
    const struct {
        int rr;
        int cls;
    } table[] = {
        {716, kBeatNormal},    // (512 + 716) / 1024 - 1 = 0.199
        {717, kBeatPremature}, // 0.2002
        {308, kBeatNormal},    // -0.199
        {307, kBeatPremature}, // -0.2002
    };
    for (const auto& row : table) {
        std::vector<BeatIndexEntry> beats(32, IndexBeat(1024, 100));
        beats[25] = IndexBeat(512, 50, 150);
        beats[26] = IndexBeat(row.rr, 60);
        const std::vector<int> classes = Reclassify(beats);
        ASSERT_EQ(classes[25], kBeatWide);
        EXPECT_EQ(classes[26], row.cls) << row.rr;
    }
}
