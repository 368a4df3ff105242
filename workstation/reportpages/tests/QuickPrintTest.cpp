// Quick print: the request the dialog builds, the order of pages, the
// output names, the routes into files and onto the print queue, and the
// HRV diagnosis text read with checked offsets.

#include "platform/AtomicFile.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/report/PictureFile.h"
#include "workstation/report/tests/CupsTestQueue.h"
#include "workstation/report/tests/ReportTestTools.h"
#include "workstation/reportpages/tests/TwelveLeadCase.h"
#include "workstation/reportpages/QuickPrint.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The xml id stays "0000042" whatever caseId is passed. A test that uses another id, such as
// "0000044", can therefore tell the two fields apart in an output name. SampleFasion "10" is one
// of the codes that QuickPrintLeadCount reads as 12 leads.
QuickPrintCase MakeCase(const std::string& folder, const std::string& caseId)
{
    QuickPrintCase c;
    c.caseFolder = folder;
    c.info.CaseID = caseId;
    c.info.CaseName = "Quick Patient";
    c.info.SampleFasion = "10";
    c.xmlId = "0000042";
    return c;
}

} // namespace

TEST(QuickPrintRequest, RowsToSlotsAndLeadCounts)
{
    // Twelve dialog rows spread over more slots than rows. Row 1 holds 3 and fills slots 1 and 2,
    // row 2 holds 2 and fills slot 3, plus slot 4 when there are enough leads, and that shift is
    // why row 4 lands on slot 6.
    const int rows[kQuickPrintRows] = {1, 3, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    const QuickPrintRequest twelve = QuickPrintRequestFromRows(rows, 12);
    EXPECT_EQ(twelve.copies[0], 1);
    EXPECT_EQ(twelve.copies[1], 3); // both FCG pages
    EXPECT_EQ(twelve.copies[2], 3);
    EXPECT_EQ(twelve.copies[3], 2);
    EXPECT_EQ(twelve.copies[4], 0); // HFECG page B needs more than 12 leads
    EXPECT_EQ(twelve.copies[6], 1); // HRV row 4 -> slot 6
    EXPECT_EQ(QuickPrintRequestFromRows(rows, 18).copies[4], 2);
    // 1 + 3 + 3 + 2 + 0 + 1 = 10: the total counts the copies of both FCG pages and leaves out
    // page B, which was zeroed for 12 leads.
    EXPECT_EQ(twelve.Total(), 10);

    // Codes outside the known ones give 0 rather than a default lead count. That covers an
    // unlisted number, an empty string, a letter in front and a single digit.
    const std::pair<const char*, int> codes[] = {{"10", 12}, {"11", 12}, {"21", 15}, {"31", 18},
                                                 {"40", 0},  {"", 0},    {"x1", 0},  {"9", 0}};
    for (const auto& [code, leads] : codes)
        EXPECT_EQ(QuickPrintLeadCount(code), leads) << code;
}

TEST(QuickPrintRequest, PageOrderOnPaperAndInPreview)
{
    // Two copies of slot 0 and one of slot 6, with the slots between left at zero, show that
    // unrequested slots take no place in the list.
    QuickPrintRequest r;
    r.copies[0] = 2;
    r.copies[6] = 1;
    const auto paper = QuickPrintPages(r, false);
    ASSERT_EQ(paper.size(), 3u);
    EXPECT_EQ(paper[0].slot, 0);
    // Copies count from 1 and stay together within their slot, so the second sheet is copy 2 of
    // slot 0 and slot 6 comes after both.
    EXPECT_EQ(paper[1].copy, 2);
    EXPECT_EQ(paper[2].slot, 6);
    // The ordinal counts pages over the whole list from 0, not within a slot: the third page has
    // ordinal 2 though it is the first copy of slot 6.
    EXPECT_EQ(paper[2].ordinal, 2);
    // A preview shows a requested slot once however many copies are asked for, so 2 + 1 copies
    // become two pages.
    EXPECT_EQ(QuickPrintPages(r, true).size(), 2u);
}

TEST(QuickPrintNames, OnlySafeCharactersAndAlwaysInTheFolder)
{
    // The folder's trailing slash must not be doubled, while an empty field keeps its underscore.
    // This holds the number of separators constant, which gives the double underscore before ECG.
    EXPECT_EQ(QuickPrintFileName("/out/", "20261213101010123", "0000042", "", 0, 1, kQuickPng),
              "/out/20261213101010123_0000042__ECG_1.png");
    EXPECT_EQ(QuickPrintFileName("/out", "s", "", "x", 12, 3, 9), "/out/s__x_TVCG_3.jpg");
    // Case fields from outside: separators, dots and spaces are dropped.
    const std::string hostile = QuickPrintFileName("/out", "s", "../../etc/pass wd", "..\\..\\x", 0, 1, kQuickPdf);
    // The dots and both kinds of slash go, and so does the space, leaving "etcpasswd" and "x". The
    // field separators are added by the name builder itself and stay.
    EXPECT_EQ(hostile, "/out/s_etcpasswd_x_ECG_1.pdf");
    // Checked through the path library as well as by text, so that a separator surviving in a
    // field would show up as a different parent folder.
    EXPECT_EQ(fs::path(hostile).parent_path(), "/out");
    // Seventeen characters match the fixed stamps in these tests: 14 digits of date and time to
    // the second, then 3 of milliseconds.
    EXPECT_EQ(QuickPrintStamp().size(), 17u);
}

TEST(QuickPrintFiles, PicturesAndPdfsOfTheRequestedCopies)
{
    TempFolder folder("quickprint");
    const std::string caseFolder = folder.File("0000042");
    WriteTwelveLeadCase(caseFolder);
    const QuickPrintCase qcase = MakeCase(caseFolder, "0000042");
    QuickPrintRequest r;
    r.copies[0] = 2;
    r.copies[6] = 1; // HRV: not drawn in this version, reported as skipped
    QuickPrintSettings settings;
    settings.saveFolder = folder.File("out/reports"); // made when missing
    // A fixed stamp makes the output names predictable, so they can be compared whole.
    settings.stamp = "20261213101010123";
    QuickPrintOutcome outcome;
    std::string error;
    int progressCalls = 0;
    // Returns true even though slot 6 cannot be drawn: a skipped slot is reported in the outcome
    // and does not fail the run.
    ASSERT_TRUE(RunQuickPrint(r, kQuickPng, qcase, settings, outcome, error, [&](int, int) { ++progressCalls; }))
        << error;
    ASSERT_EQ(outcome.files.size(), 2u);
    // The name runs stamp, case id, xml id, page name, copy number. The two ids are equal here;
    // the TVCG test below uses different ones.
    EXPECT_EQ(outcome.files[1], settings.saveFolder + "/20261213101010123_0000042_0000042_ECG_2.png");
    EXPECT_EQ(outcome.skippedSlots, std::vector<int> {6});
    // Progress follows the pages drawn, so the skipped HRV page adds no call to the two ECG
    // copies.
    EXPECT_EQ(progressCalls, 2);
    RgbImage picture;
    ASSERT_TRUE(LoadPictureFile(outcome.files[0], picture));
    EXPECT_EQ(picture.width, 2475);
    EXPECT_EQ(picture.height, 3504);

    settings.smallBk = false;
    // With fileSaveName 2 the case id is left out of the name but its underscore remains, hence
    // the two underscores after the stamp further down.
    settings.fileSaveName = 2;
    r.copies[0] = 1;
    ASSERT_TRUE(RunQuickPrint(r, kQuickBmp, qcase, settings, outcome, error)) << error;
    // The same outcome object is passed again, so a size of 1 also proves that a run clears the
    // two paths left by the previous one.
    ASSERT_EQ(outcome.files.size(), 1u);
    EXPECT_EQ(fs::path(outcome.files[0]).filename(), "20261213101010123__0000042_ECG_1.bmp");
    ASSERT_TRUE(LoadPictureFile(outcome.files[0], picture));
    EXPECT_EQ(picture.width, 990);

    ASSERT_TRUE(RunQuickPrint(r, kQuickPdf, qcase, settings, outcome, error)) << error;
    ASSERT_EQ(outcome.files.size(), 1u);
    // qpdf is optional on the machine: without it the page count goes unchecked and the rest of
    // the test still counts.
    if (ToolAvailable("qpdf"))
        EXPECT_EQ(CheckedPdfPageCount(outcome.files[0]), 1);

    ASSERT_TRUE(RunQuickPrint(r, kQuickPreview, qcase, settings, outcome, error)) << error;
    // The preview route hands its pages back as images in memory, in previewPages instead of
    // files.
    ASSERT_EQ(outcome.previewPages.size(), 1u);
    EXPECT_EQ(outcome.previewPages[0].width, 990);
}

TEST(QuickPrintFiles, UnwritableFilesAreReportedAndNothingIsDrawnForThem)
{
    TempFolder folder("quickprintbad");
    const std::string caseFolder = folder.File("0000042");
    WriteTwelveLeadCase(caseFolder);
    QuickPrintRequest r;
    r.copies[0] = 2;
    QuickPrintSettings settings;
    // The save folder is a file: no page can be written, none is claimed.
    settings.saveFolder = folder.File("taken");
    // A plain file now holds the name the save folder needs, so creating the folder fails whatever
    // rights the user running the test has.
    std::ofstream(settings.saveFolder) << "x";
    QuickPrintOutcome outcome;
    std::string error;
    for (int route : {kQuickPdf, kQuickPng}) {
        EXPECT_FALSE(RunQuickPrint(r, route, MakeCase(caseFolder, "0000042"), settings, outcome, error));
        EXPECT_TRUE(outcome.files.empty());
        // One entry per copy that could not be written, two for two copies. The outcome is shared
        // by both routes, so the second pass would see 4 if failures piled up between runs.
        EXPECT_EQ(outcome.failed.size(), 2u);
        EXPECT_FALSE(error.empty());
    }
    // An empty save folder is refused outright; it does not fall back to the current directory.
    settings.saveFolder.clear();
    EXPECT_FALSE(RunQuickPrint(r, kQuickPdf, MakeCase(caseFolder, "0000042"), settings, outcome, error));
    // A case without samples.
    settings.saveFolder = folder.File("out");
    EXPECT_FALSE(RunQuickPrint(r, kQuickPdf, MakeCase(folder.File("missing"), "1"), settings, outcome, error));
}

TEST(QuickPrintFiles, LongConclusionIsReportedAsNotFitting)
{
    TempFolder folder("quickprintfit");
    const std::string caseFolder = folder.File("0000042");
    WriteTwelveLeadCase(caseFolder);
    QuickPrintRequest r;
    r.copies[0] = 1;
    EXPECT_TRUE(QuickPrintDiagnosisMisfits(r, MakeCase(caseFolder, "0000042")).empty());
    const std::string other = folder.File("0000043");
    std::string longText;
    // The sentence is 63 characters with its trailing space, so 60 of them make 3780 characters,
    // far more than the conclusion block of the page can hold.
    for (int i = 0; i < 60; ++i)
        longText += "Possible anteroseptal myocardial infarction, age undetermined. ";
    WriteTwelveLeadCase(other, longText);
    // The result lists slots, not texts or copies: 0 is the ECG page, the one slot requested.
    EXPECT_EQ(QuickPrintDiagnosisMisfits(r, MakeCase(other, "0000043")), std::vector<int> {0});
}

TEST(QuickPrintHrvText, OffsetsAreCheckedBeforeUse)
{
    TempFolder folder("hrvtext");
    // Builds a file of a 172-byte header, filler for the blocks before the text, then the tail.
    // The five block lengths sit at 32-bit words 4 to 12 in steps of two, that is at bytes 16, 24,
    // 32, 40 and 48.
    auto file = [&](std::array<int32_t, 5> lengths, const std::string& tail) {
        std::string data(172, '\0');
        const int words[5] = {4, 6, 8, 10, 12};
        for (int i = 0; i < 5; ++i)
            std::memcpy(&data[static_cast<size_t>(words[i]) * 4], &lengths[static_cast<size_t>(i)], 4);
        // Lengths outside 1 to 999 add no filler, so the bad cases neither overflow this sum nor
        // ask for a huge string. {4, 0, 8, 0, 2} gives 14 bytes of filler and puts the text at 172
        // + 14 = 186.
        int sum = 0;
        for (int32_t l : lengths)
            sum += l > 0 && l < 1000 ? l : 0;
        data += std::string(static_cast<size_t>(sum), 'b') + tail;
        // All calls write the same path, so a file has to be read before the next one is built.
        const std::string path = folder.File("hrv.kdx");
        EXPECT_TRUE(WriteFileAtomically(path, data));
        return path;
    };
    std::string text;
    // The explicit length of 15 keeps the zero byte inside the string: 10 characters, the zero,
    // then "junk". The reader must stop at the zero and not run on to the end of the file.
    EXPECT_TRUE(ReadHrvDiagnosisText(file({4, 0, 8, 0, 2}, std::string("Normal HRV\0junk", 15)), text));
    EXPECT_EQ(text, "Normal HRV");
    // Lengths that are negative, wrap a 32-bit sum or point past the end.
    for (const std::array<int32_t, 5> bad : {std::array<int32_t, 5> {-200, 0, 0, 0, 0},
                                             {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
                                             {0, 0, 0, 0, 5000}}) {
        // A length of -200 would put the text at 172 - 200 = -28, before the file starts; two
        // INT32_MAX lengths already wrap to -2 in 32 bits; 5000 points to byte 5172 of a 176-byte
        // file.
        EXPECT_FALSE(ReadHrvDiagnosisText(file(bad, "text"), text));
        // The text still held "Normal HRV" when the first bad file was read, so a failed read has
        // to clear it, not just leave it alone.
        EXPECT_TRUE(text.empty());
    }
    EXPECT_FALSE(ReadHrvDiagnosisText(folder.File("none.kdx"), text));
}

TEST(QuickPrintPaper, CopiesGoToThePrintQueueAsOneJob)
{
    TempFolder folder("quickprintcase");
    // The print queue gets a folder of its own, apart from the case data.
    TempFolder cups("quickprintcups");
    CCupsTestQueue queue;
    std::string whyNot;
    // A machine that cannot run the test queue skips the test with the reason instead of failing
    // it.
    if (!queue.Start(cups.Path(), whyNot))
        GTEST_SKIP() << whyNot;
    const std::string caseFolder = folder.File("0000042");
    WriteTwelveLeadCase(caseFolder);
    QuickPrintRequest r;
    r.copies[0] = 2;
    QuickPrintOutcome outcome;
    std::string error;
    // Default settings are enough on the paper route, which needs no save folder.
    ASSERT_TRUE(RunQuickPrint(r, kQuickPaper, MakeCase(caseFolder, "0000042"), {}, outcome, error)) << error;
    EXPECT_GT(outcome.jobId, 0);
    EXPECT_EQ(queue.PrintedPages(), 2);
}

// UsePrinterPDF: each PDF file is made by the report printer's own driver,
// with no job on its queue; without the report printer no file is written.
TEST(QuickPrintPaper, PdfFilesMadeByTheReportPrinter)
{
    TempFolder folder("quickprintprinterpdf");
    TempFolder cups("quickprintprinterpdfcups");
    CCupsTestQueue queue;
    std::string whyNot;
    if (!ToolAvailable("gs") || !ToolAvailable("qpdf"))
        GTEST_SKIP() << "ghostscript and qpdf are needed (scripts/setup installs them)";
    if (!queue.Start(cups.Path(), whyNot, true))
        GTEST_SKIP() << whyNot;
    const std::string caseFolder = folder.File("0000042");
    WriteTwelveLeadCase(caseFolder);
    QuickPrintRequest r;
    r.copies[0] = 2;
    QuickPrintSettings settings;
    settings.saveFolder = folder.File("out");
    settings.stamp = "20240309100507042";
    settings.printerPdf.enabled = true;
    settings.printerPdf.programDir = folder.Path() + "/";
    // The printer is chosen by this file in programDir: UseSpecifyPrinter selects the named list,
    // and Printer00 names the test's PostScript queue.
    ASSERT_TRUE(WriteFileAtomically(folder.File("Printers.ini"),
                                    std::string("[PRINTER_SET]\nUseSpecifyPrinter=1\nUseDefaultPrinter=0\n"
                                                "[SPECIFYPRINTERS]\nPrinter00=") +
                                        CCupsTestQueue::kPostScriptQueue + "\n"));
    QuickPrintOutcome outcome;
    std::string error;
    ASSERT_TRUE(RunQuickPrint(r, kQuickPdf, MakeCase(caseFolder, "0000042"), settings, outcome, error)) << error;
    ASSERT_EQ(outcome.files.size(), 2u);
    for (const std::string& file : outcome.files)
        EXPECT_EQ(CheckedPdfPageCount(file), 1) << file;
    EXPECT_EQ(queue.JobCount(), 0) << "a job reached the scheduler";

    // The settings object still points to the same folder, so the second run fails only if the
    // printer choice is read again for it.
    ASSERT_TRUE(WriteFileAtomically(folder.File("Printers.ini"),
                                    "[PRINTER_SET]\nUseSpecifyPrinter=1\nUseDefaultPrinter=0\n"
                                    "[SPECIFYPRINTERS]\nPrinter00=no-such-queue\n"));
    settings.stamp = "20240309100507043";
    EXPECT_FALSE(RunQuickPrint(r, kQuickPdf, MakeCase(caseFolder, "0000042"), settings, outcome, error));
    EXPECT_TRUE(outcome.files.empty());
    // Unlike an unwritable save folder, which lists its copies as failed, an unavailable report
    // printer stops the run before any copy is counted.
    EXPECT_TRUE(outcome.failed.empty());
}

// 8 s of X, Y, Z drawing one loop a second.
void WriteFrankSamples(const std::string& folder)
{
    fs::create_directories(folder);
    // Three values a frame, X, Y, Z interleaved. 8000 frames at 1000 a second make the 8 s, which
    // is 48000 bytes on disk.
    std::vector<int16_t> xyz(8000 * 3);
    for (int f = 0; f < 8000; ++f) {
        // The phase restarts every 1000 frames. At frame 250 it is a quarter turn, giving X = 300
        // with Y and Z at about 0.
        const double phase = (f % 1000) / 1000.0 * 2 * M_PI;
        xyz[static_cast<size_t>(f) * 3] = static_cast<int16_t>(300 * std::sin(phase));
        xyz[static_cast<size_t>(f) * 3 + 1] = static_cast<int16_t>(300 * std::cos(phase));
        // Z runs at twice the rate of X and Y, so the loop is bent out of the flat X-Y circle and
        // has extent in all three planes.
        xyz[static_cast<size_t>(f) * 3 + 2] = static_cast<int16_t>(150 * std::sin(2 * phase));
    }
    // A fatal assertion needs a function returning void, and it leaves only this helper: the
    // calling test goes on after a failed write.
    ASSERT_TRUE(WriteFileAtomically(MakeCasePaths(folder).filtered[kFrankLeads],
                                    std::string(reinterpret_cast<const char*>(xyz.data()), xyz.size() * 2)));
}

TEST(QuickPrintFiles, TvcgPageOfACaseWithFrankLeads)
{
    TempFolder folder("quickprinttvcg");
    const std::string caseFolder = folder.File("0000044");
    WriteTwelveLeadCase(caseFolder);
    WriteFrankSamples(caseFolder);
    const QuickPrintCase qcase = MakeCase(caseFolder, "0000044");
    QuickPrintRequest r;
    r.copies[12] = 1;
    QuickPrintSettings settings;
    settings.saveFolder = folder.File("out");
    settings.stamp = "20261213101010123";
    QuickPrintOutcome outcome;
    std::string error;
    ASSERT_TRUE(RunQuickPrint(r, kQuickPdf, qcase, settings, outcome, error)) << error;
    // Slot 12 is drawn by quick print itself, so unlike HRV without a module it must not appear
    // among the skipped slots.
    EXPECT_TRUE(outcome.skippedSlots.empty());
    ASSERT_EQ(outcome.files.size(), 1u);
    // The written case XML names its id 0000042.
    EXPECT_EQ(fs::path(outcome.files[0]).filename(), "20261213101010123_0000044_0000042_TVCG_1.pdf");
    if (ToolAvailable("qpdf"))
        EXPECT_EQ(CheckedPdfPageCount(outcome.files[0]), 1);
    ASSERT_TRUE(RunQuickPrint(r, kQuickPreview, qcase, settings, outcome, error)) << error;
    ASSERT_EQ(outcome.previewPages.size(), 1u);
    // The strip across the upper part of the page carries the traces.
    const RgbImage& page = outcome.previewPages[0];
    EXPECT_GT(InkIn(page, 0, page.height / 6, page.width, page.height / 2), 500);
}

TEST(QuickPrintFiles, EachReportNeedsOnlyItsOwnFiles)
{
    TempFolder folder("quickprintfrank");
    const std::string frankOnly = folder.File("0000045");
    WriteFrankSamples(frankOnly);
    QuickPrintSettings settings;
    settings.saveFolder = folder.File("out");
    settings.stamp = "20261213101010123";
    QuickPrintOutcome outcome;
    std::string error;
    QuickPrintRequest r;
    r.copies[0] = 1;  // no Wilson samples for it
    r.copies[12] = 2; // TVCG from the Frank leads
    r.copies[13] = 1; // no Wilson samples either
    for (int route : {kQuickPdf, kQuickPng}) {
        // One readable report is enough for success; the slots whose samples are absent are listed
        // in missingSlots instead.
        ASSERT_TRUE(RunQuickPrint(r, route, MakeCase(frankOnly, "0000045"), settings, outcome, error)) << error;
        ASSERT_EQ(outcome.files.size(), 2u);
        EXPECT_NE(outcome.files[0].find("_TVCG_1."), std::string::npos);
        EXPECT_NE(outcome.files[1].find("_TVCG_2."), std::string::npos);
        EXPECT_EQ(outcome.missingSlots, (std::vector<int> {0, 13}));
        // Missing and failed are kept apart: failed is for pages that could not be written,
        // missing for reports whose input could not be used.
        EXPECT_TRUE(outcome.failed.empty());
    }

    // A 12-lead case without the Frank files: the ECG page prints, TVCG is missing.
    const std::string wilsonOnly = folder.File("0000046");
    WriteTwelveLeadCase(wilsonOnly);
    ASSERT_TRUE(RunQuickPrint(r, kQuickPreview, MakeCase(wilsonOnly, "0000046"), settings, outcome, error)) << error;
    EXPECT_EQ(outcome.previewPages.size(), 2u);
    // Slot 12 asked for two copies but is listed once, since missingSlots names slots and not
    // pages.
    EXPECT_EQ(outcome.missingSlots, std::vector<int> {12});

    // Nothing requested can be read: a failure with the reason.
    QuickPrintRequest ecgOnly;
    ecgOnly.copies[0] = 1;
    EXPECT_FALSE(RunQuickPrint(ecgOnly, kQuickPdf, MakeCase(frankOnly, "0000045"), settings, outcome, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(outcome.files.empty());
    EXPECT_EQ(outcome.missingSlots, std::vector<int> {0});
}

// A re-analysis cut off part-way left the first blocks of an analysis copy:
// no page of its lead system is drawn from them, nor a module's page; the
// other lead system's pages still print.
TEST(QuickPrintFiles, NoPageIsDrawnFromAnAnalysisCutOffPartWay)
{
    TempFolder folder("quickprintcut");
    const std::string caseFolder = folder.File("0000047");
    WriteTwelveLeadCase(caseFolder);
    WriteFrankSamples(caseFolder); // 8 s of the Frank copy
    // ...from a Frank recording of 20 s, whose copy holds 17 s.
    const CasePaths paths = MakeCasePaths(caseFolder);
    // 20000 frames of 3 leads at 2 bytes each. The content does not matter here: the recording's
    // length, set against the 8000 frames of the analysis copy, is what shows the copy to be cut
    // short.
    ASSERT_TRUE(WriteFileAtomically(paths.raw[kFrankLeads], std::string(20000 * 6, '\0')));
    QuickPrintCase qcase = MakeCase(caseFolder, "0000047");
    // A module claims slot 6, which would otherwise be skipped, and its draw always succeeds. If
    // the slot is then reported missing, the completeness check held it back and not the drawing.
    qcase.modules.draws = [](int slot) { return slot == 6; };
    qcase.modules.draw = [](CReportDC&, const ReportRect&, int, const PrintContext&, int) { return true; };
    QuickPrintSettings settings;
    settings.saveFolder = folder.File("out");
    settings.stamp = "20261213101010123";
    QuickPrintRequest r;
    r.copies[0] = 1;
    r.copies[6] = 1;
    r.copies[12] = 1;
    QuickPrintOutcome outcome;
    std::string error;
    ASSERT_TRUE(RunQuickPrint(r, kQuickPdf, qcase, settings, outcome, error)) << error;
    ASSERT_EQ(outcome.files.size(), 1u);
    EXPECT_NE(outcome.files[0].find("_ECG_1."), std::string::npos);
    // The module's page is held back although only the Frank copy is short, while the ECG page,
    // drawn from the Wilson leads, still prints.
    EXPECT_EQ(outcome.missingSlots, (std::vector<int> {6, 12}));

    // The Wilson copy too, from a recording of 20 s: nothing prints.
    ASSERT_TRUE(WriteFileAtomically(paths.raw[kWilsonLeads], std::string(20000 * 24, '\0')));
    EXPECT_FALSE(RunQuickPrint(r, kQuickPdf, qcase, settings, outcome, error));
    // With no page left to print, the error must name the incomplete analysis, so the user does
    // not take it for a case without samples.
    EXPECT_NE(error.find("the analysis of the case is incomplete"), std::string::npos) << error;
    EXPECT_TRUE(outcome.files.empty());
    EXPECT_EQ(outcome.missingSlots, (std::vector<int> {0, 6, 12}));
}
