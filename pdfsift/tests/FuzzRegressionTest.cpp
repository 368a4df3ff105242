// Replays the fuzz seeds and every input that ever crashed the fuzz target
// through the same calls the target makes.

#include "pdfsift/CPdfWriter.h"
#include "pdfsift/EcgTraces.h"
#include "pdfsift/PdfSift.h"
#include "pdfsift/ReportPdfEditor.h"
#include "pdfsift/ReportText.h"
#include "pdfsift/tests/PdfTestSupport.h"

#include <gtest/gtest.h>

namespace pdfsift::test {
namespace {

// Walks test data folders and pushes each file through the library, where a crash or hang is the
// main failure looked for. In the first test a refused parse is no failure: the parse-dependent
// calls are skipped, while the report text edit runs on the raw bytes regardless. The second test
// takes only PDFs that parse, saves them, reads the result back and saves again, comparing the two
// models and then the two saved files.
TEST(FuzzRegression, SeedsAndCrashInputsRunClean)
{
    size_t files = 0;
    for (const char* folder : {"/../fuzz_corpus", "/crashes"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(TEST_DATA_DIR) + folder)) {
            SCOPED_TRACE(entry.path().string());
            const std::string file = ReadFile(entry.path());
            std::vector<unsigned char> bytes(file.begin(), file.end());
            PDF_FILE pdf;
            if (ParsePdf(bytes.data(), static_cast<int>(bytes.size()), &pdf) == 0) {
                std::vector<unsigned char> content;
                if (ExtractFirstStream(pdf, content) == 0) {
                    std::vector<PdfTrace> curves;
                    ScanEcgTraces(content, curves);
                    EXPECT_LE(curves.size(), 12u);
                }
                size_t start = 0;
                size_t end = 0;
                CPdfWriter::FindTrailerDictionary(pdf.tail, start, end);
                EditContentStreams(pdf, "0815");
            }
            std::vector<unsigned char> edited;
            EditReportText(bytes, "0815", edited);
            ++files;
        }
    }
    // An empty folder would let the loops pass without testing anything, so a minimum count is
    // required.
    EXPECT_GE(files, 2u);
}

// A saved file once could not be read again (a stream whose dictionary did
// not open with "<<" was written with "N G obj" twice), and every save
// added a line end before each "endstream".
TEST(FuzzRegression, EverySavedFileReadsAgainAndSavesTheSameBytes)
{
    CScratchFolder scratch;
    size_t saved = 0;
    // The empty suffix adds the test data folder itself. The iterator does not descend, so
    // subfolders show up there as entries and are skipped as non-regular files.
    for (const char* folder : {"/../fuzz_corpus", "/crashes", ""}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(TEST_DATA_DIR) + folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".pdf") {
                continue;
            }
            SCOPED_TRACE(entry.path().string());
            std::string file = ReadFile(entry.path());
            PDF_FILE pdf;
            if (ParsePdf(reinterpret_cast<unsigned char*>(file.data()), static_cast<int>(file.size()), &pdf) != 0) {
                continue;
            }
            const std::string first = (scratch / "first.pdf").string();
            ASSERT_EQ(SavePdf(first, &pdf), 0u);
            std::string written = ReadFile(first);
            PDF_FILE again;
            ASSERT_EQ(
                ParsePdf(reinterpret_cast<unsigned char*>(written.data()), static_cast<int>(written.size()), &again),
                0u);
            // The loop below indexes both models with one counter, so unequal sizes must stop the
            // test here.
            ASSERT_EQ(again.objects.size(), pdf.objects.size());
            for (size_t i = 0; i < pdf.objects.size(); ++i) {
                EXPECT_EQ(again.objects[i].number, pdf.objects[i].number);
                EXPECT_EQ(again.objects[i].DictText(), pdf.objects[i].DictText());
                EXPECT_EQ(again.objects[i].HasStream(), pdf.objects[i].HasStream());
            }
            const std::string second = (scratch / "second.pdf").string();
            ASSERT_EQ(SavePdf(second, &again), 0u);
            // The comparison is with the first saved file, not the input, because saving may
            // change line ends and the table once but must then settle.
            EXPECT_TRUE(ReadFile(second) == written);
            ++saved;
        }
    }
    EXPECT_GE(saved, 10u);
}

} // namespace
} // namespace pdfsift::test
