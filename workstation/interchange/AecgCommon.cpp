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

} // namespace

bool ReadXmlFileBytes(const std::string& path, std::string& bytes, size_t limit, std::string* why, XmlFault* fault)
{
    bytes.clear();
    const auto fail = [&](XmlFault kind, const std::string& text) {
        if (fault)
            *fault = kind;
        return Refuse(why, text);
    };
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
    // It may have grown since it was measured.
    const std::string over = OverLimit(path, limit);
    return over.empty() ? fail(XmlFault::Unreadable, "the file cannot be read (" + error + ")")
                        : fail(XmlFault::TooLarge, over);
}

namespace {

// An XML name starting at `at` (up to white space, '/', '>' or '=').
std::string_view NameAt(std::string_view text, size_t at)
{
    size_t end = at;
    while (end < text.size() && end - at < 64 && !std::strchr(" \t\r\n/>=", text[end]))
        ++end;
    return text.substr(at, end - at);
}

} // namespace

std::string DescribeEarlyEnd(std::string_view text)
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
                return early + "a comment" + where(begun) + " is not closed";
        } else if (rest.starts_with("<![CDATA[")) {
            if (!skipPast("]]>"))
                return early + "a CDATA section" + where(begun) + " is not closed";
        } else if (rest.starts_with("<?")) {
            if (!skipPast("?>"))
                return early + "the declaration" + where(begun) + " is not closed";
        } else if (rest.starts_with("<!")) {
            if (!skipPast(">"))
                return early + "the document type" + where(begun) + " is not closed";
        } else {
            const bool closing = rest.starts_with("</");
            const std::string_view name = NameAt(text, i + (closing ? 2 : 1));
            if (name.empty())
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
            } else if (!empty) {
                // Deeper than the parser goes, its own words hold; and a
                // hostile text of nothing but start tags keeps no list the
                // size of itself.
                if (open.size() == static_cast<size_t>(TINYXML2_MAX_ELEMENT_DEPTH))
                    return {};
                open.push_back({name, begun});
            }
        }
    }
    if (open.empty())
        return {};
    const Open& inner = open.back();
    std::string said = early + "the element <" + std::string(inner.name) + ">" + where(inner.line) + " is not closed";
    if (open.size() > 1)
        said +=
            ", nor " + std::to_string(open.size() - 1) + (open.size() == 2 ? " element" : " elements") + " around it";
    return said;
}

bool ParseXmlText(const std::string& bytes, XMLDocument& doc, std::string* why, XmlFault* fault)
{
    const auto fail = [&](XmlFault kind, const std::string& text) {
        if (fault)
            *fault = kind;
        return Refuse(why, text);
    };
    const tinyxml2::XMLError error =
        bytes.empty() ? tinyxml2::XML_ERROR_EMPTY_DOCUMENT : doc.Parse(bytes.data(), bytes.size());
    if (error == tinyxml2::XML_ERROR_EMPTY_DOCUMENT)
        return fail(XmlFault::NotXml, "the file holds no XML (it is empty or blank)");
    if (error != tinyxml2::XML_SUCCESS) {
        if (std::string early = DescribeEarlyEnd(bytes); !early.empty())
            return fail(XmlFault::CutShort, early);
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
