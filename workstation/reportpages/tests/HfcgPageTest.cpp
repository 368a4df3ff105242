// The HFCG page: which leads each page of 12, 15 and 18 leads carries, the
// cells of a part that does not fit the 12-lead layout, each lead's QRS
// window on its own beat position, the marks of the beat, and a beat index
// that the case's beats do not hold.
#include "platform/tests/TempFolder.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/reportpages/CPrintPages.h"
#include "workstation/reportpages/tests/RecordingDC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

using box_test::RecordingDC;
using HfcgPage = CPrint<CReportDC>::HfcgPage;

constexpr int kLeads = 12;

// A 12-lead case of 3000 frames, every lead's sample of frame f being
// 2048 + f % 1000, and `beats` beats: QRS field 60 (a 120-frame window),
// lead 10 at frame 1500, every other lead at frame 50.
class HfcgCase {
public:
    explicit HfcgCase(int beats)
    {
        std::vector<int16_t> samples(3000 * kLeads);
        for (int f = 0; f < 3000; ++f)
            for (int l = 0; l < kLeads; ++l)
                samples[static_cast<size_t>(f) * kLeads + l] = static_cast<int16_t>(2048 + f % 1000);
        Write(CaseMember::kFiltered[0], samples.data(), samples.size() * 2);
        std::vector<uint8_t> records(static_cast<size_t>(beats) * BeatRecord::kSize);
        for (int b = 0; b < beats; ++b) {
            BeatRecord r;
            r.m_nQrsWidth = 60;
            for (int l = 0; l < 18; ++l)
                r.m_items[l].m_nRPos = l == 10 ? 1500 : 50;
            r.Encode(records.data() + static_cast<size_t>(b) * BeatRecord::kSize);
        }
        Write(CaseMember::kBeats[0], records.data(), records.size());
        uint8_t summary[CaseSummary::kSize];
        CaseSummary {3, beats, 60}.Encode(summary);
        Write(CaseMember::kSummary[0], summary, sizeof summary);
    }
    PrintContext Context() const
    {
        PrintContext context;
        context.caseFolder = m_folder.Path();
        return context;
    }

private:
    void Write(const std::string& member, const void* data, size_t bytes)
    {
        std::ofstream(m_folder / member, std::ios::binary)
            .write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
    }
    TempFolder m_folder;
};

HfcgPage PageData(int beats, int beatIndex)
{
    HfcgPage data;
    data.beatIndex = beatIndex;
    data.gainStep = 1;
    data.counts.assign(3 * (kLeads + 1), 0);
    data.flags.assign(static_cast<size_t>(beats) * kLeads, 0);
    data.conclusion = "Notching in aVL.";
    data.leadCount = kLeads;
    return data;
}

const ReportRect kPage {0, 0, 4950, 7008};

TEST(HfcgPage, LeadsOfEachPage)
{
    CPrint<CReportDC> print;
    const struct {
        int leads, currentPage, pageValue;
        int part, first, last;
    } cases[] = {
        {12, 1, 1, 12, 0, 11}, {12, 2, 1, 12, 0, 11},  // one page whatever is asked
        {15, 1, 1, 9, 0, 8},   {15, 2, 1, 9, 9, 14},   // part A 9 leads, part B 6
        {18, 1, 1, 12, 0, 11}, {18, 2, 1, 12, 12, 17}, //
        {18, 3, 3, 12, 0, 11},                         // quick print slot 3
        {0, 1, 1, 0, 0, -1},
    };
    for (const auto& c : cases) {
        int first = -5, last = -5;
        EXPECT_EQ(print.GetHfcgLeadRange(c.leads, c.currentPage, first, last, c.pageValue), c.part) << c.leads;
        EXPECT_EQ(first, c.first) << c.leads << " page " << c.currentPage;
        EXPECT_EQ(last, c.last) << c.leads << " page " << c.currentPage;
    }
}

TEST(HfcgPage, PartBOf18LeadsKeepsPartAsCellsAndPutsTheTailBelow)
{
    CPrint<CReportDC> print;
    std::vector<ReportRect> a, b;
    ASSERT_EQ(print.LayoutLeadCells(nullptr, kPage, false, 12, 12, &a), 1);
    ASSERT_EQ(print.LayoutLeadCells(nullptr, kPage, true, 12, 8, &b), 1);
    ASSERT_EQ(a.size(), 12u);
    ASSERT_EQ(b.size(), 8u);
    // Rows of three, the same cell size on both pages.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(b[i].Width(), a[0].Width());
        EXPECT_EQ(b[i].Height(), a[0].Height());
        EXPECT_EQ(b[i].left, a[i % 3].left);
        EXPECT_EQ(b[i].top, a[0].top + (i / 3) * a[0].Height());
    }
    EXPECT_EQ(a[11].top, a[0].top + 3 * a[0].Height());
    // The table and the conclusion: 40 units below the last row, one above
    // the other, as wide as the three columns.
    EXPECT_EQ(b[6].top, b[5].bottom + 40);
    EXPECT_EQ(b[6].bottom, b[7].top);
    EXPECT_EQ(b[6].left, b[0].left);
    EXPECT_EQ(b[6].right, b[2].right);
    // Too few leads for a row: no cells.
    std::vector<ReportRect> none;
    EXPECT_EQ(print.LayoutLeadCells(nullptr, kPage, true, 2, 4, &none), 0);
}

TEST(HfcgPage, EachLeadsWindowStartsAtItsOwnBeatNeverBeforeTheRecording)
{
    HfcgCase c(4);
    CPrint<CReportDC> print(c.Context());
    RecordingDC dc;
    HfcgPage data = PageData(4, 2);
    data.flags[2 * kLeads + 4] = 5; // aVL: notching and beading
    print.DrawHfcgPages(&dc, 1, data, kPage, 0);
    const auto traces = dc.Traces();
    ASSERT_EQ(traces.size(), static_cast<size_t>(kLeads));

    PageRegions regions {};
    print.LayoutPage(5, regions, nullptr, kPage, 12, 0);
    // Lead II's beat lies at frame 50, its 120-frame window would start at
    // -10: it starts at frame 0, whose sample is the baseline 2048, and
    // rises (gain 20 mm/mV) 2 x 5.91 x 0.09 units a frame.
    const ReportRect& cell = regions[1];
    const int cy = (cell.top + cell.bottom) / 2, cx = (cell.left + cell.right) / 2;
    const auto& trace = traces[1];
    ASSERT_EQ(trace.size(), 120u);
    for (size_t i = 0; i < trace.size(); ++i) {
        EXPECT_EQ(trace[i].y, cy - static_cast<int>(std::trunc(2 * (118.2 / 20 * (i * 0.09))))) << i;
        EXPECT_EQ(trace[i].x, cx - static_cast<int>(std::trunc((60 - static_cast<int>(i)) * 5.91f))) << i;
    }

    // The marks of aVL's cell, 8 and 2 x 25 units above its bottom.
    const ReportRect& avl = regions[4];
    const auto* notching = dc.FindText("Notching");
    const auto* beading = dc.FindText("Beading");
    ASSERT_NE(notching, nullptr);
    ASSERT_NE(beading, nullptr);
    EXPECT_EQ(notching->y, avl.bottom - 200);
    EXPECT_EQ(beading->y, avl.bottom - 50);
    EXPECT_EQ(notching->x, avl.left + 25);
    EXPECT_EQ(dc.FindText("Slurring"), nullptr);
    EXPECT_EQ(dc.CountText("20 mm/mV"), 0);
    EXPECT_EQ(dc.CountText("25 cm/s 20 mm/mV"), kLeads);
}

TEST(HfcgPage, ABeatIndexTheCaseDoesNotHoldDrawsNoTraceAndNoMark)
{
    HfcgCase c(4);
    CPrint<CReportDC> print(c.Context());
    for (const int beat : {4, 99, -1}) {
        SCOPED_TRACE(beat);
        RecordingDC dc;
        HfcgPage data = PageData(4, 0);
        data.beatIndex = beat;
        data.flags.assign(100 * kLeads, 7);
        print.DrawHfcgPages(&dc, 1, data, kPage, 0);
        EXPECT_TRUE(dc.Traces().empty());
        EXPECT_EQ(dc.FindText("Notching"), nullptr);
        // The lead cells, the table and the conclusion are still there.
        EXPECT_NE(dc.FindText("V6"), nullptr);
        EXPECT_NE(dc.FindText("Diagnosis:"), nullptr);
    }
}

} // namespace

namespace {

TEST(HfcgPage, TheConclusionIsMeasuredInTheCellThatCarriesIt)
{
    CPrint<CReportDC> print;
    RecordingDC dc;
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "Notching in lead " + std::to_string(i) + ".\r\n";
    for (const int leads : {12, 15, 18}) {
        SCOPED_TRACE(leads);
        EXPECT_TRUE(print.HfcgConclusionFits(&dc, kPage, "Notching in II.", leads));
        EXPECT_TRUE(print.HfcgConclusionFits(&dc, kPage, "", leads));
        EXPECT_FALSE(print.HfcgConclusionFits(&dc, kPage, lines, leads));
    }
}

} // namespace
