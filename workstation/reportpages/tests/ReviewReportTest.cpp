// The review's report: file names kept inside the report folder, the file
// routes with their XML, the PDF road when the file cannot be opened, the
// case folder's PDF with its counter and a hand-on that cannot send, and
// the paper route onto the private print queue.

#include "aecg/XmlText.h"
#include "platform/AtomicFile.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/casestore/CaseReadState.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/report/PictureFile.h"
#include "workstation/report/tests/CupsTestQueue.h"
#include "workstation/report/tests/ReportTestTools.h"
#include "workstation/reportpages/tests/TwelveLeadCase.h"
#include "workstation/reportpages/EcgReportOutput.h"
#include "workstation/reportpages/ReviewReport.h"
#include "workstation/review/WaveStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

ReviewReport LoadCase(const std::string& folder, const std::string& caseId, const std::string& historyId = "H1")
{
    ReviewReportSource source;
    source.caseFolder = folder;
    source.info.CaseID = caseId;
    source.info.CaseHistoryID = historyId;
    source.info.CaseName = "Review Patient";
    source.useConclusion = true;
    source.conclusion = "Edited conclusion";
    ReviewReport report;
    std::string error;
    EXPECT_TRUE(LoadReviewReport(source, report, error)) << error;
    return report;
}

} // namespace

TEST(ReviewReportNames, OutsideTextNeverLeavesTheFolder)
{
    struct Case {
        const char* name;
        const char* his;
        const char* expected;
    } cases[] = {
        {"0000042", "12-0000042", "/out/2026_0000042_12-0000042_ECG.pdf"},
        {"../../etc/passwd", "a/b\\c", "/out/2026_etcpasswd_abc_ECG.pdf"},
        {"", "", "/out/2026___ECG.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReviewFileName("/out/", "2026", c.name, c.his, "_ECG.pdf"), c.expected) << c.name;
}

TEST(ReviewReportFiles, PdfAndPicturesWithTheirXml)
{
    TempFolder folder("reviewfiles");
    const std::string caseFolder = folder.File("0000042");
    WriteTwelveLeadCase(caseFolder);
    ReviewReport report = LoadCase(caseFolder, "0000042");
    EXPECT_EQ(report.data.conclusion, "Edited conclusion");
    // The case has no hospital of its own: the XML names the settings' one.
    report.options.context.hospitalName = "St. Anna";
    ReviewFileSettings settings;
    settings.saveFolder = folder.File("reports/deep");
    settings.stamp = "20261213210000000";
    settings.fileSaveName = 1;
    settings.writeAecg = true;
    settings.caseFolder = caseFolder;
    struct Route {
        int type;
        const char* tail;
    } routes[] = {{0, "_ECG.pdf"}, {2, "_ECG.bmp"}, {3, "_ECG.png"}};
    for (const Route& r : routes) {
        settings.picType = r.type;
        ReviewFileOutcome outcome;
        std::string error;
        ASSERT_TRUE(WriteReviewReportFile(report, settings, caseFolder + "/0000042.xml", outcome, error)) << error;
        EXPECT_EQ(outcome.report, settings.saveFolder + "/20261213210000000_H1__" + std::string(r.tail).substr(1));
        EXPECT_TRUE(fs::exists(outcome.report));
        EXPECT_EQ(outcome.infoXml, settings.saveFolder + "/20261213210000000_H1__info.xml");
        EXPECT_TRUE(fs::exists(outcome.infoXml));
        EXPECT_EQ(outcome.dataXml, settings.saveFolder + "/20261213210000000_H1__data.xml");
    }
    EXPECT_EQ(CheckedPdfPageCount(settings.saveFolder + "/20261213210000000_H1__ECG.pdf"), 1);
    {
        std::ifstream in(settings.saveFolder + "/20261213210000000_H1__info.xml");
        const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(xml.find("<HosName>St. Anna</HosName>"), std::string::npos) << xml;
    }
    settings.smallBk = false;
    settings.picType = 3;
    settings.stamp = "1";
    ReviewFileOutcome outcome;
    std::string error;
    ASSERT_TRUE(WriteReviewReportFile(report, settings, caseFolder + "/0000042.xml", outcome, error));
    RgbImage image;
    ASSERT_TRUE(LoadPictureFile(outcome.report, image));
    EXPECT_EQ(image.width, 990);
    EXPECT_EQ(image.height, 1401);
    // A type outside 0 to 3 writes nothing.
    settings.picType = 7;
    EXPECT_FALSE(WriteReviewReportFile(report, settings, caseFolder + "/0000042.xml", outcome, error));
    EXPECT_TRUE(outcome.report.empty());
}

TEST(ReviewReportFiles, SingleLeadReportIsUprightWhateverTheStyle)
{
    TempFolder folder("reviewsingle");
    const std::string caseFolder = folder.File("0000046");
    WriteTwelveLeadCase(caseFolder);
    ReviewReportSource source;
    source.caseFolder = caseFolder;
    source.info.CaseID = "0000046";
    source.info.DeviceModel = "TAVROX";
    source.landscape = 1;
    source.reportKind = 0;
    struct Choice {
        int asked;
        int printed;
    } choices[] = {{7, 7}, {0, 0}, {17, 11}, {-3, 0}};
    for (const Choice& c : choices) {
        source.singleLead = c.asked;
        ReviewReport report;
        std::string error;
        ASSERT_TRUE(LoadReviewReport(source, report, error)) << error;
        EXPECT_EQ(report.options.pageMode, 0);
        EXPECT_EQ(report.options.singleLead, c.printed) << c.asked;
        EXPECT_EQ(report.landscape, 0);
        EXPECT_FALSE(report.options.landscape);
    }
    // The report file is the upright page.
    ReviewReport report;
    std::string error;
    source.singleLead = 7;
    ASSERT_TRUE(LoadReviewReport(source, report, error)) << error;
    ReviewFileSettings settings;
    settings.saveFolder = folder.File("reports");
    settings.stamp = "1";
    settings.picType = 3;
    settings.smallBk = false;
    ReviewFileOutcome outcome;
    ASSERT_TRUE(WriteReviewReportFile(report, settings, std::string(), outcome, error)) << error;
    RgbImage image;
    ASSERT_TRUE(LoadPictureFile(outcome.report, image));
    EXPECT_EQ(image.width, 990);
    EXPECT_EQ(image.height, 1401);
    // The same case's 12-lead report goes across the paper.
    source.reportKind = 1;
    ASSERT_TRUE(LoadReviewReport(source, report, error)) << error;
    EXPECT_EQ(report.options.pageMode, 1);
    EXPECT_EQ(report.landscape, 1);
}

TEST(ReviewReportLayout, PaperShowsTheReviewsLeadLayout)
{
    TempFolder folder("reviewlayout");
    const std::string caseFolder = folder.File("0000047");
    WriteTwelveLeadCase(caseFolder);
    ReviewReportSource source;
    source.caseFolder = caseFolder;
    WaveStyle standard = DefaultWaveStyle(12);
    ASSERT_TRUE(ParseWaveLayout("3x4+1", standard));
    source.waveStyle = standard;
    ReviewReport report;
    std::string error;
    ASSERT_TRUE(LoadReviewReport(source, report, error)) << error;
    EcgPageLayout layout;
    const ReportRect sheet = ReviewPageRect(0);
    DrawEcgReportPicture(report.data, report.options, sheet, sheet.Width() / 5, sheet.Height() / 5, layout);
    // Three rows of four columns, each column its own three leads, then
    // lead II across the page: I aVR V1 V4 / II aVL V2 V5 / III aVF V3 V6.
    const std::vector<int> expected = {0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11, 1};
    std::vector<int> drawn;
    for (const EcgTraceInfo& trace : layout.traces)
        drawn.push_back(trace.lead);
    EXPECT_EQ(drawn, expected);
    // Four baselines: the three rows and the strip.
    std::set<int> baselines;
    for (const EcgTraceInfo& trace : layout.traces)
        baselines.insert(trace.baseline);
    EXPECT_EQ(baselines.size(), 4u);
    // Without the review's layout, one row per lead.
    source.waveStyle.reset();
    ASSERT_TRUE(LoadReviewReport(source, report, error)) << error;
    DrawEcgReportPicture(report.data, report.options, sheet, sheet.Width() / 5, sheet.Height() / 5, layout);
    ASSERT_EQ(layout.traces.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(layout.traces[static_cast<size_t>(i)].lead, i);
}

TEST(ReviewReportFiles, UnopenablePdfStopsWithoutFileOrXml)
{
    TempFolder folder("reviewnopdf");
    const std::string caseFolder = folder.File("0000042");
    WriteTwelveLeadCase(caseFolder);
    const ReviewReport report = LoadCase(caseFolder, "0000042");
    ReviewFileSettings settings;
    // The report folder is a file: the PDF cannot be opened.
    settings.saveFolder = folder.File("taken");
    std::ofstream(settings.saveFolder) << "x";
    for (int type : {0, 3}) {
        settings.picType = type;
        ReviewFileOutcome outcome;
        std::string error;
        EXPECT_FALSE(WriteReviewReportFile(report, settings, caseFolder + "/0000042.xml", outcome, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(outcome.report.empty());
        EXPECT_TRUE(outcome.infoXml.empty());
    }
    EXPECT_FALSE(fs::exists(caseFolder + "/0000042.xml"));
}

// A case XML that could not be brought up to date (damaged, or no longer
// a file) left the report without its measurement XML and without a word;
// the case's own save said only "cannot bring ... up to date". The report
// stands, and the outcome keeps which file and the reader's reason.
TEST(ReviewReportFiles, AMeasurementXmlNotWrittenKeepsWhichFileAndWhy)
{
    TempFolder folder("reviewinforeason");
    const std::string caseFolder = folder.File("0000042");
    const std::string caseXml = caseFolder + "/0000042.xml";
    const std::string damaged = "<CaseInfo><Name>Review Patient</CaseInfo>\n";
    CXmlTree tree;
    std::string parserSays;
    ASSERT_FALSE(ParseXmlUtf8Text(damaged, tree, &parserSays));
    ASSERT_FALSE(parserSays.empty());
    const struct Road {
        const char* name;
        bool onState; // the review's road: the case XML brought up to date on the state read
    } roads[] = {{"on the state read", true}, {"on the case folder", false}};
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        fs::remove_all(caseFolder);
        WriteTwelveLeadCase(caseFolder);
        ASSERT_TRUE(WriteFileAtomically(caseXml, damaged));
        CCaseReadState state;
        std::string error;
        if (road.onState)
            ASSERT_TRUE(state.Open(caseFolder, &error)) << error;
        const ReviewReport report = LoadCase(caseFolder, "0000042");
        ReviewFileSettings settings;
        settings.saveFolder = folder.File("reports");
        settings.picType = 3;
        settings.caseState = road.onState ? &state : nullptr;
        ReviewFileOutcome outcome;
        ASSERT_TRUE(WriteReviewReportFile(report, settings, road.onState ? std::string() : caseXml, outcome, error))
            << error;
        EXPECT_TRUE(fs::exists(outcome.report));
        EXPECT_TRUE(outcome.infoXml.empty());
        EXPECT_NE(outcome.infoRefused.find(caseXml), std::string::npos) << outcome.infoRefused;
        EXPECT_NE(outcome.infoRefused.find(parserSays), std::string::npos) << outcome.infoRefused;
        std::string kept;
        ASSERT_EQ(ReadWholeFile(caseXml, kept), FileReadResult::Ok);
        EXPECT_EQ(kept, damaged);
        fs::remove_all(settings.saveFolder);
    }
}

TEST(ReviewReportSend, CounterAndAHandOnThatCannotSend)
{
    TempFolder folder("reviewsend");
    const std::string caseFolder = folder.File("0000042");
    WriteTwelveLeadCase(caseFolder);
    const ReviewReport report = LoadCase(caseFolder, "0000042");
    EXPECT_EQ(ReviewReportCount(caseFolder), 0);
    CCaseReadState state;
    ASSERT_TRUE(state.Open(caseFolder));
    ReviewSendOutcome outcome;
    std::string error;
    ASSERT_TRUE(MakeReviewPdfReport(report, state, true, outcome, error)) << error;
    EXPECT_EQ(outcome.pdf, caseFolder + "/ECG.pdf");
    EXPECT_TRUE(outcome.sent);
    EXPECT_EQ(CheckedPdfPageCount(outcome.pdf), 1);
    EXPECT_EQ(ReviewReportCount(caseFolder), 1);
    // Handed on: no channel exists, so the PDF stays, the send is not
    // claimed and the counter still goes up.
    ASSERT_TRUE(MakeReviewPdfReport(report, state, false, outcome, error)) << error;
    EXPECT_FALSE(outcome.sent);
    EXPECT_TRUE(fs::exists(outcome.pdf));
    EXPECT_EQ(fs::path(outcome.pdf).parent_path(), fs::path(caseFolder));
    EXPECT_EQ(ReviewReportCount(caseFolder), 2);
    // A case folder removed since it was read: nothing written or counted,
    // and the outcome says why.
    const std::string other = folder.File("0000043");
    WriteTwelveLeadCase(other);
    CCaseReadState gone;
    ASSERT_TRUE(gone.Open(other));
    fs::remove_all(other);
    EXPECT_FALSE(MakeReviewPdfReport(report, gone, true, outcome, error));
    EXPECT_EQ(outcome.caseSave, CaseSaveOutcome::Removed);
    EXPECT_FALSE(fs::exists(other));
}

TEST(ReviewReportPaper, PageGoesToThePrintQueue)
{
    TempFolder folder("reviewpaper");
    TempFolder cups("reviewcups");
    CCupsTestQueue queue;
    std::string whyNot;
    if (!queue.Start(cups.Path(), whyNot))
        GTEST_SKIP() << whyNot;
    const std::string caseFolder = folder.File("0000042");
    WriteTwelveLeadCase(caseFolder);
    const ReviewReport report = LoadCase(caseFolder, "0000042");
    int job = 0;
    std::string error;
    ASSERT_TRUE(PrintReviewReport(report, "", "0000042 Review Patient", job, error)) << error;
    EXPECT_GT(job, 0);
    EXPECT_EQ(queue.PrintedPages(), 1);
}

// UsePrinterPDF: the report file and the sent PDF are made by the report
// printer's own driver, with no job on its queue; without the report
// printer neither is made and nothing is counted.
TEST(ReviewReportPaper, PdfsMadeByTheReportPrinter)
{
    TempFolder folder("reviewprinterpdf");
    TempFolder cups("reviewprinterpdfcups");
    CCupsTestQueue queue;
    std::string whyNot;
    if (!ToolAvailable("gs") || !ToolAvailable("qpdf"))
        GTEST_SKIP() << "ghostscript and qpdf are needed (scripts/setup installs them)";
    if (!queue.Start(cups.Path(), whyNot, true))
        GTEST_SKIP() << whyNot;
    const std::string caseFolder = folder.File("0000042");
    WriteTwelveLeadCase(caseFolder);
    ReviewReport report = LoadCase(caseFolder, "0000042");
    report.printerPdf.enabled = true;
    report.printerPdf.programDir = folder.Path() + "/";
    report.printerPdf.caseFolder = caseFolder;
    ASSERT_TRUE(WriteFileAtomically(folder.File("Printers.ini"),
                                    std::string("[PRINTER_SET]\nUseSpecifyPrinter=1\nUseDefaultPrinter=0\n"
                                                "[SPECIFYPRINTERS]\nPrinter00=") +
                                        CCupsTestQueue::kPostScriptQueue + "\n"));
    ReviewFileSettings settings;
    settings.saveFolder = folder.File("reports");
    settings.stamp = "20240309100507042";
    ReviewFileOutcome file;
    std::string error;
    ASSERT_TRUE(WriteReviewReportFile(report, settings, "", file, error)) << error;
    EXPECT_EQ(CheckedPdfPageCount(file.report), 1);
    std::string ps;
    ASSERT_EQ(ReadWholeFile(caseFolder + "/tmp.ps", ps), FileReadResult::Ok);
    EXPECT_EQ(ps.rfind("%!PS", 0), 0u);
    ReviewSendOutcome sent;
    CCaseReadState state;
    ASSERT_TRUE(state.Open(caseFolder));
    ASSERT_TRUE(MakeReviewPdfReport(report, state, true, sent, error)) << error;
    EXPECT_EQ(CheckedPdfPageCount(sent.pdf), 1);
    std::string first;
    ASSERT_EQ(ReadWholeFile(sent.pdf, first), FileReadResult::Ok);
    EXPECT_EQ(ReviewReportCount(caseFolder), 1);
    EXPECT_EQ(queue.JobCount(), 0) << "a job reached the scheduler";

    ASSERT_TRUE(WriteFileAtomically(folder.File("Printers.ini"),
                                    "[PRINTER_SET]\nUseSpecifyPrinter=1\nUseDefaultPrinter=0\n"
                                    "[SPECIFYPRINTERS]\nPrinter00=no-such-queue\n"));
    settings.stamp = "20240309100507043";
    EXPECT_FALSE(WriteReviewReportFile(report, settings, "", file, error));
    EXPECT_TRUE(file.report.empty());
    EXPECT_FALSE(MakeReviewPdfReport(report, state, true, sent, error));
    // The case keeps the report it had.
    std::string kept;
    ASSERT_EQ(ReadWholeFile(caseFolder + "/ECG.pdf", kept), FileReadResult::Ok);
    EXPECT_TRUE(kept == first);
    EXPECT_EQ(ReviewReportCount(caseFolder), 1);
}
