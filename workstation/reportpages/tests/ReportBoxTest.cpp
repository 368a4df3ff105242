// Content boxes of report templates drawn by the page renderer: the leads
// of a sample file in a box, read back from the PDF, and the boxes whose
// pages this version does not draw.

#include "pdfsift/PdfSift.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/report/tests/ReportTestTools.h"
#include "workstation/reportpages/CReportBoxRenderer.h"

#include <gtest/gtest.h>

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
    std::vector<int16_t> s(100 * 15, 2100);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size() * 2));
    EcgPageData data;
    std::string error;
    // 60 frames from frame 50 (an offset inside a frame is taken down to it):
    // 50 from the file, the rest baseline.
    ASSERT_TRUE(ReadEcgFrames(path, 15, 50 * 30 + 7, 60, data, error)) << error;
    EXPECT_EQ(data.Sample(0, 0), 2100);
    EXPECT_EQ(data.Sample(49, 14), 2100);
    EXPECT_EQ(data.Sample(50, 0), 2048);
    EXPECT_FALSE(ReadEcgFrames(path, 15, -30, 10, data, error));
    EXPECT_FALSE(ReadEcgFrames(path, 15, 100 * 30 + 30, 10, data, error));
    EXPECT_FALSE(ReadEcgFrames(path, 13, 0, 10, data, error));
    EXPECT_FALSE(ReadEcgFrames(folder.File("none"), 12, 0, 10, data, error));
}
