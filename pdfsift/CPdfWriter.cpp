/*
 * Turns the model back into a file in one pass: Write checks the objects, sends header and objects
 * through CPdfOutputFile, notes where each object starts, and makes the cross-reference table from
 * those notes. FindTrailerDictionary picks the part of the old tail that is kept, and
 * SetStreamLength adapts the dictionary of a stream whose data was replaced. New offsets gather in
 * local copies and reach the model after Commit succeeds, so a failed write leaves the model
 * unchanged.
 */
#include "pdfsift/CPdfWriter.h"

#include "pdfsift/CPdfOutputFile.h"
#include "pdfsift/CPdfParser.h"
#include "pdfsift/CPdfTokenizer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <numeric>
#include <vector>

namespace pdfsift {

CPdfWriter::CPdfWriter(PDF_FILE& pdf) : m_pdf(pdf) {}

bool CPdfWriter::FindTrailerDictionary(std::string_view tail, size_t& start, size_t& end)
{
    const Bytes bytes = AsBytes(tail);
    const size_t open = FindBytes(bytes, "<<");
    if (open == kNotFound) {
        return false;
    }
    CPdfTokenizer tokens(bytes, open);
    // The first token is the "<<" at open, so depth is at least 1 before a ">>" can lower it. In
    // "<</A<</B 1>>>>" the ">>" at 10 lowers it from 2 to 1 and the one at 12 to 0, so end is 14.
    int depth = 0;
    for (;;) {
        const CPdfTokenizer::Token token = tokens.Next();
        if (token.kind == CPdfTokenizer::Kind::End || token.kind == CPdfTokenizer::Kind::Bad) {
            return false;
        }
        if (token.kind == CPdfTokenizer::Kind::DictOpen) {
            ++depth;
        } else if (token.kind == CPdfTokenizer::Kind::DictClose && --depth == 0) {
            start = open;
            end = token.end;
            return true;
        }
    }
}

bool CPdfWriter::SetStreamLength(std::string_view dictionary, size_t length, std::string& out)
{
    CPdfParser parser(AsBytes(dictionary));
    CPdfParser::Value dict;
    const size_t open = dictionary.find("<<");
    if (open == std::string_view::npos || !parser.ParseValue(open, dict) ||
        dict.type != CPdfParser::Value::Type::Dictionary) {
        return false;
    }
    const std::string number = std::to_string(length);
    out.clear();
    size_t copied = 0;
    bool found = false;
    // Text between replaced values is copied as it stands, and copied marks how far the source is
    // used up; this needs the entries in text order. With length 12, "<</Length 5/X 1>>" becomes
    // "<</Length 12/X 1>>". The loop goes on after a match, so a repeated key does not keep an old
    // size.
    for (const CPdfParser::Value& value : dict.entries) {
        if (value.key == "/Length") {
            out.append(dictionary.substr(copied, value.start - copied));
            out.append(number);
            copied = value.end;
            found = true;
        }
    }
    out.append(dictionary.substr(copied));
    if (!found) {
        // Nothing was replaced here, so out equals dictionary and open still marks its "<<".
        out.insert(open + 2, "/Length " + number + " ");
    }
    return true;
}

PdfStatus CPdfWriter::Write(const std::string& path)
{
    size_t trailerStart = 0;
    size_t trailerEnd = 0;
    if (!FindTrailerDictionary(m_pdf.tail, trailerStart, trailerEnd)) {
        return PdfStatus::Failed;
    }
    for (const PDF_OBJECT& object : m_pdf.objects) {
        // The number must index the table, and a generation above 99999 would not fit its
        // five-digit field. The range tests stand before DictText so that the text is looked at
        // after its bounds are checked.
        if (object.number < 0 || static_cast<size_t>(object.number) >= m_pdf.xref.size() || object.generation < 0 ||
            object.generation > 99999 || object.dictPos + object.dictLength > object.objectBytes.size() ||
            object.dataPos + object.dataLength > object.objectBytes.size() ||
            (object.HasStream() && !object.DictText().starts_with("<<"))) {
            return PdfStatus::Failed;
        }
    }

    CPdfOutputFile file;
    if (!file.Open(path)) {
        return file.Status();
    }
    file.Write(m_pdf.header.data(), m_pdf.header.size());
    file.Write("\r\n");

    std::vector<size_t> order(m_pdf.objects.size());
    std::iota(order.begin(), order.end(), size_t {0});
    // Indices are sorted, not the objects, so offsets keeps the model's order, which the last loop
    // relies on.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return m_pdf.objects[a].offset < m_pdf.objects[b].offset; });

    // The model takes the new offsets only once the file is in place.
    std::vector<XREF_ENTRY> entries = m_pdf.xref;
    std::vector<int32_t> offsets(m_pdf.objects.size(), 0);
    char line[64];
    std::string dictionary;
    for (const size_t index : order) {
        const PDF_OBJECT& object = m_pdf.objects[index];
        if (file.Position() > static_cast<uint64_t>(INT32_MAX)) {
            return PdfStatus::Failed;
        }
        offsets[index] = static_cast<int32_t>(file.Position());
        if (object.HasStream()) {
            std::string_view dict = object.DictText();
            if (object.streamReplaced) {
                if (!SetStreamLength(dict, object.replacedStream.size(), dictionary)) {
                    return PdfStatus::Failed;
                }
                dict = dictionary;
            }
            const auto data = object.StreamData();
            // Arguments are evaluated before the call, so line is already filled when Write reads
            // it.
            file.Write(line, static_cast<size_t>(
                                 std::snprintf(line, sizeof line, "%d %d obj", object.number, object.generation)));
            file.Write(dict);
            file.Write("\r\nstream\r\n");
            file.Write(data.data(), data.size());
            // Data read from a file keeps the line end before "endstream";
            // a second one would grow the stream at every save.
            if (data.empty() || (data.back() != '\n' && data.back() != '\r')) {
                file.Write("\r\n");
            }
            file.Write("endstream\r\n");
            file.Write("endobj\r\n");
        } else {
            // No "obj" line or "endobj" is added here, so the object's bytes must already hold
            // both.
            file.Write(object.objectBytes.data(), object.objectBytes.size());
            file.Write("\r\n");
        }
        XREF_ENTRY& entry = entries[static_cast<size_t>(object.number)];
        // Zero padding gives the table's fixed width: 1234 becomes "0000001234", and INT32_MAX
        // just fills the ten digits.
        std::snprintf(line, sizeof line, "%.10d", offsets[index]);
        entry.offset = line;
        std::snprintf(line, sizeof line, "%.5d", object.generation);
        entry.generation = line;
    }

    if (file.Position() > static_cast<uint64_t>(INT32_MAX)) {
        return PdfStatus::Failed;
    }
    const auto xrefOffset = static_cast<int32_t>(file.Position());
    // One subsection starting at 0 covers the table, so an entry's place in the vector is its
    // object number.
    file.Write(line, static_cast<size_t>(std::snprintf(line, sizeof line, "xref\r\n0 %zu\r\n", entries.size())));
    for (const XREF_ENTRY& entry : entries) {
        file.Write(entry.offset);
        file.Write(" ");
        file.Write(entry.generation);
        file.Write(" ");
        file.Write(entry.type);
        file.Write("\r\n");
    }
    file.Write("trailer\r\n");
    // The rest of the old tail is dropped, since a startxref in it would give the old table's
    // place.
    file.Write(std::string_view(m_pdf.tail).substr(trailerStart, trailerEnd - trailerStart));
    file.Write(line, static_cast<size_t>(std::snprintf(line, sizeof line, "\rstartxref\r%d\r%%%%EOF", xrefOffset)));
    if (!file.Commit()) {
        return file.Status();
    }
    for (size_t i = 0; i < offsets.size(); ++i) {
        m_pdf.objects[i].offset = offsets[i];
    }
    m_pdf.xref = std::move(entries);
    m_pdf.xrefOffset = xrefOffset;
    return PdfStatus::Ok;
}

} // namespace pdfsift
