// The PDF device compresses each page's drawing itself: every page's
// content stream is declared Flate-compressed exactly once and inflates to
// the whole drawing, each point of a polyline written as it was given.

#include "ReportTestTools.h"
#include "workstation/report/CPdfDC.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The content streams of a file libharu wrote: the dictionary text before
// each "stream" and the bytes up to "endstream".
struct Stream {
    std::string dictionary;
    std::string bytes;
};

std::vector<Stream> Streams(const std::string& pdf)
{
    std::vector<Stream> streams;
    for (size_t at = pdf.find("stream\r\n"); at != std::string::npos; at = pdf.find("stream\r\n", at + 1)) {
        if (at >= 3 && pdf.compare(at - 3, 3, "end") == 0)
            continue;
        const size_t open = pdf.rfind("<<", at);
        const size_t end = pdf.find("endstream", at);
        streams.push_back({pdf.substr(open, at - open), pdf.substr(at + 8, end - at - 8)});
    }
    return streams;
}

std::string Inflate(const std::string& bytes)
{
    z_stream z {};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    char buffer[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    return status == Z_STREAM_END ? out : std::string();
}

} // namespace

TEST(PdfPageContent, EveryPageIsCompressedOnceAndInflatesToItsWholeDrawing)
{
    TempFolder folder {"pdf-content"};
    const std::string path = folder.File("pages.pdf");
    CPdfDC dc;
    ASSERT_TRUE(dc.OpenFile(path));
    for (int page = 0; page < 2; ++page) {
        dc.BeginPage();
        dc.TextOut(100, 100, "I");
        std::vector<ReportPoint> points;
        for (int i = 0; i < 3000; ++i)
            points.push_back({200 + i, 1000 + page * 100 + (i * 7) % 13});
        ASSERT_TRUE(dc.Polyline(points.data(), static_cast<int>(points.size())));
        // A page left inside a saved state is closed before it is packed.
        dc.SaveDC();
        dc.MoveTo(10, 10);
        dc.EndPage();
    }
    ASSERT_TRUE(dc.CloseFile());

    std::ifstream file(path, std::ios::binary);
    const std::string pdf((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    int pages = 0;
    for (const Stream& stream : Streams(pdf)) {
        if (stream.dictionary.find("/Length1") != std::string::npos)
            continue; // an embedded font
        ++pages;
        const size_t first = stream.dictionary.find("/Filter");
        ASSERT_NE(first, std::string::npos) << stream.dictionary;
        EXPECT_EQ(stream.dictionary.find("/Filter", first + 1), std::string::npos) << stream.dictionary;
        EXPECT_NE(stream.dictionary.find("/FlateDecode"), std::string::npos);
        const std::string drawing = Inflate(stream.bytes);
        ASSERT_FALSE(drawing.empty());
        const int page = pages - 1;
        const std::string start = "200 " + std::to_string(1000 + page * 100) + " m\n";
        const size_t at = drawing.find(start);
        ASSERT_NE(at, std::string::npos);
        // Every point of the polyline, in order, one line each.
        size_t pos = at + start.size();
        for (int i = 1; i < 3000; ++i) {
            const std::string line =
                std::to_string(200 + i) + " " + std::to_string(1000 + page * 100 + (i * 7) % 13) + " l\n";
            ASSERT_EQ(drawing.compare(pos, line.size(), line), 0) << i;
            pos += line.size();
        }
        // The saved state is given back inside the compressed drawing.
        EXPECT_EQ(drawing.substr(drawing.find_last_not_of("\n") - 0, 1), "Q");
    }
    EXPECT_EQ(pages, 2);
}
