// What the HFECG windows draw, worked out by hand: the magnified beat
// window of each lead, the pixel scale, the rhythm strip's page and the
// stepping through beats and lead groups.
#include "workstation/modules/spectral/HfeReview.h"

#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/tests/support/TestFiles.h"
#include "workstation/core/CaseMemberFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

namespace {

constexpr int kLeads = 12;

// A 12-lead analysis copy whose sample of frame f in lead l is
// 2048 + (f % 1000) + 1000 l / 12 (so each value names its frame), and
// beat records with given positions per lead.
class HfeReviewCase : public ::testing::Test {
protected:
    void SetUp() override { m_paths = MakeCasePaths(m_folder.Path()); }

    static int16_t Sample(int frame, int lead) { return static_cast<int16_t>(2048 + frame % 1000 + lead * 1000 / 12); }

    void WriteSamples(int frames)
    {
        std::vector<int16_t> samples(static_cast<size_t>(frames) * kLeads);
        for (int f = 0; f < frames; ++f)
            for (int l = 0; l < kLeads; ++l)
                samples[static_cast<size_t>(f) * kLeads + l] = Sample(f, l);
        testfiles::WriteSamples(m_paths.filtered[kWilsonLeads], samples);
    }

    // One record per entry: {QRS field, position of lead 10, position of the
    // other leads}.
    void WriteBeats(const std::vector<std::array<int, 3>>& beats)
    {
        std::vector<uint8_t> bytes(beats.size() * BeatRecord::kSize);
        for (size_t b = 0; b < beats.size(); ++b) {
            BeatRecord r;
            r.m_nQrsWidth = beats[b][0];
            for (int l = 0; l < 18; ++l)
                r.m_items[l].m_nRPos = l == 10 ? beats[b][1] : beats[b][2];
            r.Encode(bytes.data() + b * BeatRecord::kSize);
        }
        testfiles::WriteBytes(m_paths.beats[kWilsonLeads], bytes);
    }

    TempFolder m_folder;
    CasePaths m_paths;
};

TEST(HfeReview, WindowIsTwiceTheQrsFieldAtMostFiveHundredFrames)
{
    const struct {
        int field, frames;
    } cases[] = {{120, 240}, {249, 498}, {250, 500}, {300, 500}, {1, 2}, {0, 0}, {-7, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(HfeWindowFrames(c.field), c.frames) << c.field;
}

TEST(HfeReview, OneMillivoltIsFortyPixelsAGainStep)
{
    // 1 mV is 444 counts of 2.25 uV: 444 x 0.09 = 39.96 pixels, cut to 39.
    EXPECT_EQ(HfeSampleY(500, 0, 2048 + 444), 500 - 39);
    // 60 mm/mV: 6 x 39.96 = 239.76.
    EXPECT_EQ(HfeSampleY(500, 5, 2048 + 444), 500 - 239);
    EXPECT_EQ(HfeSampleY(500, 1, 2048), 500);
    EXPECT_EQ(HfeSampleY(500, 0, 2048 - 444), 500 + 39);
}

TEST_F(HfeReviewCase, EachLeadsWindowSitsOnItsOwnBeatAndNeverBeforeTheFirstFrame)
{
    WriteSamples(2000);
    // Beat 0: lead 10 far from the start, the others at 100 (a 240-frame
    // window would start at -20). Beat 1: lead 10 at 100, the others at 700.
    // Beat 2: near the end of the file.
    WriteBeats({{120, 600, 100}, {120, 100, 700}, {150, 1990, 1990}});
    const std::string& ecg = m_paths.filtered[kWilsonLeads];
    const std::string& qrs = m_paths.beats[kWilsonLeads];
    struct Case {
        int beat, lead, start, count;
    } cases[] = {
        {0, 1, 0, 240},     // clamped to the recording, not 100 - 120
        {0, 10, 480, 240},  // 600 - 120
        {1, 1, 580, 240},   // its own position 700, not lead 10's
        {1, 10, 0, 240},    // 100 - 120 < 0
        {2, 11, 1840, 160}, // 1990 - 150; the file ends after 160 frames
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.beat) + "/" + std::to_string(c.lead));
        HfeBeatWindow window;
        ASSERT_TRUE(LoadHfeBeatWindow(ecg, qrs, c.beat, c.lead, kLeads, window));
        EXPECT_EQ(window.start, c.start);
        ASSERT_EQ(window.values.size(), static_cast<size_t>(c.count));
        EXPECT_EQ(window.values.front(), Sample(c.start, c.lead));
        EXPECT_EQ(window.values.back(), Sample(c.start + c.count - 1, c.lead));
    }
    HfeBeatWindow window;
    EXPECT_FALSE(LoadHfeBeatWindow(ecg, qrs, 3, 0, kLeads, window)); // no such beat
    EXPECT_FALSE(LoadHfeBeatWindow(ecg, qrs, -1, 0, kLeads, window));
    EXPECT_FALSE(LoadHfeBeatWindow(ecg, qrs, 0, kLeads, kLeads, window));
    EXPECT_FALSE(LoadHfeBeatWindow(m_folder / "missing.kdx", qrs, 0, 0, kLeads, window));
    EXPECT_TRUE(window.values.empty());
    WriteBeats({{0, 600, 600}});
    EXPECT_FALSE(LoadHfeBeatWindow(ecg, qrs, 0, 0, kLeads, window)); // zero window
}

TEST_F(HfeReviewCase, StripShowsThePageOfTenFramesAPixelThatHoldsTheBeat)
{
    // 700 pixels: 7000 frames; a beat at 12,345 lies on the page from 7000,
    // column 534, its markers at 514 and 554.
    const HfeStripPage page = HfeStripPageOf(12345, 700);
    EXPECT_EQ(page.start, 7000);
    EXPECT_EQ(page.frames, 7000);
    EXPECT_EQ(page.beatColumn, 534);
    EXPECT_EQ(HfeStripPageOf(6999, 700).start, 0);
    EXPECT_EQ(HfeStripPageOf(7000, 700).beatColumn, 0);

    // Columns: whole tens of frames read; here every frame of a ten holds
    // the same value in lead 3, so the column is that value.
    std::vector<int16_t> samples(2005 * kLeads, 2048);
    for (int f = 0; f < 2005; ++f)
        samples[static_cast<size_t>(f) * kLeads + 3] = static_cast<int16_t>(2048 + f / 10);
    testfiles::WriteSamples(m_paths.filtered[kWilsonLeads], samples);
    const std::vector<int16_t> columns =
        LoadHfeStripColumns(m_paths.filtered[kWilsonLeads], m_paths.raw[kWilsonLeads], m_paths.pace[kWilsonLeads],
                            HfeStripPageOf(1500, 150), 3, kLeads);
    // The page from frame 1500 holds 505 frames of the file: 50 columns.
    ASSERT_EQ(columns.size(), 50u);
    EXPECT_EQ(columns.front(), 2048 + 150);
    EXPECT_EQ(columns.back(), 2048 + 199);
    EXPECT_TRUE(
        LoadHfeStripColumns(m_paths.filtered[kWilsonLeads], "", "", HfeStripPageOf(1500, 150), kLeads, kLeads).empty());
}

TEST(HfeReview, BeatsStayInsideTheRecording)
{
    const struct {
        const char* text;
        int beats, beat;
    } jumps[] = {{"999", 250, 249},         {"0", 250, 0}, {"", 250, 0},
                 {"abc", 250, 0},           {"5", 250, 4}, {" 12x", 250, 11},
                 {"99999999999", 250, 249}, {"3", 0, 0}};
    for (const auto& j : jumps)
        EXPECT_EQ(HfeJumpBeat(j.text, j.beats), j.beat) << j.text;
    EXPECT_EQ(HfeClampBeat(5000, 800), 799);
    EXPECT_EQ(HfeClampBeat(-3, 800), 0);
    EXPECT_EQ(HfeClampBeat(4, 0), 0);
}

TEST(HfeReview, LeadGroupsStepByThreeUpToTheLastSix)
{
    const struct {
        int leads;
        std::vector<int> offsets; // reached by Next Group from 0
    } cases[] = {{12, {0, 3, 6}}, {15, {0, 3, 6, 9}}, {18, {0, 3, 6, 9, 12}}, {6, {0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leads);
        std::vector<int> reached {0};
        for (int offset = 0; HfeHasNextGroup(offset, c.leads);) {
            offset = HfeNextGroup(offset, c.leads);
            reached.push_back(offset);
        }
        EXPECT_EQ(reached, c.offsets);
        const int last = reached.back();
        EXPECT_EQ(HfeNextGroup(last, c.leads), last);
        EXPECT_FALSE(HfeHasPreviousGroup(0, c.leads));
        if (c.leads > 6) {
            EXPECT_TRUE(HfeHasPreviousGroup(last, c.leads));
            EXPECT_EQ(HfePreviousGroup(last, c.leads), last - 3);
        }
    }
    // 12 leads at offset 6: pane 5 shows lead 11 (V6).
    EXPECT_EQ(HfeNextGroup(HfeNextGroup(0, 12), 12) + 5, 11);
}

TEST(HfeReview, StatisticsColumnsShareTheWidth)
{
    // 600 pixels, 12 leads: 60, twelve of (600 - 120 - 12) / 12 = 39, 60.
    std::vector<int> expected(14, 39);
    expected.front() = expected.back() = 60;
    EXPECT_EQ(HfeStatColumnWidths(600, 12), expected);
    EXPECT_TRUE(HfeStatColumnWidths(600, 0).empty());
    // A kind column of 90 pixels: the leads share 600 - 90 - 60 - 12.
    expected.assign(14, 36);
    expected.front() = 90;
    expected.back() = 60;
    EXPECT_EQ(HfeStatColumnWidths(600, 12, 90), expected);
    EXPECT_EQ(HfeGainCaption(1, "mm/mV"), "20 mm/mV");
    EXPECT_EQ(HfeGainCaption(5, "mm/mV"), "60 mm/mV");
}

} // namespace
