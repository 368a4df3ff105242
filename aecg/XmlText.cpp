#include "aecg/XmlText.h"

#include "platform/AtomicFile.h"

#include <expat.h>
#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

bool Refuse(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return false;
}

// What a text shows of itself in a reason: at most `most` characters of
// printable ASCII.
std::string Shown(std::string_view text, size_t most = 24)
{
    std::string shown;
    for (char c : text.substr(0, most))
        shown += c >= ' ' && c < 0x7F ? c : '?';
    return text.size() > most ? shown + "..." : shown;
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

namespace {

constexpr std::string_view kHl7Namespace = "urn:hl7-org:v3";
constexpr std::string_view kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
// Between the parts of a name expat hands over: no XML text holds it.
constexpr char kNameSeparator = '\x01';

// A name as expat gives it with namespaces: its namespace, its local part
// and the prefix it was written with.
struct XmlQName {
    std::string_view uri;
    std::string_view local;
    std::string_view prefix;
    bool bound = false; // in a namespace (uri may still be empty for none)
    std::string Written() const
    {
        return prefix.empty() ? std::string(local) : std::string(prefix) + ":" + std::string(local);
    }
};

XmlQName SplitName(std::string_view name)
{
    XmlQName q;
    const size_t first = name.find(kNameSeparator);
    if (first == std::string_view::npos) {
        q.local = name;
        return q;
    }
    q.bound = true;
    q.uri = name.substr(0, first);
    const std::string_view rest = name.substr(first + 1);
    const size_t second = rest.find(kNameSeparator);
    q.local = rest.substr(0, second);
    if (second != std::string_view::npos)
        q.prefix = rest.substr(second + 1);
    return q;
}

// How the tree the parser builds is read by namespace: each element that
// is no element of the document's namespace, and each attribute of the
// XML Schema-instance namespace or of another, goes by its namespace
// rather than by its prefix as written; an attribute the document type
// gives a default value is added.
struct XmlAttributeEdit {
    std::string written; // "" for a defaulted attribute
    std::string name;
    std::string value;
    bool keepValue = false; // the value as the parser read it
};
struct XmlElementEdit {
    size_t index = 0; // in document order, the root 0
    std::string name; // "" when it keeps its name
    std::vector<XmlAttributeEdit> attributes;
};

// Expat's view of a text: is it well-formed, namespace-well-formed, free of
// entity declarations, and how do its names read by namespace.
class CExpatReading {
public:
    CExpatReading(std::string_view text, const XmlElementSink* sink) : m_text(text), m_sink(sink) {}

    bool Run(std::string& problem)
    {
        XML_Parser parser = XML_ParserCreateNS(nullptr, kNameSeparator);
        if (!parser) {
            problem = "there is not enough memory to read the document";
            return false;
        }
        m_parser = parser;
        XML_SetReturnNSTriplet(parser, 1);
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &CExpatReading::OnStart, &CExpatReading::OnEnd);
        XML_SetNamespaceDeclHandler(parser, &CExpatReading::OnNamespaceStart, &CExpatReading::OnNamespaceEnd);
        XML_SetEntityDeclHandler(parser, &CExpatReading::OnEntity);
        XML_SetUnknownEncodingHandler(parser, &CExpatReading::OnUnknownEncoding, nullptr);
        bool ok = true;
        // Fed in pieces: expat counts a length in int.
        constexpr size_t kPiece = size_t {1} << 24;
        for (size_t at = 0; ok;) {
            const size_t n = std::min(kPiece, m_text.size() - at);
            const bool last = at + n == m_text.size();
            if (XML_Parse(parser, m_text.data() + at, static_cast<int>(n), last) != XML_STATUS_OK)
                ok = false;
            at += n;
            if (last)
                break;
        }
        if (!ok) {
            if (m_problem.empty()) {
                const XML_Error code = XML_GetErrorCode(parser);
                const bool names = code == XML_ERROR_UNBOUND_PREFIX || code == XML_ERROR_UNDECLARING_PREFIX ||
                                   code == XML_ERROR_RESERVED_PREFIX_XML || code == XML_ERROR_RESERVED_PREFIX_XMLNS ||
                                   code == XML_ERROR_RESERVED_NAMESPACE_URI;
                m_problem = std::string(names ? "not namespace-well-formed XML: " : "not well-formed XML: ") +
                            XML_ErrorString(code) + Where(parser);
                if (code == XML_ERROR_NO_MEMORY) {
                    m_problem = "there is not enough memory to read the document";
                    m_fault = XmlFault::NoMemory;
                }
            }
            problem = m_problem;
        }
        XML_ParserFree(parser);
        return ok;
    }

    XmlFault Fault() const { return m_fault; }
    std::vector<XmlElementEdit>& Edits() { return m_edits; }
    size_t Elements() const { return m_index; }

private:
    static std::string Where(XML_Parser parser)
    {
        return " on line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
               std::to_string(XML_GetCurrentColumnNumber(parser) + 1);
    }

    void Stop(const std::string& problem, XmlFault fault = XmlFault::NotXml)
    {
        if (m_problem.empty()) {
            m_problem = problem + Where(m_parser);
            m_fault = fault;
        }
        XML_StopParser(m_parser, XML_FALSE);
    }

    // The document's namespace is its root's: HL7's, or none for a
    // document that declares none; a root of another is no aECG.
    std::string Mapped(const XmlQName& q) const
    {
        if (q.uri == m_documentNamespace)
            return std::string(q.local);
        return "{" + std::string(q.uri) + "}" + std::string(q.local);
    }

    std::string MappedAttribute(const XmlQName& q) const
    {
        if (!q.bound)
            return std::string(q.local);
        if (q.uri == kXsiNamespace)
            return "xsi:" + std::string(q.local);
        return "{" + std::string(q.uri) + "}" + std::string(q.local);
    }

    // The namespace a prefix stands for where the parser is; false when
    // none binds it.
    bool Resolve(std::string_view prefix, std::string& uri) const
    {
        for (auto at = m_bindings.rbegin(); at != m_bindings.rend(); ++at)
            if (at->first == prefix) {
                uri = at->second;
                return true;
            }
        uri.clear();
        return prefix.empty();
    }

    // An xsi:type value read as the QName it is. False when its prefix is
    // bound by no declaration.
    bool TypeName(std::string_view written, std::string& type)
    {
        const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        while (!written.empty() && space(written.front()))
            written.remove_prefix(1);
        while (!written.empty() && space(written.back()))
            written.remove_suffix(1);
        const size_t colon = written.find(':');
        const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : written.substr(0, colon);
        const std::string_view local = colon == std::string_view::npos ? written : written.substr(colon + 1);
        std::string uri;
        if (!Resolve(prefix, uri)) {
            Stop("the xsi:type \"" + Shown(written, 40) + "\" names the prefix " + Shown(prefix, 40) +
                 ", which no namespace declaration binds,");
            return false;
        }
        type = uri == m_documentNamespace ? std::string(local) : "{" + uri + "}" + std::string(local);
        return true;
    }

    static void OnStart(void* user, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<CExpatReading*>(user)->Start(name, attributes);
    }
    static void OnEnd(void* user, const XML_Char* name) { static_cast<CExpatReading*>(user)->End(name); }
    static void OnNamespaceStart(void* user, const XML_Char* prefix, const XML_Char* uri)
    {
        static_cast<CExpatReading*>(user)->m_bindings.emplace_back(prefix ? prefix : "", uri ? uri : "");
    }
    static void OnNamespaceEnd(void* user, const XML_Char*)
    {
        auto& bindings = static_cast<CExpatReading*>(user)->m_bindings;
        if (!bindings.empty())
            bindings.pop_back();
    }
    static void OnEntity(void* user, const XML_Char* name, int parameter, const XML_Char*, int, const XML_Char*,
                         const XML_Char*, const XML_Char*, const XML_Char*)
    {
        // Declared entities are not expanded: a few lines of them make
        // gigabytes of text.
        static_cast<CExpatReading*>(user)->Stop(
            std::string("the document type declares the ") + (parameter ? "parameter entity %" : "entity &") +
                Shown(name ? name : "", 40) + "; the readers do not expand declared entities, and it stands",
            XmlFault::Unsupported);
    }
    // An ASCII-based encoding expat does not know (GBK, windows-1252):
    // its markup is ASCII, and every other byte is read as a character of
    // text or name, as the tree's parser reads it.
    static int OnUnknownEncoding(void*, const XML_Char*, XML_Encoding* info)
    {
        for (int b = 0; b < 256; ++b)
            info->map[b] = b < 0x80 ? b : 0x4E00 + b;
        info->data = nullptr;
        info->convert = nullptr;
        info->release = nullptr;
        return XML_STATUS_OK;
    }

    void Start(const XML_Char* name, const XML_Char** attributes)
    {
        const XmlQName q = SplitName(name);
        if (m_depth == 0)
            m_documentNamespace = q.uri.empty() ? std::string() : std::string(kHl7Namespace);
        XmlElementEdit edit;
        edit.index = m_index;
        const std::string mapped = Mapped(q);
        if (mapped != q.Written())
            edit.name = mapped;
        // Attributes past this index are defaults the document type declares.
        const int givenCount = XML_GetSpecifiedAttributeCount(m_parser);
        for (int k = 0; attributes[k]; k += 2) {
            const XmlQName a = SplitName(attributes[k]);
            XmlAttributeEdit change;
            change.name = MappedAttribute(a);
            const bool type = a.bound && a.uri == kXsiNamespace && a.local == "type";
            if (k >= givenCount) {
                change.value = attributes[k + 1];
                if (type && !TypeName(attributes[k + 1], change.value))
                    return;
                edit.attributes.push_back(std::move(change));
                continue;
            }
            change.written = a.Written();
            change.keepValue = true;
            if (type) {
                if (!TypeName(attributes[k + 1], change.value))
                    return;
                change.keepValue = false;
                if (change.value == attributes[k + 1] && change.name == change.written)
                    continue;
            } else if (change.name == change.written) {
                continue;
            }
            edit.attributes.push_back(std::move(change));
        }
        if (!edit.name.empty() || !edit.attributes.empty())
            m_edits.push_back(std::move(edit));
        if (m_sink && m_sink->element && m_depth <= m_sink->depth) {
            const size_t begin = static_cast<size_t>(XML_GetCurrentByteIndex(m_parser));
            const size_t count = static_cast<size_t>(XML_GetCurrentByteCount(m_parser));
            m_open.push_back({mapped, std::string(q.prefix), begin, begin + count});
        }
        ++m_index;
        ++m_depth;
    }

    void End(const XML_Char*)
    {
        --m_depth;
        if (!(m_sink && m_sink->element && m_depth <= m_sink->depth) || m_open.empty())
            return;
        const Open element = std::move(m_open.back());
        m_open.pop_back();
        const size_t at = static_cast<size_t>(XML_GetCurrentByteIndex(m_parser));
        const size_t count = static_cast<size_t>(XML_GetCurrentByteCount(m_parser));
        // "<x/>": expat ends it where its start tag ends, with no bytes.
        const bool empty = count == 0;
        XmlElementSpan span;
        span.name = element.name;
        span.prefix = element.prefix;
        span.depth = m_depth;
        span.begin = element.begin;
        span.startTagEnd = element.startTagEnd;
        span.endTag = empty ? element.startTagEnd : at;
        span.end = empty ? element.startTagEnd : at + count;
        span.empty = empty;
        m_sink->element(span);
    }

    struct Open {
        std::string name;
        std::string prefix;
        size_t begin;
        size_t startTagEnd;
    };

    std::string_view m_text;
    const XmlElementSink* m_sink;
    XML_Parser m_parser = nullptr;
    std::string m_problem;
    XmlFault m_fault = XmlFault::NotXml;
    std::string m_documentNamespace;
    std::vector<std::pair<std::string, std::string>> m_bindings;
    std::vector<XmlElementEdit> m_edits;
    std::vector<Open> m_open;
    size_t m_index = 0;
    int m_depth = 0;
};

// Puts the names expat read into the parser's tree. False when the two do
// not hold the same elements.
bool ApplyEdits(XMLDocument& doc, std::vector<XmlElementEdit>& edits, size_t elements)
{
    size_t index = 0;
    size_t next = 0;
    std::vector<XMLElement*> stack;
    if (XMLElement* root = doc.RootElement())
        stack.push_back(root);
    while (!stack.empty()) {
        XMLElement* element = stack.back();
        stack.pop_back();
        if (next < edits.size() && edits[next].index == index) {
            XmlElementEdit& edit = edits[next++];
            if (!edit.name.empty())
                element->SetName(edit.name.c_str());
            // Taken off first, then put on: a name one attribute leaves may
            // be the one another takes.
            for (XmlAttributeEdit& a : edit.attributes)
                if (!a.written.empty()) {
                    const char* value = element->Attribute(a.written.c_str());
                    if (!value)
                        return false;
                    if (a.keepValue)
                        a.value = value;
                    element->DeleteAttribute(a.written.c_str());
                }
            for (const XmlAttributeEdit& a : edit.attributes)
                if (!a.written.empty() || !element->Attribute(a.name.c_str()))
                    element->SetAttribute(a.name.c_str(), a.value.c_str());
        }
        ++index;
        // Children in document order: pushed last to first.
        for (XMLElement* child = element->LastChildElement(); child; child = child->PreviousSiblingElement())
            stack.push_back(child);
    }
    return index == elements && next == edits.size();
}

} // namespace

bool ParseXmlText(const std::string& bytes, XMLDocument& doc, std::string* why, XmlFault* fault,
                  const XmlElementSink* sink)
{
    const auto fail = [&](XmlFault kind, const std::string& text) {
        if (fault)
            *fault = kind;
        return Refuse(why, text);
    };
    std::string said;
    if (const XmlFault foreign = ForeignBytes(bytes, said); foreign != XmlFault::None)
        return fail(foreign, said);
    const auto wrong = [&](const XmlScan& scan) {
        return fail(scan.fault, scan.fault == XmlFault::NotXml ? "not well-formed XML: " + scan.problem : scan.problem);
    };
    std::string shape; // a fault of the document's shape the parser may name better
    std::optional<CExpatReading> reading;
    tinyxml2::XMLError error = tinyxml2::XML_ERROR_EMPTY_DOCUMENT;
    if (!bytes.empty()) {
        XmlScan scan = ScanXmlText(bytes);
        if (scan.fault != XmlFault::None && !scan.structure)
            return wrong(scan);
        if (scan.structure)
            shape = "not well-formed XML: " + scan.problem;
        // What the scan lets through a conforming parser judges, with
        // namespaces: the tree below is read by them.
        if (!scan.structure) {
            std::string problem;
            if (!reading.emplace(bytes, sink).Run(problem))
                return fail(reading->Fault(), problem);
        }
        const std::string& text = scan.rewritten && !scan.structure ? scan.parserText : bytes;
        error = doc.Parse(text.data(), text.size());
    }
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
    if (!shape.empty()) {
        doc.Clear();
        return fail(XmlFault::NotXml, shape);
    }
    if (reading && !ApplyEdits(doc, reading->Edits(), reading->Elements())) {
        doc.Clear();
        return fail(XmlFault::NotXml, "not well-formed XML: its elements read differently to the two parsers");
    }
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
    // A root in another namespace reads "{namespace}name".
    const std::string_view name = root ? root->Name() : "";
    if (name.starts_with("{") && name.find('}') != std::string_view::npos) {
        const size_t close = name.find('}');
        const std::string_view uri = name.substr(1, close - 1);
        return Refuse(why, "no aECG document: its root element is <" +
                               std::string(name.substr(close + 1)).substr(0, 40) + "> " +
                               (uri.empty() ? std::string("in no namespace") : "of the namespace " + Shown(uri, 60)) +
                               ", not <AnnotatedECG> of urn:hl7-org:v3");
    }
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
    // Every set of every series, by one rule: a set or series after the
    // first is read (and placed, or named as left out), never skipped.
    std::vector<const XMLElement*> sets;
    for (const XMLElement* outer = root ? root->FirstChildElement("component") : nullptr; outer;
         outer = outer->NextSiblingElement("component"))
        for (const XMLElement* series = outer->FirstChildElement("series"); series;
             series = series->NextSiblingElement("series"))
            for (const XMLElement* component = series->FirstChildElement("component"); component;
                 component = component->NextSiblingElement("component"))
                for (const XMLElement* set = component->FirstChildElement("sequenceSet"); set;
                     set = set->NextSiblingElement("sequenceSet"))
                    sets.push_back(set);
    return sets;
}

bool ElementCharacterData(const XMLElement* element, std::string_view& text, std::string& joined, std::string& problem)
{
    text = {};
    joined.clear();
    size_t pieces = 0;
    for (const tinyxml2::XMLNode* node = element->FirstChild(); node; node = node->NextSibling())
        if (node->ToText())
            ++pieces;
    for (const tinyxml2::XMLNode* node = element->FirstChild(); node; node = node->NextSibling()) {
        const std::string at = " on line " + std::to_string(node->GetLineNum());
        if (const tinyxml2::XMLText* piece = node->ToText()) {
            // One piece needs no copy, but markup after it is still seen.
            if (pieces == 1)
                text = piece->Value();
            else
                joined += piece->Value();
        } else if (const tinyxml2::XMLElement* child = node->ToElement()) {
            problem = "hold an element <" + std::string(child->Name()).substr(0, 40) + ">" + at + ", not only text";
            return false;
        } else if (!node->ToComment()) {
            problem = "hold markup that is no text or comment" + at;
            return false;
        }
    }
    if (pieces != 1)
        text = joined;
    return true;
}

namespace {

bool IsSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The characters XML 1.0 allows (its Char production).
bool IsXmlChar(uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool SameLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k])))
            return false;
    return true;
}

class CXmlScanner {
public:
    CXmlScanner(std::string_view text, const XmlElementSink* sink) : m_text(text), m_sink(sink) {}

    XmlScan Run()
    {
        if (ControlCharacters() && Declaration())
            while (m_at < m_text.size() && !m_stop)
                m_open.empty() ? Outside() : Inside();
        if (!m_stop) {
            if (!m_open.empty())
                Structure(m_open.back().begin, "the element <" + Shown(m_open.back().name, 40) + "> is not closed");
            else if (!m_rootSeen)
                Structure(m_text.size(), "the document holds no element");
        }
        if (m_result.rewritten && !m_stop) {
            m_out.append(m_text.substr(m_copied));
            m_result.parserText = std::move(m_out);
        }
        return std::move(m_result);
    }

private:
    struct Open {
        std::string_view name;
        size_t begin;
        size_t startTagEnd;
    };

    int LineOf(size_t at) const
    {
        return 1 + static_cast<int>(std::count(m_text.begin(), m_text.begin() + static_cast<long>(at), '\n'));
    }
    std::string OnLine(size_t at) const { return " on line " + std::to_string(LineOf(at)); }

    // A fault of well-formedness; `what` ends where the line is named.
    void Fault(size_t at, const std::string& what, XmlFault kind = XmlFault::NotXml)
    {
        if (m_stop)
            return;
        m_result.fault = kind;
        m_result.problem = what + OnLine(at);
        m_stop = true;
    }
    // A problem of the document's shape, which the parser may name better.
    void Structure(size_t at, const std::string& what)
    {
        Fault(at, what);
        m_result.structure = true;
    }

    // Hands the parser `with` in place of the bytes from .. to (edits in
    // the order of the text).
    void Replace(size_t from, size_t to, std::string_view with)
    {
        if (!m_result.rewritten) {
            m_out.reserve(m_text.size());
            m_result.rewritten = true;
        }
        m_out.append(m_text.substr(m_copied, from - m_copied));
        m_out.append(with);
        m_copied = to;
    }
    // Takes markup out of the parser's text; its line breaks go into the
    // next tag, where they are no character data.
    void TakeOut(size_t from, size_t to, bool keepLines)
    {
        const auto lines = static_cast<size_t>(
            std::count(m_text.begin() + static_cast<long>(from), m_text.begin() + static_cast<long>(to), '\n'));
        if (keepLines) {
            Replace(from, to, std::string(lines, '\n'));
        } else {
            Replace(from, to, {});
            m_pendingLines += lines;
        }
    }
    void PutPendingLines(size_t at)
    {
        if (m_pendingLines > 0) {
            Replace(at, at, std::string(m_pendingLines, '\n'));
            m_pendingLines = 0;
        }
    }

    bool ControlCharacters()
    {
        static const auto kBad = [] {
            std::array<bool, 256> bad {};
            for (int c = 0; c < 0x20; ++c)
                bad[static_cast<size_t>(c)] = c != '\t' && c != '\n' && c != '\r';
            return bad;
        }();
        const char* p = m_text.data();
        const char* const end = p + m_text.size();
        while (p < end && !kBad[static_cast<unsigned char>(*p)])
            ++p;
        if (p == end)
            return true;
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(*p));
        Fault(static_cast<size_t>(p - m_text.data()),
              std::string("the document holds the control character ") + code + ", which XML does not allow,");
        return false;
    }

    // The byte-order mark and the XML declaration, which may stand only at
    // the very start.
    bool Declaration()
    {
        const bool mark = m_text.starts_with("\xEF\xBB\xBF");
        m_at = mark ? 3 : 0;
        const std::string_view rest = m_text.substr(m_at);
        if (!rest.starts_with("<?xml") || rest.size() < 6 || !(IsSpaceByte(rest[5]) || rest[5] == '?'))
            return true;
        const size_t end = m_text.find("?>", m_at);
        if (end == std::string_view::npos) {
            Structure(m_at, "the XML declaration is not closed");
            return false;
        }
        const std::string_view declaration = m_text.substr(m_at, end - m_at);
        m_declared = true;
        m_at = end + 2;
        const size_t name = declaration.find("encoding");
        if (name == std::string_view::npos)
            return true;
        size_t k = name + 8;
        while (k < declaration.size() && IsSpaceByte(declaration[k]))
            ++k;
        if (k >= declaration.size() || declaration[k] != '=')
            return true;
        ++k;
        while (k < declaration.size() && IsSpaceByte(declaration[k]))
            ++k;
        if (k >= declaration.size() || (declaration[k] != '"' && declaration[k] != '\''))
            return true;
        const size_t close = declaration.find(declaration[k], k + 1);
        if (close == std::string_view::npos)
            return true;
        const std::string_view encoding = declaration.substr(k + 1, close - k - 1);
        const bool wide = SameLetters(encoding.substr(0, 5), "UTF-1") || SameLetters(encoding.substr(0, 5), "UTF-3") ||
                          SameLetters(encoding.substr(0, 4), "UCS-") || SameLetters(encoding, "UTF16") ||
                          SameLetters(encoding, "UTF32");
        if (mark && !SameLetters(encoding, "UTF-8") && !SameLetters(encoding, "UTF8")) {
            Fault(0, "the document begins with the byte-order mark of UTF-8, but its declaration names the encoding " +
                         Shown(encoding));
            return false;
        }
        if (wide) {
            Fault(0, "its declaration names the encoding " + Shown(encoding) +
                         ", but the text is not in that encoding (it is 8-bit text)");
            return false;
        }
        return true;
    }

    // A name at `at` (up to white space or a delimiter).
    std::string_view NameAt(size_t at) const
    {
        size_t end = at;
        while (end < m_text.size() && !std::strchr(" \t\r\n/>=?;&<\"'[]", m_text[end]))
            ++end;
        return m_text.substr(at, end - at);
    }

    // Between the document's parts: white space, comments, processing
    // instructions, the document type and the root element.
    void Outside()
    {
        while (m_at < m_text.size() && IsSpaceByte(m_text[m_at]))
            ++m_at;
        if (m_at >= m_text.size())
            return;
        const std::string_view rest = m_text.substr(m_at);
        if (rest[0] != '<')
            return Structure(m_at, std::string("the document holds text ") + (m_rootSeen ? "after" : "before") +
                                       " its root element (\"" + Shown(rest, 16) + "\")");
        if (rest.starts_with("<?"))
            return Instruction(false);
        if (rest.starts_with("<!--"))
            return Comment(false);
        if (rest.starts_with("<!DOCTYPE"))
            return DocumentType();
        if (rest.starts_with("<![CDATA["))
            return Fault(m_at, "the document holds a CDATA section outside its root element");
        if (rest.starts_with("<!"))
            return Fault(m_at, "the document holds the markup \"" + Shown(rest, 12) + "\", which is no XML");
        if (rest.starts_with("</"))
            return Structure(m_at, "the end tag </" + Shown(NameAt(m_at + 2), 40) + "> closes no element");
        if (m_rootSeen)
            return Structure(m_at, "the document holds a second root element <" + Shown(NameAt(m_at + 1), 40) +
                                       "> (an XML document has one)");
        StartTag();
    }

    // Inside the root: character data up to the next markup.
    void Inside()
    {
        static const auto kStop = [] {
            std::array<bool, 256> stop {};
            stop['<'] = stop['&'] = stop[']'] = true;
            return stop;
        }();
        const char* const base = m_text.data();
        const size_t n = m_text.size();
        while (m_at < n) {
            const char* p = base + m_at;
            const char* const end = base + n;
            while (p < end && !kStop[static_cast<unsigned char>(*p)])
                ++p;
            m_at = static_cast<size_t>(p - base);
            if (m_at >= n)
                return;
            if (*p == '<')
                break;
            if (*p == '&') {
                if (!Reference(m_at))
                    return;
                continue;
            }
            if (m_text.substr(m_at, 3) == "]]>")
                return Fault(m_at, "the text holds \"]]>\", which XML allows only at the end of a CDATA section");
            ++m_at;
        }
        const std::string_view rest = m_text.substr(m_at);
        if (rest.starts_with("<!--"))
            return Comment(true);
        if (rest.starts_with("<![CDATA["))
            return CData();
        if (rest.starts_with("<?"))
            return Instruction(true);
        if (rest.starts_with("<!"))
            return Fault(m_at, "the element <" + Shown(m_open.back().name, 40) + "> holds the markup \"" +
                                   Shown(rest, 12) + "\", which is no XML");
        if (rest.starts_with("</"))
            return EndTag();
        StartTag();
    }

    // A character or entity reference at `at`. Results: true with m_at past
    // it.
    bool Reference(size_t at)
    {
        const std::string_view rest = m_text.substr(at);
        if (rest.size() > 1 && rest[1] == '#') {
            const bool hex = rest.size() > 2 && rest[2] == 'x';
            size_t k = hex ? 3 : 2;
            uint64_t value = 0;
            const size_t first = k;
            for (; k < rest.size(); ++k) {
                const char c = rest[k];
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                if (digit < 0)
                    break;
                // Past the last character nothing more is needed to know.
                value = std::min<uint64_t>(value * (hex ? 16 : 10) + static_cast<uint64_t>(digit), 0x110000);
            }
            const std::string shown = "\"" + Shown(rest.substr(0, k + 1)) + "\"";
            if (k == first || k >= rest.size() || rest[k] != ';') {
                Fault(at, "the character reference " + shown + " is not a number closed by \";\"");
                return false;
            }
            if (!IsXmlChar(static_cast<uint32_t>(value))) {
                Fault(at, "the character reference " + shown + " names no character XML allows");
                return false;
            }
            m_at = at + k + 1;
            return true;
        }
        const std::string_view name = NameAt(at + 1);
        const size_t end = at + 1 + name.size();
        if (name.empty() || !IsNameStart(name.front()) || end >= m_text.size() || m_text[end] != ';') {
            Fault(at, "a \"&\" begins no reference (\"" + Shown(rest, 12) + "\"; a plain & is written &amp;)");
            return false;
        }
        if (name != "lt" && name != "gt" && name != "amp" && name != "apos" && name != "quot") {
            if (std::find(m_entities.begin(), m_entities.end(), name) != m_entities.end())
                Fault(at,
                      "the document uses the entity &" + Shown(name, 40) +
                          "; its document type declares; the readers do not expand declared entities",
                      XmlFault::Unsupported);
            else
                Fault(at, "the entity reference &" + Shown(name, 40) + "; names no entity the document declares");
            return false;
        }
        m_at = end + 1;
        return true;
    }

    void Comment(bool inside)
    {
        const size_t begin = m_at;
        const size_t end = m_text.find("-->", begin + 4);
        if (end == std::string_view::npos)
            return Structure(begin, "a comment is not closed");
        const size_t dashes = m_text.find("--", begin + 4);
        if (dashes < end)
            return Fault(begin, "a comment holds \"--\", which XML does not allow inside a comment,");
        m_at = end + 3;
        if (inside)
            TakeOut(begin, m_at, false);
    }

    void CData()
    {
        const size_t begin = m_at;
        const size_t content = begin + 9;
        const size_t end = m_text.find("]]>", content);
        if (end == std::string_view::npos)
            return Structure(begin, "a CDATA section is not closed");
        m_at = end + 3;
        // The parser drops white space between two markups: the section
        // goes to it as the text it spells.
        std::string text;
        for (char c : m_text.substr(content, end - content)) {
            if (c == '<')
                text += "&lt;";
            else if (c == '&')
                text += "&amp;";
            else
                text += c;
        }
        Replace(begin, m_at, text);
    }

    void Instruction(bool inside)
    {
        const size_t begin = m_at;
        const std::string_view target = NameAt(begin + 2);
        const size_t end = m_text.find("?>", begin + 2);
        if (end == std::string_view::npos)
            return Structure(begin, "a processing instruction is not closed");
        if (SameLetters(target, "xml"))
            return Fault(begin, m_declared ? "the document holds a second XML declaration"
                                           : "the XML declaration does not stand at the very start of the document");
        m_at = end + 2;
        // The prolog's instructions (a style sheet) mean nothing to the
        // readers; the parser would take one after a comment for a
        // misplaced declaration. Inside and after the root the parser's
        // refusal names them.
        if (!inside && !m_rootSeen)
            TakeOut(begin, m_at, true);
    }

    void DocumentType()
    {
        const size_t begin = m_at;
        if (m_rootSeen || m_doctype)
            return Fault(begin, std::string("the document holds a document type declaration ") +
                                    (m_rootSeen ? "after its root element" : "a second time"));
        m_doctype = true;
        size_t k = begin + 9;
        const size_t n = m_text.size();
        const auto skipQuoted = [&] {
            const size_t close = m_text.find(m_text[k], k + 1);
            k = close == std::string_view::npos ? n : close + 1;
        };
        while (k < n && m_text[k] != '>' && m_text[k] != '[') {
            if (m_text[k] == '"' || m_text[k] == '\'')
                skipQuoted();
            else
                ++k;
        }
        if (k < n && m_text[k] == '[') {
            ++k;
            while (k < n && m_text[k] != ']') {
                const std::string_view rest = m_text.substr(k);
                size_t close = std::string_view::npos;
                if (IsSpaceByte(rest[0])) {
                    ++k;
                    continue;
                }
                if (rest.starts_with("<!--")) {
                    close = m_text.find("-->", k + 4);
                    k = close == std::string_view::npos ? n : close + 3;
                } else if (rest.starts_with("<?")) {
                    close = m_text.find("?>", k + 2);
                    k = close == std::string_view::npos ? n : close + 2;
                } else if (rest.starts_with("<!")) {
                    if (rest.starts_with("<!ENTITY")) {
                        size_t e = k + 8;
                        while (e < n && IsSpaceByte(m_text[e]))
                            ++e;
                        if (e < n && m_text[e] != '%')
                            m_entities.push_back(NameAt(e));
                    }
                    k += 2;
                    while (k < n && m_text[k] != '>') {
                        if (m_text[k] == '"' || m_text[k] == '\'')
                            skipQuoted();
                        else
                            ++k;
                    }
                    k = k < n ? k + 1 : n;
                } else if (rest[0] == '%') {
                    close = m_text.find(';', k);
                    k = close == std::string_view::npos ? n : close + 1;
                } else {
                    return Fault(k, "the document type holds \"" + Shown(rest, 12) + "\", which is no declaration");
                }
            }
            ++k;
            while (k < n && IsSpaceByte(m_text[k]))
                ++k;
            if (k < n && m_text[k] != '>')
                return Fault(k, "the document type is not closed by \"]>\"");
        }
        if (k >= n)
            return Structure(begin, "the document type is not closed");
        m_at = k + 1;
        // The parser ends the document type at its first '>': its internal
        // subset would become text.
        TakeOut(begin, m_at, true);
    }

    void StartTag()
    {
        const size_t begin = m_at;
        const std::string_view name = NameAt(begin + 1);
        if (name.empty() || !IsNameStart(name.front()))
            return Structure(begin, "the markup \"" + Shown(m_text.substr(begin), 12) + "\" is no tag");
        size_t k = begin + 1 + name.size();
        const size_t n = m_text.size();
        bool empty = false;
        for (;;) {
            const size_t space = k;
            while (k < n && IsSpaceByte(m_text[k]))
                ++k;
            if (k >= n)
                return Structure(begin, "the tag <" + Shown(name, 40) + "> is not finished");
            if (m_text[k] == '>' || m_text.substr(k, 2) == "/>") {
                empty = m_text[k] == '/';
                break;
            }
            const std::string_view attribute = NameAt(k);
            if (k == space || attribute.empty())
                return Structure(k, "the tag <" + Shown(name, 40) + "> is malformed");
            k += attribute.size();
            while (k < n && IsSpaceByte(m_text[k]))
                ++k;
            if (k >= n || m_text[k] != '=')
                return Structure(k, "the attribute " + Shown(attribute, 40) + " has no value");
            ++k;
            while (k < n && IsSpaceByte(m_text[k]))
                ++k;
            if (k >= n || (m_text[k] != '"' && m_text[k] != '\''))
                return Structure(k, "the attribute " + Shown(attribute, 40) + " has no quoted value");
            const size_t close = m_text.find(m_text[k], k + 1);
            if (close == std::string_view::npos)
                return Structure(begin, "the tag <" + Shown(name, 40) + "> is not finished");
            for (size_t v = k + 1; v < close;) {
                if (m_text[v] == '<')
                    return Fault(v, "the value of the attribute " + Shown(attribute, 40) + " holds \"<\"");
                if (m_text[v] == '&') {
                    if (!Reference(v))
                        return;
                    v = m_at;
                    continue;
                }
                ++v;
            }
            k = close + 1;
        }
        PutPendingLines(k);
        const size_t startTagEnd = k + (empty ? 2 : 1);
        m_at = startTagEnd;
        m_rootSeen = true;
        if (empty) {
            Closed({name, begin, startTagEnd}, startTagEnd, startTagEnd, true);
            return;
        }
        // Deeper than the parser goes, its own words hold; a text of
        // nothing but start tags keeps no list the size of itself.
        if (m_open.size() >= static_cast<size_t>(TINYXML2_MAX_ELEMENT_DEPTH))
            return Structure(begin,
                             "the elements nest deeper than " + std::to_string(TINYXML2_MAX_ELEMENT_DEPTH) + " levels");
        m_open.push_back({name, begin, startTagEnd});
    }

    void EndTag()
    {
        const size_t begin = m_at;
        const std::string_view name = NameAt(begin + 2);
        size_t k = begin + 2 + name.size();
        while (k < m_text.size() && IsSpaceByte(m_text[k]))
            ++k;
        if (k >= m_text.size())
            return Structure(begin, "the tag </" + Shown(name, 40) + "> is not finished");
        if (m_text[k] != '>' || m_open.back().name != name)
            return Structure(begin, "the end tag </" + Shown(name, 40) + "> does not close <" +
                                        Shown(m_open.back().name, 40) + ">");
        PutPendingLines(k);
        m_at = k + 1;
        const Open element = m_open.back();
        m_open.pop_back();
        Closed(element, begin, m_at, false);
    }

    void Closed(const Open& element, size_t endTag, size_t end, bool empty)
    {
        const int depth = static_cast<int>(m_open.size());
        if (m_sink && m_sink->element && depth <= m_sink->depth)
            m_sink->element({element.name, {}, depth, element.begin, element.startTagEnd, endTag, end, empty});
    }

    std::string_view m_text;
    const XmlElementSink* m_sink;
    XmlScan m_result;
    std::string m_out;
    size_t m_copied = 0;
    size_t m_pendingLines = 0;
    size_t m_at = 0;
    bool m_stop = false;
    bool m_declared = false;
    bool m_doctype = false;
    bool m_rootSeen = false;
    std::vector<Open> m_open;
    std::vector<std::string_view> m_entities;
};

} // namespace

XmlScan ScanXmlText(std::string_view text, const XmlElementSink* sink)
{
    return CXmlScanner(text, sink).Run();
}
