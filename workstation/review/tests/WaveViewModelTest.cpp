#include "platform/AtomicFile.h"
#include "platform/tests/TempFolder.h"
#include "workstation/review/WaveViewModel.h"

#include <gtest/gtest.h>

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
