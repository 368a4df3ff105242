/*
 * Builds a complete PDF in one string and writes it to disk in a single call. Objects 1 and 2 are
 * the catalog and the page tree; page p then takes the numbers 3 + 3p for itself, the next for its
 * compressed content and the one after for its image. Each object's byte offset is noted as it
 * begins, and the cross-reference table at the end is made from these offsets, so nothing may be
 * inserted before an object already begun.
 */
#include "pdfsift/benchmarks/BenchPdf.h"

#include "pdfsift/PdfFlate.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

namespace pdfsift::bench {

namespace {

std::string PageContent(int page)
{
    std::string text = "0.0283465 0 0 0.0283465 0 0 cm\n/F1 300 Tf\n";
    // The position 450 20030 is one that EditReportLine blanks, so an edit of this file has a
    // field to change.
    text += "BT 450 20030 Td (PATIENT " + std::to_string(page) + ")Tj ET\n";
    for (int lead = 0; lead < 12; ++lead) {
        // Traces start 1500 apart and swing by at most 300 to either side, so neighbours do not
        // overlap; y climbs from 2000 to 13800 along each.
        const int base = 1000 + lead * 1500;
        text += "BT " + std::to_string(base) + " 1500 Td (L" + std::to_string(lead + 1) + ")Tj ET\n";
        for (int n = 0; n < 60; ++n) {
            const int x = base + static_cast<int>(std::lround(300 * std::sin(n / 3.0 + lead + page)));
            text += std::to_string(x) + " " + std::to_string(2000 + n * 200) + (n == 0 ? " m\n" : " l\n");
        }
        text += "S\n";
    }
    // Text has to follow the last path as well: the trace scan gives no trace for a path without a
    // text object after it.
    text += "BT 1000 16000 Td (END)Tj ET\n";
    return text;
}

} // namespace

bool WriteBenchPdf(const std::string& path, size_t totalBytes, int objectCount)
{
    // The count must be 2 plus a multiple of 3: 2000 gives 666 pages, while 1999 gives 665, which
    // account for only 1997 objects, and is refused.
    const int pages = (objectCount - 2) / 3;
    if (pages < 1 || pages * 3 + 2 != objectCount) {
        return false;
    }
    std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets(static_cast<size_t>(objectCount) + 1, 0);
    // Must run directly before the object's text is added, because the current length of out is
    // the offset recorded.
    auto begin = [&](int number) {
        offsets[static_cast<size_t>(number)] = out.size();
        out += std::to_string(number) + " 0 obj\n";
    };
    begin(1);
    out += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    begin(2);
    out += "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [";
    for (int p = 0; p < pages; ++p) {
        out += " " + std::to_string(3 + 3 * p) + " 0 R";
    }
    out += " ] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>\nendobj\n";

    // The fixed seed gives the same image bytes on every run, which keeps timings comparable.
    std::mt19937 random(42);
    const size_t perPage = totalBytes / static_cast<size_t>(pages);
    for (int p = 0; p < pages; ++p) {
        const int page = 3 + 3 * p;
        std::vector<unsigned char> content;
        const std::string plain = PageContent(p);
        DeflateBuffer({reinterpret_cast<const unsigned char*>(plain.data()), plain.size()}, content);
        // Image rows of 100 RGB pixels fill the page's share of the file.
        const size_t used = content.size() + 300;
        // Rounds up to whole rows. With the default sizes a page's share is 15015 bytes; content
        // of 3000 bytes makes used 3300 and gives 40 rows. Content that already fills the share
        // still gets one row, which also keeps the unsigned subtraction from wrapping.
        const size_t rows = perPage > used ? (perPage - used + 299) / 300 : 1;
        begin(page);
        out += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + std::to_string(page + 1) +
               " 0 R /Resources << /XObject << /Im1 " + std::to_string(page + 2) + " 0 R >> >> >>\nendobj\n";
        begin(page + 1);
        out += "<< /Filter /FlateDecode /Length " + std::to_string(content.size()) + " >>\nstream\n";
        out.append(content.begin(), content.end());
        out += "\nendstream\nendobj\n";
        begin(page + 2);
        out += "<< /Type /XObject /Subtype /Image /Width 100 /Height " + std::to_string(rows) +
               " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " + std::to_string(rows * 300) + " >>\nstream\n";
        for (size_t i = 0; i < rows * 300; ++i) {
            out += static_cast<char>(random());
        }
        out += "\nendstream\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objectCount + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (int n = 1; n <= objectCount; ++n) {
        // Each entry must be exactly 20 bytes, because readers find entry n by multiplication; the
        // blank before LF completes the two-character line end.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[static_cast<size_t>(n)]);
        out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(objectCount + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    return file.good();
}

} // namespace pdfsift::bench
