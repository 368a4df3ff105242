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
    EXPECT_GE(files, 2u);
}

} // namespace
} // namespace pdfsift::test
