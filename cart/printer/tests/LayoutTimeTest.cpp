// Every lead of every column layout reaches the paper with the frames its
// sync mode gives it: with 0 every group shows the first group's frames,
// with 1 the groups follow one another (on a page with a rhythm strip, in
// the strip's time). The groups' frames are worked out by hand from the
// group length, the strip's gaps (the frames the plan gives the next
// group's lead-in at the speed, or what a short recording leaves them)
// and the recording's length.
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/printer/LeadGroups.h"
#include "cart/printer/PaperRender.h"
#include "cart/printer/StoredCaseBuffers.h"
#include "cart/printer/tests/PaperMarkers.h"
#include "cart/printer/tests/SyntheticCase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

struct TimeCase {
    const char* name;
    PaperLayout layout;
    int cols;
    bool stored;
    int sync;
    int speed;
    int recordFrames;
    int wanted;
    int start;
    // Worked out by hand.
    int groupFrames;
    std::vector<int> firsts; // each group's first frame, from the page's first
    int expectedStart;       // the page's first frame in the case
    int gapFrames = -1;      // the strip's frames between two groups (-1: the names' gap)
};

class LayoutTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        g_Settings.printarrange = 1;
    }
    void TearDown() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        g_nPrintStart = 0;
    }

    void Check(const TimeCase& c)
    {
        const std::string name = c.name;
        CartFolder folder;
        const std::string base = synthetic::CaseIn(folder.Program("archive"));
        synthetic::WriteMarkerCase(base, c.recordFrames);
        g_Settings.printsyncmode = c.sync;
        PaperOptions options;
        options.layout = c.layout;
        options.columns = c.cols;
        options.speed = c.speed;
        options.gain = 2;
        options.subDots = c.wanted;
        options.storedCase = c.stored;
        options.start = c.start;
        std::vector<uint8_t> paper;
        ASSERT_EQ(RenderCasePaper(base, options, &paper), 0) << name;
        if (c.stored) {
            EXPECT_EQ(g_nPrintStart, c.expectedStart) << name << ": the page's first frame";
        }
        std::filesystem::create_directories(ARTIFACT_DIR);
        WritePaperPng(std::string(ARTIFACT_DIR) + "/cart-print-time-" + name + ".png", paper);
        paper_markers::PageTime page;
        page.cols = c.cols;
        page.strip = c.layout == PaperLayout::AutoRhythm;
        page.speed = c.speed;
        page.caseFrames = c.recordFrames;
        page.pageStart = c.expectedStart;
        page.groupFrames = c.groupFrames;
        page.firsts = c.firsts;
        page.gapFrames = c.gapFrames;
        paper_markers::ExpectPageTime(paper, page, name);
    }
};

TEST_F(LayoutTime, EveryLeadOfEveryLayoutShowsTheFramesOfItsSyncMode)
{
    const std::vector<int> two = {0, 0};
    const std::vector<int> three = {0, 0, 0};
    const std::vector<int> four = {0, 0, 0, 0};
    const std::vector<int> six = {0, 0, 0, 0, 0, 0};
    const std::vector<int> twelve(12, 0);
    // With the strip, group c starts at c x (group + gap).
    const int gap = StripGapFrames(4);
    auto strip = [gap](int cols, int group) {
        std::vector<int> firsts;
        for (int c = 0; c < cols; ++c)
            firsts.push_back(c * (group + gap));
        return firsts;
    };
    // A 12-s recording does not hold six groups of 2x6+1 of 3000 and the
    // names' five gaps: the groups keep (12000 - 5 x 324) / 6 frames as
    // with gaps of 324, the gaps take the rest, (12000 - 6 x 1730) / 5 =
    // 324, the strip standing still over the rest of the names' paper.
    const int shortGroup = (12000 - 5 * 324) / 6;
    auto shortStrip = [shortGroup](int cols) {
        std::vector<int> firsts;
        for (int c = 0; c < cols; ++c)
            firsts.push_back(c * (shortGroup + 324));
        return firsts;
    };
    const TimeCase cases[] = {
        // Live layouts (frames from the recording's start), 25 mm/s,
        // groups of 2500 frames on a 25-s recording.
        {"auto-6x2-sync0", PaperLayout::Auto, 2, false, 0, 4, 25000, 2500, 0, 2500, two, 0},
        {"auto-6x2-sync1", PaperLayout::Auto, 2, false, 1, 4, 25000, 2500, 0, 2500, {0, 2500}, 0},
        {"auto-4x3-sync0", PaperLayout::Auto, 3, false, 0, 4, 25000, 2500, 0, 2500, three, 0},
        {"auto-4x3-sync1", PaperLayout::Auto, 3, false, 1, 4, 25000, 2500, 0, 2500, {0, 2500, 5000}, 0},
        {"auto-3x4-sync0", PaperLayout::Auto, 4, false, 0, 4, 25000, 2500, 0, 2500, four, 0},
        {"auto-3x4-sync1", PaperLayout::Auto, 4, false, 1, 4, 25000, 2500, 0, 2500, {0, 2500, 5000, 7500}, 0},
        {"auto-2x6-sync0", PaperLayout::Auto, 6, false, 0, 4, 25000, 2500, 0, 2500, six, 0},
        {"auto-2x6-sync1",
         PaperLayout::Auto,
         6,
         false,
         1,
         4,
         25000,
         2500,
         0,
         2500,
         {0, 2500, 5000, 7500, 10000, 12500},
         0},
        {"auto-1x12-sync0", PaperLayout::Auto, 12, false, 0, 4, 25000, 2500, 0, 2500, twelve, 0},
        // Twelve groups of 2500 would need 30 s: 25000 / 12 = 2083 each.
        {"auto-1x12-sync1",
         PaperLayout::Auto,
         12,
         false,
         1,
         4,
         25000,
         2500,
         0,
         2083,
         {0, 2083, 4166, 6249, 8332, 10415, 12498, 14581, 16664, 18747, 20830, 22913},
         0},
        // With the strip, the groups keep to the strip's time.
        {"strip-6x2-sync0", PaperLayout::AutoRhythm, 2, false, 0, 4, 25000, 2500, 0, 2500, two, 0},
        {"strip-6x2-sync1", PaperLayout::AutoRhythm, 2, false, 1, 4, 25000, 2500, 0, 2500, strip(2, 2500), 0},
        {"strip-4x3-sync0", PaperLayout::AutoRhythm, 3, false, 0, 4, 25000, 2500, 0, 2500, three, 0},
        {"strip-4x3-sync1", PaperLayout::AutoRhythm, 3, false, 1, 4, 25000, 2500, 0, 2500, strip(3, 2500), 0},
        {"strip-3x4-sync1", PaperLayout::AutoRhythm, 4, false, 1, 4, 25000, 2500, 0, 2500, strip(4, 2500), 0},
        {"strip-2x6-sync0", PaperLayout::AutoRhythm, 6, false, 0, 4, 25000, 2500, 0, 2500, six, 0},
        {"strip-2x6-sync1", PaperLayout::AutoRhythm, 6, false, 1, 4, 25000, 2500, 0, 2500, strip(6, 2500), 0},
        // A 10-s recording: 3x4 in sync 1 takes 10000 / 4 a group. A 12-s
        // one: 2x6+1 as above, its strip 12000.
        {"short-auto-3x4-sync1", PaperLayout::Auto, 4, false, 1, 4, 10000, 3000, 0, 2500, {0, 2500, 5000, 7500}, 0},
        {"short-strip-2x6-sync0", PaperLayout::AutoRhythm, 6, false, 0, 4, 12000, 3000, 0, shortGroup, six, 0, 324},
        {"short-strip-2x6-sync1", PaperLayout::AutoRhythm, 6, false, 1, 4, 12000, 3000, 0, shortGroup, shortStrip(6), 0,
         324},
        // The same at 5 mm/s, where the names' gaps are longer still.
        {"slow-short-strip-2x6-sync1", PaperLayout::AutoRhythm, 6, false, 1, 0, 12000, 3000, 0, shortGroup,
         shortStrip(6), 0, 324},
        // 5 mm/s: 0.64 lines a frame in every group.
        {"slow-auto-4x3-sync1", PaperLayout::Auto, 3, false, 1, 0, 25000, 2500, 0, 2500, {0, 2500, 5000}, 0},
        // Stored cases from a start inside the case.
        {"stored-auto-4x3-sync0", PaperLayout::Auto, 3, true, 0, 4, 25000, 2500, 2000, 2500, three, 2000},
        {"stored-auto-4x3-sync1", PaperLayout::Auto, 3, true, 1, 4, 25000, 2500, 2000, 2500, {0, 2500, 5000}, 2000},
        {"stored-strip-4x3-sync0", PaperLayout::AutoRhythm, 3, true, 0, 4, 25000, 2500, 2000, 2500, three, 2000},
        {"stored-strip-4x3-sync1", PaperLayout::AutoRhythm, 3, true, 1, 4, 25000, 2500, 2000, 2500, strip(3, 2500),
         2000},
        // A start too late for the page: back to 25000 - (4 x 2500 + 3 x
        // gap).
        {"stored-late-strip-3x4-sync1", PaperLayout::AutoRhythm, 4, true, 1, 4, 25000, 2500, 20000, 2500,
         strip(4, 2500), 25000 - (4 * 2500 + 3 * gap)},
        {"stored-short-strip-2x6-sync1", PaperLayout::AutoRhythm, 6, true, 1, 4, 12000, 3000, 0, shortGroup,
         shortStrip(6), 0, 324},
        {"stored-short-auto-3x4-sync1",
         PaperLayout::Auto,
         4,
         true,
         1,
         4,
         10000,
         3000,
         0,
         2500,
         {0, 2500, 5000, 7500},
         0},
        // 5 mm/s in sync 1: a dropped sample skips its frame as on the live
        // page, so the paper keeps its time scale.
        {"stored-slow-auto-4x3-sync1", PaperLayout::Auto, 3, true, 1, 0, 25000, 2500, 0, 2500, {0, 2500, 5000}, 0},
    };
    for (const TimeCase& c : cases)
        Check(c);
}

} // namespace

namespace {

// A rhythm page's lines follow one another in time. Three lines of 5000
// frames do not fit in 10 s: each takes 10000 / 3 = 3333, and the last
// ends with the recording rather than running on at rest.
TEST_F(LayoutTime, RhythmLinesFollowOneAnotherWithinTheRecording)
{
    CartFolder folder;
    const std::string base = synthetic::CaseIn(folder.Program("archive"));
    synthetic::WriteMarkerCase(base, 10000);
    for (const bool stored : {false, true}) {
        const std::string name = stored ? "stored rhythm" : "live rhythm";
        PaperOptions options;
        options.layout = PaperLayout::Rhythm;
        options.strips = 3;
        options.rhythmLead = 1;
        options.speed = 4;
        options.gain = 2;
        options.subDots = 5000;
        options.storedCase = stored;
        std::vector<uint8_t> paper;
        ASSERT_EQ(RenderCasePaper(base, options, &paper), 0) << name;
        // The lines share the trace area as rows do.
        for (int k = 0; k < 3; ++k) {
            const std::vector<int> window = paper_markers::WindowMarkers(10000, k * 3333, 3333, name);
            paper_markers::ExpectRow(paper_markers::MarkerLines(paper, paper_markers::RowBaseline(k, 3)), {window},
                                     paper_markers::LinesPerFrame(4), name + ", line " + std::to_string(k));
        }
        const int lastLine = paper_markers::RowBaseline(2, 3);
        const std::vector<int> last = paper_markers::WindowMarkers(10000, 6666, 3333, name);
        const std::vector<long> seen = paper_markers::MarkerLines(paper, lastLine);
        ASSERT_FALSE(seen.empty()) << name;
        const double expectedEnd = (3333 - last.front()) * paper_markers::LinesPerFrame(4);
        EXPECT_NEAR(static_cast<double>(paper_markers::LastTraceLine(paper, lastLine) - seen.front()), expectedEnd,
                    6 + expectedEnd * 0.003)
            << name << ": the last line's end";
    }
}

} // namespace
