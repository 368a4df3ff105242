// The beat-shape templates, the averaged beat and the beat-record file.
#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/CAnalyze.h"
#include "workstation/analysis/CBeatTemplateStore.h"
#include "workstation/analysis/CWaveAnalyze.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/tests/support/RecordingReporter.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/analysis/tests/support/TestFiles.h"
#include "workstation/core/CaseDataReads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

namespace {

// A 500-sample signal whose reduced points are the given values (the
// rest 0).
std::vector<int32_t> SignalOf(const std::vector<std::pair<int, int>>& points)
{
    std::vector<int32_t> s(CBeatTemplateStore::kSignalLength, 0);
    for (const auto& [index, value] : points)
        for (int j = 0; j < 10; ++j)
            s[static_cast<size_t>(index) * 10 + j] = value;
    return s;
}

// A case folder with a re-analysed regular recording.
struct AnalysedCase {
    TempFolder folder;
    CasePaths paths;
    explicit AnalysedCase(int duration_ms, int rr_ms = 800)
    {
        synth::Options o;
        o.duration_ms = duration_ms;
        o.beats = synth::RegularBeats(400, rr_ms, duration_ms - 300);
        EXPECT_TRUE(synth::WriteCase(synth::Generate(o), folder.Path()));
        paths = MakeCasePaths(folder.Path());
        CWaveAnalyze wa(paths);
        wa.BeginAnalysis(0, 12, 0, 0, 1, 1, 1, 10, 1, 0);
        wa.Reanalyse(1);
        wa.ResetDetector();
    }
};

// A hand-made analysis copy of 12 channels (sample i of channel c holds
// 2048 + c + i % 100) and its beat index.
void WriteSmallCase(const CasePaths& paths, int samples, const std::vector<BeatIndexEntry>& beats)
{
    std::vector<int16_t> copy(static_cast<size_t>(samples) * 12);
    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < 12; ++c)
            copy[static_cast<size_t>(i) * 12 + c] = static_cast<int16_t>(2048 + c + i % 100);
    testfiles::WriteSamples(paths.filtered[0], copy);
    testfiles::WriteBeatIndexFile(paths.beatIndex[0], beats);
}

BeatIndexEntry Beat(int rPos, int cls = kBeatNormal)
{
    BeatIndexEntry e;
    e.m_nQrsBegin = rPos - 40;
    e.m_nRPos = rPos;
    e.m_nQrsEnd = rPos + 50;
    e.m_nRR = 800;
    e.m_nRRPercent = 97;
    e.m_nQrsWidth = 90;
    e.m_nClass = cls;
    e.m_nNoise = 1;
    return e;
}

std::vector<WavePoints> LeadPoints(int channels)
{
    WavePoints w;
    w.m_nPOn = 210;
    w.m_nPOff = 300;
    w.m_nPMid = 255;
    w.m_nRPos = 398;
    w.m_nQrsOn = 360;
    w.m_nQrsOff = 450;
    w.m_nTOn = 520;
    w.m_nTMid = 640;
    w.m_nTOff = 760;
    std::vector<WavePoints> points(static_cast<size_t>(channels), w);
    points[1].m_nRPos = 405;
    return points;
}

} // namespace

TEST(BeatTemplates, IdenticalAndFlatShapesCorrelateFully)
{
    const std::vector<int32_t> s = SignalOf({{5, 10}, {6, 300}, {7, -120}, {8, 40}});
    CBeatTemplateStore store;
    for (int i = 0; i < 25; ++i)
        store.MatchBeatTemplate(1000 + i, s.data());
    EXPECT_EQ(store.Used(), 1);
    EXPECT_EQ(store.Template(0).count, 25);
    EXPECT_EQ(store.Template(0).members[0], 1020); // slot = count mod 20
    EXPECT_EQ(store.Template(0).members[4], 1024);

    BeatTemplate flat;
    int32_t r[50] = {};
    int shift = 0;
    EXPECT_EQ(CBeatTemplateStore::CorrelateBeatTemplate(flat, r, shift), 100);
    r[20] = 500;
    EXPECT_EQ(CBeatTemplateStore::CorrelateBeatTemplate(flat, r, shift), 100) << "a flat template matches anything";
    BeatTemplate shaped = store.Template(0);
    int32_t still[50] = {};
    EXPECT_EQ(CBeatTemplateStore::CorrelateBeatTemplate(shaped, still, shift), 100) << "a flat beat matches anything";
}

TEST(BeatTemplates, NinetyPercentJoinsEightyNineStartsAnother)
{
    CBeatTemplateStore store;
    const std::vector<int32_t> first = SignalOf({{6, 100}}); // shape (0, 100, 0, ...)
    store.MatchBeatTemplate(1000, first.data());
    // x = (0, 90, 43, 7, 1, 1): |x| = 100, correlation 9000 / 100 = 90 %.
    const std::vector<int32_t> ninety = SignalOf({{6, 90}, {7, 43}, {8, 7}, {9, 1}, {10, 1}});
    store.MatchBeatTemplate(2000, ninety.data());
    EXPECT_EQ(store.Used(), 1);
    EXPECT_EQ(store.Template(0).count, 2);
    // x = (0, 89, 45, 7, 2, 1): |x| = 100, correlation 89 %.
    CBeatTemplateStore other;
    other.MatchBeatTemplate(1000, first.data());
    const std::vector<int32_t> eightyNine = SignalOf({{6, 89}, {7, 45}, {8, 7}, {9, 2}, {10, 1}});
    other.MatchBeatTemplate(2000, eightyNine.data());
    EXPECT_EQ(other.Used(), 2);
}

TEST(BeatTemplates, AFourthShapeReplacesTheSmallestTemplate)
{
    CBeatTemplateStore store;
    const std::vector<int32_t> a = SignalOf({{6, 300}});
    const std::vector<int32_t> b = SignalOf({{12, -300}});
    const std::vector<int32_t> c = SignalOf({{20, 300}, {21, 300}});
    const std::vector<int32_t> d = SignalOf({{30, -200}, {34, 250}});
    for (int i = 0; i < 3; ++i)
        store.MatchBeatTemplate(100 + i, a.data());
    store.MatchBeatTemplate(200, b.data());
    for (int i = 0; i < 2; ++i)
        store.MatchBeatTemplate(300 + i, c.data());
    ASSERT_EQ(store.Used(), 3);
    store.MatchBeatTemplate(400, d.data());
    EXPECT_EQ(store.Used(), 3);
    EXPECT_EQ(store.Template(0).count, 3);
    EXPECT_EQ(store.Template(1).count, 1);
    EXPECT_EQ(store.Template(1).members[0], 400);
    EXPECT_EQ(store.Template(2).count, 2);
}

TEST(BeatTemplates, UpdateWeighsTheTemplateSevenEighths)
{
    // shape' = (7 shape + new) / 8, truncated toward zero.
    const struct {
        int shape;
        int incoming;
        int expected;
    } table[] = {{100, 180, 110}, {100, 185, 110}, {-100, -185, -110}, {0, 8, 1}, {0, 7, 0}};
    for (const auto& row : table) {
        BeatTemplate t;
        t.shape[1] = row.shape;
        int32_t r[50] = {};
        r[6] = row.incoming;
        CBeatTemplateStore::UpdateBeatTemplate(t, r, 0, 1234);
        EXPECT_EQ(t.shape[1], row.expected) << row.shape << " " << row.incoming;
        EXPECT_EQ(t.energy, static_cast<float>(row.expected * row.expected));
    }
}

TEST(BeatTemplates, ShiftSearchStopsAtTheFirstCorrelationAbove9900)
{
    // A ramp template; the beat is the same ramp except its point 1, the
    // reference of shift -4, which lowers that shift's correlation to
    // 99.33 % while every later shift matches fully. The first shift above
    // 99 % wins; a beat whose shift -4 is at 98.9 % goes on to shift -3.
    BeatTemplate t;
    int32_t ramp[50];
    for (int k = 0; k < 50; ++k)
        ramp[k] = 10 * (k - 5);
    CBeatTemplateStore store;
    store.AddBeatTemplate(ramp, 1);
    t = store.Template(0);
    const struct {
        int point1;
        int shift;
    } table[] = {{-40 + 45, -4}, {-40 + 55, -3}};
    for (const auto& row : table) {
        int32_t r[50];
        std::copy(std::begin(ramp), std::end(ramp), r);
        r[1] = row.point1;
        int shift = 99;
        EXPECT_EQ(CBeatTemplateStore::CorrelateBeatTemplate(t, r, shift), row.shift == -4 ? 99 : 100);
        EXPECT_EQ(shift, row.shift) << row.point1;
    }
}

// The walk over the beat index (from its last beat) matches at most 101
// beats before it takes the largest template. Here 19 beats of shape A,
// 19 of B and 19 of C fill the three templates, 44 beats alternating D and
// E keep replacing template 0, and the 102nd beat would bring C to 20: it
// is not matched, so the averaged beat is B's (the first of the two
// largest).
TEST(AverageBeat, MatchesAtMost101BeatsBeforeChoosing)
{
    TempFolder folder;
    const CasePaths paths = MakeCasePaths(folder.Path());
    // Shape s: a 30-sample box of +300 on every channel at reduced point
    // {10, 20, 30, 15, 35}[s] of the beat at 400 + 1000 s.
    const int boxPoint[5] = {10, 20, 30, 15, 35};
    const int boxSign[5] = {1, 1, 1, -1, -1};
    std::vector<int16_t> copy(static_cast<size_t>(5000) * 12, 2048);
    for (int s = 0; s < 5; ++s) {
        const int p = 400 + 1000 * s;
        for (int i = 0; i < 30; ++i)
            for (int c = 0; c < 12; ++c)
                copy[static_cast<size_t>(p - 200 + boxPoint[s] * 10 + i) * 12 + c] =
                    static_cast<int16_t>(2048 + 300 * boxSign[s]);
    }
    testfiles::WriteSamples(paths.filtered[0], copy);
    std::vector<int> walk; // shapes in walk order
    for (int s = 0; s < 3; ++s)
        walk.insert(walk.end(), 19, s);
    for (int i = 0; i < 44; ++i)
        walk.push_back(3 + i % 2);
    walk.push_back(2); // the 102nd
    walk.insert(walk.end(), 5, 2);
    std::vector<BeatIndexEntry> beats;
    for (auto it = walk.rbegin(); it != walk.rend(); ++it)
        beats.push_back(Beat(400 + 1000 * *it));
    testfiles::WriteBeatIndexFile(paths.beatIndex[0], beats);

    CWaveDiagnose wd(paths);
    wd.Init(0, 12);
    std::vector<int16_t> average(12000, 0);
    wd.BuildAverageBeat(average.data());
    // B's box lies at output samples 400 ... 429, C's at 500 ... 529.
    EXPECT_EQ(average[static_cast<size_t>(410) * 12], 2048 + 300);
    EXPECT_EQ(average[static_cast<size_t>(510) * 12], 2048);
}

TEST(AverageBeat, IsTheMeanOfTheLastTwentyNormalBeats)
{
    AnalysedCase c(40000);
    CWaveDiagnose wd(c.paths);
    wd.Init(0, 12);
    std::vector<int16_t> average(12000, 0);
    wd.BuildAverageBeat(average.data());

    const std::vector<BeatIndexEntry> beats = testfiles::ReadBeatIndexFile(c.paths.beatIndex[0]);
    const std::vector<int16_t> copy = testfiles::ReadSamples(c.paths.filtered[0]);
    const int samples = static_cast<int>(copy.size() / 12);
    std::vector<int> chosen;
    for (int i = static_cast<int>(beats.size()) - 1; i >= 0 && chosen.size() < 20; --i) {
        const int p = beats[i].m_nRPos;
        if (p >= 400 && p + 600 <= samples && beats[i].m_nClass == kBeatNormal)
            chosen.push_back(p);
    }
    ASSERT_EQ(chosen.size(), 20u);
    for (int i = 0; i < 1000; ++i) {
        for (int ch = 0; ch < 12; ++ch) {
            int sum = 0;
            for (int p : chosen)
                sum += copy[static_cast<size_t>(p - 400 + i) * 12 + ch] - 2048;
            ASSERT_EQ(average[static_cast<size_t>(i) * 12 + ch], sum / 20 + 2048) << i << " " << ch;
        }
    }
}

TEST(AverageBeat, SelectionAndMissingInputs)
{
    TempFolder folder;
    const CasePaths paths = MakeCasePaths(folder.Path());
    CWaveDiagnose wd(paths);
    wd.Init(0, 12);
    std::vector<int16_t> average(12000, 77);
    wd.BuildAverageBeat(average.data());
    EXPECT_EQ(average, std::vector<int16_t>(12000, 77)) << "missing files leave the output alone";

    WriteSmallCase(paths, 5000, {Beat(399), Beat(1000), Beat(2000, kBeatWide), Beat(3000), Beat(4401)});
    const int none[5] = {1, 0, 0, 0, 1}; // only unusable beats
    wd.BuildAverageBeat(average.data(), none, 5);
    EXPECT_EQ(average, std::vector<int16_t>(12000, 2048));

    const int two[5] = {0, 1, 1, 1, 0};
    wd.BuildAverageBeat(average.data(), two, 5, 0); // class 1 only: beats at 1000 and 3000
    // Both windows start at a multiple of 100, so they hold the same values.
    EXPECT_EQ(average[0], 2048 + 0);
    EXPECT_EQ(average[12 * 50 + 3], 2048 + 3 + 50);
    wd.BuildAverageBeat(average.data(), two, 2, 1); // selection of two flags: only index 1
    EXPECT_EQ(average[12 * 50 + 3], 2048 + 3 + 50);
}

TEST(BeatFile, OneRecordPerUsableBeatWithRelativePoints)
{
    TempFolder folder;
    const CasePaths paths = MakeCasePaths(folder.Path());
    WriteSmallCase(paths, 5000, {Beat(399), Beat(400), Beat(2000, kBeatPremature), Beat(4400), Beat(4401)});
    // A trailing partial entry is no beat.
    std::vector<uint8_t> index = testfiles::ReadBytes(paths.beatIndex[0]);
    index.resize(index.size() + 13, 0x55);
    testfiles::WriteBytes(paths.beatIndex[0], index);

    RecordingReporter reporter;
    CWaveDiagnose wd(paths, &reporter);
    wd.Init(0, 12);
    const std::vector<WavePoints> points = LeadPoints(12);
    ASSERT_EQ(wd.BuildBeatFile(points.data()), 1);
    std::vector<uint8_t> bytes(10 * BeatRecord::kSize);
    const uint32_t count = ReadBeatRecords(paths.beats[0], bytes.data(), 0, 10);
    std::vector<BeatRecord> records;
    for (uint32_t i = 0; i < count; ++i)
        records.push_back(BeatRecord::Decode(&bytes[i * BeatRecord::kSize]));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].m_nClass, kBeatPremature);
    EXPECT_EQ(records[1].m_nRR, 800);
    EXPECT_EQ(records[1].m_nQrsWidth, 90);
    EXPECT_EQ(records[1].m_cNoise, 1);
    EXPECT_EQ(records[1].m_dRRPercent, 97.0);
    EXPECT_EQ(records[1].m_cLabel, '0');
    const BeatLeadItem& item = records[1].m_items[0];
    EXPECT_EQ(item.m_nRPos, 2000 - 400 + 398);
    EXPECT_EQ(item.m_sPOn, 210 - 398);
    EXPECT_EQ(item.m_sQrsOn, 360 - 398);
    EXPECT_EQ(item.m_sTOff, 760 - 398);
    EXPECT_EQ(records[1].m_items[1].m_nRPos, 2000 - 400 + 405);
    EXPECT_EQ(records[1].m_items[12].m_nRPos, 0) << "absent channels stay zero";
    // ST at QRS offset + 60 against QRS onset - 5, window of beat 2000:
    // sample i holds 2048 + c + i % 100.
    const int base = (1600 + 355) % 100;
    const int st = (1600 + 510) % 100;
    EXPECT_EQ(records[1].m_sST60[0], CountDiffToUv(st - base));
    // The bar runs to 50 x 140 / 153 (the partial entry is never read).
    EXPECT_TRUE(reporter.Has("pos 45"));
}

// Regression: the beat-record file used to be truncated before its inputs
// were known to open, losing it when the analysis copy was missing.
TEST(BeatFile, MissingInputKeepsTheOldFile)
{
    TempFolder folder;
    const CasePaths paths = MakeCasePaths(folder.Path());
    testfiles::WriteBytes(paths.beats[0], std::vector<uint8_t>(504, 9));
    testfiles::WriteBeatIndexFile(paths.beatIndex[0], {Beat(1000)});
    RecordingReporter reporter;
    CWaveDiagnose wd(paths, &reporter);
    wd.Init(0, 12);
    const std::vector<WavePoints> points = LeadPoints(12);
    EXPECT_EQ(wd.BuildBeatFile(points.data()), 0);
    EXPECT_TRUE(reporter.Has("message IDS_TXT_1026"));
    EXPECT_EQ(testfiles::ReadBytes(paths.beats[0]), std::vector<uint8_t>(504, 9));
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "no temporary file is left";
    }
}

// Regression: wave points moved beyond the window made the ST level read
// outside the beat.
TEST(BeatFile, MovedPointsOutsideTheWindowGiveNoStLevel)
{
    CWaveDiagnose wd;
    wd.Init(0, 12);
    std::vector<int16_t> window(12000, 2100);
    std::vector<WavePoints> points = LeadPoints(12);
    points[0].m_nQrsOff = 960; // + 60 is past the window
    points[1].m_nQrsOn = 2;    // - 5 is before it
    BeatRecord record;
    wd.FillBeatRecord(window.data(), record, Beat(5000), points.data());
    EXPECT_EQ(record.m_sST60[0], 0);
    EXPECT_EQ(record.m_sST60[1], 0);
    EXPECT_EQ(record.m_sST60[2], 0); // flat window: 0 uV anyway
    EXPECT_EQ(record.m_items[0].m_sQrsOff, 960 - 398);
}

// Each record reads only the rows of its ST levels: leads whose base or
// level lie at the window's first and last rows, beside one whose level is
// outside it, still get the levels of their own beat.
TEST(BeatFile, StLevelsOfTheWindowsEdgesForEveryBeat)
{
    TempFolder folder;
    const CasePaths paths = MakeCasePaths(folder.Path());
    const std::vector<int> rPositions = {1000, 2237, 3561};
    std::vector<BeatIndexEntry> beats;
    for (int r : rPositions)
        beats.push_back(Beat(r));
    WriteSmallCase(paths, 5000, beats);
    std::vector<WavePoints> points = LeadPoints(12);
    points[0].m_nQrsOn = 5;    // base at row 0
    points[1].m_nQrsOff = 939; // level at row 999
    points[2].m_nQrsOn = 2;    // base before the window: no level
    CWaveDiagnose wd(paths);
    wd.Init(0, 12);
    ASSERT_EQ(wd.BuildBeatFile(points.data()), 1);
    std::vector<uint8_t> bytes(4 * BeatRecord::kSize);
    ASSERT_EQ(ReadBeatRecords(paths.beats[0], bytes.data(), 0, 4), 3u);
    for (size_t b = 0; b < rPositions.size(); ++b) {
        const BeatRecord record = BeatRecord::Decode(&bytes[b * BeatRecord::kSize]);
        // Row i of the window of beat r holds 2048 + c + (r - 400 + i) % 100.
        const int start = rPositions[b] - 400;
        const auto level = [start](int baseRow, int levelRow) {
            return CountDiffToUv((start + levelRow) % 100 - (start + baseRow) % 100);
        };
        EXPECT_EQ(record.m_sST60[0], level(0, 510)) << "beat " << b;
        EXPECT_EQ(record.m_sST60[1], level(355, 999)) << "beat " << b;
        EXPECT_EQ(record.m_sST60[2], 0) << "beat " << b;
        for (int k = 3; k < 12; ++k)
            EXPECT_EQ(record.m_sST60[k], level(355, 510)) << "beat " << b << " lead " << k;
    }
}

TEST(DamagedFiles, NeverCrashTheMeasurement)
{
    // Beat indexes with absurd positions and classes, partial entries and
    // analysis copies of odd lengths: every reader keeps to its files.
    const int32_t positions[] = {INT32_MIN, -1, 0, 399, 400, 4399, 4400, INT32_MAX - 100, INT32_MAX};
    for (int copyBytes : {0, 1, 23, 24 * 4999 + 7, 24 * 5000}) {
        TempFolder folder;
        const CasePaths paths = MakeCasePaths(folder.Path());
        testfiles::WriteBytes(paths.filtered[0], std::vector<uint8_t>(static_cast<size_t>(copyBytes), 0x81));
        std::vector<BeatIndexEntry> beats;
        for (int32_t p : positions) {
            BeatIndexEntry e = Beat(0, static_cast<int>(p % 7));
            e.m_nRPos = p;
            e.m_nRR = static_cast<int16_t>(p);
            e.m_nQrsWidth = static_cast<int16_t>(p >> 3);
            beats.push_back(e);
        }
        testfiles::WriteBeatIndexFile(paths.beatIndex[0], beats);
        std::vector<uint8_t> index = testfiles::ReadBytes(paths.beatIndex[0]);
        index.resize(index.size() + 5, 0xFF);
        testfiles::WriteBytes(paths.beatIndex[0], index);

        CWaveDiagnose wd(paths);
        wd.Init(0, 12);
        std::vector<int16_t> average(12000, 0);
        wd.BuildAverageBeat(average.data());
        wd.BuildAverageBeat(average.data(), nullptr, 0, 1);
        const std::vector<WavePoints> points = LeadPoints(12);
        EXPECT_EQ(wd.BuildBeatFile(points.data()), 1);
        wd.GetMeanRR();
        GlobalMeasure g;
        wd.FindWavePoints(average.data(), wd.GetMeanRR(), g);
        CAnalyze det;
        det.SetFiles(paths.beatIndex, paths.filtered);
        det.Init(12, 10, 0, 0);
        det.TrimBeatIndex();
        det.ReclassifyBeats();
    }
}
