#include "pdfsift/CPdfReader.h"

#include <algorithm>
#include <utility>

namespace pdfsift {

namespace {

constexpr std::string_view kEndobj = "endobj";
constexpr std::string_view kStream = "stream";
constexpr std::string_view kEndstream = "endstream";

// Result: the characters [from, from + count) of text, cut to what exists.
std::string Columns(std::string_view text, size_t from, size_t count = std::string_view::npos)
{
    if (from >= text.size()) {
        return {};
    }
    return std::string(text.substr(from, count));
}

} // namespace

CPdfReader::CPdfReader(const unsigned char* data, size_t length) : m_data(data, length) {}

bool CPdfReader::Fail(const std::string& what, size_t offset)
{
    m_error = what + " at byte " + std::to_string(offset);
    return false;
}

bool CPdfReader::Read(PDF_FILE& pdf)
{
    m_error.clear();
    if (m_data.size() < kHeaderBytes) {
        return Fail("file shorter than its header", 0);
    }
    PDF_FILE model;
    model.header.assign(m_data.begin(), m_data.begin() + kHeaderBytes);

    const int32_t startXref = FindStartXref();
    if (startXref < 0) {
        return Fail("negative startxref offset", static_cast<size_t>(m_data.size()));
    }
    // "xref" must begin before length - 4, as the table follows it.
    const size_t xrefPos = FindBytes(m_data.first(m_data.size() - 1), "xref", static_cast<size_t>(startXref));
    if (xrefPos == kNotFound) {
        return Fail("no cross-reference table from the startxref offset", static_cast<size_t>(startXref));
    }
    model.tail.assign(reinterpret_cast<const char*>(m_data.data()) + xrefPos, m_data.size() - xrefPos);
    if (!ReadXrefEntries(model)) {
        return false;
    }

    m_endobj.clear();
    for (size_t p = FindBytes(m_data, kEndobj); p != kNotFound; p = FindBytes(m_data, kEndobj, p + 1)) {
        m_endobj.push_back(p);
    }
    m_endobjTaken.assign(m_endobj.size(), false);
    for (size_t i = 0; i < model.xref.size(); ++i) {
        if (model.xref[i].type == "n" && !ReadObject(i, model.xref[i], model)) {
            return false;
        }
    }
    pdf = std::move(model);
    return true;
}

int32_t CPdfReader::FindStartXref() const
{
    const size_t at = FindBytesBackward(m_data, "startxre", m_data.size() - 9, 0);
    if (at == kNotFound) {
        return 0;
    }
    const Bytes rest = m_data.subspan(at);
    size_t eof = FindBytes(rest, "%%EOF");
    if (eof == kNotFound) {
        eof = rest.size();
    }
    int32_t offset = 0;
    if (eof > 9 && ReadDecimal(TrimBlanks(AsText(rest.subspan(9, eof - 9))), offset)) {
        return offset;
    }
    return 0;
}

bool CPdfReader::ReadXrefEntries(PDF_FILE& pdf)
{
    const std::string_view tail = pdf.tail;
    size_t lineNumber = 0;
    size_t pos = 0;
    while (pos < tail.size()) {
        size_t end = tail.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            end = tail.size();
        }
        const std::string_view line = tail.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) {
            continue;
        }
        // Lines 0 and 1 are the keyword and the subsection header.
        if (lineNumber++ < 2) {
            continue;
        }
        // The table ends at the trailer keyword, also when the dictionary
        // follows it on the same line ("trailer << ... >>").
        if (line.starts_with("trailer") &&
            (line.size() == 7 || IsPdfWhitespace(static_cast<unsigned char>(line[7])) || line[7] == '<')) {
            break;
        }
        XREF_ENTRY entry;
        entry.offset = Columns(line, 0, 10);
        entry.generation = Columns(line, 11, 5);
        entry.type = std::string(TrimBlanks(line.size() > 17 ? line.substr(17) : std::string_view {}));
        pdf.xref.push_back(std::move(entry));
    }
    return true;
}

bool CPdfReader::ReadObject(size_t entryIndex, const XREF_ENTRY& entry, PDF_FILE& pdf)
{
    const std::string where = "object " + std::to_string(entryIndex);
    int32_t offset = 0;
    if (!ReadDecimal(entry.offset, offset) || offset < 0 || static_cast<size_t>(offset) >= m_data.size()) {
        return Fail(where + ": offset \"" + entry.offset + "\" outside the file", m_data.size());
    }
    int32_t generation = 0;
    if (ReadDecimal(entry.generation, generation) && (generation < 0 || generation > 65535)) {
        return Fail(where + ": generation \"" + entry.generation + "\" out of range", static_cast<size_t>(offset));
    }

    // The object runs to the end of the first "endobj" from its offset; an
    // entry without one gets no object.
    const auto it = std::lower_bound(m_endobj.begin(), m_endobj.end(), static_cast<size_t>(offset));
    if (it == m_endobj.end()) {
        return true;
    }
    const size_t endIndex = static_cast<size_t>(it - m_endobj.begin());
    if (m_endobjTaken[endIndex]) {
        return Fail(where + ": overlaps another object", static_cast<size_t>(offset));
    }
    m_endobjTaken[endIndex] = true;
    const Bytes text = m_data.subspan(static_cast<size_t>(offset), *it + kEndobj.size() - static_cast<size_t>(offset));

    PDF_OBJECT object;
    object.number = static_cast<int32_t>(entryIndex);
    object.generation = generation;
    object.offset = offset;

    size_t dictStart = FindBytes(text, "<<");
    const bool hasDictOpen = dictStart != kNotFound;
    if (!hasDictOpen) {
        dictStart = 0;
    }
    // The data begins after "stream" and its one end-of-line marker, so
    // binary data that itself begins with CR or LF is kept whole.
    const size_t streamKeyword = FindBytes(text, kStream);
    size_t dataStart = 0;
    size_t searchPos = text.size();
    if (streamKeyword != kNotFound) {
        searchPos = streamKeyword;
        dataStart = streamKeyword + kStream.size();
        if (dataStart < text.size() && text[dataStart] == '\r') {
            ++dataStart;
        }
        if (dataStart < text.size() && text[dataStart] == '\n') {
            ++dataStart;
        }
    }
    size_t dictEnd = 0;
    const size_t close = searchPos >= 2 ? FindBytesBackward(text, ">>", searchPos - 2, dictStart) : kNotFound;
    if (close != kNotFound) {
        dictEnd = close + 2;
    } else if (hasDictOpen) {
        return Fail(where + ": dictionary without its \">>\"", static_cast<size_t>(offset) + dictStart);
    } else {
        dictStart = 0;
    }

    size_t dataEnd = kNotFound;
    if (streamKeyword != kNotFound && text.size() >= kEndstream.size()) {
        dataEnd = FindBytesBackward(text, kEndstream, text.size() - kEndstream.size(), std::max(dictEnd, dataStart));
    }
    if (dataEnd != kNotFound) {
        object.streamStart = offset + static_cast<int32_t>(dataStart);
        object.streamEnd = offset + static_cast<int32_t>(dataEnd);
        object.dataPos = dataStart;
        object.dataLength = dataEnd - dataStart;
    }
    object.dictStart = offset + static_cast<int32_t>(dictStart);
    object.dictEnd = offset + static_cast<int32_t>(dictEnd);
    object.dictPos = dictStart;
    object.dictLength = dictEnd - dictStart;
    object.objectBytes.assign(text.begin(), text.end());
    pdf.objects.push_back(std::move(object));
    return true;
}

} // namespace pdfsift
