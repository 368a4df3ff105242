#include "platform/AtomicFile.h"
#include "platform/tests/TempFolder.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/core/LittleEndian.h"
#include "workstation/review/WaveViewModel.h"
#include "workstation/casestore/StagedCaseFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

using namespace wave;

TEST(WaveViewModel, ScrollArithmeticNeverDividesByZeroNorPassesTheFile)
{
    const uint64_t tenSeconds = 10000ULL * 24;
    EXPECT_EQ(ScrollMaximum(tenSeconds, 12, MsPerPixel(1), 0), 0);
    EXPECT_LT(ScrollMaximum(0, 12, MsPerPixel(1), 800), 10);
    EXPECT_GT(ScrollMaximum(tenSeconds, 12, MsPerPixel(2), 800), 10);
    EXPECT_FALSE(CanScroll(4000ULL * 24, 12, MsPerPixel(1))); // 400 px at 25 mm/s
    EXPECT_EQ(RescalePosition(50, 60, 0), 0);
    EXPECT_EQ(RescalePosition(60, 60, 60), 51);
    EXPECT_FALSE(AcceptOffset(tenSeconds + 24, tenSeconds));
    EXPECT_TRUE(AcceptOffset(tenSeconds, tenSeconds));
    EXPECT_EQ(OffsetForPosition(-5, 800, 10, 12), 0u);
    EXPECT_EQ(OffsetForPosition(10, 800, 10, 12), 8000u * 24);
    EXPECT_EQ(VisibleColumns(tenSeconds, 12, tenSeconds + 2, 800, 10), 0);
}

TEST(WaveViewModel, BeatWindowIsCappedAndRatesAreNotTruncated)
{
    TempFolder folder;
    const std::string beats = folder.Path() + "/qrs.kdx";
    std::string data(400 * 504, '\0');
    for (int i = 0; i < 400; ++i) {
        BeatRecord r;
        r.m_items[0].m_nRPos = 1000 + i * 700;
        r.Encode(reinterpret_cast<uint8_t*>(data.data()) + i * 504);
    }
    ASSERT_TRUE(WriteFileAtomically(beats, data));
    BeatWindow window;
    const uint64_t length = 400ULL * 700 * 24 + 24000;
    CCaseFileSet files;
    ASSERT_TRUE(files.Open({beats}));
    UpdateBeatWindow(files, beats, length, 12, 0, 100000, 5, window);
    EXPECT_EQ(window.Count(), kMaxBeats);
    EXPECT_EQ(window.meanRR, 700);
    EXPECT_EQ(window.rate, 86); // 60000 / 700 = 85.7
    UpdateBeatWindow(files, beats, length, 12, 1001ULL * 24, 100, 10, window);
    EXPECT_EQ(window.first, 1);
    EXPECT_EQ(window.Count(), 1);
    EXPECT_EQ(window.rate, 0);
    EXPECT_EQ(RateFromRR(0), 0);
    EXPECT_EQ(RateFromRR(1500), 40);
}

TEST(WaveViewModel, RulerMeasuresTheDraggedInterval)
{
    // 201 px at 25 mm/s (10 ms a pixel) is 2000 ms, 30 bpm; 41 px at 10 mm/mV is 1 mV.
    const RulerResult r = MeasureRuler(201, -41, 1, 1);
    EXPECT_DOUBLE_EQ(r.time_ms, 2000);
    EXPECT_EQ(r.rate, 30);
    EXPECT_DOUBLE_EQ(r.amplitude_mV, 1.0);
    EXPECT_EQ(MeasureRuler(1, 1, 1, 1).rate, 0);
}

TEST(WaveViewModel, CabreraOrderAndArrangement)
{
    EXPECT_EQ(DisplayLead(2, true), 3);
    EXPECT_STREQ(DisplayName(2, true), "-aVR");
    EXPECT_TRUE(DisplayInverted(2, true));
    SampleBlock block;
    block.leadCount = 12;
    int shown[18] = {};
    Arrangement a;
    ArrangeLeads(block, 0, 10, 10, DefaultWaveStyle(12), 12, shown, 1, 400, a);
    for (int r = 0; r < 12; ++r)
        EXPECT_DOUBLE_EQ(a.position[r], (2.0 * r + 1) / 24.0);
}

TEST(WaveViewModel, LeadOffTipsOncePerRunAndNotCrowded)
{
    SampleBlock block;
    block.leadCount = 12;
    block.frames = 400;
    block.leadOff.assign(400, 0);
    // V1 (bit 2 of the workstation layout) off in frames 50..149 and again
    // 160..169, then 300..309.
    for (int f : {50, 160, 300})
        for (int i = f; i < f + (f == 50 ? 100 : 10); ++i)
            block.leadOff[static_cast<size_t>(i)] = 1 << 2;
    const auto tips = MarkTips(block, LeadOffLayout::Workstation, 12, 6, 40, 10, 12);
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_EQ(tips[0].column, 5);
    EXPECT_EQ(tips[1].column, 30);
    EXPECT_TRUE(MarkTips(block, LeadOffLayout::Workstation, 12, 0, 40, 10, 8).empty());
}

namespace {

// A diagnosis file of 12 channels holding only its header and the global
// heart rate `rate`, cut to `length` bytes when given.
std::string DiagnosisBytes(int rate, size_t length = 0)
{
    std::string data(static_cast<size_t>(DiagnosisFileLayout::TextAt(12)), '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(data.data());
    le::PutU32(bytes, 0, 800);
    le::PutU32(bytes, 4, 1000);
    le::PutU32(bytes, 8, 12);
    GlobalMeasure global;
    global.m_nHR = rate;
    global.Encode(bytes + DiagnosisFileLayout::GlobalMeasureAt(12));
    if (length != 0)
        data.resize(length);
    return data;
}

} // namespace

// A damaged beat file whose first and last R positions lie at both ends of
// int32: their difference overflowed (undefined behaviour). Taken wide, the
// span of 3,000,000,000 ms over one interval gives no rate (60000 / 3e9
// rounds to 0).
TEST(WaveViewModel, CaseHeartRateOfADamagedBeatFileDoesNotOverflow)
{
    TempFolder folder;
    const std::string beats = folder.Path() + "/qrs.kdx";
    std::string data(2 * 504, '\0');
    const int32_t positions[2] = {-1500000000, 1500000000};
    for (int i = 0; i < 2; ++i) {
        BeatRecord r;
        r.m_items[0].m_nRPos = positions[i];
        r.Encode(reinterpret_cast<uint8_t*>(data.data()) + i * 504);
    }
    ASSERT_TRUE(WriteFileAtomically(beats, data));
    CCaseFileSet files;
    ASSERT_TRUE(files.Open({beats}));
    EXPECT_EQ(CaseHeartRate(files, folder.Path() + "/DiagnoseW.kdx", beats), 0);
}

// The heart-rate box showed the mean of the visible beats, so one case read
// 74 in a large window and 75 in a small one; the case's analysed rate is
// one number whatever is shown.
TEST(WaveViewModel, CaseHeartRateIsTheAnalysedOneWhateverTheStretchShown)
{
    TempFolder folder;
    const std::string beats = folder.Path() + "/qrs.kdx";
    const std::string diagnosis = folder.Path() + "/DiagnoseW.kdx";
    // RR 780 ms for five beats, then 820 ms: a short window sees 77 bpm, a
    // long one less.
    std::string data(11 * 504, '\0');
    int position = 500;
    for (int i = 0; i < 11; ++i) {
        BeatRecord r;
        r.m_items[0].m_nRPos = position;
        r.Encode(reinterpret_cast<uint8_t*>(data.data()) + i * 504);
        position += i < 5 ? 780 : 820;
    }
    ASSERT_TRUE(WriteFileAtomically(beats, data));
    const uint64_t length = 10000ULL * 24;
    const struct {
        const char* what;
        bool diagnosisFile;
        size_t cutTo;
        int expected;
    } rows[] = {
        {"the diagnosis file's rate", true, 0, 74},
        // 8000 ms over 10 intervals: 60000 / 800.
        {"no diagnosis file: every beat", false, 0, 75},
        {"a diagnosis file cut short: every beat", true, 100, 75},
    };
    for (const auto& row : rows) {
        std::filesystem::remove(diagnosis);
        if (row.diagnosisFile) {
            ASSERT_TRUE(WriteFileAtomically(diagnosis, DiagnosisBytes(74, row.cutTo)));
        }
        CCaseFileSet files;
        ASSERT_TRUE(files.Open({beats, diagnosis}));
        BeatWindow narrow, wide;
        UpdateBeatWindow(files, beats, length, 12, 0, 600, 5, narrow);
        UpdateBeatWindow(files, beats, length, 12, 0, 2000, 5, wide);
        ASSERT_NE(narrow.rate, wide.rate) << "the two windows must see different stretches";
        EXPECT_EQ(CaseHeartRate(files, diagnosis, beats), row.expected) << row.what;
    }
}

// The second marks of the time axis, by hand: second k lies at
// (k * 1000 - start) / mspp pixels (one frame a millisecond). A second past
// the right edge was marked too, and its label, pulled whole onto the
// area, stood on the last one's.
TEST(WaveViewModel, TimeMarksLieOnTheAreaAndInTheRecording)
{
    constexpr uint64_t kFrame = 24; // 12 leads
    struct Case {
        const char* what;
        uint64_t startFrame;
        uint64_t frames;
        int width;
        double mspp;
        std::vector<std::pair<int, int>> marks; // x, second
    };
    const Case cases[] = {
        {"a second on the right edge's next column",
         0,
         10000,
         800,
         10.0,
         {{100, 1}, {200, 2}, {300, 3}, {400, 4}, {500, 5}, {600, 6}, {700, 7}}},
        {"a second on the last column",
         0,
         10000,
         801,
         10.0,
         {{100, 1}, {200, 2}, {300, 3}, {400, 4}, {500, 5}, {600, 6}, {700, 7}, {800, 8}}},
        {"scrolled by a quarter second",
         250,
         10000,
         800,
         10.0,
         {{75, 1}, {175, 2}, {275, 3}, {375, 4}, {475, 5}, {575, 6}, {675, 7}, {775, 8}}},
        {"a recording shorter than the area", 0, 3500, 800, 10.0, {{100, 1}, {200, 2}, {300, 3}}},
        {"to the recording's end", 9500, 10000, 800, 10.0, {{50, 10}}},
        {"at 12.5 mm/s",
         0,
         10000,
         420,
         20.0,
         {{50, 1}, {100, 2}, {150, 3}, {200, 4}, {250, 5}, {300, 6}, {350, 7}, {400, 8}}},
        {"at 50 mm/s", 1900, 10000, 500, 5.0, {{20, 2}, {220, 3}, {420, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<int, int>> got;
        for (const TimeMark& mark : TimeMarks(c.startFrame * kFrame, c.frames * kFrame, 12, c.width, c.mspp))
            got.emplace_back(mark.x, mark.second);
        EXPECT_EQ(got, c.marks);
    }
}
