#include "workstation/interchange/AecgCommon.h"

#include "platform/AtomicFile.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sys/stat.h>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

const std::array<const char*, kWilsonLeadCodeCount> kWilsonLeadCodes = {
    "MDC_ECG_LEAD_I",   "MDC_ECG_LEAD_II", "MDC_ECG_LEAD_III", "MDC_ECG_LEAD_AVR", "MDC_ECG_LEAD_AVL",
    "MDC_ECG_LEAD_AVF", "MDC_ECG_LEAD_V1", "MDC_ECG_LEAD_V2",  "MDC_ECG_LEAD_V3",  "MDC_ECG_LEAD_V4",
    "MDC_ECG_LEAD_V5",  "MDC_ECG_LEAD_V6", "MDC_ECG_LEAD_V3R", "MDC_ECG_LEAD_V4R", "MDC_ECG_LEAD_V5R",
    "MDC_ECG_LEAD_V7",  "MDC_ECG_LEAD_V8", "MDC_ECG_LEAD_V9"};
const std::array<const char*, kFrankLeadCodeCount> kFrankLeadCodes = {"MDC_ECG_LEAD_X", "MDC_ECG_LEAD_Y",
                                                                      "MDC_ECG_LEAD_Z"};

int WilsonLeadIndex(std::string_view code)
{
    for (int i = 0; i < kWilsonLeadCodeCount; ++i)
        if (code == kWilsonLeadCodes[i])
            return i;
    return -1;
}

int FrankLeadIndex(std::string_view code)
{
    for (int i = 0; i < kFrankLeadCodeCount; ++i)
        if (code == kFrankLeadCodes[i])
            return i;
    return -1;
}

long long RoundHalfAway(double value)
{
    return static_cast<long long>(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5));
}

int16_t SaturateToInt16(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 32767.0)
        return 32767;
    if (value <= -32768.0)
        return -32768;
    return static_cast<int16_t>(RoundHalfAway(value));
}

namespace {

bool Refuse(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return false;
}

// "the document is N bytes, over the limit of L bytes (M MiB)" when the
// file at path is larger than limit; "" otherwise.
std::string OverLimit(const std::string& path, size_t limit)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<uint64_t>(status.st_size) <= limit)
        return {};
    return "the document is " + std::to_string(status.st_size) + " bytes, over the limit of " + std::to_string(limit) +
           " bytes (" + std::to_string(limit >> 20) + " MiB)";
}

// What the path names when it is no regular file ("" when it is one, or
// is not there).
std::string NotAFile(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return {};
    if (S_ISDIR(status.st_mode))
        return "it is a folder, not a file";
    if (S_ISFIFO(status.st_mode))
        return "it is a named pipe, not a file";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return "it is a device, not a file";
    if (S_ISSOCK(status.st_mode))
        return "it is a socket, not a file";
    return "it is not a regular file";
}

} // namespace

bool ReadXmlFileBytes(const std::string& path, std::string& bytes, size_t limit, std::string* why, XmlFault* fault)
{
    bytes.clear();
    const auto fail = [&](XmlFault kind, const std::string& text) {
        if (fault)
            *fault = kind;
        return Refuse(why, text);
    };
    if (std::string what = NotAFile(path); !what.empty())
        return fail(XmlFault::NotAFile, what);
    // A file over the limit is refused by its size, before a byte of it is
    // read.
    if (std::string over = OverLimit(path, limit); !over.empty())
        return fail(XmlFault::TooLarge, over);
    std::string error;
    switch (ReadWholeFile(path, bytes, &error, limit)) {
    case FileReadResult::Ok:
        if (fault)
            *fault = XmlFault::None;
        return true;
    case FileReadResult::Missing:
        return fail(XmlFault::Unreadable, "there is no such file");
    case FileReadResult::Error:
        break;
    }
    // The reason goes to the log, its path not: a file's name may carry a
    // patient's name.
    if (const size_t at = error.find(" " + path); at != std::string::npos)
        error.erase(at, path.size() + 1);
    if (const size_t at = error.find("::"); at != std::string::npos)
        error.erase(at, 1);
    // It may have grown since it was measured.
    const std::string over = OverLimit(path, limit);
    return over.empty() ? fail(XmlFault::Unreadable, "the file cannot be read (" + error + ")")
                        : fail(XmlFault::TooLarge, over);
}

namespace {

// True for a character an XML name may begin with (any byte of a UTF-8
// sequence passes).
bool IsNameStart(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == ':' || u >= 0x80;
}

// An XML name starting at `at` (up to white space, '/', '>' or '=').
std::string_view NameAt(std::string_view text, size_t at)
{
    size_t end = at;
    while (end < text.size() && end - at < 64 && !std::strchr(" \t\r\n/>=", text[end]))
        ++end;
    return text.substr(at, end - at);
}

} // namespace

namespace {

enum class MarkupScan {
    EarlyEnd,    // where the text ends inside markup
    Instruction, // a processing instruction inside or after the root
};

// Walks the markup of a text for what `scan` looks for; "" when it finds
// nothing, or when the text is malformed in another way.
std::string ScanMarkup(std::string_view text, MarkupScan scan)
{
    struct Open {
        std::string_view name;
        int line;
    };
    std::vector<Open> open;
    int line = 1;
    size_t i = 0;
    const auto countLines = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < text.size(); ++k)
            if (text[k] == '\n')
                ++line;
    };
    // Skips to just past `end`; false when the text ends first.
    const auto skipPast = [&](std::string_view end) {
        const size_t at = text.find(end, i);
        if (at == std::string_view::npos)
            return false;
        countLines(i, at + end.size());
        i = at + end.size();
        return true;
    };
    bool rootClosed = false;
    const bool wantEnd = scan == MarkupScan::EarlyEnd;
    const std::string early = "the document ends early: ";
    const auto where = [](int at) { return " begun on line " + std::to_string(at); };
    while (i < text.size()) {
        const size_t lt = text.find('<', i);
        if (lt == std::string_view::npos)
            break;
        countLines(i, lt);
        i = lt;
        const int begun = line;
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--")) {
            if (!skipPast("-->"))
                return wantEnd ? early + "a comment" + where(begun) + " is not closed" : "";
        } else if (rest.starts_with("<![CDATA[")) {
            if (!skipPast("]]>"))
                return wantEnd ? early + "a CDATA section" + where(begun) + " is not closed" : "";
        } else if (rest.starts_with("<?")) {
            if (!wantEnd && (!open.empty() || rootClosed)) {
                std::string_view name = NameAt(text, i + 2);
                name = name.substr(0, name.find('?'));
                return "the document holds a processing instruction <?" + std::string(name) + "?> on line " +
                       std::to_string(begun) +
                       (open.empty()
                            ? std::string(" after its root element")
                            : " inside the element <" + std::string(open.back().name) + ">" + where(open.back().line)) +
                       "; the import does not read processing instructions inside or after the root element";
            }
            if (!skipPast("?>"))
                return wantEnd ? early + "the declaration" + where(begun) + " is not closed" : "";
        } else if (rest.starts_with("<!")) {
            if (!skipPast(">"))
                return wantEnd ? early + "the document type" + where(begun) + " is not closed" : "";
        } else {
            const bool closing = rest.starts_with("</");
            const std::string_view name = NameAt(text, i + (closing ? 2 : 1));
            if (name.empty() || !IsNameStart(name.front()))
                return {}; // malformed here, not cut short
            // The tag's end, past quoted attribute values.
            size_t k = i + 1;
            char quote = 0;
            for (; k < text.size(); ++k) {
                if (quote) {
                    if (text[k] == quote)
                        quote = 0;
                } else if (text[k] == '"' || text[k] == '\'') {
                    quote = text[k];
                } else if (text[k] == '>') {
                    break;
                }
            }
            if (k >= text.size() && !wantEnd)
                return {};
            if (k >= text.size())
                return early + "the tag <" + std::string(closing ? "/" : "") + std::string(name) + ">" + where(begun) +
                       " is not finished";
            const bool empty = !closing && text[k - 1] == '/';
            countLines(i, k + 1);
            i = k + 1;
            if (closing) {
                if (open.empty() || open.back().name != name)
                    return {}; // a wrong end tag: malformed, not cut short
                open.pop_back();
                rootClosed = open.empty();
            } else if (empty) {
                rootClosed = rootClosed || open.empty();
            } else {
                // Deeper than the parser goes, its own words hold; and a
                // hostile text of nothing but start tags keeps no list the
                // size of itself.
                if (open.size() == static_cast<size_t>(TINYXML2_MAX_ELEMENT_DEPTH))
                    return {};
                open.push_back({name, begun});
            }
        }
    }
    if (open.empty() || !wantEnd)
        return {};
    const Open& inner = open.back();
    std::string said = early + "the element <" + std::string(inner.name) + ">" + where(inner.line) + " is not closed";
    if (open.size() > 1)
        said +=
            ", nor " + std::to_string(open.size() - 1) + (open.size() == 2 ? " element" : " elements") + " around it";
    return said;
}

} // namespace

std::string DescribeEarlyEnd(std::string_view text)
{
    return ScanMarkup(text, MarkupScan::EarlyEnd);
}

std::string DescribeMisplacedInstruction(std::string_view text)
{
    return ScanMarkup(text, MarkupScan::Instruction);
}

namespace {

// What bytes the parser cannot read as XML text are instead: a PDF
// document, text in UTF-16 or UTF-32 (by its byte-order mark, or by the
// zero bytes around the first characters, as XML's own encoding guess
// goes), binary data (a zero byte, where the parser would stop and see an
// empty or cut document). XmlFault::None with `said` empty for none.
XmlFault ForeignBytes(const std::string& bytes, std::string& said)
{
    if (bytes.starts_with("%PDF-")) {
        std::string version;
        for (size_t i = 0; i < bytes.size() && i < 8 && bytes[i] > ' ' && bytes[i] < 0x7F; ++i)
            version += bytes[i];
        said = "the file is a PDF document, not XML: it begins with \"" + version + "\"";
        return XmlFault::Pdf;
    }
    const auto at = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u; };
    const bool z0 = at(0) == 0, z1 = at(1) == 0, z2 = at(2) == 0, z3 = at(3) == 0;
    const char* wide = nullptr;
    const char* order = nullptr;
    if (at(0) == 0xFF && at(1) == 0xFE && z2 && z3)
        wide = "UTF-32", order = "little-endian, with a byte-order mark";
    else if (z0 && z1 && at(2) == 0xFE && at(3) == 0xFF)
        wide = "UTF-32", order = "big-endian, with a byte-order mark";
    else if (at(0) == 0xFF && at(1) == 0xFE)
        wide = "UTF-16", order = "little-endian, with a byte-order mark";
    else if (at(0) == 0xFE && at(1) == 0xFF)
        wide = "UTF-16", order = "big-endian, with a byte-order mark";
    else if (bytes.size() >= 4 && !z0 && z1 && z2 && z3)
        wide = "UTF-32", order = "little-endian";
    else if (bytes.size() >= 4 && z0 && z1 && z2 && !z3)
        wide = "UTF-32", order = "big-endian";
    else if (bytes.size() >= 4 && !z0 && z1 && !z2 && z3)
        wide = "UTF-16", order = "little-endian";
    else if (bytes.size() >= 4 && z0 && !z1 && z2 && !z3)
        wide = "UTF-16", order = "big-endian";
    if (wide) {
        said = std::string("the document is ") + wide + " text (" + order +
               "); the import reads XML in UTF-8, or in an ASCII-based encoding its declaration names (such as GBK)";
        return std::string_view(wide) == "UTF-16" ? XmlFault::Utf16 : XmlFault::Utf32;
    }
    if (const size_t zero = bytes.find('\0'); zero != std::string::npos) {
        said = "the file holds binary data, not text: byte " + std::to_string(zero + 1) + " is a zero byte";
        return XmlFault::Binary;
    }
    return XmlFault::None;
}

} // namespace

bool ParseXmlText(const std::string& bytes, XMLDocument& doc, std::string* why, XmlFault* fault)
{
    const auto fail = [&](XmlFault kind, const std::string& text) {
        if (fault)
            *fault = kind;
        return Refuse(why, text);
    };
    std::string said;
    if (const XmlFault foreign = ForeignBytes(bytes, said); foreign != XmlFault::None)
        return fail(foreign, said);
    const tinyxml2::XMLError error =
        bytes.empty() ? tinyxml2::XML_ERROR_EMPTY_DOCUMENT : doc.Parse(bytes.data(), bytes.size());
    if (error == tinyxml2::XML_ERROR_EMPTY_DOCUMENT)
        return fail(XmlFault::NotXml, "the file holds no XML (it is empty or blank)");
    if (error == tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED)
        return fail(XmlFault::TooDeep, "its elements nest deeper than " + std::to_string(TINYXML2_MAX_ELEMENT_DEPTH) +
                                           " levels (at line " + std::to_string(doc.ErrorLineNum()) + ")");
    if (error != tinyxml2::XML_SUCCESS) {
        if (std::string early = DescribeEarlyEnd(bytes); !early.empty())
            return fail(XmlFault::CutShort, early);
        // The parser takes a processing instruction for a misplaced
        // declaration: a well-formed document is told what is not read.
        if (error == tinyxml2::XML_ERROR_PARSING_DECLARATION)
            if (std::string instruction = DescribeMisplacedInstruction(bytes); !instruction.empty())
                return fail(XmlFault::Unsupported, instruction);
        return fail(XmlFault::NotXml, std::string("not well-formed XML: ") + doc.ErrorName() + " at line " +
                                          std::to_string(doc.ErrorLineNum()));
    }
    if (doc.RootElement() == nullptr)
        return fail(XmlFault::NotXml, "the XML text holds no element");
    if (fault)
        *fault = XmlFault::None;
    return true;
}

bool LoadXmlFile(const std::string& path, XMLDocument& doc, size_t limit, std::string* why, XmlFault* fault)
{
    std::string bytes;
    return ReadXmlFileBytes(path, bytes, limit, why, fault) && ParseXmlText(bytes, doc, why, fault);
}

bool IsAecgRoot(const XMLDocument& doc, std::string* why)
{
    const XMLElement* root = doc.RootElement();
    if (root && std::strcmp(root->Name(), "AnnotatedECG") == 0)
        return true;
    return Refuse(why, "no aECG document: its root element is <" + std::string(root ? root->Name() : "").substr(0, 40) +
                           ">, not <AnnotatedECG>");
}

const XMLElement* FollowPath(const XMLElement* from, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (!from)
            return nullptr;
        from = from->FirstChildElement(name);
    }
    return from;
}

std::vector<const XMLElement*> AecgSequenceSets(const XMLElement* root)
{
    std::vector<const XMLElement*> sets;
    const XMLElement* series = FollowPath(root, {"component", "series"});
    for (const XMLElement* component = series ? series->FirstChildElement("component") : nullptr; component;
         component = component->NextSiblingElement("component"))
        if (const XMLElement* set = component->FirstChildElement("sequenceSet"))
            sets.push_back(set);
    return sets;
}

namespace {

bool IsXmlWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

bool ElementCharacterData(const XMLElement* element, std::string_view& text, std::string& joined, std::string& problem)
{
    text = {};
    joined.clear();
    size_t pieces = 0;
    for (const tinyxml2::XMLNode* node = element->FirstChild(); node; node = node->NextSibling())
        if (node->ToText())
            ++pieces;
    bool markupBefore = false; // markup since the last piece of text
    bool dropped = false;      // two markups in a row: white space between them is lost
    for (const tinyxml2::XMLNode* node = element->FirstChild(); node; node = node->NextSibling()) {
        const std::string at = " on line " + std::to_string(node->GetLineNum());
        if (const tinyxml2::XMLText* piece = node->ToText()) {
            const std::string_view value = piece->Value();
            if (pieces == 1) {
                // One piece needs no copy, but markup after it is still seen.
                text = value;
                continue;
            }
            if (dropped && !joined.empty() && !IsXmlWhiteSpace(joined.back()) && !value.empty() &&
                !IsXmlWhiteSpace(value.front())) {
                problem = "are split by comments" + at + " where white space may have stood between two of them";
                return false;
            }
            joined += value;
            markupBefore = dropped = false;
        } else if (const tinyxml2::XMLElement* child = node->ToElement()) {
            problem = "hold an element <" + std::string(child->Name()).substr(0, 40) + ">" + at + ", not only text";
            return false;
        } else if (node->ToComment()) {
            dropped = dropped || markupBefore;
            markupBefore = true;
        } else {
            problem = "hold markup that is no text or comment" + at;
            return false;
        }
    }
    if (pieces != 1)
        text = joined;
    return true;
}

std::string FormatAecgTime(int year, int month, int day, int hour, int minute, int second)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute, second);
    return text;
}

CXmlWriter::CXmlWriter()
{
    m_out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
}

void CXmlWriter::Indent(size_t depth)
{
    m_out.append(depth * 4, ' ');
}

void CXmlWriter::EndStartTag(bool newline)
{
    if (!m_startTagOpen)
        return;
    m_out += '>';
    if (newline)
        m_out += '\n';
    m_startTagOpen = false;
}

CXmlWriter& CXmlWriter::Open(std::string_view name)
{
    if (!m_open.empty()) {
        EndStartTag(true);
        m_open.back().hasChildren = true;
    }
    Indent(m_open.size());
    m_out += '<';
    m_out += name;
    m_open.push_back({std::string(name)});
    m_startTagOpen = true;
    return *this;
}

CXmlWriter& CXmlWriter::Attribute(std::string_view name, std::string_view value)
{
    if (!m_startTagOpen)
        return *this;
    m_out += ' ';
    m_out += name;
    m_out += "=\"";
    AppendEscaped(m_out, value, true);
    m_out += '"';
    return *this;
}

CXmlWriter& CXmlWriter::Text(std::string_view text)
{
    if (m_open.empty() || m_open.back().hasChildren)
        return *this;
    EndStartTag(false);
    AppendEscaped(m_out, text, false);
    m_open.back().hasText = true;
    return *this;
}

CXmlWriter& CXmlWriter::Close()
{
    if (m_open.empty())
        return *this;
    const OpenElement element = m_open.back();
    m_open.pop_back();
    if (m_startTagOpen) {
        m_out += "/>\n";
        m_startTagOpen = false;
        return *this;
    }
    if (element.hasChildren)
        Indent(m_open.size());
    m_out += "</";
    m_out += element.name;
    m_out += ">\n";
    return *this;
}

CXmlWriter& CXmlWriter::Empty(std::string_view name,
                              std::initializer_list<std::pair<std::string_view, std::string_view>> attrs)
{
    Open(name);
    for (const auto& [key, value] : attrs)
        Attribute(key, value);
    return Close();
}

CXmlWriter& CXmlWriter::TextElement(std::string_view name, std::string_view text)
{
    Open(name);
    if (text.empty())
        return Close();
    return Text(text).Close();
}

std::string CXmlWriter::Finish()
{
    while (!m_open.empty())
        Close();
    return std::move(m_out);
}

void CXmlWriter::AppendEscaped(std::string& out, std::string_view text, bool attribute)
{
    // Long texts (sample digits) rarely hold anything to escape: copy the
    // plain runs whole.
    size_t plain = 0;
    while (plain < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[plain]);
        if (c < 0x20 || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'')
            break;
        ++plain;
    }
    out.append(text.data(), plain);
    for (size_t i = plain; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        case '\'':
            out += attribute ? "&apos;" : "'";
            break;
        case '\t':
        case '\n':
        case '\r':
            if (attribute) {
                char ref[8];
                std::snprintf(ref, sizeof ref, "&#%d;", c);
                out += ref;
            } else {
                out += static_cast<char>(c);
            }
            break;
        default:
            // XML 1.0 has no place for the other control characters.
            if (c >= 0x20)
                out += static_cast<char>(c);
            break;
        }
    }
}
