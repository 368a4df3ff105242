// The TVCG page: the strip of the Frank leads and their loops, the plane
// loops of the selected beat, names, captions and tips.

#include "workstation/analysis/BeatRecord.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/report/CPdfDC.h"
#include "workstation/report/CRasterSurface.h"
#include "workstation/report/tests/ReportTestTools.h"
#include "workstation/reportpages/CPrintPages.h"
#include "workstation/reportpages/CReportBoxRenderer.h"
#include "workstation/reportpages/tests/RecordingDC.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using box_test::RecordingDC;

using Store = CSystemSettingStore;

// A Frank case of `frames` frames: X ramps 10 counts a frame, Y and Z
// draw a loop around each beat; beats every 1000 frames from `firstBeat`.
class FrankCase {
public:
    FrankCase(const std::string& name, int frames, int firstBeat, int beats) : m_folder(name)
    {
        std::vector<int16_t> s(static_cast<size_t>(frames) * 3);
        for (int f = 0; f < frames; ++f) {
            const double phase = (f % 1000) / 1000.0 * 2 * M_PI;
            s[static_cast<size_t>(f) * 3] = static_cast<int16_t>(10 * (f % 3000));
            s[static_cast<size_t>(f) * 3 + 1] = static_cast<int16_t>(200 * std::sin(phase));
            s[static_cast<size_t>(f) * 3 + 2] = static_cast<int16_t>(200 * std::cos(phase));
        }
        Write(CaseMember::kFiltered[1], s.data(), s.size() * 2);
        Write(CaseMember::kRaw[1], s.data(), s.size() * 2);
        std::vector<uint8_t> records(static_cast<size_t>(beats) * BeatRecord::kSize);
        for (int b = 0; b < beats; ++b) {
            BeatRecord r;
            for (auto& item : r.m_items) {
                item.m_nRPos = firstBeat + 1000 * b;
                item.m_sPOn = -200;
                item.m_sQrsOn = -40;
            }
            r.m_nRR = b == 0 ? 0 : 1000;
            r.Encode(records.data() + static_cast<size_t>(b) * BeatRecord::kSize);
        }
        Write(CaseMember::kBeats[1], records.data(), records.size());
        m_saved = g_casePaths;
        SetCurrentCasePaths(m_folder.Path());
    }
    ~FrankCase() { g_casePaths = m_saved; }
    void Write(const std::string& member, const void* data, size_t bytes)
    {
        std::ofstream(m_folder.File(member), std::ios::binary)
            .write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
    }
    std::string Samples() const { return g_casePaths.filtered[1]; }
    std::string Beats() const { return g_casePaths.beats[1]; }
    std::string File(const std::string& name) { return m_folder.File(name); }

private:
    TempFolder m_folder;
    CasePaths m_saved;
};

class Language {
public:
    Language() : m_dir(g_languageDir)
    {
        g_languageDir = std::string(PROGRAM_DIR) + "/Language";
        g_language.Load("English");
    }
    ~Language()
    {
        g_languageDir = m_dir;
        g_language.Load("English");
    }

private:
    std::string m_dir;
};

class FrankSetting {
public:
    FrankSetting() : m_value(Store::FrankStandard.load()) {}
    ~FrankSetting() { Store::FrankStandard = m_value; }

private:
    int32_t m_value;
};

} // namespace

TEST(TvcgPage, StripShowsTheThreeLeadsAndTheirLoops)
{
    FrankSetting frank;
    Store::FrankStandard = 1;
    FrankCase c("tvcg-strip", 12000, 600, 10);
    RecordingDC dc;
    CPrint<CReportDC> print(BoxPrintContext());
    // 800 quarter millimetres (200 mm) at 25 mm/s: 8000 frames.
    const ReportRect strip {100, 1000, 100 + static_cast<int>(800 * 5.91), 4000};
    print.DrawTvcgTraces(&dc, strip, 0, 12000 * 6, c.Samples(), c.Beats(), 0, 1, 10.0, 3);
    const auto traces = dc.Traces();
    ASSERT_EQ(traces.size(), 6u);
    for (const auto& t : traces)
        EXPECT_EQ(t.size(), 8000u);
    for (const char* name : {"X", "Y", "Z", "X-Y", "X-Z", "Z-Y"})
        EXPECT_EQ(dc.CountText(name), 1) << name;
    // Trace t sits on row centre T + 40u + (2t + 1)(H - 40u) / 12.
    const double u = 5.91;
    const int y0y = strip.top + static_cast<int>(40 * u + 3 * (strip.Height() - 40 * u) / 12);
    // With three beats or more the baseline is the mean over a beat's
    // stretch before its QRS (P onset 200 before, QRS onset 40 before the
    // beat at 600).
    int sum = 0;
    for (int f = 400; f < 560; ++f)
        sum += static_cast<int16_t>(200 * std::sin(f / 1000.0 * 2 * M_PI));
    const int baselineY = sum / 160;
    const double k = 0.09 * 118.2 / 20;
    EXPECT_EQ(traces[1].front().y, y0y - static_cast<int>(k * (0 - baselineY)));

    // One lead alone sits in the middle of the strip; no loop traces.
    RecordingDC one;
    print.DrawTvcgTraces(&one, strip, 0, 12000 * 6, c.Samples(), c.Beats(), 0, 1, 10.0, 1);
    ASSERT_EQ(one.Traces().size(), 1u);
    EXPECT_EQ(one.Traces()[0].front().y, strip.top + strip.Height() / 2 - static_cast<int>(k * (0 - baselineY)));
    EXPECT_EQ(one.CountText("X-Y"), 0);
}

TEST(TvcgPage, StartIsTakenToAWholeFrameTheWayThePageAlwaysDid)
{
    FrankCase c("tvcg-start", 4000, 600, 0);
    CPrint<CReportDC> print(BoxPrintContext());
    const ReportRect strip {0, 0, 4728, 3000};
    // Without beats the baseline is the mean of the first 30 samples
    // (X: 0 .. 290, mean 145); X of frame f is 10 f.
    const double k = 0.09 * 118.2 / 20;
    const int y0 = static_cast<int>(strip.Height() / 2);
    for (const auto& [start, frame] : {std::pair {8, 1}, std::pair {10, 1}, std::pair {12, 2}}) {
        RecordingDC dc;
        print.DrawTvcgTraces(&dc, strip, start, 4000 * 6, c.Samples(), c.Beats(), 0, 1, 10.0, 0);
        ASSERT_EQ(dc.Traces().size(), 1u) << start;
        EXPECT_EQ(dc.Traces()[0].front().y, y0 - static_cast<int>(k * (10 * frame - 145))) << start;
    }
}

TEST(TvcgPage, PlaneLoopOfTheSelectedBeat)
{
    FrankCase c("tvcg-loop", 6000, 250, 5);
    CPrint<CReportDC> print(BoxPrintContext());
    RecordingDC dc;
    const ReportRect box {-5000, -5000, 5000, 5000};
    // Beat 0 at 250: its loop starts at frame 0 (pre 250) and runs 1000
    // frames after it (the next beat's RR, capped at 600).
    print.DrawTvcgPlaneLoop(&dc, box, 0, 0, c.Samples(), c.Beats(), 10);
    ASSERT_EQ(dc.polylines.size(), 1u);
    EXPECT_EQ(dc.polylines[0].size(), 250u + 600u);
    // The reference is the QRS onset (40 frames before the beat).
    const double f = 0.09 * 118.2 / 20;
    const double phase0 = 0, phaseRef = 210 / 1000.0 * 2 * M_PI;
    const int x0 = static_cast<int>(0 + (10 * 0 - 10 * 210) * f);
    const int y0 = static_cast<int>(
        0 + (static_cast<int>(200 * std::sin(phase0)) - static_cast<int>(200 * std::sin(phaseRef))) * f);
    EXPECT_EQ(dc.polylines[0].front(), (ReportPoint {x0, y0}));
    EXPECT_TRUE(dc.FindText("10mm/mV"));

    // Steps that leave the box are not drawn.
    RecordingDC small;
    print.DrawTvcgPlaneLoop(&small, {-500, -500, 500, 500}, 0, 0, c.Samples(), c.Beats(), 10);
    for (const auto& run : small.polylines)
        for (const ReportPoint& p : run)
            EXPECT_TRUE(p.x >= -500 && p.x <= 500 && p.y >= -500 && p.y <= 500);
    // No beat file: no loop.
    RecordingDC none;
    print.DrawTvcgPlaneLoop(&none, box, 0, 0, c.Samples(), c.File("none.kdx"), 10);
    EXPECT_TRUE(none.polylines.empty());
}

TEST(TvcgPage, NamesAndCaptionsFollowTheLeadNaming)
{
    Language language;
    FrankSetting frank;
    CPrint<CReportDC> print(BoxPrintContext());
    Store::FrankStandard = 0;
    RecordingDC dc;
    print.DrawVcgAxisLabels(&dc, {0, 0, 2000, 2000}, 2);
    EXPECT_TRUE(dc.FindText("Vz"));
    EXPECT_TRUE(dc.FindText("Vy"));
    std::string caption = g_language.GetString("IDS_TXT_065");
    ASSERT_EQ(caption, "Z-Y plane");
    EXPECT_TRUE(dc.FindText("Vz-Vy plane"));
    Store::FrankStandard = 1;
    RecordingDC standard;
    print.DrawVcgAxisLabels(&standard, {0, 0, 2000, 2000}, 1);
    EXPECT_TRUE(standard.FindText("X"));
    EXPECT_TRUE(standard.FindText("Z"));
    EXPECT_TRUE(standard.FindText("X-Z plane"));
}

TEST(TvcgPage, CaptionsWithoutALanguageFileAreTheEnglishOnes)
{
    // report_case draws with the built-in English page texts, which hold no
    // plane captions: the planes were drawn without a name.
    FrankSetting frank;
    Store::FrankStandard = 1;
    CPrint<CReportDC> print(PrintContext {});
    const char* const expected[3] = {"X-Y plane", "X-Z plane", "Z-Y plane"};
    for (int plane = 0; plane < 3; ++plane) {
        RecordingDC dc;
        print.DrawVcgAxisLabels(&dc, {0, 0, 2000, 2000}, plane);
        EXPECT_TRUE(dc.FindText(expected[plane])) << plane;
    }
}

TEST(TvcgPage, LeadOffTipsKeepTheirDistance)
{
    Language language;
    FrankCase c("tvcg-tips", 9000, 600, 0);
    std::vector<uint16_t> lost(9000, 0);
    for (int f = 1000; f < 1100; ++f)
        lost[static_cast<size_t>(f)] = 1;
    for (int f = 1110; f < 1300; ++f) // within the tip's width of the first
        lost[static_cast<size_t>(f)] = 1;
    for (int f = 5000; f < 5100; ++f)
        lost[static_cast<size_t>(f)] = 1;
    c.Write(CaseMember::kLeadOff[1], lost.data(), lost.size() * 2);
    RecordingDC dc;
    CPrint<CReportDC> print(BoxPrintContext());
    print.DrawTvcgTraces(&dc, {0, 0, 4728, 3000}, 0, 9000 * 6, c.Samples(), c.Beats(), 0, 1, 10.0, 0);
    const std::string off = g_language.GetString("IDS_TXT_LEADFALLTIP");
    EXPECT_EQ(dc.CountText(off), 2);
}

TEST(TvcgPage, QuickPrintPageOfTheCurrentCase)
{
    Language language;
    FrankCase c("tvcg-page", 10000, 600, 10);
    const std::string pdf = c.File("tvcg.pdf");
    {
        CPdfDC dc;
        ASSERT_TRUE(dc.OpenFile(pdf));
        dc.SetPaperSize(0);
        dc.BeginPage();
        CPrint<CReportDC> print(BoxPrintContext());
        print.PrintTvcgReport(&dc, {0, 0, 4958, 7016}, 3);
        dc.EndPage();
        ASSERT_TRUE(dc.CloseFile());
    }
    if (ToolAvailable("qpdf"))
        EXPECT_EQ(CheckedPdfPageCount(pdf), 1);
    RgbImage page;
    if (ToolAvailable("pdftoppm") && RenderPdfPage(pdf, 100, page)) {
        std::filesystem::create_directories(ARTIFACT_DIR);
        CRasterSurface out;
        ASSERT_TRUE(out.Create(page.width, page.height));
        out.DrawImage({0, 0, page.width, page.height}, page);
        EXPECT_TRUE(out.SaveImage(std::string(ARTIFACT_DIR) + "/report-tvcg.png", 100));
        // The strip and the three plane boxes carry ink.
        EXPECT_GT(InkIn(page, 0, page.height / 8, page.width, page.height / 2), 1000);
    }
    // The plane boxes at print resolution: each box's picture is drawn by
    // the page (it once had none), up in its top-left corner.
    RgbImage fine;
    if (ToolAvailable("pdftoppm") && RenderPdfPage(pdf, 300, fine)) {
        const int top = fine.height * 3 / 4, height = fine.height / 5;
        CRasterSurface planes;
        ASSERT_TRUE(planes.Create(fine.width, height));
        RgbImage crop;
        crop.width = fine.width;
        crop.height = height;
        crop.pixels.assign(fine.pixels.begin() + static_cast<ptrdiff_t>(top) * fine.width * 3,
                           fine.pixels.begin() + static_cast<ptrdiff_t>(top + height) * fine.width * 3);
        planes.DrawImage({0, 0, crop.width, crop.height}, crop);
        EXPECT_TRUE(planes.SaveImage(std::string(ARTIFACT_DIR) + "/report-tvcg-planes.png", 100));
        // Red ink is the heart of each picture; the page has no other red.
        int red[3] = {0, 0, 0};
        for (int y = top; y < top + height; ++y)
            for (int x = 0; x < fine.width; ++x) {
                const uint8_t* px = &fine.pixels[(static_cast<size_t>(y) * fine.width + x) * 3];
                if (px[0] > 150 && px[1] < 90 && px[2] < 90)
                    ++red[std::min(2, x * 3 / fine.width)];
            }
        for (int box = 0; box < 3; ++box)
            EXPECT_GT(red[box], 50) << "plane " << box;
    }
    RecordingDC dc;
    PrintContext context = BoxPrintContext();
    context.settings.printRptType = true; // the report-type text in the header
    CPrint<CReportDC> print(context);
    print.PrintTvcgReport(&dc, {0, 0, 4958, 7016}, 3);
    EXPECT_EQ(dc.CountText("TVCG"), 1);
    EXPECT_EQ(dc.CountText("X-Y plane"), 1);
    EXPECT_EQ(dc.Traces().size(), 6u + 3u);
}
