#include "pdfsift/PdfSift.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/report/CPdfDC.h"
#include "workstation/report/tests/ReportTestTools.h"
#include "workstation/reportpages/CPrintPages.h"
#include "workstation/reportpages/EcgMeasurementTable.h"
#include "workstation/reportpages/EcgPageData.h"
#include "workstation/reportpages/EcgReportOutput.h"
#include "workstation/reportpages/tests/RecordingDC.h"
#include "workstation/report/PictureFile.h"
#include "workstation/review/WaveStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr int kChannels = 12;

// Beats every `rr` ms: a 40 ms R wave of `amplitude` counts over the
// mid-scale, lead k scaled by (k % 4 + 1) / 4 and inverted for aVR.
std::vector<int16_t> SyntheticSamples(int seconds, int rr, int amplitude)
{
    std::vector<int16_t> s(static_cast<size_t>(seconds) * 1000 * kChannels);
    for (int f = 0; f < seconds * 1000; ++f) {
        const int phase = (f + rr / 2) % rr; // first R at rr / 2
        const double r = phase < 40 ? std::sin(phase * M_PI / 40) : 0.0;
        for (int k = 0; k < kChannels; ++k) {
            const double scale = (k % 4 + 1) / 4.0 * (k == 3 ? -1 : 1);
            s[static_cast<size_t>(f) * kChannels + k] = static_cast<int16_t>(2048 + std::lround(r * amplitude * scale));
        }
    }
    return s;
}

void WriteCase(const std::string& folder, const std::vector<int16_t>& samples, int meanRR)
{
    const CasePaths paths = MakeCasePaths(folder);
    std::ofstream(paths.filtered[0], std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    std::vector<int16_t> beat(1000 * kChannels, 2048);
    LeadMeasure measures[kChannels];
    measures[10].m_nRAmp = 1850;
    measures[6].m_nSAmp = -920;
    GlobalMeasure global;
    global.m_nHR = 0; // the page must fall back to the mean RR
    global.m_nPR = 156;
    global.m_nQRSDur = 92;
    global.m_nQTDur = 384;
    global.m_nQTCDur = 411;
    WavePoints points[kChannels];
    QrsShapes shapes;
    std::string conclusion = "Sinus rhythm\r\nNormal ECG";
    InterpretationSettings settings;
    ASSERT_EQ(SaveDiagnosisFile(paths.diagnose[0], beat.data(), 1000, kChannels, meanRR, measures, global, points,
                                shapes, conclusion, settings),
              1);
    // Beats at the R waves (every rr ms from rr / 2 + 20), the fifth one
    // ventricular, and one of a kind no table holds.
    std::string records;
    for (int r = meanRR / 2 + 20, i = 0; r < static_cast<int>(samples.size() / kChannels); r += meanRR, ++i) {
        BeatRecord beat;
        beat.m_nClass = i == 4 ? 2 : i == 6 ? 99 : 1;
        for (BeatLeadItem& item : beat.m_items)
            item.m_nRPos = r;
        uint8_t bytes[BeatRecord::kSize] = {};
        beat.Encode(bytes);
        records.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    std::ofstream(paths.beats[0], std::ios::binary) << records;
    std::ofstream(folder + ".xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<otherparam>"
                                      "<caseName>Ada Testperson</caseName><sex>1</sex><age>57</age>"
                                      "</otherparam>\n";
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The landscape page, turned onto the portrait sheet: what report readers
// follow down the sheet.
EcgPageOptions Landscape()
{
    EcgPageOptions options;
    options.landscape = true;
    return options;
}

class EcgPageTest : public ::testing::Test {
protected:
    TempFolder folder {"ecgpage"};

    // The 10-s synthetic case of 75 bpm written into the folder and read.
    void LoadSyntheticCase(EcgPageData& data)
    {
        const std::string caseFolder = folder.File("case");
        std::filesystem::create_directories(caseFolder);
        WriteCase(caseFolder, SyntheticSamples(10, 800, 600), 800);
        std::string error;
        ASSERT_TRUE(LoadEcgPageData(caseFolder, 12, data, error)) << error;
    }

    // Results: the layout; the PDF at `pdf`.
    EcgPageLayout Render(const EcgPageData& data, const std::string& pdf, const EcgPageOptions& options, int paper = 0)
    {
        CPdfDC dc;
        EXPECT_TRUE(dc.OpenFile(pdf));
        dc.SetPaperSize(paper);
        EcgPageOptions paged = options;
        paged.context.settings.b5 = paper == 2;
        dc.BeginPage();
        const ReportRect page {0, 0, static_cast<int>(dc.PageWidth() / 0.12f),
                               static_cast<int>(dc.PageHeight() / 0.12f)};
        EcgPageLayout layout = DrawEcgReportPage(dc, page, data, paged);
        dc.EndPage();
        EXPECT_TRUE(dc.CloseFile());
        return layout;
    }
};

TEST_F(EcgPageTest, TracesTextAndPageReadBack)
{
    const std::string caseFolder = folder.File("case");
    std::filesystem::create_directories(caseFolder);
    const auto samples = SyntheticSamples(10, 800, 600);
    WriteCase(caseFolder, samples, 800);
    EcgPageData data;
    std::string error;
    ASSERT_TRUE(LoadEcgPageData(caseFolder, 12, data, error)) << error;
    EXPECT_EQ(data.HeartRate(), 75);
    ASSERT_GT(data.beats.size(), 10u);
    EXPECT_EQ(data.beats[4].kind, 2);
    EXPECT_EQ(data.beats[1].position - data.beats[0].position, 800);

    const std::string pdf = folder.File("report.pdf");
    const EcgPageLayout layout = Render(data, pdf, Landscape());
    // A landscape A4 row holds 51 squares' worth (10.2 s at 25 mm/s): all
    // of the 10 s.
    EXPECT_EQ(layout.samplesPerRow, 10000);
    EXPECT_EQ(CheckedPdfPageCount(pdf), 1);

    // Twelve traces in lead order, one point per sample from 7.5 mm in, R
    // peaks where the samples have them. On the sheet the page's x is y,
    // and its y is the sheet's width less x.
    const int sheetWidth = static_cast<int>(595 / 0.12f);
    std::vector<PdfTrace> curves;
    ASSERT_EQ(ExportEcgDataFormPDF(pdf, folder.Path(), curves), 0u);
    ASSERT_EQ(curves.size(), 12u);
    ASSERT_EQ(layout.traces.size(), 12u);
    for (int lead = 0; lead < 12; ++lead) {
        const EcgTraceInfo& info = layout.traces[static_cast<size_t>(lead)];
        EXPECT_EQ(info.lead, lead);
        const PdfTrace& trace = curves[static_cast<size_t>(lead)];
        ASSERT_EQ(static_cast<int>(trace.size()), info.count) << lead;
        EXPECT_EQ(info.count, 10000 - 300);
        int peaks = 0, expectedPeaks = 0;
        auto height = [&](size_t i) { return trace[i].second - (sheetWidth - info.baseline); };
        for (int i = 0; i < info.count; ++i) {
            const int v = data.Sample(info.firstFrame + i, lead) - 2048;
            EXPECT_NEAR(height(static_cast<size_t>(i)), v * layout.countsToUnits, 1.0) << lead;
            EXPECT_NEAR(trace[static_cast<size_t>(i)].first - info.left, (info.xIndex + i) * layout.unitsPerSample, 1.0)
                << lead;
            const int phase = (info.firstFrame + i + 400) % 800;
            expectedPeaks += phase == 20;
            peaks += i > 0 && i + 1 < info.count && std::abs(height(i)) > std::abs(height(i - 1)) &&
                     std::abs(height(i)) >= std::abs(height(i + 1)) && std::abs(height(i)) > 10;
        }
        EXPECT_NEAR(peaks, expectedPeaks, 0) << lead;
    }

    if (ToolAvailable("pdftotext")) {
        const std::string text = folder.File("report.txt");
        ASSERT_EQ(RunTool({"pdftotext", "-layout", pdf, text}), 0);
        const std::string content = ReadAll(text);
        for (const char* wanted :
             {"Ada Testperson", "Case ID:case", "Female", "HR:", "75bpm", "PR:", "156ms", "Sinus rhythm", "Normal ECG",
              "RV5/SV1:", "1.85/0.92mV", "2.77mV", "25mm/s", "10mm/mV", "V6"})
            EXPECT_NE(content.find(wanted), std::string::npos) << wanted;
    }
}

// Share of the black pixels of `a` that have ink of `b` within `reach`
// pixels (traces, frame and calibration are the page's black ink; a
// renderer may paint a hair line light grey, and the grid is pink: more red
// than green).
double BlackFoundNear(const RgbImage& a, const RgbImage& b, int reach)
{
    auto pixel = [](const RgbImage& im, int x, int y) -> const uint8_t* {
        if (x < 0 || y < 0 || x >= im.width || y >= im.height)
            return nullptr;
        return &im.pixels[(static_cast<size_t>(y) * im.width + x) * 3];
    };
    auto black = [&](const RgbImage& im, int x, int y) {
        const uint8_t* p = pixel(im, x, y);
        return p && p[0] < 70 && p[1] < 70 && p[2] < 70;
    };
    auto ink = [&](const RgbImage& im, int x, int y) {
        const uint8_t* p = pixel(im, x, y);
        return p && (p[1] < 130 || (std::abs(p[0] - p[1]) < 25 && p[1] < 240));
    };
    int total = 0, found = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (!black(a, x, y))
                continue;
            ++total;
            bool near = false;
            for (int dy = -reach; dy <= reach && !near; ++dy)
                for (int dx = -reach; dx <= reach && !near; ++dx)
                    near = ink(b, x + dx, y + dy);
            found += near;
        }
    }
    return total ? static_cast<double>(found) / total : 0.0;
}

TEST_F(EcgPageTest, PictureShowsTheTracesOfThePdf)
{
    if (!ToolAvailable("pdftoppm"))
        GTEST_SKIP() << "pdftoppm (poppler-utils) is needed";
    EcgPageData data;
    std::string error;
    ASSERT_NO_FATAL_FAILURE(LoadSyntheticCase(data));
    for (const EcgPaper paper : {EcgPaper::A4, EcgPaper::B5}) {
        EcgReportFile file;
        file.paper = paper;
        file.dpi = 100;
        const std::string pdf = folder.File("page.pdf");
        const std::string png = folder.File("page.png");
        EcgPageLayout pdfLayout, pngLayout;
        // Lines for the grid (its black dots are below a pixel at 100 dpi)
        // and a 2-unit wave pen that a 100-dpi rendering shows.
        EcgPageOptions options;
        options.context.settings.smallBk = false;
        options.context.settings.waveIndex = 1;
        ASSERT_TRUE(WriteEcgReportPdf(data, options, file, pdf, pdfLayout, error)) << error;
        ASSERT_TRUE(WriteEcgReportPicture(data, options, file, png, pngLayout, error)) << error;
        EXPECT_EQ(pdfLayout.samplesPerRow, pngLayout.samplesPerRow);
        RgbImage picture, rendering;
        ASSERT_TRUE(LoadPictureFile(png, picture));
        ASSERT_TRUE(RenderPdfPage(pdf, 100, rendering));
        const ReportRect page = EcgPageRect(paper);
        EXPECT_EQ(picture.width, page.Width() / 6);
        EXPECT_NEAR(rendering.width, picture.width, 1);
        EXPECT_NEAR(rendering.height, picture.height, 1);
        // Every trace pixel of one is on the other, both ways.
        EXPECT_GT(BlackFoundNear(picture, rendering, 2), 0.98);
        EXPECT_GT(BlackFoundNear(rendering, picture, 2), 0.98);
        // Each lead's first R wave stands out at the same place: ink above
        // the baseline where the samples peak.
        ASSERT_EQ(pngLayout.traces.size(), 12u);
        for (const EcgTraceInfo& trace : pngLayout.traces) {
            int i = 0;
            while ((trace.firstFrame + i + 400) % 800 != 20)
                ++i;
            const int x = static_cast<int>(trace.left + (trace.xIndex + i) * pngLayout.unitsPerSample) / 6;
            // aVR is drawn inverted: its R wave goes down.
            const bool down = trace.lead == 3;
            const int y0 = down ? trace.baseline / 6 + 3 : trace.baseline / 6 - 12;
            const int y1 = down ? trace.baseline / 6 + 12 : trace.baseline / 6 - 3;
            // A hair line renders light in the PDF: lighter ink (but not the
            // grey grid) counts there.
            EXPECT_EQ(InkIn(picture, x - 4, y0, x + 5, y1, 100) > 0, InkIn(rendering, x - 4, y0, x + 5, y1, 160) > 0)
                << trace.lead;
        }
        if (paper == EcgPaper::A4) {
            const std::string artifacts = std::string(ARTIFACT_DIR);
            std::filesystem::create_directories(artifacts);
            std::filesystem::copy_file(png, artifacts + "/report-synthetic-a4.png",
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
}

TEST_F(EcgPageTest, FileOfALandscapePageIsShownUprightWithItsFontsInside)
{
    if (!ToolAvailable("pdftoppm"))
        GTEST_SKIP() << "pdftoppm (poppler-utils) is needed";
    EcgPageData data;
    std::string error;
    ASSERT_NO_FATAL_FAILURE(LoadSyntheticCase(data));
    for (const bool landscape : {true, false}) {
        EcgPageOptions options = landscape ? Landscape() : EcgPageOptions {};
        const std::string pdf = folder.File(landscape ? "landscape.pdf" : "portrait.pdf");
        EcgPageLayout layout;
        ASSERT_TRUE(WriteEcgReportPdf(data, options, EcgReportFile {}, pdf, layout, error)) << error;
        const std::string bytes = ReadAll(pdf);
        // The drawing stays on the portrait sheet, for the trace readers;
        // viewers and printers turn it so the page's top is up.
        EXPECT_EQ(bytes.find("/Rotate 270") != std::string::npos, landscape);
        RgbImage rendering;
        ASSERT_TRUE(RenderPdfPage(pdf, 30, rendering));
        EXPECT_EQ(rendering.width > rendering.height, landscape);
        std::vector<PdfTrace> curves;
        EXPECT_EQ(ExportEcgDataFormPDF(pdf, folder.Path(), curves), 0u);
        EXPECT_EQ(curves.size(), 12u);
        // The Latin fonts travel with the file: no standard font the reader
        // has to stand in for.
        EXPECT_EQ(bytes.find("/BaseFont /Helvetica"), std::string::npos);
        EXPECT_EQ(bytes.find("/BaseFont /Times"), std::string::npos);
        EXPECT_NE(bytes.find("/BaseFont /NimbusSans-Regular"), std::string::npos);
        EXPECT_NE(bytes.find("/FontFile "), std::string::npos);
    }
}

TEST_F(EcgPageTest, PaperSizesAndLayout)
{
    EcgPageData data;
    data.channels = 12;
    const std::pair<int, std::pair<int, int>> papers[] = {{0, {595, 842}}, {2, {517, 729}}};
    for (const auto& [paper, size] : papers) {
        const std::string pdf = folder.File("paper" + std::to_string(paper) + ".pdf");
        const EcgPageLayout layout = Render(data, pdf, {}, paper);
        EXPECT_EQ(CheckedPdfPageCount(pdf), 1);
        // The wave area stays on the page; every lead has its row.
        EXPECT_LE(layout.waves.bottom, static_cast<int>(size.second / 0.12));
        EXPECT_LE(layout.waves.right, static_cast<int>(size.first / 0.12));
        EXPECT_GE(layout.waves.left, 0);
        EXPECT_EQ(layout.traces.size(), 12u);
    }
}

TEST(EcgPageData, HeartRateFromRR)
{
    // 60/(RR/1000) in integer arithmetic divides by zero under 1 s and
    // gives 60 for every RR from 1 s to 2 s.
    const std::pair<int, int> cases[] = {{800, 75}, {700, 86}, {1500, 40}, {0, 0}, {-5, 0}, {333, 180}};
    for (const auto& [rr, hr] : cases)
        EXPECT_EQ(HeartRateFromRR(rr), hr) << rr;
}

TEST(EcgPageData, StartOutsideTheRecordingDrawsTheBaseline)
{
    EcgPageData data;
    data.channels = 12;
    data.frames = 2;
    data.samples.assign(24, 2100);
    EXPECT_EQ(data.Sample(1, 11), 2100);
    EXPECT_EQ(data.Sample(-1, 0), 2048);
    EXPECT_EQ(data.Sample(2, 0), 2048);
    EXPECT_EQ(data.Sample(1 << 30, 0), 2048);
    EXPECT_EQ(data.Sample(0, 12), 2048);
}

TEST(EcgPageData, MissingOrBadCaseFails)
{
    TempFolder folder("ecgpagebad");
    EcgPageData data;
    std::string error;
    EXPECT_FALSE(LoadEcgPageData(folder.Path(), 12, data, error));
    EXPECT_FALSE(error.empty());
    std::ofstream(MakeCasePaths(folder.Path()).filtered[0], std::ios::binary) << "x";
    EXPECT_FALSE(LoadEcgPageData(folder.Path(), 12, data, error));
    EXPECT_FALSE(LoadEcgPageData(folder.Path(), 13, data, error));
}

TEST(EcgPageAutoGain, ChoosesTheLargestGainThatFits)
{
    // Twelve leads of R waves scaled 1/4 .. 4/4: peak-to-peak heights add
    // up to 7.5 x the amplitude, 0.0532 units a count at 1 mm/mV.
    const ReportRect area {0, 0, 6000, 3000};
    struct Case {
        int amplitude; // counts of the R wave
        double current;
        int expected;
    };
    const Case cases[] = {{200, 20, 20}, {200, 10, 10}, {200, 5, 5},  {500, 20, 10},
                          {1000, 20, 5}, {1000, 10, 5}, {200, 40, 5}, {200, 2.5, 5}};
    CPrint<CReportDC> renderer;
    for (const Case& c : cases) {
        EcgPageData data;
        data.channels = 12;
        data.samples = SyntheticSamples(10, 800, c.amplitude);
        data.frames = 10000;
        EXPECT_EQ(renderer.ChooseAutoGain(12, area, {}, 0, data, 1, c.current, WaveStyle {}), c.expected)
            << c.amplitude << " " << c.current;
    }
    // A row left out does not count.
    EcgPageData data;
    data.channels = 12;
    data.samples = SyntheticSamples(10, 800, 500);
    data.frames = 10000;
    std::vector<int> shown(12, 1);
    for (int k : {2, 3, 6, 7, 10, 11})
        shown[static_cast<size_t>(k)] = 0;
    EXPECT_EQ(renderer.ChooseAutoGain(12, area, shown, 0, data, 1, 20, WaveStyle {}), 20);
}

} // namespace

TEST(EcgPageText, FitTestCountsWrappedLines)
{
    TempFolder folder("ecgpagefit");
    CPdfDC dc;
    ASSERT_TRUE(dc.OpenFile(folder.File("fit.pdf")));
    dc.BeginPage();
    CPrint<CReportDC> renderer;
    ReportFont font;
    font.faceName = "Times";
    font.height = 80;
    ReportRect one {0, 0, 3000, 1 << 20};
    dc.SelectFont(font);
    dc.DrawText("Sinus rhythm", one, kDtCalcRect | kDtWordBreak | kDtNoPrefix);
    const int line = one.Height();
    ASSERT_GT(line, 0);
    const std::string twoLines = "Sinus rhythm\nNormal ECG";
    EXPECT_TRUE(renderer.TextFits(&dc, {0, 0, 3000, 2 * line}, twoLines, font));
    EXPECT_FALSE(renderer.TextFits(&dc, {0, 0, 3000, 2 * line - 1}, twoLines, font));
    // Wrapping in a narrow box needs more lines than the box holds.
    EXPECT_FALSE(renderer.TextFits(&dc, {0, 0, 300, 2 * line},
                                   std::string(40, 'x') + " " + std::string(40, 'y') + " " + std::string(40, 'z'),
                                   font));
    dc.EndPage();
}

TEST(EcgMeasurementTable, RangesArrowsAndMissingValues)
{
    LeadMeasure leads[12];
    EcgTableInput in;
    in.leads = leads;
    in.showRange = true;
    in.global.m_nQTDur = 450;
    in.global.m_nHR = 72;
    in.global.m_nPAxis = 0;
    in.global.m_nQRSAxis = -450;
    in.setAxis = true;
    leads[10].m_nRAmp = 2600;
    leads[6].m_nSAmp = -1200;

    in.sexCode = "1";
    EcgMeasurementTable female = BuildEcgMeasurementTable(in);
    EXPECT_EQ(female.right[0].Text(), "450ms[320-460]");
    EXPECT_EQ(female.left[2].Text(), "72bpm[60-100]");
    in.sexCode = "0";
    const EcgMeasurementTable male = BuildEcgMeasurementTable(in);
    EXPECT_EQ(male.right[0].Text(), "450ms\xE2\x86\x91[320-440]");
    // Amplitudes: arrows on each part, one unit text for both amplitude cells.
    EXPECT_EQ(male.right[5].Text(), "2.60\xE2\x86\x91/1.20\xE2\x86\x91mV[0.0-2.5]/[0.0-1.0]");
    EXPECT_EQ(male.right[6].Text(), "3.80mV[0.0-4.0]");
    EXPECT_EQ(female.right[6].Text(), "3.80mV\xE2\x86\x91[0.0-3.5]");
    // Axes: 0 is missing; a negative axis shown as +360 but compared as it is.
    EXPECT_EQ(male.right[2].Text(), "--[-30.0-90.0]");
    EXPECT_EQ(male.right[3].Text(), "315.00\xC2\xB0\xE2\x86\x93[-30.0-90.0]");
    // Missing intervals and small amplitudes: "--", no arrow.
    EXPECT_EQ(male.left[3].Text(), "--[60-100]");
    EXPECT_EQ(male.left[1].Text(), "--");

    leads[10].m_nRAmp = 5;
    in.showRange = false;
    const EcgMeasurementTable plain = BuildEcgMeasurementTable(in);
    EXPECT_EQ(plain.right[5].Text(), "--/1.20mV");
    EXPECT_EQ(plain.right[6].Text(), "--");
    EXPECT_EQ(plain.right[0].Text(), "450ms");
    in.leads = nullptr;
    EXPECT_EQ(BuildEcgMeasurementTable(in).right[5].Text(), "--/--mV");

    // Stored ranges replace the defaults; an empty stored value keeps them.
    CAbnormalParams stored;
    stored.m_values[CAbnormalParams::Male].fill("");
    stored.m_values[CAbnormalParams::Male][10] = "300"; // QTS
    stored.m_values[CAbnormalParams::Male][11] = "460"; // QTE
    in.ranges = &stored;
    in.showRange = true;
    const EcgMeasurementTable custom = BuildEcgMeasurementTable(in);
    EXPECT_EQ(custom.right[0].Text(), "450ms[300-460]");
    EXPECT_EQ(custom.left[2].Text(), "72bpm[60-100]");
}

// A damaged DiagnoseW.kdx with R(V5) 1,500,000,000 and S(V1) -1,500,000,000
// µV overflowed the int sum (undefined behaviour) and the page read
// "RV5+SV1:-1294967.30mV". Magnitudes are taken wide, and an amplitude no
// body gives (above 10 mV) reads "--", as does the sum with it.
TEST(EcgMeasurementTable, AmplitudesNoBodyGivesReadDashesAndNeverOverflow)
{
    const struct {
        int32_t rv5, sv1;
        const char* pair;
        const char* sum;
    } rows[] = {
        {1500000000, -1500000000, "--/--mV", "--"},  {INT32_MIN, INT32_MAX, "--/--mV", "--"},
        {INT32_MIN, 1200, "--/1.20mV", "--"},        {10001, 2000, "--/2.00mV", "--"},
        {10000, -10000, "10.00/10.00mV", "20.00mV"}, // the bound is still a body's
        {-2600, 1200, "2.60/1.20mV", "3.80mV"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.rv5) + ", " + std::to_string(row.sv1));
        LeadMeasure leads[12];
        leads[10].m_nRAmp = row.rv5;
        leads[6].m_nSAmp = row.sv1;
        EcgTableInput in;
        in.leads = leads;
        const EcgMeasurementTable table = BuildEcgMeasurementTable(in);
        EXPECT_EQ(table.right[5].Text(), row.pair);
        EXPECT_EQ(table.right[6].Text(), row.sum);
        in.showRange = true;
        const EcgMeasurementTable ranged = BuildEcgMeasurementTable(in);
        EXPECT_EQ(ranged.right[6].value, std::string(row.sum) == "--" ? "--" : row.sum);
        if (std::string(row.sum) == "--")
            EXPECT_EQ(ranged.right[6].arrow, "");
    }
}

// A damaged DiagnoseW.kdx with R(V5) 1,500,000,000 and S(V1)
// -1,500,000,000 µV: the page read "RV5+SV1:-1294967.30mV" and its lead
// labels printed the file's numbers. Nothing on the page shows an amplitude
// no body gives.
TEST_F(EcgPageTest, APageOfADamagedDiagnosisFileShowsNoAmplitudeNoBodyGives)
{
    EcgPageData data;
    ASSERT_NO_FATAL_FAILURE(LoadSyntheticCase(data));
    data.measures[10].m_nRAmp = 1500000000;
    data.measures[6].m_nSAmp = -1500000000;
    data.measures[3].m_nQAmp = INT32_MIN;
    data.measures[4].m_nTAmp[0] = INT32_MIN;
    EcgPageOptions options;
    options.context.settings.leadsData = true; // the labels beside every lead
    box_test::RecordingDC dc;
    DrawEcgReportPage(dc, EcgPageRect(EcgPaper::A4), data, options);
    EXPECT_EQ(dc.CountText("RA :"), 12);
    EXPECT_EQ(dc.CountText("RV5+SV1:"), 1);
    for (const auto& text : dc.texts)
        for (const char* digits : {"150000", "129496", "214748"})
            EXPECT_EQ(text.text.find(digits), std::string::npos) << text.text;
}

// The pacemaker page's amplitude column wrote its first line above each
// cell, struck through by the border, and its grey lead names over the RA
// and SA labels; it now writes the column as the report's 12-lead box does.
TEST_F(EcgPageTest, ThePacemakerPagesAmplitudeLinesStayInsideTheirCellsClearOfTheNames)
{
    EcgPageData data;
    ASSERT_NO_FATAL_FAILURE(LoadSyntheticCase(data));
    EcgPageOptions options;
    options.pageMode = 2; // the pacemaker page
    box_test::RecordingDC dc;
    const ReportRect page {0, 0, 4950, 7008};
    const EcgPageLayout layout = DrawEcgReportPage(dc, page, data, options);
    int cells = 0;
    for (int k = 3; k < 15; ++k) {
        const ReportRect& cell = layout.regions[static_cast<size_t>(k)];
        std::vector<ReportRect> lines;
        ReportRect name {};
        for (const auto& t : dc.texts) {
            const int middle = (t.box.top + t.box.bottom) / 2;
            if (t.box.left < cell.left || t.box.right > cell.right || middle < cell.top || middle >= cell.bottom)
                continue;
            EXPECT_GE(t.box.top, cell.top) << "\"" << t.text << "\" of lead " << k - 3;
            EXPECT_LE(t.box.bottom, cell.bottom) << "\"" << t.text << "\" of lead " << k - 3;
            (t.text == g_leadNames[k - 3] ? name : lines.emplace_back()) = t.box;
        }
        ASSERT_EQ(lines.size(), 12u) << "lead " << k - 3;
        ASSERT_GT(name.Width(), 0) << "lead " << k - 3;
        ++cells;
        for (const ReportRect& line : lines)
            EXPECT_TRUE(name.right <= line.left || line.right <= name.left || name.bottom <= line.top ||
                        line.bottom <= name.top)
                << g_leadNames[k - 3] << " lies over a line of its cell";
    }
    EXPECT_EQ(cells, 12);
}

TEST_F(EcgPageTest, FifteenAndEighteenLeadsHaveARowEach)
{
    for (const int channels : {15, 18}) {
        EcgPageData data;
        data.channels = channels;
        data.frames = 10000;
        data.samples.assign(static_cast<size_t>(data.frames) * channels, 2048);
        for (int f = 0; f < data.frames; ++f)
            for (int k = 0; k < channels; ++k)
                if (f % 800 < 40)
                    data.samples[static_cast<size_t>(f) * channels + k] = 2048 + 400;
        const std::string pdf = folder.File("leads" + std::to_string(channels) + ".pdf");
        const EcgPageLayout layout = Render(data, pdf, {});
        EXPECT_EQ(CheckedPdfPageCount(pdf), 1);
        ASSERT_EQ(layout.traces.size(), static_cast<size_t>(channels));
        EXPECT_LE(layout.waves.bottom, layout.frame.bottom);
        // Rows top to bottom, every one its own lead.
        for (int k = 1; k < channels; ++k) {
            EXPECT_GT(layout.traces[static_cast<size_t>(k)].baseline,
                      layout.traces[static_cast<size_t>(k - 1)].baseline);
            EXPECT_EQ(layout.traces[static_cast<size_t>(k)].lead, k);
        }
        if (ToolAvailable("pdftotext")) {
            ASSERT_EQ(RunTool({"pdftotext", "-layout", pdf, folder.File("leads.txt")}), 0);
            const std::string text = ReadAll(folder.File("leads.txt"));
            for (int lead = 12; lead < channels; ++lead)
                EXPECT_NE(text.find(layout.traces[static_cast<size_t>(lead)].name), std::string::npos)
                    << channels << " " << lead;
        }
    }
}

TEST(EcgPageData, BeatLabels)
{
    const std::pair<int, const char*> kinds[] = {{1, ""},         {2, "V"},        {0, "UNKNOWN"}, {23, "Del"},
                                                 {24, "UNKNOWN"}, {-1, "UNKNOWN"}, {17, "Z1"}};
    for (const auto& [kind, label] : kinds)
        EXPECT_EQ(BeatKindLabel(kind), label) << kind;
}

TEST(EcgPagePace, PacedCasesShowTheirSpikesInThePaceRow)
{
    EcgPageData data;
    data.channels = 12;
    data.frames = 10000;
    data.samples.assign(static_cast<size_t>(data.frames) * 12, 2048);
    data.pace.assign(10000, 0);
    for (int f = 1000; f < 10000; f += 1000)
        data.pace[static_cast<size_t>(f)] = 1;
    const ReportRect page = EcgPageRect(EcgPaper::A4);
    RgbImage images[2];
    EcgPageLayout layouts[2];
    for (const char* paced : {"0", "1"}) {
        data.patient.CasePace = paced;
        EcgPageOptions options;
        options.pageMode = 2;
        images[paced[0] - '0'] =
            DrawEcgReportPicture(data, options, page, page.Width() / 4, page.Height() / 4, layouts[paced[0] - '0']);
        ASSERT_FALSE(images[paced[0] - '0'].IsEmpty());
    }
    // Only the paced case has the row: ink under the last lead at the
    // spike of frame 3000 (a quarter millimetre's column, 2 units early).
    const EcgPageLayout& layout = layouts[1];
    const int x = (layout.waves.left + static_cast<int>(3000 / 10 * 5.91f) - 2) / 4;
    const int y0 = layout.traces.back().baseline / 4 + 2, y1 = layout.regions[0].bottom / 4;
    // (The grid's dots are ink in both.)
    EXPECT_GT(InkIn(images[1], x - 1, y0, x + 2, y1, 100), InkIn(images[0], x - 1, y0, x + 2, y1, 100) + 3);
}
