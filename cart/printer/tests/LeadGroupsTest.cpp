// Which frames each lead group of an automatic page shows, and which
// layout and group length the review screen prints a record of a given
// length in, and the print the recording screen starts for a print mode.
// Expected ranges are worked out by hand: a group of N frames, the rhythm
// strip's 324-frame gap between two groups (or the longer gap a slow
// speed's names ask for), and a recording of F frames that every group
// has to fit in.
#include "cart/base/Settings.h"
#include "cart/printer/LeadGroups.h"
#include "cart/printer/PrintTask.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Range {
    int first;
    int frames;
};

struct PlanCase {
    int cols;
    bool strip;
    int sync;
    int wanted;
    int available;
    int groupFrames;         // expected
    int pageFrames;          // expected
    std::vector<int> firsts; // expected first frame of each group
    int askedGap = 324;      // the strip's gap the page asks for
    int gapFrames = 324;     // expected (strip pages)
};

std::string Name(const PlanCase& c)
{
    std::ostringstream out;
    out << c.cols << " columns" << (c.strip ? " with strip" : "") << " sync " << c.sync << " asking " << c.wanted
        << " of " << c.available;
    return out.str();
}

TEST(LeadGroupPlan, EveryGroupTakesTheFramesItsSyncModeGivesWithinTheRecording)
{
    const PlanCase cases[] = {
        // 4x3: three groups of four rows; sync 0 all frames 0..2999, sync 1
        // 0, 3000, 6000.
        {3, false, 0, 3000, 20000, 3000, 3000, {0, 0, 0}},
        {3, false, 1, 3000, 20000, 3000, 9000, {0, 3000, 6000}},
        // 3x4 of a 10-s record, sync 1: 4 x 3000 do not fit, 10000 / 4 do.
        {4, false, 1, 3000, 10000, 2500, 10000, {0, 2500, 5000, 7500}},
        // Sync 0 needs one group's frames only.
        {4, false, 0, 3000, 10000, 3000, 3000, {0, 0, 0, 0}},
        // A record shorter than a group: the groups end with it.
        {2, false, 0, 3000, 2000, 2000, 2000, {0, 0}},
        // 2x6+1 of a 10-s record: 6 N + 5 x 324 <= 10000 gives N = 1396.
        {6, true, 0, 3000, 10000, 1396, 6 * 1396 + 5 * 324, {0, 0, 0, 0, 0, 0}},
        {6, true, 1, 3000, 10000, 1396, 6 * 1396 + 5 * 324, {0, 1720, 3440, 5160, 6880, 8600}},
        // 4x3+1 with room: the strip runs 3 x 3000 + 2 x 324.
        {3, true, 1, 3000, 30000, 3000, 9648, {0, 3324, 6648}},
        {3, true, 0, 3000, 30000, 3000, 9648, {0, 0, 0}},
        // 1x12 (twelve one-row groups) in sync 1.
        {12,
         false,
         1,
         1000,
         30000,
         1000,
         12000,
         {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000}},
        // The strip's gaps alone do not fit: nothing to print.
        {6, true, 0, 3000, 1500, 0, 0, {0, 0, 0, 0, 0, 0}},
        // No limit: the page the groups ask for.
        {2, true, 1, 2500, -1, 2500, 5324, {0, 2824}},
        // A gap of 1750 (the names' paper at 5 mm/s) on a 10-s record: the
        // groups keep the 1396 frames of the 324-frame gaps, the gaps take
        // what is left, (10000 - 6 x 1396) / 5 = 324.
        {6, true, 0, 3000, 10000, 1396, 6 * 1396 + 5 * 324, {0, 0, 0, 0, 0, 0}, 1750, 324},
        {6, true, 1, 3000, 10000, 1396, 6 * 1396 + 5 * 324, {0, 1720, 3440, 5160, 6880, 8600}, 1750, 324},
        // 3x4+1: (10000 - 3 x 324) / 4 = 2257, gaps (10000 - 4 x 2257) / 3.
        {4, true, 1, 3000, 10000, 2257, 4 * 2257 + 3 * 324, {0, 2581, 5162, 7743}, 1750, 324},
        // 4x3+1 asking 3 s: the groups fit whole, the gaps get 1000 / 2.
        {3, true, 1, 3000, 10000, 3000, 10000, {0, 3500, 7000}, 1750, 500},
        // Room for the whole gaps: as asked.
        {3, true, 1, 3000, 20000, 3000, 12500, {0, 4750, 9500}, 1750, 1750},
        // Nothing to give: the gaps at 324, the groups shorter.
        {6, true, 0, 3000, 1500, 0, 0, {0, 0, 0, 0, 0, 0}, 1750, 324},
    };
    for (const PlanCase& c : cases) {
        const LeadGroupPlan plan = PlanLeadGroups(c.cols, c.strip, c.sync, c.wanted, c.available, c.askedGap);
        EXPECT_EQ(plan.gapFrames, c.strip ? c.gapFrames : 0) << Name(c);
        EXPECT_EQ(plan.groupFrames, c.groupFrames) << Name(c);
        EXPECT_EQ(plan.frames, c.pageFrames) << Name(c);
        EXPECT_EQ(plan.stripFrames, c.strip ? c.pageFrames : 0) << Name(c);
        ASSERT_EQ(plan.cols, c.cols) << Name(c);
        ASSERT_EQ(plan.rows, 12 / c.cols) << Name(c);
        int lead = 0;
        for (int g = 0; g < c.cols; ++g) {
            const LeadGroup& group = plan.groups[g];
            EXPECT_EQ(group.firstLead, lead) << Name(c) << " group " << g;
            EXPECT_EQ(group.rows, 12 / c.cols) << Name(c) << " group " << g;
            EXPECT_EQ(group.firstFrame, c.firsts[static_cast<size_t>(g)]) << Name(c) << " group " << g;
            EXPECT_EQ(group.frames, c.groupFrames) << Name(c) << " group " << g;
            if (c.available >= 0) {
                EXPECT_LE(group.firstFrame + group.frames, c.available) << Name(c) << " group " << g;
            }
            lead += 12 / c.cols;
        }
        EXPECT_EQ(lead, 12) << Name(c) << ": every lead in a group";
    }
}

// The review's print key: strip lengths by the record's length and the
// layouts a short record falls back from.
TEST(StoredPrintChoice, ShortRecordsGetShorterGroupsOrTheSixByTwoLayout)
{
    struct Case {
        int style;
        int frames;
        int printlength;
        int sync;
        int expectedStyle;
        int expectedSubDots;
        bool expectedSynchronous;
    };
    const Case cases[] = {
        // "Auto 6x2+1" on a 5-s record: 6x2 of 3 s, synchronous.
        {0, 5000, 0, 1, 1, 3000, true},
        // "Auto 2x6+1" on a 10-s record is shorter than its 18 s.
        {6, 10000, 0, 0, 1, 3000, true},
        // "Auto 1x12" in sync 1 on a 10-s record: 6x2 of the whole 10 s.
        {8, 10000, 0, 1, 1, 10000, true},
        // "Auto 1x12" in sync 1 on 20 s: a group of 20000 / 12 in whole
        // seconds.
        {8, 20000, 0, 1, 8, 1000, false},
        // "Auto 4x3" in sync 1 on 7.5 s: 7000 / 3 in whole seconds.
        {3, 7500, 0, 1, 3, 2000, false},
        // "Auto 4x3" in sync 0: the strip limit whatever the length.
        {3, 7500, 0, 0, 3, 3000, false},
        // "Auto 6x2+1" with 15-s groups (printlength 6) on 20 s: its half,
        // 10000, in whole seconds (tens kept).
        {0, 20000, 6, 0, 0, 10000, false},
        {0, 26000, 6, 0, 0, 13000, false},
        // Long enough: the strip limit.
        {2, 40000, 0, 0, 2, 3000, false},
        // "Rhythm 3" (3 lines of 10 s) on a 20-s record falls back.
        {13, 20000, 0, 0, 1, 3000, true},
        {13, 30000, 0, 0, 13, 10000, false},
    };
    for (const Case& c : cases) {
        g_Settings = DeviceSettings();
        g_Settings.printlength = c.printlength;
        g_Settings.printsyncmode = c.sync;
        const StoredPrintChoice choice = ChooseStoredPrint(c.style, c.frames);
        EXPECT_EQ(choice.style, c.expectedStyle) << "style " << c.style << " on " << c.frames;
        EXPECT_EQ(choice.subDots, c.expectedSubDots) << "style " << c.style << " on " << c.frames;
        EXPECT_EQ(choice.synchronous, c.expectedSynchronous) << "style " << c.style << " on " << c.frames;
    }
    g_Settings = DeviceSettings();
}

// The recording screen's Print for every print mode: "Rhythm n" prints n
// lines of the rhythm length (printrlength: 10 .. 30 s), the automatic
// layouts groups of the automatic length (printlength), the manual print
// runs on. With printlength 5 (10 s) and printrlength 4 (30 s) "Rhythm 2"
// takes 60000 frames (it once took 2 x 10000).
TEST(LivePrintChoice, EveryPrintModeTakesTheLengthsOfItsKind)
{
    static constexpr int kAuto[] = {3000, 4000, 5000, 6000, 8000, 10000, 15000, 20000, 25000};
    static constexpr int kRhythm[] = {10000, 15000, 20000, 25000, 30000};
    // Columns of the automatic modes 1 .. 9 and whether they have the strip.
    static constexpr int kColumns[] = {2, 2, 3, 3, 4, 4, 6, 6, 12};
    for (const auto& [printlength, printrlength] : {std::pair {0, 0}, {5, 4}, {8, 2}}) {
        g_Settings = DeviceSettings();
        g_Settings.printlength = printlength;
        g_Settings.printrlength = printrlength;
        const int l = kAuto[printlength];
        const int r = kRhythm[printrlength];
        for (int mode = 0; mode <= kPrintStyles; ++mode) {
            const LivePrintChoice choice = ChooseLivePrint(mode, 4);
            const std::string name = "mode " + std::to_string(mode) + " printlength " + std::to_string(printlength) +
                                     " printrlength " + std::to_string(printrlength);
            if (mode == 0) {
                EXPECT_EQ(choice.kind, kPrintManual) << name;
                EXPECT_EQ(choice.dots, 0) << name;
            } else if (mode >= 10) {
                EXPECT_EQ(choice.kind, kPrintRhythm) << name;
                EXPECT_EQ(choice.style, mode - 1) << name;
                EXPECT_EQ(choice.subDots, r) << name;
                EXPECT_EQ(choice.dots, r * (17 - mode)) << name;
            } else {
                const int cols = kColumns[mode - 1];
                const bool strip = mode % 2 == 1 && mode < 9;
                EXPECT_EQ(choice.kind, kPrintAuto) << name;
                EXPECT_EQ(choice.style, mode - 1) << name;
                EXPECT_EQ(choice.subDots, l) << name;
                // Groups of the strip page follow one another with the
                // gaps the names ask for at 25 mm/s.
                EXPECT_EQ(choice.dots, strip ? cols * l + (cols - 1) * StripGapFrames(4) : l) << name;
            }
        }
    }
    g_Settings = DeviceSettings();
}

} // namespace
