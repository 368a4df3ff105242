#include "platform/AtomicFile.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/review/BestSegment.h"
#include "workstation/review/CaliperSession.h"
#include "workstation/review/ReviewModel.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(CaliperSession, MovedPointsAreSavedOnConfirmAndTheStripIsWrittenOnClose)
{
    TempFolder folder;
    const std::string caseFolder = MakeAnalysedCase(folder, "0000001", 12);
    ASSERT_FALSE(caseFolder.empty());
    const CasePaths paths = MakeCasePaths(caseFolder);
    ASSERT_TRUE(WriteStripPosition(paths.ecgPos, 48));
    // What the user typed in the modules outlives the new measurement.
    ASSERT_TRUE(WriteFileAtomically(paths.stle, std::string("\x05\0\0\0typed", 9)));
    ASSERT_TRUE(WriteFileAtomically(paths.pacePm, std::string(128, '\x01')));
    std::string before;
    ASSERT_EQ(ReadWholeFile(paths.diagnose[0], before), FileReadResult::Ok);

    {
        CCaliperSession session;
        EXPECT_FALSE(session.Open(paths, 0, AnalysisSettings {}, InterpretationSettings {}));
        ASSERT_TRUE(session.Open(paths, 10, AnalysisSettings {}, InterpretationSettings {}));
        ASSERT_TRUE(session.HasWilson());
        EXPECT_FALSE(session.HasFrank());
        // A moved marker makes every point even and stays inside the window.
        session.DragMarker(3, session.MarkerColumn(3) + 10);
        const GlobalMeasure& g = session.Shown().global;
        for (int v : {g.m_nPOn, g.m_nPOff, g.m_nQrsOn, g.m_nQrsOff, g.m_nTOn, g.m_nTOff})
            EXPECT_EQ(v % 2, 0);
        session.DragMarker(5, 100000);
        EXPECT_EQ(session.MarkerColumn(5), session.EndColumn());
        session.DragMarker(5, session.MarkerColumn(4) + 140);
        const int qrsOff = g.m_nQrsOff;
        // Cancelling (no Confirm) leaves the diagnosis file as it was.
        session.Close();
        std::string after;
        ASSERT_EQ(ReadWholeFile(paths.diagnose[0], after), FileReadResult::Ok);
        EXPECT_EQ(after, before);

        std::filesystem::remove(paths.hrv);
        ASSERT_TRUE(session.Confirm());
        EXPECT_TRUE(session.SaveFailures().empty());
        EXPECT_FALSE(std::filesystem::exists(paths.ecgPos)); // the strip of the old measurement went
        // The modules' results were made again from the new measurement.
        EXPECT_TRUE(std::filesystem::exists(paths.hrv));
        EXPECT_TRUE(std::filesystem::exists(paths.qt));
        std::string stle;
        ASSERT_EQ(ReadWholeFile(paths.stle, stle), FileReadResult::Ok);
        ASSERT_EQ(stle.size(), 9u);
        EXPECT_EQ(stle.substr(4), "typed"); // the selection follows its beat
        std::string pacemaker;
        ASSERT_EQ(ReadWholeFile(paths.pacePm, pacemaker), FileReadResult::Ok);
        EXPECT_EQ(pacemaker, std::string(128, '\x01')); // not a paced case: not analysed, not lost
        session.Close();
        uint64_t strip = 1;
        ASSERT_TRUE(ReadStripPosition(paths.ecgPos, strip));
        EXPECT_EQ(strip % 24, 0u);
        CReviewModel model;
        ASSERT_TRUE(model.Open(paths, 12, ReviewSettings {}));
        EXPECT_EQ(model.m_global.m_nQrsOff, qrsOff);
    }
}

TEST(CaliperSession, LeadCountOfTheSampleFashion)
{
    EXPECT_EQ(CCaliperSession::WilsonLeadCount(11), 12);
    EXPECT_EQ(CCaliperSession::WilsonLeadCount(20), 15);
    EXPECT_EQ(CCaliperSession::WilsonLeadCount(31), 18);
    EXPECT_EQ(CCaliperSession::WilsonLeadCount(1), 0);
    EXPECT_EQ(CCaliperSession::WilsonLeadCount(45), 0);
}

// The intervals the markers give, from hand-placed wave points: P-R runs
// from P onset (not P offset) to QRS onset, QT from QRS onset to T offset,
// all in 2-ms pixel columns.
TEST(CaliperSession, IntervalsComeFromTheMarkersAndPrStartsAtPOnset)
{
    CCaliperSession session;
    GlobalMeasure& g = session.Shown().global;
    g.m_nPOn = 200;
    g.m_nPOff = 300;
    g.m_nQrsOn = 360;
    g.m_nQrsOff = 450;
    g.m_nTOn = 520;
    g.m_nTOff = 760;
    int intervals[6];
    session.MarkerIntervals(intervals);
    // P 300-200, P-R 360-200, QRS 450-360, ST 520-450, T 760-520, QT 760-360.
    EXPECT_EQ(std::vector<int>(intervals, intervals + 6), (std::vector<int> {100, 160, 90, 70, 240, 400}));
    g.m_nPOff = g.m_nPOn; // no P wave: no P-R either
    session.MarkerIntervals(intervals);
    EXPECT_EQ(intervals[0], -1);
    EXPECT_EQ(intervals[1], -1);
}

// The drawn window ends 400 samples after its start plus five sixths of the
// mean RR, that part capped at 600 samples; it starts 10 samples before P
// onset only when five sixths of the RR are under 400.
TEST(CaliperSession, DrawnWindowIsCappedAtSixHundredSamples)
{
    struct Case {
        int meanRR, endColumn;
    } cases[] = {
        {1200, (600 + 400) / 2}, // 1000 capped at 600
        {720, (600 + 400) / 2},  // exactly 600
        {719, (599 + 400) / 2},  // 599
        {600, (500 + 400) / 2},
        // A damaged diagnosis file's RR: five times it passed int32
        // (undefined behaviour); taken wide it is capped like any other.
        {INT32_MAX, (600 + 400) / 2},
    };
    for (const Case& c : cases) {
        CCaliperSession session;
        session.Shown().meanRR = c.meanRR;
        EXPECT_EQ(session.EndColumn(), c.endColumn) << c.meanRR;
        EXPECT_EQ(session.FirstColumn(), 0) << c.meanRR; // P onset 0: max(0, -10) / 2
    }
}
