// Content boxes of report templates drawn by the page renderer: the leads
// of a sample file in a box, read back from the PDF, and the boxes whose
// pages this version does not draw.

#include "pdfsift/PdfSift.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/report/tests/ReportTestTools.h"
#include "workstation/reportpages/CPrintPages.h"
#include "workstation/reportpages/CReportBoxRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>

TEST(ReportBox, LeadsOfTheSampleFileInTheBox)
{
    TempFolder folder("reportbox");
    // 12 leads, 10 s: lead k of frame f rises by k counts every second.
    const std::string samples = folder.File("tmpecg.kdx");
    {
        std::vector<int16_t> s(10000 * 12);
        for (int f = 0; f < 10000; ++f)
            for (int k = 0; k < 12; ++k)
                s[static_cast<size_t>(f) * 12 + k] =
                    static_cast<int16_t>(2048 + (f % 1000 < 30 ? 300 : 0) + k * (f / 1000));
        std::ofstream(samples, std::ios::binary)
            .write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size() * 2));
    }
    CReportGenerator engine;
    CReportBoxRenderer renderer;
    engine.SetBoxContentRenderer(&renderer);
    ASSERT_EQ(engine.LoadContainerLines({"report_label:0.5,0.4,7.5,0.8,Waves,t,0,Arial,140,1,0,0,0,0,0,0",
                                         "report_box:0.5,1,7.5,9,,0,0,1,0.02,0,0,0,0",
                                         "report_label:0.5,9.5,7.5,9.9,End,e,0,Arial,140,1,0,0,0,0,0,0",
                                         "report_box:0.5,10,3,10.8,,17,0,1,0.02,0,0,0,0"},
                                        kTemplateBody),
              1);
    WavePrintInfo info;
    info.leadCount = 12;
    info.leadShown = std::vector<int>(18, 1);
    info.sampleFile = samples;
    info.start = 2000 * 24; // from the third second
    info.speedIndex = 1;
    info.gain = 10;
    info.layoutFlag = 1;
    for (int i = 0; i < 12; ++i)
        info.leadPositions.push_back((2.0 * i + 1) / 24);
    ASSERT_EQ(engine.SetBoxWavePrintInfo(1, info, 0), 1);
    ASSERT_EQ(engine.Paginate(), 1);
    const std::string pdf = folder.File("box.pdf");
    ASSERT_EQ(engine.DrawPage(nullptr, 1, kOutputPdf, pdf), 1);
    EXPECT_EQ(renderer.EmptyKinds(), std::vector<int> {17});
    if (ToolAvailable("qpdf"))
        EXPECT_EQ(CheckedPdfPageCount(pdf), 1);

    // The twelve lead traces come back, each the box's width of frames
    // less the 7.5 mm left blank at its start: 7107 - 300 at 25 mm/s (the
    // reader may merge a few points that fall on one spot).
    std::vector<PdfTrace> curves;
    ASSERT_EQ(ExportEcgDataFormPDF(pdf, folder.Path(), curves), 0u);
    ASSERT_EQ(curves.size(), 12u);
    for (int lead = 0; lead < 12; ++lead)
        EXPECT_NEAR(static_cast<double>(curves[static_cast<size_t>(lead)].size()), 6807, 20) << lead;

    // A start beyond the file draws the grid and the label line but no
    // trace.
    info.start = int64_t {1} << 40;
    ASSERT_EQ(engine.SetBoxWavePrintInfo(1, info, 0), 1);
    ASSERT_EQ(engine.DrawPage(nullptr, 1, kOutputPdf, folder.File("far.pdf")), 1);
    curves.clear();
    ASSERT_EQ(ExportEcgDataFormPDF(folder.File("far.pdf"), folder.Path(), curves), 0u);
    EXPECT_TRUE(curves.empty());
    // A missing sample file leaves the box empty and is counted.
    info.sampleFile = folder.File("missing.kdx");
    ASSERT_EQ(engine.SetBoxWavePrintInfo(1, info, 0), 1);
    ASSERT_EQ(engine.DrawPage(nullptr, 1, kOutputPdf, folder.File("none.pdf")), 1);
    EXPECT_EQ(renderer.EmptyKinds(), (std::vector<int> {17, 17, 0, 17}));
}

TEST(ReportBox, FramesAreReadOnlyFromInsideTheFile)
{
    TempFolder folder("reportboxread");
    const std::string path = folder.File("s.kdx");
    // 100 frames of 15 leads: frame f, lead k holds 2100 + 20 f + k.
    std::vector<int16_t> s(100 * 15);
    for (int f = 0; f < 100; ++f)
        for (int k = 0; k < 15; ++k)
            s[static_cast<size_t>(f) * 15 + k] = static_cast<int16_t>(2100 + 20 * f + k);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size() * 2));
    const uint64_t length = s.size() * 2;

    // 60 frames from inside frame 50 (taken down to it): 50 from the file,
    // the rest baseline.
    const std::vector<int16_t> frames = print_boxes::ReadFrames(path, 50 * 30 + 7, 60, 15);
    ASSERT_EQ(frames.size(), 60u * 15);
    EXPECT_EQ(frames[0], 2100 + 20 * 50);
    EXPECT_EQ(frames[49 * 15 + 14], 2100 + 20 * 99 + 14);
    EXPECT_EQ(frames[50 * 15], 2048);
    EXPECT_EQ(frames.back(), 2048);

    // Starts outside the file hold no frames, and read none.
    const struct {
        int64_t start;
        int leads;
        int64_t frames;
    } cases[] = {{0, 15, 100},       {50 * 30, 15, 50}, {-30, 15, 0}, {100 * 30, 15, 0}, {int64_t {1} << 40, 15, 0},
                 {INT64_MIN, 15, 0}, {0, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(print_boxes::FramesAfter(length, c.start, c.leads), c.frames) << c.start << " " << c.leads;
    for (int64_t start : {int64_t {-30}, int64_t {1} << 40}) {
        const std::vector<int16_t> outside = print_boxes::ReadFrames(path, start, 10, 15);
        EXPECT_EQ(std::count(outside.begin(), outside.end(), 2048), 150) << start;
    }
    const std::vector<int16_t> none = print_boxes::ReadFrames(folder.File("none"), 0, 10, 12);
    EXPECT_EQ(std::count(none.begin(), none.end(), 2048), 120);
}
