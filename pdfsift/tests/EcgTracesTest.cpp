// Trace extraction: the content scan and ExportEcgDataFormPDF.

#include "pdfsift/EcgTraces.h"
#include "pdfsift/PdfSift.h"
#include "pdfsift/tests/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace pdfsift::test {
namespace {

using Points = std::vector<std::pair<int32_t, int32_t>>;

// Starts from an empty collection and expects the scan to return 0 even where no trace is found.
std::vector<PdfTrace> Scan(const std::string& content)
{
    std::vector<PdfTrace> curves;
    EXPECT_EQ(ScanEcgTraces(AsBytes(content), curves), 0);
    return curves;
}

// A label text object, then a path, then the stroke; followed by `after`.
std::string Trace(const std::string& points, const std::string& after = "BT 0 0 Td (next)Tj ET\n")
{
    // The label line is 21 bytes long; the case that brings its own text objects cuts it off by
    // that number.
    return "BT 10 10 Td (I)Tj ET\n" + points + "S\n" + after;
}

// Expected points are written as {y, x}, the reverse of their order in the content: "100 500 m" is
// {500, 100}.
TEST(ScanEcgTraces, ReadsThePathsBetweenTextObjects)
{
    struct Case {
        const char* why;
        std::string content;
        std::vector<Points> expected;
    };
    // A point is measured against the last one kept: after 500, y = 498 is dropped and 503 kept,
    // and then 501 is dropped. In the 16-bit case 70000 becomes 70000 - 65536 = 4464, and 40000
    // becomes -25536.
    const std::vector<Case> cases = {
        {"a point whose y goes back is left out",
         Trace("100 500 m\n101 498 l\n102 503 l\n103 501 l\n"),
         {{{500, 100}, {503, 102}}}},
        // The line closed by the stroke used to be lost.
        {"the last point is kept", Trace("100 500 m\n101 510 l\n102 520 l\n"), {{{500, 100}, {510, 101}, {520, 102}}}},
        {"a negative first y is below the start", Trace("100 -20 m\n101 -10 l\n102 5 l\n"), {{{-10, 101}, {5, 102}}}},
        {"numbers are cut as atoi does", Trace("100.9 500.9 m\n101.2 501.7 l\n"), {{{500, 100}, {501, 101}}}},
        {"values are cut to 16 bits", Trace("70000 40000 m\n"), {{{-25536, 4464}}}},
        {"lines with other word counts are skipped",
         Trace("1 w\n100 500 m\n0 0 1 RG\n101 400 l\n102 510 l\n"),
         {{{500, 100}, {510, 102}}}},
        {"two words apart by two spaces are not a point", Trace("100  500 m\n101 510 l\n"), {{{510, 101}}}},
        {"a stroke far before the next text is no trace",
         Trace("100 500 m\n", std::string(120, ' ') + "BT 0 0 Td (x)Tj ET\n"),
         {}},
        {"no text after the last path", Trace("100 500 m\n", ""), {}},
        // Two text objects that end just before one path used to give it twice.
        {"each path once",
         "BT 1 1 Td (a)Tj ET\nBT 2 2 Td (b)Tj ET\n" + Trace("100 500 m\n101 510 l\n").substr(21),
         {{{500, 100}, {510, 101}}}},
        {"empty content", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto curves = Scan(c.content);
        // Stops here on a wrong count, since the loop below indexes expected by the size of
        // curves.
        ASSERT_EQ(curves.size(), c.expected.size());
        for (size_t i = 0; i < curves.size(); ++i) {
            EXPECT_EQ(curves[i], c.expected[i]);
        }
    }
}

// Thirteen complete traces are offered, with k as their x, so the points show which ones were
// kept.
TEST(ScanEcgTraces, StopsAtTwelveTraces)
{
    std::string content;
    for (int k = 0; k < 13; ++k) {
        content += "BT 1 1 Td (L)Tj ET\n" + std::to_string(k) + " 100 m\n" + std::to_string(k) + " 200 l\nS\n";
    }
    // Without this text the thirteenth path would be left out for want of a following text object,
    // and the test would pass even if the limit were gone.
    content += "BT 1 1 Td (end)Tj ET\n";
    const auto curves = Scan(content);
    ASSERT_EQ(curves.size(), 12u);
    EXPECT_EQ(curves[11], (Points {{100, 11}, {200, 11}}));

    // The collection is appended to, and the limit counts what it held.
    std::vector<PdfTrace> held(11);
    // Eleven empty traces leave room for one, so the first path of the content, k = 0, lands at
    // index 11.
    ScanEcgTraces(AsBytes(content), held);
    EXPECT_EQ(held.size(), 12u);
    EXPECT_EQ(held[11], (Points {{100, 0}, {200, 0}}));
}

// Each line of the data file is one trace, its points separated by blanks and written as "y,x",
// the order in which PdfTrace holds them. An empty line would count as a trace without points.
std::vector<Points> ExpectedReportTraces()
{
    std::vector<Points> traces;
    std::istringstream lines(ReadFile(DataPath("report_traces.txt")));
    std::string line;
    while (std::getline(lines, line)) {
        Points points;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            const size_t comma = word.find(',');
            points.emplace_back(std::stoi(word.substr(0, comma)), std::stoi(word.substr(comma + 1)));
        }
        traces.push_back(points);
    }
    return traces;
}

TEST(ExportEcgDataFormPDF, ReadsTheTwelveTracesOfAReport)
{
    const auto expected = ExpectedReportTraces();
    // Checked first because the loop below reads twelve entries of expected.
    ASSERT_EQ(expected.size(), 12u);
    // All three files must give the same traces, so the way a file is laid out may not affect the
    // result.
    for (const char* name : {"report.pdf", "report_qdf.pdf", "report_subsections.pdf"}) {
        SCOPED_TRACE(name);
        std::vector<PdfTrace> curves;
        ASSERT_EQ(ExportEcgDataFormPDF(DataPath(name), "ignored", curves), 0u);
        ASSERT_EQ(curves.size(), 12u);
        for (size_t i = 0; i < 12; ++i) {
            EXPECT_EQ(curves[i], expected[i]) << "trace " << i;
        }
    }
    // A real-world file of another writer: read without fault.
    std::vector<PdfTrace> curves;
    // Only the return value is checked; how many traces this file yields is left open.
    EXPECT_EQ(ExportEcgDataFormPDF(DataPath("gs_report.pdf"), "", curves), 0u);
}

// The extension test used to look after the first dot of the whole path, and
// a name that was no PDF counted as success.
TEST(ExportEcgDataFormPDF, LooksAtTheFinalExtension)
{
    CScratchFolder folder;
    // The folder has a dot in its name, so "data.old/rep" shows that a dot in a folder does not
    // count as an extension.
    std::filesystem::create_directory(folder / "data.old");
    const std::string report = ReadFile(DataPath("report.pdf"));
    struct Case {
        std::string name;
        unsigned result;
    };
    // Every name gets the same valid report, so the name alone can cause a refusal.
    for (const Case& c : {Case {"rep.PDF", 0u}, Case {"data.old/rep.pdf", 0u}, Case {"rep", 1u},
                          Case {"rep.pdf.bak", 1u}, Case {"rep.txt", 1u}, Case {"data.old/rep", 1u}}) {
        SCOPED_TRACE(c.name);
        WriteFile(folder / c.name, report);
        std::vector<PdfTrace> curves;
        EXPECT_EQ(ExportEcgDataFormPDF((folder / c.name).string(), "", curves), c.result);
        // A refusal must also leave the collection empty.
        EXPECT_EQ(curves.size(), c.result == 0 ? 12u : 0u);
    }
}

TEST(ExportEcgDataFormPDF, RefusesWhatItCannotRead)
{
    CScratchFolder folder;
    // Shared by all three refusals, so the check at the end shows that none of them added a trace.
    std::vector<PdfTrace> curves;
    EXPECT_EQ(ExportEcgDataFormPDF((folder / "missing.pdf").string(), "", curves), 1u);
    // A failed read must not create the file it was asked for.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.pdf"));

    WriteFile(folder / "text.pdf", "this is not a PDF file at all");
    EXPECT_EQ(ExportEcgDataFormPDF((folder / "text.pdf").string(), "", curves), 1u);

    // A damaged page stream gave shortened traces reported as success.
    std::string report = ReadFile(DataPath("report.pdf"));
    // Skips the seven bytes of "stream\n" to reach the first byte of the compressed data.
    const size_t data = report.find("stream\n", report.find("5 0 obj")) + 7;
    // The damage starts 100 bytes in, so decompression begins normally and fails midway. XOR with
    // a nonzero value changes every byte it touches and keeps the file's length, so the object
    // offsets still hold.
    for (size_t i = 100; i < 140; ++i) {
        report[data + i] = static_cast<char>(report[data + i] ^ 0x5A);
    }
    WriteFile(folder / "damaged.pdf", report);
    EXPECT_EQ(ExportEcgDataFormPDF((folder / "damaged.pdf").string(), "", curves), 1u);
    EXPECT_TRUE(curves.empty());
}

// A file without streams once read the work file an earlier file had left.
TEST(ExportEcgDataFormPDF, AFileWithoutStreamsGivesNoTrace)
{
    CScratchFolder folder;
    // A successful export runs first, so that any state carried from one call to the next would
    // show up as traces in the second.
    std::vector<PdfTrace> earlier;
    ASSERT_EQ(ExportEcgDataFormPDF(DataPath("report.pdf"), "", earlier), 0u);
    ASSERT_EQ(earlier.size(), 12u);

    std::string handmade = ReadFile(DataPath("handmade.pdf"));
    // Both strings are 22 bytes long, so later objects keep their offsets and only the stream
    // keywords disappear.
    handmade.replace(handmade.find("stream\r\nABC\r\nendstream"), 22, "xtream\r\nABC\r\nendxtream");
    WriteFile(folder / "nostream.pdf", handmade);
    std::vector<PdfTrace> curves;
    // Having no streams is not an error: the call succeeds and adds nothing.
    EXPECT_EQ(ExportEcgDataFormPDF((folder / "nostream.pdf").string(), "", curves), 0u);
    EXPECT_TRUE(curves.empty());
}

} // namespace
} // namespace pdfsift::test
