// Content boxes of report templates drawn by the page renderer: the leads
// of a sample file in a box, read back from the PDF, and the boxes whose
// pages this version does not draw.

#include "pdfsift/PdfSift.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/report/tests/ReportTestTools.h"
#include "workstation/reportpages/CReportBoxRenderer.h"
#include "workstation/reportpages/EcgPageLayout.h"

#include <gtest/gtest.h>

#include <cmath>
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
    info.sampleFile = samples;
    info.start = 2000 * 24; // from the third second
    info.speedIndex = 1;
    info.gain = 10;
    ASSERT_EQ(engine.SetBoxWavePrintInfo(1, info, 0), 1);
    ASSERT_EQ(engine.Paginate(), 1);
    const std::string pdf = folder.File("box.pdf");
    ASSERT_EQ(engine.DrawPage(nullptr, 1, kOutputPdf, pdf), 1);
    EXPECT_EQ(renderer.EmptyKinds(), std::vector<int> {17});
    if (ToolAvailable("qpdf"))
        EXPECT_EQ(CheckedPdfPageCount(pdf), 1);

    // The twelve lead traces come back; lead k starts at its value of the
    // third second, 2 x k counts over the baseline.
    std::vector<PdfTrace> curves;
    ASSERT_EQ(ExportEcgDataFormPDF(pdf, folder.Path(), curves), 0u);
    ASSERT_GE(curves.size(), 12u);
    const EcgPageLayout layout = LayoutEcgBox({300, 600, 4500, 5400}, {}, 1.0, 12);
    for (int lead = 0; lead < 12; ++lead) {
        const PdfTrace& trace = curves[static_cast<size_t>(lead)];
        ASSERT_EQ(static_cast<int>(trace.size()), layout.framesPerColumn) << lead;
        const int column = lead / 3;
        const int frame = 2000 + column * layout.framesPerColumn;
        const double expected = (2 * 0 + lead * (frame / 1000) + (frame % 1000 < 30 ? 300 : 0)) * layout.countsToUnits;
        const EcgRow& row = layout.rows[static_cast<size_t>(lead % 3)];
        EXPECT_NEAR(trace[0].second - row.baseline, expected, 1.5) << lead;
    }

    // A start beyond the file draws nothing in the box and says so.
    info.start = int64_t {1} << 40;
    ASSERT_EQ(engine.SetBoxWavePrintInfo(1, info, 0), 1);
    ASSERT_EQ(engine.DrawPage(nullptr, 1, kOutputPdf, folder.File("far.pdf")), 1);
    EXPECT_EQ(renderer.EmptyKinds(), (std::vector<int> {17, 0, 17}));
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
