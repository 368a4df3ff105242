/*
 * Gets curves out of a PDF report: ExportEcgDataFormPDF checks the extension, maps and parses the
 * file, has ExtractFirstStream decompress one stream, and passes the result to ScanEcgTraces. The
 * scan finds paths lying between an "ET" and the next "BT", and BuildTrace turns the lines of each
 * into points. Failures before the scan give 1 and leave curves as it was.
 */
#include "pdfsift/EcgTraces.h"

#include "pdfsift/CPdfFileMap.h"
#include "pdfsift/PdfFlate.h"
#include "pdfsift/PdfModel.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

namespace pdfsift {

namespace {

// How far the scan looks: from a text object's end to the path's first
// point, and from the next text object back to the stroke.
constexpr size_t kLookBytes = 100;

// Keeps the low 16 bits, so a value outside the range wraps: 40000 becomes -25536 and 70000
// becomes 4464.
int32_t CutTo16Bits(int32_t value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

// Builds a trace from the lines of path (each ended by LF; text after the
// last LF is not a line).
PdfTrace BuildTrace(std::string_view path)
{
    PdfTrace trace;
    int32_t previous = 0;
    size_t pos = 0;
    for (size_t end = path.find('\n'); end != std::string_view::npos; pos = end + 1, end = path.find('\n', pos)) {
        const std::string_view line = TrimBlanks(path.substr(pos, end - pos));
        // Two blanks mean three fields, as in "12 30 l"; the operator itself is not looked at, and
        // a line like "S" is passed over.
        if (line.empty() || std::count(line.begin(), line.end(), ' ') != 2) {
            continue;
        }
        const size_t first = line.find(' ');
        const size_t second = line.find(' ', first + 1);
        const int32_t x = ReadDecimalOrZero(line.substr(0, first));
        const int32_t y = ReadDecimalOrZero(line.substr(first + 1, second - first - 1));
        // previous follows dropped points too: of the y values 10, 7, 8 the 7 is dropped and the 8
        // is kept. It starts at 0, so a negative first y is dropped. The pair holds y first, then
        // x.
        if (y >= previous) {
            trace.emplace_back(CutTo16Bits(y), CutTo16Bits(x));
        }
        previous = y;
    }
    return trace;
}

} // namespace

int ExtractFirstStream(const PDF_FILE& pdf, std::vector<unsigned char>& content)
{
    content.clear();
    const auto first = std::find_if(pdf.objects.begin(), pdf.objects.end(),
                                    [](const PDF_OBJECT& object) { return object.HasStream(); });
    if (first == pdf.objects.end()) {
        return 0;
    }
    const auto data = first->StreamData();
    // InflateBuffer is given its size as int, so a larger stream is refused before the cast.
    if (data.size() > static_cast<size_t>(INT32_MAX)) {
        return 1;
    }
    return InflateBuffer(data.data(), static_cast<int>(data.size()), content) == 0 ? 0 : 1;
}

int ScanEcgTraces(Bytes content, std::vector<PdfTrace>& curves)
{
    const std::string_view text = AsText(content);
    const size_t size = content.size();
    size_t lastStroke = kNotFound;
    // The first "BT" at or after btFrom; starts only grow, so it is reused.
    size_t btFrom = kNotFound;
    size_t btAt = kNotFound;
    for (size_t i = 0; i + 1 < size; ++i) {
        if (content[i] != 'E' || content[i + 1] != 'T') {
            continue;
        }
        const size_t near = text.substr(i, kLookBytes).find('m');
        if (near == std::string_view::npos) {
            continue;
        }
        const size_t m = i + near;
        // The path starts at the line holding the "m", or at the "ET" when no line feed stands
        // between them.
        size_t start = i;
        for (size_t q = m; q > i; --q) {
            if (content[q] == '\n') {
                start = q + 1;
                break;
            }
        }
        // The cached "BT" serves until it falls behind start. A search that found none is kept
        // too, which saves scanning the rest of the content again at each "ET".
        if (btFrom == kNotFound || btFrom > start || (btAt != kNotFound && btAt < start)) {
            btFrom = start;
            btAt = FindBytes(content, "BT", start);
        }
        if (btAt == kNotFound) {
            continue;
        }
        const size_t floor = btAt >= kLookBytes - 1 ? btAt - (kLookBytes - 1) : 0;
        const size_t stroke = FindBytesBackward(content, "\nS\n", btAt, floor);
        // Two "ET" can lead to the same stroke; strokes must move forward so that a path is not
        // taken twice.
        if (stroke == kNotFound || (lastStroke != kNotFound && stroke <= lastStroke)) {
            continue;
        }
        lastStroke = stroke;
        // The path's lines run through the LF that ends its last point.
        const std::string_view path = stroke + 1 > start ? text.substr(start, stroke + 1 - start) : std::string_view {};
        curves.push_back(BuildTrace(path));
        if (curves.size() >= kMaxTraces) {
            break;
        }
    }
    return 0;
}

bool HasPdfExtension(const std::string& path)
{
    const std::string extension = std::filesystem::path(path).extension().string();
    // The extension includes its dot, so ".PDF" has four bytes.
    if (extension.size() != 4) {
        return false;
    }
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return lower == ".pdf";
}

} // namespace pdfsift

unsigned ExportEcgDataFormPDF(std::string pdfPath, std::string /*workFolder*/, std::vector<PdfTrace>& curves)
{
    try {
        if (!pdfsift::HasPdfExtension(pdfPath)) {
            return 1;
        }
        // content lives outside the block so that the file map is gone before the scan. Inside,
        // pdf is declared after map and so is destroyed first, as its objects are views into the
        // mapped data.
        std::vector<unsigned char> content;
        {
            pdfsift::CPdfFileMap map(pdfPath);
            if (!map.IsOpen()) {
                return 1;
            }
            PDF_FILE pdf;
            if (ParsePdf(map.Data(), map.Size(), &pdf) != 0) {
                return 1;
            }
            if (pdfsift::ExtractFirstStream(pdf, content) != 0) {
                return 1;
            }
        }
        pdfsift::ScanEcgTraces(content, curves);
        // Finding no trace is a success too; curves is added to, not emptied.
        return 0;
    } catch (...) {
        return 1;
    }
}
