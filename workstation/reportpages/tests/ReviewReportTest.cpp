// The review's report output without its window: report files named from
// the case, the Send command's ECG.pdf and counter, and the print queue.

#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/report/PictureFile.h"
#include "workstation/report/ReportExportSupport.h"
#include "workstation/report/tests/CupsTestQueue.h"
#include "workstation/report/tests/ReportTestTools.h"
#include "workstation/reportpages/ReviewReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

void WriteReviewCase(const std::string& folder)
{
    fs::create_directories(folder);
    const CasePaths paths = MakeCasePaths(folder);
    std::vector<int16_t> samples(10000 * 12, 2048);
    for (int f = 0; f < 10000; ++f)
        for (int k = 0; k < 12; ++k)
            if (f % 800 < 40)
                samples[static_cast<size_t>(f) * 12 + k] = 2048 + 400;
    std::ofstream(paths.filtered[0], std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    std::vector<int16_t> beat(1000 * 12, 2048);
    LeadMeasure measures[12];
    GlobalMeasure global;
    global.m_nHR = 75;
    WavePoints points[12];
    QrsShapes shapes;
    InterpretationSettings settings;
    std::string conclusion = "Sinus rhythm";
    ASSERT_EQ(SaveDiagnosisFile(paths.diagnose[0], beat.data(), 1000, 12, 800, measures, global, points, shapes,
                                conclusion, settings),
              1);
}

ReviewReportCase MakeCase(const std::string& folder)
{
    ReviewReportCase c;
    c.caseFolder = folder;
    c.info.CaseID = "0000031";
    c.info.CaseHistoryID = "H/../77";
    c.xmlId = "";
    return c;
}

} // namespace

TEST(ReviewReport, FilesByTypeNamedFromTheCase)
{
    TempFolder folder("reviewreport");
    WriteReviewCase(folder.File("0000031"));
    const ReviewReportCase rcase = MakeCase(folder.File("0000031"));
    ReviewReportFileSettings settings;
    settings.saveFolder = folder.File("reports");
    settings.stamp = "20261213120000000";
    std::string path, error;
    ASSERT_TRUE(WriteReviewReportFile(rcase, settings, path, error)) << error;
    EXPECT_EQ(path, settings.saveFolder + "/20261213120000000_0000031__ECG.pdf");
    if (ToolAvailable("qpdf"))
        EXPECT_EQ(CheckedPdfPageCount(path), 1);

    // The history ID from outside keeps only safe characters.
    settings.fileSaveName = 1;
    settings.picRptType = 2;
    settings.smallBk = false;
    ASSERT_TRUE(WriteReviewReportFile(rcase, settings, path, error)) << error;
    EXPECT_EQ(fs::path(path).filename(), "20261213120000000_H77__ECG.bmp");
    RgbImage picture;
    ASSERT_TRUE(LoadPictureFile(path, picture));
    EXPECT_EQ(picture.width, 990);
    EXPECT_EQ(picture.height, 1401);

    settings.picRptType = 4;
    EXPECT_FALSE(WriteReviewReportFile(rcase, settings, path, error));
    // A report folder that is a file: nothing is drawn, the failure is said.
    settings.picRptType = 0;
    settings.saveFolder = folder.File("taken");
    std::ofstream(settings.saveFolder) << "x";
    EXPECT_FALSE(WriteReviewReportFile(rcase, settings, path, error));
    EXPECT_FALSE(error.empty());
}

TEST(ReviewReport, SendMakesTheCasePdfAndSaysSendingIsNotAvailable)
{
    TempFolder folder("reviewsend");
    const std::string caseFolder = folder.File("0000031");
    WriteReviewCase(caseFolder);
    std::string pdf, error;
    EXPECT_EQ(ReviewReportCount(caseFolder), 0);
    EXPECT_EQ(SendReviewReport(MakeCase(caseFolder), 0, pdf, error), ReviewSendResult::NotAvailable);
    EXPECT_EQ(error, kSendNotAvailableKey);
    EXPECT_EQ(pdf, caseFolder + "/ECG.pdf");
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_EQ(SendReviewReport(MakeCase(caseFolder), 1, pdf, error), ReviewSendResult::NotAvailable);
    EXPECT_EQ(ReviewReportCount(caseFolder), 2);
    EXPECT_EQ(SendReviewReport(MakeCase(folder.File("missing")), 0, pdf, error), ReviewSendResult::Failed);
}

TEST(ReviewReport, PrintGoesToTheQueue)
{
    TempFolder folder("reviewprint");
    TempFolder cups("reviewprintcups");
    CCupsTestQueue queue;
    std::string whyNot;
    if (!queue.Start(cups.Path(), whyNot))
        GTEST_SKIP() << whyNot;
    WriteReviewCase(folder.File("0000031"));
    std::string error;
    EXPECT_GT(PrintReviewReport(MakeCase(folder.File("0000031")), "", 1, error), 0) << error;
    EXPECT_EQ(queue.PrintedPages(), 1);
}
