// The wave boxes of report templates drawn on a device that records what
// it is asked to draw: where traces start, which lead each one shows and
// which frames it draws, the calibration pulses, tips and label lines.

#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/report/CDrawBox.h"
#include "workstation/report/CRasterSurface.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/report/tests/ReportTestTools.h"
#include "workstation/reportpages/CPrintPages.h"
#include "workstation/reportpages/CReportBoxRenderer.h"
#include "workstation/reportpages/tests/RecordingDC.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using box_test::RecordingDC;

using Store = CSystemSettingStore;

// Print settings for one test, restored afterwards.
class StoreSettings {
public:
    StoreSettings()
        : m_values {Store::_12LeadsAdjust.load(), Store::SignleAdjust.load(), Store::AutoGain.load(),
                    Store::PrintStyle.load(),     Store::Filter50Hz.load(),   Store::FilterBase.load(),
                    Store::FilterEMG.load(),      Store::_12LeadsData.load(), Store::SingleData.load()}
    {
        for (auto* n : Numbers())
            *n = 0;
    }
    ~StoreSettings()
    {
        auto numbers = Numbers();
        for (size_t i = 0; i < numbers.size(); ++i)
            *numbers[i] = m_values[i];
    }

private:
    static std::vector<Store::Number*> Numbers()
    {
        return {&Store::_12LeadsAdjust, &Store::SignleAdjust, &Store::AutoGain,
                &Store::PrintStyle,     &Store::Filter50Hz,   &Store::FilterBase,
                &Store::FilterEMG,      &Store::_12LeadsData, &Store::SingleData};
    }
    std::vector<int32_t> m_values;
};

// A case folder with a 12-lead sample file whose values come from
// `value(frame, channel)`; it is the current case.
class BoxCase {
public:
    BoxCase(const std::string& name, int frames, const std::function<int(int, int)>& value, int leads = 12)
        : m_folder(name)
    {
        std::vector<int16_t> s(static_cast<size_t>(frames) * leads);
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < leads; ++c)
                s[static_cast<size_t>(f) * leads + c] = static_cast<int16_t>(value(f, c));
        Write(CaseMember::kFiltered[0], s.data(), s.size() * 2);
        // Raw and analysis copies of one length: status entries start at
        // the window's own first frame.
        Write(CaseMember::kRaw[0], s.data(), s.size() * 2);
        m_saved = g_casePaths;
        SetCurrentCasePaths(m_folder.Path());
    }
    ~BoxCase() { g_casePaths = m_saved; }
    void Write(const std::string& member, const void* data, size_t bytes)
    {
        std::ofstream(m_folder.File(member), std::ios::binary)
            .write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
    }
    std::string Samples() { return m_folder.File(CaseMember::kFiltered[0]); }
    std::string File(const std::string& name) { return m_folder.File(name); }

private:
    TempFolder m_folder;
    CasePaths m_saved;
};

std::vector<int> AllVisible()
{
    return std::vector<int>(18, 1);
}

std::vector<double> EvenBaselines(int rows)
{
    std::vector<double> b(18, 0.0);
    for (int i = 0; i < rows; ++i)
        b[static_cast<size_t>(i)] = (2.0 * i + 1) / (2.0 * rows);
    return b;
}

// The height of the text font of the wave boxes on this device.
int TextHeight(RecordingDC& dc)
{
    ReportFont font;
    font.faceName = "Times";
    font.height = 80;
    const ReportFont old = dc.SelectFont(font);
    const int height = dc.GetTextMetrics().height;
    dc.SelectFont(old);
    return height;
}

int CountsUp(int counts)
{
    // Units above the baseline of a value `counts` above mid-scale at
    // 10 mm/mV, scale 1.
    return RoundToInt(counts * 1.0 * 0.09 * (118.2 / 20));
}

} // namespace

TEST(WaveBox, SplitsTheBoxIntoAWaveAreaAndALabelColumn)
{
    RecordingDC dc;
    CPrint<CReportDC> print(BoxPrintContext());
    ReportRect rects[19];
    print.SplitWaveArea(1, &dc, {100, 200, 4000, 1400}, rects, 12);
    EXPECT_EQ(rects[0], (ReportRect {100, 200, 3290, 1400}));
    EXPECT_EQ(rects[1], (ReportRect {3290, 200, 4000, 300}));
    EXPECT_EQ(rects[12], (ReportRect {3290, 1300, 4000, 1400}));
    ASSERT_EQ(dc.rectangles.size(), 1u);
    EXPECT_EQ(dc.rectangles[0], (ReportRect {3290, 200, 3645, 1400})); // the grey half
    print.SplitWaveArea(3, &dc, {0, 0, 1000, 600}, rects, 0);
    EXPECT_EQ(rects[0], (ReportRect {0, 0, 500, 100}));
    EXPECT_EQ(rects[11], (ReportRect {500, 500, 1000, 600}));
    print.SplitWaveArea(2, &dc, {0, 0, 1000, 601}, rects, 0);
    EXPECT_EQ(rects[1], (ReportRect {0, 300, 1000, 601}));
}

TEST(WaveBox, ColumnsShowTheirLeadsInTimeOrderOrTheSameSpan)
{
    StoreSettings settings;
    // Box 4000 units wide at 25 mm/s: N = 6768 frames, 4 columns of 1692.
    const int columnLength = 6768 / 4;
    BoxCase box("wavebox-columns", 10000,
                [&](int f, int c) { return 2048 + 4 * c + 200 * std::min(f / columnLength, 3); });
    WaveStyle style;
    style.COL = 4;
    style.ROW = 3;
    style.ADD = 1;
    style.ADDLead1 = 1;
    const ReportRect rect {0, 0, 4000, 6000};
    for (int same = 0; same < 2; ++same) {
        style.SAME = same;
        RecordingDC dc;
        CPrint<CReportDC> print(BoxPrintContext());
        ASSERT_TRUE(print.DrawEcgWaves(&dc, rect, 12, AllVisible(), 0, box.Samples(), "", 1, 10, EvenBaselines(4),
                                       style, 1, 0));
        const auto traces = dc.Traces();
        // Rows 0-2: four columns each; row 3: lead II across the width.
        ASSERT_EQ(traces.size(), 13u) << same;
        const int top = 25 + 2 * TextHeight(dc); // below the label band
        const char* const names[13] = {"I", "aVR", "V1", "V4", "II", "aVF", "V2", "V5", "III", "aVL", "V3", "V6", "II"};
        const int channels[13] = {0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11, 1};
        for (int t = 0; t < 13; ++t) {
            const int column = t < 12 ? t % 4 : 0;
            const auto& trace = traces[static_cast<size_t>(t)];
            // A column starts 7.5 mm (177 units) after its edge.
            EXPECT_EQ(trace.front().x, RoundToInt((column * columnLength + 300) / 200.0 * 118.2)) << t;
            // The name comes right before its trace, 1.25 mm right of the
            // column's edge and 30 units above the baseline.
            ASSERT_TRUE(dc.FindText(names[t])) << names[t];
            // Without SAME the columns show successive stretches of time.
            const int shift = same != 0 || t == 12 ? 0 : 200 * column;
            const int row = t < 12 ? t / 4 : 3;
            const int baseY = static_cast<int>((rect.bottom - top) * ((2.0 * row + 1) / 8) + top);
            EXPECT_EQ(trace.front().y, baseY - CountsUp(4 * channels[t] + shift)) << t;
            EXPECT_EQ(static_cast<int>(trace.size()), t == 12 ? 6768 - 300 : columnLength - 300) << t;
            if (t < 12)
                EXPECT_EQ(trace.back().y, trace.front().y) << t;
        }
        // The rhythm row's name only at its start.
        EXPECT_EQ(dc.CountText("II"), 2);
    }
}

TEST(WaveBox, OneColumnDrawsEveryLeadWithItsNameAndPulse)
{
    StoreSettings settings;
    Store::_12LeadsAdjust = 1;
    BoxCase box("wavebox-onecol", 8000, [](int, int c) { return c == 1 ? 2048 + 444 : 2048; });
    WaveStyle style; // COL 1
    style.ROW = 3;   // ignored with one column
    RecordingDC dc;
    CPrint<CReportDC> print(BoxPrintContext());
    const ReportRect rect {1000, 500, 5000, 6500};
    ASSERT_TRUE(
        print.DrawEcgWaves(&dc, rect, 12, AllVisible(), 0, box.Samples(), "", 1, 10, EvenBaselines(12), style, 1, 0));
    const auto traces = dc.Traces();
    ASSERT_EQ(traces.size(), 12u);
    // The traces start 117 units (pulse and 1 mm) right of the box edge,
    // 7.5 mm later.
    const int x0 = 1000 + 117;
    EXPECT_EQ(traces[0].front().x, x0 + 177);
    // Lead II, 444 counts up, is 236 units above its baseline.
    const int labelTop = rect.top + 25 + 2 * TextHeight(dc);
    const int baseY1 = static_cast<int>((rect.bottom - labelTop) * (3.0 / 24) + labelTop);
    EXPECT_EQ(traces[1].front().y, baseY1 - 236);
    // Pulses: 94 wide, 236 high, ending 1 mm left of the trace origin.
    int pulses = 0;
    for (const auto& p : dc.polylines) {
        if (p.size() != 6)
            continue;
        ++pulses;
        EXPECT_EQ(p[0].x, static_cast<int>(x0 - 23.64));
        EXPECT_EQ(p[0].x - p[5].x, 94);
        EXPECT_EQ(p[0].y - p[2].y, 236);
    }
    EXPECT_EQ(pulses, 12);
    ASSERT_TRUE(dc.FindText("V6"));
}

TEST(WaveBox, LeadOffAndOverloadTipsMarkTheStartOfEpisodes)
{
    StoreSettings settings;
    const std::string savedDir = g_languageDir;
    g_languageDir = std::string(PROGRAM_DIR) + "/Language";
    g_language.Load("English");
    BoxCase box("wavebox-tips", 8000, [](int, int) { return 2048; });
    // V1 off from 1000 to 1100 and again from 1120 (within the text's
    // width of the first tip), then overload on V1 at 2000 while still off,
    // and from 5000 while on.
    std::vector<uint16_t> lost(8000, 0), over(8000, 0);
    for (int f = 1000; f < 1100; ++f)
        lost[static_cast<size_t>(f)] = 1 << 2;
    for (int f = 1120; f < 3000; ++f)
        lost[static_cast<size_t>(f)] = 1 << 2;
    for (int f = 2000; f < 2500; ++f)
        over[static_cast<size_t>(f)] = 1 << 2;
    for (int f = 5000; f < 5200; ++f)
        over[static_cast<size_t>(f)] = 1 << 2;
    LeadFlags flags {};
    MapLeadOffWord(1 << 2, LeadOffLayout::Workstation, 12, flags);
    ASSERT_EQ(flags[6], 1);
    MapLeadOffBits(1 << 2, flags);
    ASSERT_EQ(flags[6], 1);
    box.Write(CaseMember::kLeadOff[0], lost.data(), lost.size() * 2);
    box.Write(CaseMember::kOverload[0], over.data(), over.size() * 2);
    RecordingDC dc;
    CPrint<CReportDC> print(BoxPrintContext());
    std::vector<int> only(18, 0);
    only[6] = 1;
    ASSERT_TRUE(print.DrawEcgWaves(&dc, {0, 0, 4000, 3000}, 12, only, 0, box.Samples(), "", 1, 10, EvenBaselines(12),
                                   WaveStyle {}, 1, 0));
    const std::string off = g_language.GetString("IDS_TXT_LEADFALLTIP");
    const std::string overload = g_language.GetString("IDS_TXT_LEADOVERTIP");
    ASSERT_FALSE(off.empty());
    EXPECT_EQ(dc.CountText(off), 1);
    EXPECT_EQ(dc.CountText(overload), 1);
    EXPECT_EQ(dc.FindText(off)->x, RoundToInt(1000 / 200.0 * 118.2));
    EXPECT_EQ(dc.FindText(overload)->x, RoundToInt(5000 / 200.0 * 118.2));
    g_languageDir = savedDir;
    g_language.Load("English");
}

TEST(WaveBox, StartBeyondTheFileDrawsNoTraceAndNeverReadsOutside)
{
    StoreSettings settings;
    BoxCase box("wavebox-far", 3000, [](int, int) { return 2100; });
    CPrint<CReportDC> print(BoxPrintContext());
    for (int64_t start : {int64_t {3000 * 24}, int64_t {3000 * 24 + 2}, int64_t {1} << 33}) {
        RecordingDC dc;
        EXPECT_TRUE(print.DrawEcgWaves(&dc, {0, 0, 4000, 3000}, 12, AllVisible(), start, box.Samples(), "", 1, 10,
                                       EvenBaselines(12), WaveStyle {}, 1, 0));
        EXPECT_TRUE(dc.Traces().empty()) << start;
    }
    // A negative start counts from the first frame.
    RecordingDC dc;
    EXPECT_TRUE(print.DrawEcgWaves(&dc, {0, 0, 4000, 3000}, 12, AllVisible(), -4800, box.Samples(), "", 1, 10,
                                   EvenBaselines(12), WaveStyle {}, 1, 0));
    ASSERT_EQ(dc.Traces().size(), 12u);
    EXPECT_EQ(dc.Traces()[0].size(), 3000u - 300u);
    // A missing sample file: grid only, and the caller hears of it.
    RecordingDC none;
    EXPECT_FALSE(print.DrawEcgWaves(&none, {0, 0, 4000, 3000}, 12, AllVisible(), 0, box.File("missing.kdx"), "", 1, 10,
                                    EvenBaselines(12), WaveStyle {}, 1, 0));
    EXPECT_TRUE(none.Traces().empty());
}

TEST(WaveBox, SingleLeadStripsStopAtTheEndOfTheRecording)
{
    StoreSettings settings;
    // 4000 units at 25 mm/s: 6768 frames a strip; 20 s give three strips.
    BoxCase box("wavebox-single", 20000, [](int, int c) { return c == 4 ? 2048 : 2100; });
    RecordingDC dc;
    CPrint<CReportDC> print(BoxPrintContext());
    ASSERT_TRUE(print.DrawEcgWaves(&dc, {0, 0, 4000, 8000}, 12, AllVisible(), 0, box.Samples(), "", 1, 10, {},
                                   WaveStyle {}, 0, 4));
    EXPECT_TRUE(dc.FindText("aVL"));
    EXPECT_TRUE(dc.FindText("00:00:00"));
    EXPECT_TRUE(dc.FindText("00:00:06"));
    EXPECT_TRUE(dc.FindText("00:00:13"));
    EXPECT_FALSE(dc.FindText("00:00:20"));
    const auto traces = dc.Traces();
    ASSERT_EQ(traces.size(), 3u);
    // Plain style: one point a quarter millimetre; strips on eight bands.
    EXPECT_EQ(traces[0][1].x - traces[0][0].x, 0);
    EXPECT_EQ(traces[0][2].x, RoundToInt(10 / 200.0 * 118.2));
    EXPECT_EQ(traces[1].front().y, static_cast<int>(8000 * 3.0 / 16));
}

TEST(WaveBox, LabelLineShowsStartFiltersSpeedAndGain)
{
    StoreSettings settings;
    BoxCase box("wavebox-label", 70000, [](int, int) { return 2048; });
    struct Case {
        int ac, dft, emg;
        std::string filters;
    };
    for (const Case& c : {Case {1, 1, 1, "AC+DFT+EMG"}, Case {0, 0, 1, "EMG"}, Case {0, 0, 0, ""}}) {
        Store::Filter50Hz = c.ac;
        Store::FilterBase = c.dft;
        Store::FilterEMG = c.emg;
        RecordingDC dc;
        CPrint<CReportDC> print(BoxPrintContext());
        ASSERT_TRUE(print.DrawEcgWaves(&dc, {0, 0, 4000, 3000}, 12, AllVisible(), 60000 * 24, box.Samples(), "", 1, 10,
                                       EvenBaselines(12), WaveStyle {}, 1, 0));
        const std::string expected = "01:00    " + c.filters + "    25.0mm/s  10.0mm/mV";
        EXPECT_TRUE(dc.FindText(expected)) << expected;
    }
}

TEST(WaveBox, LongLeadLinesContinueOneAnother)
{
    StoreSettings settings;
    // Lead II ramps one count every 20 frames, so a point tells its frame.
    BoxCase box("wavebox-long", 24000, [](int f, int c) { return c == 1 ? 2048 + f / 20 : 2048; });
    WaveStyle style;
    style.COL = 4;
    style.ROW = 3;
    style.ADD = 1;
    style.ADDLead1 = 1;
    const int lines[3] = {3, 0, 0};
    const ReportRect rect {0, 0, 4000, 9000};
    for (int bold = 0; bold < 2; ++bold) {
        Store::PrintStyle = bold;
        RecordingDC dc;
        CPrint<CReportDC> print(BoxPrintContext());
        ASSERT_TRUE(print.DrawLongLeadLines(&dc, rect, 12, AllVisible(), 0, box.Samples(), "", 1, 10, lines, style));
        const auto traces = dc.Traces();
        ASSERT_EQ(traces.size(), 15u) << bold; // 12 column traces, 3 lines
        // Lines 0-2 of lead II: plain style continues exactly (frames 300,
        // 6768, 13236 first), bold skips each line's first 300 frames.
        const int firstFrames[2][3] = {{300, 6768, 13236}, {300, 7068, 13836}};
        const int labelTop = 25 + 2 * TextHeight(dc);
        for (int n = 0; n < 3; ++n) {
            const auto& line = traces[static_cast<size_t>(12 + n)];
            const int row = 3 + n;
            const int baseY = static_cast<int>((rect.bottom - labelTop) * ((2.0 * row + 1) * 0.95 / 12) + labelTop);
            const int frame = firstFrames[bold][n];
            // The plain style draws the last value of each 10-frame column.
            const int value = bold ? frame / 20 : (frame + 9) / 20;
            const int y =
                bold ? baseY - RoundToInt(value * 0.09 * 5.91) : static_cast<int>(baseY - value * 0.09 * 5.91);
            EXPECT_EQ(line.front().y, y) << bold << " line " << n;
            EXPECT_EQ(line.front().x, 177) << n;
        }
        EXPECT_EQ(dc.CountText("II"), 2); // style row 1 column 0, long lead line 0
        if (bold)
            EXPECT_GT(dc.polygonsInPaths, 0);
    }
}

TEST(WaveBox, RhythmStripsStackTwoRowsPerLead)
{
    StoreSettings settings;
    BoxCase box("wavebox-rhythm", 20000, [](int f, int c) { return c == 6 ? 2048 + f / 20 : 2048; });
    std::vector<int> flags(18, 0);
    flags[1] = 1;
    flags[6] = 1;
    RecordingDC dc;
    CPrint<CReportDC> print(BoxPrintContext());
    ASSERT_TRUE(print.DrawRhythmStrips(&dc, 0, 0, 4000, 8000, flags, box.Samples(), 2, 0, 1, 10, 12));
    const auto traces = dc.Traces();
    ASSERT_EQ(traces.size(), 4u);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(traces[static_cast<size_t>(r)].front().x, 177);
    EXPECT_EQ(traces[0].front().y, 1000);
    EXPECT_EQ(traces[1].front().y, 3000);
    // V1's second row continues after the first row's 6768 frames.
    EXPECT_EQ(traces[2].front().y, 5000 - RoundToInt(300 / 20 * 0.09 * 5.91));
    EXPECT_EQ(traces[3].front().y, 7000 - RoundToInt((6768 + 300) / 20 * 0.09 * 5.91));
    EXPECT_EQ(dc.CountText("II"), 1);
    EXPECT_EQ(dc.CountText("V1"), 1);
    EXPECT_FALSE(print.DrawRhythmStrips(&dc, 0, 0, 4000, 8000, flags, box.File("none"), 2, 0, 1, 10, 12));
}

TEST(WaveBox, AmplitudeColumnPrintsMillivoltsBeyondNineMicrovolts)
{
    RecordingDC dc;
    CPrint<CReportDC> print(BoxPrintContext());
    ReportRect cells[3] = {{0, 0, 3000, 1200}, {3000, 0, 3710, 600}, {3000, 600, 3710, 1200}};
    LeadMeasure m[2];
    m[0].m_nPAmp[0] = 120;
    m[0].m_nPAmp[1] = -150;
    m[0].m_nQAmp = 9;
    m[0].m_nRAmp = 10;
    m[0].m_nSAmp = -9;
    m[0].m_nST[0] = 1250;
    m[0].m_nTAmp[0] = 5;
    m[0].m_nTAmp[1] = -5;
    print.DrawAmplitudeLabels(&dc, cells, 2, m, 0);
    std::vector<std::string> values;
    for (const auto& t : dc.texts)
        if (t.x == 3710 - 25)
            values.push_back(t.text);
    ASSERT_GE(values.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(values.begin(), values.begin() + 6),
              (std::vector<std::string> {"-0.15mV", "-- ", "0.01mV", "-- ", "1.25mV", "-- "}));
    EXPECT_EQ(dc.CountText("STM :"), 2);
    RecordingDC empty;
    print.DrawAmplitudeLabels(&empty, cells, 2, nullptr, 0);
    EXPECT_EQ(empty.CountText("-- "), 12);
}

// A damaged diagnosis file's amplitudes were printed as a body's
// ("1500000.00mV"), and the larger of two P or T fields was picked with
// std::abs of INT32_MIN (undefined behaviour). Magnitudes are wide and an
// amplitude beyond 10 mV prints "-- ".
TEST(WaveBox, AmplitudeColumnPrintsDashesForWhatNoBodyGives)
{
    RecordingDC dc;
    CPrint<CReportDC> print(BoxPrintContext());
    ReportRect cells[2] = {{0, 0, 3000, 1200}, {3000, 0, 3710, 1200}};
    LeadMeasure m[1];
    m[0].m_nPAmp[0] = 1500000000;
    m[0].m_nPAmp[1] = INT32_MIN;
    m[0].m_nQAmp = -10001;
    m[0].m_nRAmp = 10000; // the bound is still a body's
    m[0].m_nSAmp = INT32_MIN;
    m[0].m_nST[0] = -1500000000;
    m[0].m_nTAmp[0] = INT32_MIN;
    m[0].m_nTAmp[1] = 300;
    print.DrawAmplitudeLabels(&dc, cells, 1, m, 0);
    std::vector<std::string> values;
    for (const auto& t : dc.texts)
        if (t.x == 3710 - 25)
            values.push_back(t.text);
    EXPECT_EQ(values, (std::vector<std::string> {"-- ", "-- ", "10.00mV", "-- ", "-- ", "-- "}));
}

// The column beside the 12 leads of the report and of the pacemaker page:
// the first line of each cell stood 7 units above the cell, struck through
// by the border above it, and the lead's large grey name lay over the RA
// and SA labels. Every line stands inside its cell and the name between
// the labels and the values.
TEST(WaveBox, AmplitudeColumnKeepsItsLinesInsideTheCellsAndTheNameOffThem)
{
    RecordingDC dc;
    CPrint<CReportDC> print(BoxPrintContext());
    // A column of six squares beside a 12-lead wave area, as the page lays it.
    constexpr int kTop = 1000, kCell = 420, kLeft = 4000, kRight = 4000 + 709;
    ReportRect cells[13] = {{0, kTop, kLeft, kTop + 12 * kCell}};
    for (int p = 1; p <= 12; ++p)
        cells[p] = {kLeft, kTop + (p - 1) * kCell, kRight, kTop + p * kCell};
    LeadMeasure m[12];
    for (LeadMeasure& lead : m) {
        lead.m_nPAmp[0] = -170;
        lead.m_nQAmp = -1140;
        lead.m_nRAmp = 1050;
        lead.m_nSAmp = -660;
        lead.m_nST[0] = 20;
        lead.m_nTAmp[0] = -330;
    }
    print.DrawAmplitudeLabels(&dc, cells, 12, m, 0);
    const auto intersects = [](const ReportRect& a, const ReportRect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    int names = 0;
    for (int p = 1; p <= 12; ++p) {
        const ReportRect& cell = cells[p];
        std::vector<ReportRect> lines;
        const box_test::RecordingDC::Text* name = nullptr;
        for (const auto& t : dc.texts) {
            if (t.box.top < cell.top - kCell / 2 || t.box.bottom > cell.bottom + kCell / 2 ||
                (t.box.top + t.box.bottom) / 2 < cell.top || (t.box.top + t.box.bottom) / 2 >= cell.bottom)
                continue;
            EXPECT_GE(t.box.top, cell.top) << t.text << " of cell " << p;
            EXPECT_LE(t.box.bottom, cell.bottom) << t.text << " of cell " << p;
            if (t.text == g_leadNames[p - 1])
                name = &t;
            else
                lines.push_back(t.box);
        }
        EXPECT_EQ(lines.size(), 12u) << "cell " << p;
        ASSERT_NE(name, nullptr) << "cell " << p;
        ++names;
        for (const ReportRect& line : lines)
            EXPECT_FALSE(intersects(name->box, line)) << name->text << " lies over a line of its cell";
    }
    EXPECT_EQ(names, 12);
}

TEST(WaveBox, TemplateBoxesDrawTheirKinds)
{
    StoreSettings settings;
    Store::_12LeadsData = 1;
    BoxCase box("wavebox-template", 12000, [](int f, int c) { return 2048 + (f % 1000 < 40 ? 400 : 0) + c; });
    CReportGenerator engine;
    CReportBoxRenderer renderer;
    engine.SetBoxContentRenderer(&renderer);
    ASSERT_EQ(engine.LoadContainerLines(
                  {"report_box:0.5,0.5,7.5,4,,0,0,1,0.02,0,0,0,0", "report_box:0.5,4.5,7.5,6.5,,12,0,1,0.02,0,0,0,0",
                   "report_box:0.5,7,7.5,10.5,,13,0,1,0.02,0,0,0,0", "report_box:0.5,10.6,3,10.9,,17,0,1,0.02,0,0,0,0"},
                  kTemplateBody),
              1);
    WavePrintInfo info;
    info.leadCount = 12;
    info.leadShown = AllVisible();
    info.sampleFile = box.Samples();
    info.speedIndex = 1;
    info.gain = 10;
    info.leadPositions = EvenBaselines(12);
    info.layoutFlag = 1;
    info.amplitudeRecords.resize(12);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(engine.SetBoxWavePrintInfo(i, info, 0), 1);
    ASSERT_EQ(engine.Paginate(), 1);
    RecordingDC dc;
    ASSERT_EQ(engine.DrawPage(&dc, 1, 0, ""), 1);
    EXPECT_EQ(renderer.EmptyKinds(), std::vector<int> {17});
    // 12 leads, 4 rhythm rows, 12 leads of the long box (one column, no
    // added lead).
    EXPECT_EQ(dc.Traces().size(), 12u + 4u + 12u);
    EXPECT_EQ(dc.CountText("RA :"), 12);

    const std::string pdf = box.File("boxes.pdf");
    ASSERT_EQ(engine.DrawPage(nullptr, 1, kOutputPdf, pdf), 1);
    if (ToolAvailable("qpdf"))
        EXPECT_EQ(CheckedPdfPageCount(pdf), 1);
    RgbImage page;
    if (ToolAvailable("pdftoppm") && RenderPdfPage(pdf, 100, page)) {
        std::filesystem::create_directories(ARTIFACT_DIR);
        CRasterSurface out;
        ASSERT_TRUE(out.Create(page.width, page.height));
        out.DrawImage({0, 0, page.width, page.height}, page);
        EXPECT_TRUE(out.SaveImage(std::string(ARTIFACT_DIR) + "/report-template-boxes.png", 100));
    }
}
