// PDFEcgProcessor: edited report PDFs, checked with qpdf, poppler and mupdf.

#include "pdfsift/CPdfOutputFile.h"
#include "pdfsift/PdfSift.h"
#include "pdfsift/ReportPdfEditor.h"
#include "pdfsift/ReportText.h"
#include "pdfsift/tests/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

namespace pdfsift::test {
namespace {

// A std::string, so that it can be joined to literals with +.
const std::string kLabel(kNumberLabel);

// Splits at LF only, so a CR stays at the end of its line. A last line without LF still counts,
// and a final LF adds no empty line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

TEST(PDFEcgProcessor, EditsTheReportPagesAndNothingElse)
{
    CScratchFolder folder;
    const std::string in = DataPath("report.pdf");
    const std::string out = (folder / "edited.pdf").string();
    // Stops the test on failure, since everything below reads the edited file.
    ASSERT_EQ(PDFEcgProcessor(in, out, nullptr, "0815"), 0u);
    EXPECT_EQ(QpdfCheckFaults(out), "");
    std::string why;
    EXPECT_TRUE(Renders(out, why)) << why;

    const std::string text = PdfText(out);
    for (const char* gone : {"PATIENT NAME", "ID 123", "Ward 3", "Bed (7)", "SECOND PAGE NAME", "0001", "0002"}) {
        EXPECT_EQ(text.find(gone), std::string::npos) << gone;
    }
    for (const char* kept : {"KEEP", "PAGE TWO BODY", "END OF TRACES", "L13"}) {
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    }
    // Both pages, the second with its content split over two streams.
    const std::string numbered = "编号:0815"; // the full-width colon as ASCII
    const size_t first = text.find(numbered);
    ASSERT_NE(first, std::string::npos) << text;
    // Searching on from first + 1 demands a second occurrence, one for each page.
    EXPECT_NE(text.find(numbered, first + 1), std::string::npos) << text;

    // The page content differs from the original in the field lines only.
    const auto before = Lines(QpdfDecodedStream(in, 5));
    const auto after = Lines(QpdfDecodedStream(out, 5));
    // The loop below indexes both lists with one counter, so the counts must agree first. They do
    // because emptied fields keep their line and lose only their text.
    ASSERT_EQ(before.size(), after.size());
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i]) {
            ++changed;
        }
    }
    EXPECT_EQ(changed, 5u);
    // The decoded stream holds the label as the bytes of kLabel, while pdftotext gives UTF-8,
    // which is why the page text above was searched for another spelling.
    EXPECT_NE(std::find(after.begin(), after.end(), "BT 7750 20030 Td (" + kLabel + "0815)Tj ET"), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), "BT 19350 15870 Td ()Tj ET"), after.end());

    // The image, which is Flate data too, and the fonts keep every byte.
    EXPECT_EQ(QpdfRawStream(out, 8), QpdfRawStream(in, 8));
    for (int font : {6, 7, 11, 12}) {
        EXPECT_EQ(RunTool({"qpdf", "--show-object=" + std::to_string(font), out}).output,
                  RunTool({"qpdf", "--show-object=" + std::to_string(font), in}).output);
    }

    // The traces survive the edit.
    std::vector<PdfTrace> original;
    std::vector<PdfTrace> edited;
    // Reads the curves out of both files and compares them as values, which covers the whole path
    // from the edited file back to the data.
    ASSERT_EQ(ExportEcgDataFormPDF(in, "", original), 0u);
    ASSERT_EQ(ExportEcgDataFormPDF(out, "", edited), 0u);
    EXPECT_EQ(edited, original);
}

TEST(PDFEcgProcessor, RewritesOtherWritersFiles)
{
    struct Case {
        const char* name;
        int content; // the page-content object
        const char* text;
    };
    for (const Case& c : {Case {"report_qdf.pdf", 5, "PAGE TWO BODY"}, Case {"gs_report.pdf", 5, "Resting ECG report"},
                          Case {"report_subsections.pdf", 5, "PAGE TWO BODY"}}) {
        SCOPED_TRACE(c.name);
        CScratchFolder folder;
        const std::string in = DataPath(c.name);
        const std::string out = (folder / "edited.pdf").string();
        ASSERT_EQ(PDFEcgProcessor(in, out, nullptr, "7"), 0u);
        EXPECT_EQ(QpdfCheckFaults(out), "");
        std::string why;
        EXPECT_TRUE(Renders(out, why)) << why;
        EXPECT_NE(PdfText(out).find(c.text), std::string::npos);
        if (std::string(c.name) == "gs_report.pdf") {
            // No field at a fixed position: the same lines, each ended by LF.
            std::string expected;
            for (const std::string& line : Lines(QpdfDecodedStream(in, c.content))) {
                // A line "q\r" is expected as "q\n". The empty test comes first because back() on
                // an empty string is undefined. A last line without a line end gains one as well.
                expected += (line.empty() || line.back() != '\r' ? line : line.substr(0, line.size() - 1)) + "\n";
            }
            EXPECT_EQ(QpdfDecodedStream(out, c.content), expected);
            // Object 9 must keep its stored bytes, although the page content around it was written
            // anew.
            EXPECT_EQ(RunTool({"qpdf", "--show-object=9", "--raw-stream-data", out}).output,
                      RunTool({"qpdf", "--show-object=9", "--raw-stream-data", in}).output);
        }
    }
}

TEST(PDFEcgProcessor, ReportsFailuresAndKeepsTheOldOutput)
{
    CScratchFolder folder;
    const std::string in = DataPath("report.pdf");
    const std::string out = (folder / "edited.pdf").string();

    // Result 1 covers a missing input, an output folder that does not exist and a number that
    // cannot be encoded. None of these may leave a file behind, not even an empty one under the
    // input's name.
    EXPECT_EQ(PDFEcgProcessor((folder / "missing.pdf").string(), out, nullptr, "1"), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.pdf"));
    EXPECT_EQ(PDFEcgProcessor(in, (folder / "no" / "edited.pdf").string(), nullptr, "1"), 1u);
    EXPECT_EQ(PDFEcgProcessor(in, out, nullptr, "\xff"), 1u);
    EXPECT_FALSE(std::filesystem::exists(out));

    // A page stream that does not decompress is not edited into a broken page.
    std::string damaged = ReadFile(in);
    // The 7 is the length of "stream" and its LF, so data is the offset of the first stream byte
    // of object 5.
    const size_t data = damaged.find("stream\n", damaged.find("5 0 obj")) + 7;
    for (size_t i = 100; i < 140; ++i) {
        // XOR with a nonzero mask changes each of the 40 bytes but not the file size, so object
        // offsets and /Length still hold and only the decompression can fail.
        damaged[data + i] = static_cast<char>(damaged[data + i] ^ 0x5A);
    }
    WriteFile(folder / "damaged.pdf", damaged);
    EXPECT_EQ(PDFEcgProcessor((folder / "damaged.pdf").string(), out, nullptr, "1"), 1u);
    EXPECT_FALSE(std::filesystem::exists(out));

    WriteFile(out, "old");
    // A full disk is reported as 2, any other write error, such as EIO below, as 1. An older
    // output must survive both, which the last check of the test confirms.
    CPdfOutputFile::InjectFailureForTest(ENOSPC, 2000);
    EXPECT_EQ(PDFEcgProcessor(in, out, nullptr, "1"), 2u);
    CPdfOutputFile::InjectFailureForTest(EIO, 2000);
    EXPECT_EQ(PDFEcgProcessor(in, out, nullptr, "1"), 1u);
    // Clears the injected failure so that it cannot reach tests run later in the same process.
    CPdfOutputFile::InjectFailureForTest(0, 0);
    EXPECT_EQ(ReadFile(out), "old");
}

TEST(PDFEcgProcessor, CanRewriteAReportInPlace)
{
    CScratchFolder folder;
    const std::string path = (folder / "report.pdf").string();
    // Works on a copy, because input and output are the same path and the shared test data would
    // otherwise be overwritten.
    WriteFile(path, ReadFile(DataPath("report.pdf")));
    ASSERT_EQ(PDFEcgProcessor(path, path, nullptr, "99"), 0u);
    EXPECT_EQ(QpdfCheckFaults(path), "");
    EXPECT_NE(PdfText(path).find("编号:99"), std::string::npos);
}

// Each pass over its own output once grew every stream by a line end, and a
// stream whose dictionary did not open with "<<" was written as a file that
// no reader could read again, with result 0.
TEST(PDFEcgProcessor, ASecondPassChangesNoByteAndAnUnwritableObjectIsRefused)
{
    CScratchFolder folder;
    for (const char* name : {"report.pdf", "report_qdf.pdf", "gs_report.pdf", "report_subsections.pdf"}) {
        SCOPED_TRACE(name);
        const std::string once = (folder / "once.pdf").string();
        const std::string twice = (folder / "twice.pdf").string();
        // Both passes must use the same number; a different one in the second pass would rightly
        // change the file.
        ASSERT_EQ(PDFEcgProcessor(DataPath(name), once, nullptr, "0815"), 0u);
        ASSERT_EQ(PDFEcgProcessor(once, twice, nullptr, "0815"), 0u);
        // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing two whole binary
        // files.
        EXPECT_TRUE(ReadFile(twice) == ReadFile(once));
    }

    const std::string bad = (folder / "bad.pdf").string();
    WriteFile(bad, ReadFile(DataPath("crashes/stream-dictionary-without-open.pdf")));
    const std::string out = (folder / "edited.pdf").string();
    // The refusal must come before any output appears, and the trace export below must turn down
    // the same file with the same result.
    EXPECT_EQ(PDFEcgProcessor(bad, out, nullptr, "1"), 1u);
    EXPECT_FALSE(std::filesystem::exists(out));
    std::vector<PdfTrace> curves;
    EXPECT_EQ(ExportEcgDataFormPDF(bad, "", curves), 1u);
}

TEST(PDFEcgProcessor, EditsOnlyPlainFlatePageContents)
{
    std::string file = ReadFile(DataPath("report.pdf"));
    PDF_FILE pdf;
    // ParsePdf takes a pointer to non-const bytes, hence the non-const string and the cast.
    ASSERT_EQ(ParsePdf(reinterpret_cast<unsigned char*>(file.data()), static_cast<int>(file.size()), &pdf), 0u);
    // The flags run parallel to pdf.objects: entry i tells whether object i may be edited.
    const std::vector<bool> editable = FindEditableContents(pdf);
    std::vector<int> numbers;
    for (size_t i = 0; i < editable.size(); ++i) {
        if (editable[i]) {
            numbers.push_back(pdf.objects[i].number);
        }
    }
    // The image, object 8, is Flate data too but must not appear here: the filter alone does not
    // make a stream editable.
    EXPECT_EQ(numbers, (std::vector<int> {5, 9, 10}));
}

} // namespace
} // namespace pdfsift::test
