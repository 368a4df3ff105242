/*
 * Runs the re-analysis and report programs as child processes on a stored recording in a temporary
 * folder, and checks what they leave behind. Re-analysis has to come first, since the report draws
 * from the files it writes into the case folder. The main test then reads the traces back out of
 * the PDF and compares their beats with the samples loaded from the same folder. The other tests
 * check the exit codes and error texts for bad arguments and for analysis files cut short, and
 * that no PDF is left after a failure.
 */
#include "pdfsift/PdfSift.h"
#include "platform/ChildProcess.h"
#include "workstation/report/tests/ReportTestTools.h"
#include "workstation/report/PictureFile.h"
#include "workstation/reportpages/EcgPageData.h"
#include "workstation/reportpages/EcgPageLayout.h"
#include "workstation/reportpages/EcgReportOutput.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, so the text searches on it fail rather than
// this function.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The positions of the trace's R peaks: local extremes of the distance
// from the baseline beyond threshold, at least 200 points apart.
std::vector<int> Peaks(const std::vector<int>& values, int threshold)
{
    // Working on absolute heights lets inverted leads count as well. The uneven comparison (>= to
    // the left, > to the right) takes a flat top once, at its last point: 50, 70, 70, 65 gives
    // index 2. Of two extremes too close together the earlier stays, even if it is lower: after a
    // peak at 100, one at 300 is dropped and one at 301 kept.
    std::vector<int> peaks;
    // Writing the bound as i + 1 < size keeps it right for an empty vector, where size - 1 would
    // wrap round. The two end points have only one neighbour and are not tested.
    for (size_t i = 1; i + 1 < values.size(); ++i) {
        const int v = std::abs(values[i]);
        if (v > threshold && v >= std::abs(values[i - 1]) && v > std::abs(values[i + 1]) &&
            (peaks.empty() || static_cast<int>(i) - peaks.back() > 200))
            peaks.push_back(static_cast<int>(i));
    }
    return peaks;
}

} // namespace

TEST(DemoReport, StoredCaseGivesAReadableReport)
{
    TempFolder folder("demoreport");
    const std::string caseFolder = folder.File("Demo12");
    fs::create_directories(caseFolder);
    fs::copy_file(std::string(PROGRAM_DIR) + "/Demo12.ecg", caseFolder + "/ecg.kdx");
    // The patient file stands beside the case folder under the folder's name, not inside it. The
    // temporary stream is closed at the end of this statement, so the file is complete before a
    // program reads it.
    std::ofstream(caseFolder + ".xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<otherparam>"
                                          "<caseName>Demo Patient</caseName><sex>0</sex><age>45</age></otherparam>\n";
    ASSERT_EQ(RunTool({REANALYSE_CASE_PATH, caseFolder, "12"}), 0);

    const std::string pdf = folder.File("report.pdf");
    ASSERT_EQ(RunTool({REPORT_CASE_PATH, caseFolder, "12", pdf}), 0);
    EXPECT_EQ(CheckedPdfPageCount(pdf), 1);
    EXPECT_LT(fs::file_size(pdf), 1024u * 1024u);
    fs::create_directories(ARTIFACT_DIR);
    fs::copy_file(pdf, std::string(ARTIFACT_DIR) + "/report-demo12.pdf", fs::copy_options::overwrite_existing);
    // This picture is only for people to look at: without the tool it is left out, and the result
    // of the run is not checked.
    if (ToolAvailable("pdftoppm"))
        RunTool({"pdftoppm", "-png", "-r", "100", "-singlefile", pdf, std::string(ARTIFACT_DIR) + "/report-demo12"});
    // The same page as pictures, drawn without a display.
    for (const char* name : {"report.png", "report.bmp"}) {
        // At 150 dpi a pixel covers 4 of the page's units of 1/600 inch, so the A4 sheet comes to
        // 1239 x 1754 pixels. The ink count then rules out a blank picture of the right size.
        ASSERT_EQ(RunTool({REPORT_CASE_PATH, caseFolder, "12", folder.File(name), "Dpi=150"}), 0) << name;
        RgbImage picture;
        ASSERT_TRUE(LoadPictureFile(folder.File(name), picture)) << name;
        EXPECT_EQ(picture.width, 4958 / 4);
        EXPECT_EQ(picture.height, 7016 / 4);
        EXPECT_GT(InkIn(picture, 0, 0, picture.width, picture.height, 100), 5000) << name;
    }
    fs::copy_file(folder.File("report.png"), std::string(ARTIFACT_DIR) + "/report-demo12-picture.png",
                  fs::copy_options::overwrite_existing);
    // The upright pages for people to look at: A4 with the data column, B5,
    // the single-lead page and the pacemaker page.
    const std::vector<std::vector<std::string>> pages = {{"a4", "Portrait", "Data"},
                                                         {"b5", "Portrait", "B5"},
                                                         {"single", "Portrait", "Single=1"},
                                                         {"pmecg", "Portrait", "Pacemaker"}};
    // The first word of each row only names the output files; the rest are passed to the report
    // program as options, hence begin() + 1.
    for (const auto& args : pages) {
        const std::string out = folder.File(args[0] + ".pdf");
        std::vector<std::string> argv = {REPORT_CASE_PATH, caseFolder, "12", out};
        argv.insert(argv.end(), args.begin() + 1, args.end());
        ASSERT_EQ(RunTool(argv), 0) << args[0];
        EXPECT_EQ(CheckedPdfPageCount(out), 1) << args[0];
        if (ToolAvailable("pdftoppm"))
            RunTool({"pdftoppm", "-png", "-r", "100", "-singlefile", out,
                     std::string(ARTIFACT_DIR) + "/report-" + args[0]});
    }

    // The samples are loaded from the folder the report was made from, so they serve as the
    // reference for its text and curves.
    EcgPageData data;
    std::string error;
    ASSERT_TRUE(LoadEcgPageData(caseFolder, 12, data, error)) << error;
    if (ToolAvailable("pdftotext")) {
        ASSERT_EQ(RunTool({"pdftotext", "-layout", pdf, folder.File("report.txt")}), 0);
        const std::string text = ReadAll(folder.File("report.txt"));
        EXPECT_NE(text.find("Demo Patient"), std::string::npos);
        EXPECT_NE(text.find(std::to_string(data.HeartRate()) + "bpm"), std::string::npos);
        EXPECT_NE(text.find("Sinus rhythm"), std::string::npos);
    }

    // Twelve traces whose beats are the samples' beats.
    std::vector<PdfTrace> curves;
    ASSERT_EQ(ExportEcgDataFormPDF(pdf, folder.Path(), curves), 0u);
    ASSERT_EQ(curves.size(), 12u);
    // The driver's page, drawn again here for its geometry: a landscape
    // page turned onto the sheet, so the page's y is the sheet's width less
    // the trace's x on the sheet.
    EcgPageOptions options;
    options.landscape = true;
    EcgPageLayout layout;
    ASSERT_TRUE(WriteEcgReportPdf(data, options, {}, folder.File("again.pdf"), layout, error)) << error;
    ASSERT_EQ(layout.traces.size(), 12u);
    const int sheetWidth = EcgPageRect(EcgPaper::A4).right;
    // The highest and lowest y a trace may take, used below to limit the expected curve.
    const int top = layout.regions[0].top, bottom = layout.waves.bottom;
    for (int lead = 0; lead < 12; ++lead) {
        const EcgTraceInfo& info = layout.traces[static_cast<size_t>(lead)];
        const PdfTrace& trace = curves[static_cast<size_t>(lead)];
        // The loop below indexes the trace by info.count, so a difference in length must stop the
        // test here.
        ASSERT_EQ(static_cast<int>(trace.size()), info.count) << lead;
        std::vector<int> drawn, expected;
        for (int i = 0; i < info.count; ++i) {
            // Both lists hold heights above the baseline. With a sheet width of 4958, a baseline
            // of 1000 and a point at x 4058, the page's y is 4958 - 4058 = 900 and the height 100.
            drawn.push_back(info.baseline - (sheetWidth - trace[static_cast<size_t>(i)].second));
            // A count of 2048 lies on the baseline, and larger samples give a smaller y because y
            // grows down the page.
            const int y =
                info.baseline -
                static_cast<int>(std::lround((data.Sample(info.firstFrame + i, lead) - 2048) * layout.countsToUnits));
            // The expected curve is limited to the drawing area before its peaks are sought, since
            // a cut-off top is flat and its peak is then found at the last point of the flat part.
            expected.push_back(info.baseline - std::clamp(y, top, bottom));
        }
        const std::vector<int> a = Peaks(drawn, 60), b = Peaks(expected, 60);
        // Equal counts are needed before the peaks are compared in pairs, or b[k] could run past
        // its end.
        ASSERT_EQ(a.size(), b.size()) << lead;
        if (lead == 1)
            EXPECT_GE(a.size(), 5u); // lead II over the 6 s of the recording
        for (size_t k = 0; k < a.size(); ++k)
            EXPECT_NEAR(a[k], b[k], 3) << lead;
    }
}

TEST(DemoReport, DriverFailsWithAReason)
{
    TempFolder folder("demoreportbad");
    // Exit code 1 stands for arguments the driver does not accept, 2 for a case it cannot report.
    // The rows with code 1 also name a folder without a case, so they show that the arguments are
    // judged before the case is read.
    const struct {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{folder.File("missing"), "12", folder.File("a.pdf")}, 2},  // no case there
        {{folder.Path(), "13", folder.File("a.pdf")}, 1},           // lead count
        {{folder.Path(), "12"}, 1},                                 // no output
        {{folder.Path(), "12", folder.File("a.pdf"), "Gain=7"}, 1}, // unknown option
        {{folder.Path(), "12", folder.File("no/such/a.pdf")}, 2},   // no case, no folder
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {REPORT_CASE_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(RunTool(argv), c.exitCode) << c.args.size();
    }
    EXPECT_FALSE(fs::exists(folder.File("a.pdf")));
}

// A case whose re-analysis was cut off part-way held a quarter of its
// analysis copy beside the old conclusion, and the report drew that part as
// the whole recording. Such files are refused with the reason; a case never
// analysed stays refused too.
TEST(DemoReport, AnAnalysisCutOffPartWayIsRefusedWithTheReason)
{
    TempFolder folder("demoreportcut");
    const std::string analysed = folder.File("analysed");
    fs::create_directories(analysed);
    fs::copy_file(std::string(PROGRAM_DIR) + "/Demo12.ecg", analysed + "/ecg.kdx");
    ASSERT_EQ(RunTool({REANALYSE_CASE_PATH, analysed, "12"}), 0);
    // Binary mode and stream iterators keep each byte, line ends and zeros included; a missing
    // file gives an empty string.
    const auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string copy = bytes(analysed + "/tmpecg.kdx");
    const std::string index = bytes(analysed + "/tmpqrs.kdx");
    // 24000 bytes are 1000 frames of 12 two-byte samples, one second. The copy must be longer than
    // two such blocks, so that keeping the first one really loses most of it.
    ASSERT_GT(copy.size(), 2 * 24000u);
    // Each row damages one file and names the text its refusal must contain. Cutting 100 bytes
    // takes 4 frames of 24 bytes and 4 bytes more, so the copy ends inside a frame.
    const struct {
        const char* what;
        const char* file;
        std::string bytes; // "" removes the file
        const char* reason;
    } cases[] = {
        {"the copy cut after its first block", "tmpecg.kdx", copy.substr(0, 24000), "tmpecg.kdx holds 24000 bytes"},
        {"the copy cut mid-block", "tmpecg.kdx", copy.substr(0, copy.size() - 100), "tmpecg.kdx holds"},
        {"the beat index cut mid-entry", "tmpqrs.kdx", index.substr(0, index.size() - 3), "tmpqrs.kdx holds"},
        {"never analysed", "tmpecg.kdx", "", "tmpecg.kdx"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string caseFolder = folder.File("case" + std::to_string(n++));
        // Each row starts from a fresh copy of the whole analysis, so the damage of one does not
        // carry over to the next.
        fs::copy(analysed, caseFolder);
        if (c.bytes.empty())
            fs::remove(caseFolder + "/" + c.file);
        else
            std::ofstream(caseFolder + "/" + c.file, std::ios::binary | std::ios::trunc) << c.bytes;
        const std::string pdf = folder.File("cut.pdf");
        const std::string errors = folder.File("errors.txt");
        // The driver is started directly instead of through RunTool because its error text is
        // wanted in a file.
        CChildProcess driver;
        ASSERT_TRUE(driver.Start({REPORT_CASE_PATH, caseFolder, "12", pdf}, nullptr, {"/dev/null", errors}));
        // Starting from -1 keeps a status that was never filled in from passing as the expected 2.
        int status = -1;
        ASSERT_TRUE(driver.Wait(60000, &status));
        EXPECT_EQ(status, 2);
        EXPECT_NE(bytes(errors).find(c.reason), std::string::npos) << bytes(errors);
        EXPECT_FALSE(fs::exists(pdf));
        // The loader is asked directly as well: it must refuse the same files with the same reason
        // the driver printed.
        EcgPageData data;
        std::string error;
        EXPECT_FALSE(LoadEcgPageData(caseFolder, 12, data, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}
