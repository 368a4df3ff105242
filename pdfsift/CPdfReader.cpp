/*
 * Builds a PDF_FILE from the bytes of a PDF whose objects are listed in one plain cross-reference
 * table, and refuses other layouts with a message and a byte offset. Read works from the end of
 * the file: the startxref number leads to the table, the table gives the object offsets, and the
 * object at each offset in use is split into dictionary and stream ranges. The order of steps is
 * fixed by shared state: ReadTable sets the trailer position for ReadTrailer, which sets the table
 * range for ReadObject, and Read itself collects the endobj positions before any object is read.
 */
#include "pdfsift/CPdfReader.h"

#include "pdfsift/CPdfParser.h"
#include "pdfsift/CPdfTokenizer.h"
#include "pdfsift/CPdfWriter.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace pdfsift {

namespace {

constexpr std::string_view kEndobj = "endobj";
constexpr std::string_view kStream = "stream";
constexpr std::string_view kEndstream = "endstream";

// Used where a number token or ReadDecimal alone is not strict enough: empty text, a sign or a
// decimal point is refused.
bool IsDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The table ends at the trailer keyword, also when the dictionary follows it
// on the same line ("trailer << ... >>").
bool IsTrailerLine(std::string_view line)
{
    return line.starts_with("trailer") &&
           (line.size() == 7 || IsPdfWhitespace(static_cast<unsigned char>(line[7])) || line[7] == '<');
}

// A subsection header: the first object number and the count of entries.
bool ReadSubsectionHeader(std::string_view line, int32_t& first, int32_t& count)
{
    // After "12 3" the entries of objects 12, 13 and 14 follow. A third word on the line fails,
    // because the rest is then not all digits.
    line = TrimBlanks(line);
    const size_t blank = line.find_first_of(" \t");
    if (blank == std::string_view::npos) {
        return false;
    }
    const std::string_view firstText = line.substr(0, blank);
    const std::string_view countText = TrimBlanks(line.substr(blank));
    return IsDigits(firstText) && IsDigits(countText) && ReadDecimal(firstText, first) && ReadDecimal(countText, count);
}

// An entry "nnnnnnnnnn ggggg t" (t "n" or "f"), its line end already cut,
// with nothing but blanks after the type.
bool ReadEntry(std::string_view line, XREF_ENTRY& entry)
{
    // The columns are fixed: in "0000000017 00000 n" the offset takes 0 to 9, the generation 11 to
    // 15 and the type 17. The length test must come first, because the others index up to 17.
    if (line.size() < 18 || !IsDigits(line.substr(0, 10)) || line[10] != ' ' || !IsDigits(line.substr(11, 5)) ||
        line[16] != ' ' || (line[17] != 'n' && line[17] != 'f') || !TrimBlanks(line.substr(18)).empty()) {
        return false;
    }
    entry.offset = std::string(line.substr(0, 10));
    entry.generation = std::string(line.substr(11, 5));
    entry.type = std::string(line.substr(17, 1));
    return true;
}

// Cuts text into lines at every CR and LF, skipping blank ones, and
// remembers where each line begins.
class CLineCursor {
public:
    explicit CLineCursor(std::string_view text) : m_text(text) {}

    bool Next(std::string_view& line)
    {
        while (m_pos < m_text.size()) {
            size_t end = m_text.find_first_of("\r\n", m_pos);
            if (end == std::string_view::npos) {
                end = m_text.size();
            }
            m_lineStart = m_pos;
            line = m_text.substr(m_pos, end - m_pos);
            // Steps over a single line-end byte, so CR LF leaves an empty line in between, which
            // is skipped as blank: "xref\r\n0 6" yields "xref" at 0 and "0 6" at 6.
            m_pos = end + 1;
            if (!TrimBlanks(line).empty()) {
                return true;
            }
        }
        // Lets an error about running out of lines point at the end of the text.
        m_lineStart = m_text.size();
        return false;
    }

    size_t LineStart() const { return m_lineStart; }

private:
    std::string_view m_text;
    size_t m_pos = 0;
    size_t m_lineStart = 0;
};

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
    // Filled apart from the caller's pdf, which is assigned only after every check has passed, so
    // a failed read leaves it as it was.
    PDF_FILE model;
    model.header.assign(m_data.begin(), m_data.begin() + kHeaderBytes);

    int32_t startXref = 0;
    size_t xrefPos = 0;
    std::vector<int32_t> listed;
    // The first step that fails stops the chain, so its message is the one left in m_error.
    if (!FindStartXref(startXref) || !FindTable(startXref, xrefPos) || !ReadTable(xrefPos, model, listed) ||
        !ReadTrailer(xrefPos, model)) {
        return false;
    }

    // Collected once and in ascending order, so that ReadObject can use a binary search instead of
    // scanning the file for each object. m_endobjTaken runs parallel to it.
    m_endobj.clear();
    for (size_t p = FindBytes(m_data, kEndobj); p != kNotFound; p = FindBytes(m_data, kEndobj, p + 1)) {
        m_endobj.push_back(p);
    }
    m_endobjTaken.assign(m_endobj.size(), false);
    for (const int32_t number : listed) {
        XREF_ENTRY& entry = model.xref[static_cast<size_t>(number)];
        // Free entries have no object to read. ReadObject may itself turn an entry into a free
        // one, so it gets the entry in the model and not a copy.
        if (entry.type == "n" && !ReadObject(number, entry, model)) {
            return false;
        }
    }
    if (!CheckModelled(model)) {
        return false;
    }
    pdf = std::move(model);
    return true;
}

bool CPdfReader::FindStartXref(int32_t& offset)
{
    // Searched from the end, so the last match in the file counts.
    const size_t at = FindBytesBackward(m_data, "startxre", m_data.size() - 9, 0);
    if (at == kNotFound) {
        return Fail("no \"startxref\"", m_data.size());
    }
    const Bytes rest = m_data.subspan(at);
    size_t eof = FindBytes(rest, "%%EOF");
    if (eof == kNotFound) {
        eof = rest.size();
    }
    // The number is whatever stands between the 9-byte keyword and %%EOF, or the end of the file
    // when that marker is absent. For "startxref\n1234\n%%EOF" eof is 15, which leaves 6 bytes to
    // trim and read.
    if (eof <= 9 || !ReadDecimal(TrimBlanks(AsText(rest.subspan(9, eof - 9))), offset)) {
        return Fail("no number after \"startxref\"", at);
    }
    return true;
}

bool CPdfReader::FindTable(int32_t startXref, size_t& xrefPos)
{
    if (startXref < 0 || static_cast<size_t>(startXref) >= m_data.size()) {
        return Fail("startxref offset " + std::to_string(startXref) + " outside the file", m_data.size());
    }
    size_t pos = static_cast<size_t>(startXref);
    // An offset that points at white space before the keyword is accepted; xrefPos is then the
    // place of the keyword itself.
    while (pos < m_data.size() && IsPdfWhitespace(m_data[pos])) {
        ++pos;
    }
    if (AsText(m_data.subspan(pos)).starts_with("xref") &&
        (pos + 4 == m_data.size() || IsPdfWhitespace(m_data[pos + 4]))) {
        xrefPos = pos;
        return true;
    }
    // A cross-reference stream is an indirect object at that offset.
    CPdfTokenizer tokens(m_data, pos);
    // Only the wording of the error depends on these tokens; both outcomes fail.
    const CPdfTokenizer::Token number = tokens.Next();
    const CPdfTokenizer::Token generation = tokens.Next();
    const CPdfTokenizer::Token keyword = tokens.Next();
    if (number.kind == CPdfTokenizer::Kind::Number && generation.kind == CPdfTokenizer::Kind::Number &&
        keyword.kind == CPdfTokenizer::Kind::Keyword && tokens.TextOf(keyword) == "obj") {
        return Fail("cross-reference stream, which this library does not read", pos);
    }
    return Fail("no cross-reference table at the startxref offset", pos);
}

bool CPdfReader::ReadTable(size_t xrefPos, PDF_FILE& pdf, std::vector<int32_t>& listed)
{
    // The tail runs from "xref" to the end of the file, and a position in it becomes a file offset
    // by adding xrefPos. The cursor and its lines are views of this string, so it must not change
    // while they are in use.
    pdf.tail.assign(reinterpret_cast<const char*>(m_data.data()) + xrefPos, m_data.size() - xrefPos);
    CLineCursor lines(pdf.tail);
    std::string_view line;
    if (!lines.Next(line) || TrimBlanks(line) != "xref") {
        return Fail("\"xref\" not alone on its line", xrefPos);
    }

    // Entries by the object numbers their subsections give them.
    std::vector<std::pair<int32_t, XREF_ENTRY>> found;
    size_t tableSize = 0;
    for (;;) {
        if (!lines.Next(line)) {
            return Fail("cross-reference table without trailer", xrefPos + lines.LineStart());
        }
        if (IsTrailerLine(line)) {
            m_trailerKeyword = lines.LineStart();
            break;
        }
        int32_t first = 0;
        int32_t count = 0;
        if (!ReadSubsectionHeader(line, first, count)) {
            return Fail("malformed cross-reference subsection header", xrefPos + lines.LineStart());
        }
        // One past the last number of the subsection: "12 3" gives 15. The sum is made in size_t
        // because it could overflow int32_t, and the bound below keeps first + k within range.
        const size_t end = static_cast<size_t>(first) + static_cast<size_t>(count);
        if (end > static_cast<size_t>(INT32_MAX)) {
            return Fail("object numbers past 32 bits", xrefPos + lines.LineStart());
        }
        // Subsections may come in any order, so the highest end decides the size. With "0 1" and
        // "5 2" the table has 7 numbers but 3 entries, so the 4 numbers from 1 to 4 count as
        // unlisted below.
        tableSize = std::max(tableSize, end);
        for (int32_t k = 0; k < count; ++k) {
            XREF_ENTRY entry;
            if (!lines.Next(line) || !ReadEntry(line, entry)) {
                return Fail("malformed entry for object " + std::to_string(first + k), xrefPos + lines.LineStart());
            }
            found.emplace_back(first + k, std::move(entry));
        }
    }

    // Numbers no subsection lists are free and are never to be reused. They
    // cost memory and output without costing input, so they are capped.
    if (tableSize - std::min(tableSize, found.size()) > kMaxUnlistedNumbers) {
        return Fail("more than " + std::to_string(kMaxUnlistedNumbers) +
                        " object numbers below the highest listed one are not listed",
                    xrefPos);
    }
    pdf.xref.assign(tableSize, XREF_ENTRY {"0000000000", "65535", "f"});
    std::vector<bool> seen(tableSize, false);
    listed.clear();
    for (auto& [number, entry] : found) {
        const auto index = static_cast<size_t>(number);
        if (seen[index]) {
            return Fail("object " + std::to_string(number) + " listed twice in the cross-reference table", xrefPos);
        }
        seen[index] = true;
        pdf.xref[index] = std::move(entry);
        // Keeps the order of the table in the file, which is the order in which Read visits the
        // objects.
        listed.push_back(number);
    }
    return true;
}

bool CPdfReader::ReadTrailer(size_t xrefPos, const PDF_FILE& pdf)
{
    // The writer copies the dictionary that begins at the first "<<" of the
    // tail: it must be the one right after the keyword.
    size_t start = 0;
    size_t end = 0;
    const size_t afterKeyword = m_trailerKeyword + 7;
    // The test against afterKeyword refuses a "<<" that comes before the end of the keyword, and
    // it must precede the substr, whose length would otherwise wrap around.
    if (!CPdfWriter::FindTrailerDictionary(pdf.tail, start, end) || start < afterKeyword ||
        !TrimBlanks(std::string_view(pdf.tail).substr(afterKeyword, start - afterKeyword)).empty()) {
        return Fail("no dictionary after \"trailer\"", xrefPos + m_trailerKeyword);
    }
    CPdfParser parser(AsBytes(pdf.tail));
    CPdfParser::Value trailer;
    if (!parser.ParseValue(start, trailer) || trailer.type != CPdfParser::Value::Type::Dictionary) {
        return Fail("malformed trailer dictionary", xrefPos + start);
    }
    if (trailer.Find("/Prev") != nullptr) {
        return Fail("trailer with /Prev: earlier cross-reference sections (an incremental update or a linearized "
                    "file), which this library does not read",
                    xrefPos + start);
    }
    if (trailer.Find("/XRefStm") != nullptr) {
        return Fail("trailer with /XRefStm: objects listed in a cross-reference stream, which this library does "
                    "not read",
                    xrefPos + start);
    }
    // Set only once the trailer is accepted. ReadObject uses this range to refuse an offset that
    // points into the table or its trailer dictionary.
    m_tableStart = xrefPos;
    m_tableEnd = xrefPos + end;
    return true;
}

bool CPdfReader::ReadObject(int32_t number, XREF_ENTRY& entry, PDF_FILE& pdf)
{
    const std::string where = "object " + std::to_string(number);
    int32_t offset = 0;
    if (!ReadDecimal(entry.offset, offset) || offset < 0 || static_cast<size_t>(offset) >= m_data.size()) {
        return Fail(where + ": offset \"" + entry.offset + "\" outside the file", m_data.size());
    }
    int32_t generation = 0;
    // The five digits of an entry could say up to 99999, but 65535 is the highest generation a PDF
    // allows.
    if (!ReadDecimal(entry.generation, generation) || generation > 65535) {
        return Fail(where + ": generation \"" + entry.generation + "\" out of range", static_cast<size_t>(offset));
    }
    if (offset == 0) {
        // Offset 0 is the file header, never an object: the object is
        // missing, and references to it read as null.
        entry.type = "f";
        return true;
    }
    const auto at = static_cast<size_t>(offset);
    if (at >= m_tableStart && at < m_tableEnd) {
        return Fail(where + ": offset inside the cross-reference table", at);
    }
    CPdfTokenizer tokens(m_data, at);
    const CPdfTokenizer::Token numberToken = tokens.Next();
    const CPdfTokenizer::Token generationToken = tokens.Next();
    const CPdfTokenizer::Token keyword = tokens.Next();
    const CPdfTokenizer::Token body = tokens.Next();
    int32_t foundNumber = -1;
    int32_t foundGeneration = -1;
    // Ties the entry to what stands at its offset: both numbers must match. The digits are checked
    // besides the token kind, because a number token may hold a decimal point, and "7.0 0 obj"
    // must not pass for object 7.
    if (numberToken.kind != CPdfTokenizer::Kind::Number || generationToken.kind != CPdfTokenizer::Kind::Number ||
        keyword.kind != CPdfTokenizer::Kind::Keyword || tokens.TextOf(keyword) != "obj" ||
        !IsDigits(tokens.TextOf(numberToken)) || !IsDigits(tokens.TextOf(generationToken)) ||
        !ReadDecimal(tokens.TextOf(numberToken), foundNumber) ||
        !ReadDecimal(tokens.TextOf(generationToken), foundGeneration) || foundNumber != number ||
        foundGeneration != generation) {
        return Fail(
            where + ": no \"" + std::to_string(number) + " " + std::to_string(generation) + " obj\" at its offset", at);
    }

    // The object runs to the end of the first "endobj" from its offset.
    const auto it = std::lower_bound(m_endobj.begin(), m_endobj.end(), at);
    if (it == m_endobj.end()) {
        return Fail(where + ": no \"endobj\"", at);
    }
    // This index serves both m_endobj and m_endobjTaken. Two objects that run to the same "endobj"
    // must overlap, so each one is given out only once.
    const size_t endIndex = static_cast<size_t>(it - m_endobj.begin());
    if (m_endobjTaken[endIndex]) {
        return Fail(where + ": overlaps another object", at);
    }
    m_endobjTaken[endIndex] = true;
    // With the object at 100 and its "endobj" at 180 this is 86 bytes, keyword included. Positions
    // found in it count from the object's first byte.
    const Bytes text = m_data.subspan(at, *it + kEndobj.size() - at);

    PDF_OBJECT object;
    object.number = number;
    object.generation = generation;
    object.offset = offset;

    // Traced for "5 0 obj\n<<>>\nstream\nAB\nendstream\nendobj": dictStart is 8, dictEnd 12,
    // streamKeyword 13, dataStart 20 and dataEnd 23. The data are the 3 bytes "AB\n", so the line
    // end before "endstream" is kept as data.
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
    // Takes the last ">>" that lies wholly before the stream keyword, or before the end of the
    // text when there is none, so the closings of nested dictionaries are passed over. The size
    // test keeps the subtraction from wrapping.
    const size_t close = searchPos >= 2 ? FindBytesBackward(text, ">>", searchPos - 2, dictStart) : kNotFound;
    if (close != kNotFound) {
        dictEnd = close + 2;
    } else if (hasDictOpen) {
        return Fail(where + ": dictionary without its \">>\"", at + dictStart);
    } else {
        // An object without a dictionary, such as a plain number, gets an empty range: start and
        // end are both 0 within its text.
        dictStart = 0;
    }

    size_t dataEnd = kNotFound;
    if (streamKeyword != kNotFound && text.size() >= kEndstream.size()) {
        // The last "endstream" of the text ends the data, so the same word may occur inside them;
        // the dictionary's /Length is not consulted. The lower bound keeps dataEnd from falling
        // before dataStart, which would make the length wrap.
        dataEnd = FindBytesBackward(text, kEndstream, text.size() - kEndstream.size(), std::max(dictEnd, dataStart));
    }
    // A "stream" keyword right after the dictionary opens stream data; when
    // no "endstream" closes it, the "endobj" found lies inside the data or
    // the object is cut short.
    const bool opensStream = streamKeyword != kNotFound && close != kNotFound && streamKeyword >= dictEnd &&
                             std::all_of(text.begin() + static_cast<std::ptrdiff_t>(dictEnd),
                                         text.begin() + static_cast<std::ptrdiff_t>(streamKeyword), IsPdfWhitespace);
    if (opensStream && dataEnd == kNotFound) {
        return Fail(where + ": stream without \"endstream\"", at + streamKeyword);
    }
    // The writer puts "N G obj" back in front of the dictionary, so anything
    // else there would be written twice or lost.
    if (opensStream && (!hasDictOpen || body.kind != CPdfTokenizer::Kind::DictOpen || body.start != at + dictStart)) {
        return Fail(where + ": stream whose dictionary does not open right after \"obj\"", at);
    }
    // "stream" and "endstream" elsewhere (inside a string, say) open no
    // stream: the object is kept as its text.
    if (opensStream) {
        // Two kinds of position are stored: streamStart, streamEnd, dictStart and dictEnd are file
        // offsets, while dataPos and dictPos count from the object's first byte. For the object
        // traced above, placed at offset 100, streamStart is 120 and dataPos is 20.
        object.streamStart = offset + static_cast<int32_t>(dataStart);
        object.streamEnd = offset + static_cast<int32_t>(dataEnd);
        object.dataPos = dataStart;
        object.dataLength = dataEnd - dataStart;
    }
    object.dictStart = offset + static_cast<int32_t>(dictStart);
    object.dictEnd = offset + static_cast<int32_t>(dictEnd);
    object.dictPos = dictStart;
    object.dictLength = dictEnd - dictStart;
    object.objectBytes = text;
    pdf.objects.push_back(std::move(object));
    return true;
}

bool CPdfReader::CheckModelled(const PDF_FILE& pdf)
{
    for (const PDF_OBJECT& object : pdf.objects) {
        // Only a dictionary that names one of them is parsed.
        const std::string_view text = object.DictText();
        // This text search is only a cheap filter. It also matches "/XRefStm" or a word inside a
        // string, so the parsed entries decide below.
        if (text.find("/ObjStm") == std::string_view::npos && text.find("/XRef") == std::string_view::npos &&
            text.find("/Linearized") == std::string_view::npos) {
            continue;
        }
        CPdfParser parser(AsBytes(text));
        CPdfParser::Value dict;
        if (!parser.ParseValue(0, dict) || dict.type != CPdfParser::Value::Type::Dictionary) {
            // Only what can be identified is refused here; text that does not parse as a
            // dictionary is passed over.
            continue;
        }
        const CPdfParser::Value* type = dict.Find("/Type");
        const char* what = nullptr;
        // The name must be the value of the object's own /Type, since Find does not look into
        // nested dictionaries.
        if (type != nullptr && type->IsName("/ObjStm")) {
            what = "object stream";
        } else if (type != nullptr && type->IsName("/XRef")) {
            what = "cross-reference stream";
        } else if (dict.Find("/Linearized") != nullptr) {
            what = "linearization dictionary";
        }
        if (what != nullptr) {
            return Fail("object " + std::to_string(object.number) + ": " + what + ", which this library does not read",
                        static_cast<size_t>(object.offset));
        }
    }
    return true;
}

} // namespace pdfsift
