// libFuzzer target for ParsePdf and the in-memory work that follows a parse
// (trace extraction, page-content editing, trailer matching). Any crash,
// leak, hang or undefined behaviour it finds is a fault; each input that
// found one goes into tests/data/crashes/ as a regression file.

#include "pdfsift/CPdfWriter.h"
#include "pdfsift/EcgTraces.h"
#include "pdfsift/PdfSift.h"
#include "pdfsift/ReportPdfEditor.h"
#include "pdfsift/ReportText.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > INT32_MAX) {
        return 0;
    }
    // An exact-size copy, so that any read past the end is caught.
    std::vector<unsigned char> bytes(data, data + size);
    PDF_FILE pdf;
    if (ParsePdf(bytes.data(), static_cast<int>(bytes.size()), &pdf) == 0) {
        std::vector<unsigned char> content;
        if (pdfsift::ExtractFirstStream(pdf, content) == 0) {
            std::vector<PdfTrace> curves;
            pdfsift::ScanEcgTraces(content, curves);
        }
        size_t start = 0;
        size_t end = 0;
        pdfsift::CPdfWriter::FindTrailerDictionary(pdf.tail, start, end);
        pdfsift::EditContentStreams(pdf, "0815");
    }
    std::vector<unsigned char> edited;
    pdfsift::EditReportText(bytes, "0815", edited);
    std::vector<PdfTrace> curves;
    pdfsift::ScanEcgTraces(bytes, curves);
    return 0;
}
