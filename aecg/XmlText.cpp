#include "aecg/XmlText.h"

#include "platform/AtomicFile.h"
#include "platform/TextEncoding.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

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

// An XML name starting at `at` (up to white space or a delimiter); "" past
// the text's end.
std::string_view NameAt(std::string_view text, size_t at)
{
    if (at >= text.size())
        return {};
    size_t end = at;
    while (end < text.size() && end - at < 64 && !std::strchr(" \t\r\n/>=?;&<\"'[]", text[end]))
        ++end;
    return text.substr(at, end - at);
}

// "<?xml" and white space (or its end): the XML declaration, where
// "<?xml-stylesheet" is a processing instruction of its own.
bool BeginsXmlDeclaration(std::string_view text)
{
    return text.starts_with("<?xml") &&
           (text.size() == 5 || std::strchr(" \t\r\n", text[5]) != nullptr || text.substr(5, 2) == "?>");
}

} // namespace

size_t XmlDeclarationBytes(std::string_view text)
{
    const size_t mark = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    if (!BeginsXmlDeclaration(text.substr(mark)))
        return 0;
    const size_t end = text.find("?>", mark);
    return end == std::string_view::npos ? 0 : end + 2;
}

namespace {

// Walks the markup of a text to where it ends inside markup; "" when it
// does not, or when the text is malformed in another way.
std::string EarlyEnd(std::string_view text)
{
    struct Open {
        std::string_view name;
        int line;
    };
    std::vector<Open> open;
    int line = 1;
    size_t i = 0;
    const auto countLines = [&](size_t from, size_t to) {
        line += static_cast<int>(std::count(text.begin() + static_cast<long>(std::min(from, text.size())),
                                            text.begin() + static_cast<long>(std::min(to, text.size())), '\n'));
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
            if (!skipPast("?>")) {
                if (BeginsXmlDeclaration(rest))
                    return early + "the XML declaration" + where(begun) + " is not closed";
                return early + "the processing instruction <?" + Shown(NameAt(text, lt + 2), 40) + where(begun) +
                       " is not closed (it ends at \"?>\")";
            }
        } else if (rest.starts_with("<!")) {
            if (!skipPast(">"))
                return early + "the document type" + where(begun) + " is not closed";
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
                // Deeper than the tree goes, its own words hold; and a
                // hostile text of nothing but start tags keeps no list the
                // size of itself.
                if (open.size() == static_cast<size_t>(kMostXmlDepth))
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

} // namespace

std::string DescribeEarlyEnd(std::string_view text)
{
    return EarlyEnd(text);
}

namespace {

// What bytes the parser cannot read as XML text are instead: a PDF
// document, text in UTF-16 or UTF-32 (by its byte-order mark, or by the
// zero bytes around the first characters, as XML's own encoding guess
// goes), EBCDIC text (by its first bytes, the same way), binary data (a
// zero byte, where the parser would stop and see an empty or cut
// document). XmlFault::None with `said` empty for none.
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
    // "<?xm" in EBCDIC, as XML's own encoding guess reads it.
    if (bytes.starts_with("\x4C\x6F\xA7\x94")) {
        said = "the document is EBCDIC text (its first bytes are \"<?xm\" in EBCDIC); the import reads XML in UTF-8, "
               "or in an ASCII-based encoding its declaration names (such as GBK)";
        return XmlFault::NotXml;
    }
    if (const size_t zero = bytes.find('\0'); zero != std::string::npos) {
        said = "the file holds binary data, not text: byte " + std::to_string(zero + 1) + " is a zero byte";
        return XmlFault::Binary;
    }
    return XmlFault::None;
}

// The first start tag of more attributes than any element of the system's
// documents holds, found before expat reads it: expat works through all of
// a tag's attributes before a handler hears of them, and 100,000 namespace
// declarations on one element held it 0.8 s, 1,000,000 of them 12 s. A
// scan of the markup only; a tag that is not well-formed is left to expat.
// Results: the refusal, naming the element and its line; "" for none.
std::string CrowdedStartTag(std::string_view text)
{
    for (size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i)) {
        const std::string_view rest = text.substr(i);
        const auto skipPast = [&](std::string_view end, size_t from) {
            const size_t at = text.find(end, i + from);
            return at == std::string_view::npos ? text.size() : at + end.size();
        };
        if (rest.starts_with("<!--")) {
            i = skipPast("-->", 4);
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            i = skipPast("]]>", 9);
            continue;
        }
        if (rest.starts_with("<?")) {
            i = skipPast("?>", 2);
            continue;
        }
        // Declarations of the document type, and end tags, hold no
        // attributes; what follows them is read on.
        if (rest.starts_with("<!") || rest.starts_with("</")) {
            i += 2;
            continue;
        }
        size_t count = 0;
        char quote = 0;
        size_t k = i + 1;
        for (; k < text.size(); ++k) {
            const char c = text[k];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                ++count;
            } else if (c == '>' || c == '<') {
                break;
            }
        }
        if (count > static_cast<size_t>(kMostXmlAttributes)) {
            // Lines as expat counts them: a line feed, a carriage return and
            // the two together each end one.
            unsigned long line = 1;
            for (size_t b = 0; b < i; ++b)
                if (text[b] == '\n' || (text[b] == '\r' && (b + 1 >= text.size() || text[b + 1] != '\n')))
                    ++line;
            return "the element <" + Shown(NameAt(text, i + 1), 40) + "> on line " + std::to_string(line) + " holds " +
                   std::to_string(count) +
                   " attributes (namespace declarations and declared defaults counted); no element of an aECG "
                   "document holds more than " +
                   std::to_string(kMostXmlAttributes);
        }
        i = k;
    }
    return {};
}

} // namespace

std::string ForeignXmlBytes(const std::string& bytes, XmlFault* fault)
{
    std::string said;
    const XmlFault kind = ForeignBytes(bytes, said);
    if (fault)
        *fault = kind;
    return said;
}

namespace {

// The encoding a declaration at the text's start names, in capitals; ""
// for none.
std::string DeclaredEncodingName(std::string_view text)
{
    const size_t bytes = XmlDeclarationBytes(text);
    const std::string_view declaration = text.substr(0, bytes);
    const size_t key = declaration.find("encoding");
    if (key == std::string_view::npos)
        return {};
    const size_t open = declaration.find_first_of("\"'", key);
    if (open == std::string_view::npos)
        return {};
    const size_t close = declaration.find(declaration[open], open + 1);
    if (close == std::string_view::npos)
        return {};
    std::string name(declaration.substr(open + 1, close - open - 1));
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

} // namespace

bool WorkstationXmlToUtf8(const std::string& bytes, std::string& text, std::string* why, CodePageRule rule, bool strict)
{
    text.clear();
    if (std::string foreign = ForeignXmlBytes(bytes); !foreign.empty())
        return Refuse(why, foreign);
    const std::string declared = DeclaredEncodingName(bytes);
    const bool codePageDeclared =
        rule == CodePageRule::DeclarationFirst && (declared == "GBK" || declared == "GB2312" || declared == "GB18030");
    if (!codePageDeclared && IsValidUtf8(bytes)) {
        text = bytes;
        return true;
    }
    const char* codePage = declared == "GB18030" ? "GB18030" : kGbk;
    if (ConvertText(bytes, codePage, kUtf8, text))
        return true;
    if (strict)
        return Refuse(why, "the text is neither UTF-8 nor " + std::string(codePage) + " text");
    text = ConvertTextLenient(bytes, codePage, kUtf8);
    return true;
}

namespace {

constexpr std::string_view kHl7Namespace = "urn:hl7-org:v3";
constexpr std::string_view kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
// Between the parts of a name expat hands over: no XML text holds it.
constexpr char kNameSeparator = '\x01';
// Declared defaults may add as much text as the document holds, and this
// much to a small one.
constexpr size_t kDefaultsAllowance = size_t {1} << 20;

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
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

// What the declaration at the text's start says against the bytes that
// follow, which expat lets through: the byte-order mark of UTF-8 under
// another encoding, or a wide encoding named for 8-bit text. "" for none.
std::string DeclarationFault(std::string_view text)
{
    const bool mark = text.starts_with("\xEF\xBB\xBF");
    const std::string_view rest = text.substr(mark ? 3 : 0);
    if (!rest.starts_with("<?xml") || rest.size() < 6 || !(IsXmlSpace(rest[5]) || rest[5] == '?'))
        return {};
    const std::string_view declaration = rest.substr(0, rest.find("?>"));
    const size_t name = declaration.find("encoding");
    if (name == std::string_view::npos)
        return {};
    size_t k = name + 8;
    while (k < declaration.size() && IsXmlSpace(declaration[k]))
        ++k;
    if (k >= declaration.size() || declaration[k] != '=')
        return {};
    ++k;
    while (k < declaration.size() && IsXmlSpace(declaration[k]))
        ++k;
    if (k >= declaration.size() || (declaration[k] != '"' && declaration[k] != '\''))
        return {};
    const size_t close = declaration.find(declaration[k], k + 1);
    if (close == std::string_view::npos)
        return {};
    const std::string_view encoding = declaration.substr(k + 1, close - k - 1);
    if (mark && !SameLetters(encoding, "UTF-8") && !SameLetters(encoding, "UTF8"))
        return "the document begins with the byte-order mark of UTF-8, but its declaration names the encoding " +
               Shown(encoding) + " on line 1";
    const bool wide = SameLetters(encoding.substr(0, std::min<size_t>(5, encoding.size())), "UTF-1") ||
                      SameLetters(encoding.substr(0, std::min<size_t>(5, encoding.size())), "UTF-3") ||
                      SameLetters(encoding.substr(0, std::min<size_t>(4, encoding.size())), "UCS-") ||
                      SameLetters(encoding, "UTF16") || SameLetters(encoding, "UTF32");
    if (wide)
        return "its declaration names the encoding " + Shown(encoding) +
               ", but the text is not in that encoding (it is 8-bit text) on line 1";
    return {};
}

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

// Builds the tree of a text with expat, which judges it as it goes; the
// handlers stop it at what the readers do not take.
class CTreeBuilder {
public:
    // `utf8`: the text is read as UTF-8 whatever its declaration names.
    CTreeBuilder(std::string_view text, CXmlTree& doc, const XmlElementSink* sink, bool utf8)
        : m_text(text), m_doc(doc), m_sink(sink), m_utf8(utf8)
    {
        m_doc.SetTextBudget(text.size());
    }

    // Results: true with the tree built; false with `problem` and `fault`.
    bool Run(std::string& problem, XmlFault& fault, XmlDocumentNotes* notes)
    {
        const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
            XML_ParserCreateNS(m_utf8 ? "UTF-8" : nullptr, kNameSeparator), &XML_ParserFree);
        if (!parser) {
            problem = "there is not enough memory to read the document";
            fault = XmlFault::NoMemory;
            return false;
        }
        m_parser = parser.get();
        XML_SetReturnNSTriplet(m_parser, 1);
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &OnStart, &OnEnd);
        XML_SetCharacterDataHandler(m_parser, &OnText);
        XML_SetProcessingInstructionHandler(m_parser, &OnInstruction);
        XML_SetNamespaceDeclHandler(m_parser, &OnNamespaceStart, &OnNamespaceEnd);
        XML_SetEntityDeclHandler(m_parser, &OnEntity);
        XML_SetSkippedEntityHandler(m_parser, &OnSkippedEntity);
        XML_SetStartDoctypeDeclHandler(m_parser, &OnDocumentType);
        XML_SetNotStandaloneHandler(m_parser, &OnNotStandalone);
        XML_SetEndDoctypeDeclHandler(m_parser, &OnDocumentTypeEnd);
        XML_SetUnknownEncodingHandler(m_parser, &OnUnknownEncoding, this);
        bool ok = true;
        // Fed in pieces: expat copies each into a buffer of its own.
        constexpr size_t kPiece = size_t {1} << 20;
        for (size_t at = 0; ok;) {
            const size_t n = std::min(kPiece, m_text.size() - at);
            const bool last = at + n == m_text.size();
            if (XML_Parse(m_parser, m_text.data() + at, static_cast<int>(n), last) != XML_STATUS_OK)
                ok = false;
            at += n;
            if (last)
                break;
        }
        if (ok && m_problem.empty()) {
            if (notes)
                notes->outsideDeclarations = !m_systemId.empty() ? m_systemId
                                             : m_notStandalone   ? "a parameter entity"
                                                                 : "";
            return true;
        }
        if (m_problem.empty())
            Describe(XML_GetErrorCode(m_parser));
        problem = m_problem;
        fault = m_fault;
        return false;
    }

private:
    struct Open {
        uint32_t element;
        uint32_t lastChild; // 0 while it has none
        unsigned long line;
        std::string name;   // as the tree reads it, for the sink
        std::string prefix; // as the text writes it
        size_t begin;
        size_t startTagEnd;
    };

    std::string Where() const
    {
        return " on line " + std::to_string(XML_GetCurrentLineNumber(m_parser)) + ", column " +
               std::to_string(XML_GetCurrentColumnNumber(m_parser) + 1);
    }
    std::string OnLine() const { return " on line " + std::to_string(XML_GetCurrentLineNumber(m_parser)); }

    // An open element's name as the text writes it: its prefix and its
    // local name (the tree's name past "{namespace}").
    std::string Written(const Open& open) const
    {
        std::string_view name = m_doc.NameOf(open.element);
        if (name.starts_with("{") && name.find('}') != std::string_view::npos)
            name.remove_prefix(name.find('}') + 1);
        return open.prefix.empty() ? std::string(name) : open.prefix + ":" + std::string(name);
    }

    // The line of the current event, as expat counts it (a line feed, a
    // carriage return and the two together each end a line), counted on
    // from the last event's: expat's own count goes byte by byte.
    unsigned long CurrentLine()
    {
        const size_t at = static_cast<size_t>(std::max<XML_Index>(XML_GetCurrentByteIndex(m_parser), 0));
        if (at < m_lineCountedTo || at > m_text.size())
            return XML_GetCurrentLineNumber(m_parser);
        const std::string_view piece = m_text.substr(m_lineCountedTo, at - m_lineCountedTo);
        m_line += static_cast<unsigned long>(std::count(piece.begin(), piece.end(), '\n'));
        // A carriage return ends a line of its own unless a line feed
        // follows it (which may lie past this piece).
        for (size_t cr = piece.find('\r'); cr != std::string_view::npos; cr = piece.find('\r', cr + 1))
            if (m_lineCountedTo + cr + 1 >= m_text.size() || m_text[m_lineCountedTo + cr + 1] != '\n')
                ++m_line;
        m_lineCountedTo = at;
        return m_line;
    }

    // Ends the parse with the first problem; `problem` says where.
    void Stop(const std::string& problem, XmlFault fault)
    {
        if (m_problem.empty()) {
            m_problem = problem;
            m_fault = fault;
        }
        XML_StopParser(m_parser, XML_FALSE);
    }

    // Runs a handler's work: no exception crosses expat, whose frames know
    // none.
    template <typename Work>
    static void Guarded(void* user, Work&& work)
    {
        auto* self = static_cast<CTreeBuilder*>(user);
        if (!self->m_problem.empty())
            return;
        try {
            work(*self);
        } catch (const std::bad_alloc&) {
            self->Stop("there is not enough memory to read the document", XmlFault::NoMemory);
        } catch (const std::exception& error) {
            self->Stop(std::string("the reader failed on the document (") + error.what() + ")", XmlFault::Internal);
        }
    }

    static void OnStart(void* user, const XML_Char* name, const XML_Char** attributes)
    {
        Guarded(user, [&](CTreeBuilder& self) { self.Start(name, attributes); });
    }
    static void OnEnd(void* user, const XML_Char*)
    {
        Guarded(user, [&](CTreeBuilder& self) { self.End(); });
    }
    static void OnText(void* user, const XML_Char* text, int length)
    {
        Guarded(user, [&](CTreeBuilder& self) { self.Text(text, static_cast<size_t>(length)); });
    }
    static void OnInstruction(void* user, const XML_Char* target, const XML_Char*)
    {
        Guarded(user, [&](CTreeBuilder& self) { self.Instruction(target ? target : ""); });
    }
    static void OnNamespaceStart(void* user, const XML_Char* prefix, const XML_Char* uri)
    {
        Guarded(user, [&](CTreeBuilder& self) {
            self.m_bound[prefix ? prefix : ""].emplace_back(uri ? uri : "");
            self.m_declarations.emplace_back(prefix ? std::string("xmlns:") + prefix : std::string("xmlns"),
                                             uri ? uri : "");
        });
    }
    static void OnNamespaceEnd(void* user, const XML_Char* prefix)
    {
        Guarded(user, [&](CTreeBuilder& self) {
            auto found = self.m_bound.find(prefix ? prefix : "");
            if (found != self.m_bound.end() && !found->second.empty())
                found->second.pop_back();
        });
    }
    static void OnEntity(void* user, const XML_Char* name, int parameter, const XML_Char*, int, const XML_Char*,
                         const XML_Char*, const XML_Char*, const XML_Char*)
    {
        // Declared entities are not expanded: a few lines of them make
        // gigabytes of text.
        Guarded(user, [&](CTreeBuilder& self) {
            self.Stop(std::string("the document type declares the ") + (parameter ? "parameter entity %" : "entity &") +
                          Shown(name ? name : "", 40) + "; the readers do not expand declared entities, and it stands" +
                          self.Where(),
                      XmlFault::Unsupported);
        });
    }
    // A reference to an entity the document may declare outside itself.
    static void OnSkippedEntity(void* user, const XML_Char* name, int parameter)
    {
        Guarded(user, [&](CTreeBuilder& self) {
            const std::string shown = Shown(name ? name : "", 40);
            self.Stop((parameter ? "the document type refers to the parameter entity %" + shown + ";"
                                 : "the entity reference &" + shown + "; names no entity the document declares") +
                          "; the readers do not read declarations outside the document, and it stands" + self.Where(),
                      XmlFault::Unsupported);
        });
    }
    static void OnDocumentType(void* user, const XML_Char*, const XML_Char* systemId, const XML_Char*, int)
    {
        Guarded(user, [&](CTreeBuilder& self) {
            if (systemId)
                self.m_systemId = Shown(systemId, 80);
        });
    }
    static void OnDocumentTypeEnd(void* user) { static_cast<CTreeBuilder*>(user)->m_documentTypeEnded = true; }
    static int OnNotStandalone(void* user)
    {
        static_cast<CTreeBuilder*>(user)->m_notStandalone = true;
        return XML_STATUS_OK;
    }
    // An ASCII-based encoding expat does not know (GBK, windows-1252): its
    // markup is ASCII, and every other byte is read as a character of text
    // or name of its own. One that is known not to be ASCII-based (EBCDIC)
    // is not what the bytes are, which expat has read as ASCII so far.
    static int OnUnknownEncoding(void* user, const XML_Char* name, XML_Encoding* info)
    {
        auto* self = static_cast<CTreeBuilder*>(user);
        const std::string named = name ? name : "";
        std::string printable, converted;
        for (char c = ' '; c < 0x7F; ++c)
            printable += c;
        if (ConvertText(printable, named.c_str(), "UTF-8", converted) && converted != printable) {
            self->m_problem = "not well-formed XML: its declaration names the encoding " + Shown(named) +
                              ", which is not ASCII-based, but the text is not in that encoding (its declaration "
                              "is ASCII text; the readers take UTF-8 and the ASCII-based encodings)" +
                              self->OnLine();
            self->m_fault = XmlFault::NotXml;
            return XML_STATUS_ERROR;
        }
        for (int b = 0; b < 256; ++b)
            info->map[b] = b < 0x80 ? b : 0x4E00 + b;
        info->data = nullptr;
        info->convert = nullptr;
        info->release = nullptr;
        return XML_STATUS_OK;
    }

    // The document's namespace is its root's: HL7's, or none for a
    // document that declares none; a root of another is no aECG.
    std::string Mapped(const XmlQName& q) const
    {
        std::string name;
        MapInto(q, name);
        return name;
    }
    // The same into `name`, whose room is used again.
    void MapInto(const XmlQName& q, std::string& name) const
    {
        if (q.uri == m_documentNamespace) {
            name.assign(q.local);
            return;
        }
        name.assign("{").append(q.uri).append("}").append(q.local);
    }

    static std::string MappedAttribute(const XmlQName& q)
    {
        if (!q.bound)
            return std::string(q.local);
        if (q.uri == kXsiNamespace)
            return "xsi:" + std::string(q.local);
        return "{" + std::string(q.uri) + "}" + std::string(q.local);
    }

    // An xsi:type value read as the QName it is. False when its prefix is
    // bound by no declaration.
    bool TypeName(std::string_view written, std::string& type)
    {
        while (!written.empty() && IsXmlSpace(written.front()))
            written.remove_prefix(1);
        while (!written.empty() && IsXmlSpace(written.back()))
            written.remove_suffix(1);
        const size_t colon = written.find(':');
        const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : written.substr(0, colon);
        const std::string_view local = colon == std::string_view::npos ? written : written.substr(colon + 1);
        const auto found = m_bound.find(std::string(prefix));
        const bool bound = found != m_bound.end() && !found->second.empty();
        if (!bound && !prefix.empty()) {
            Stop("the xsi:type \"" + Shown(written, 40) + "\" names the prefix " + Shown(prefix, 40) +
                     ", which no namespace declaration binds," + Where(),
                 XmlFault::NotXml);
            return false;
        }
        const std::string uri = bound ? found->second.back() : std::string();
        type = uri == m_documentNamespace ? std::string(local) : "{" + uri + "}" + std::string(local);
        return true;
    }

    void Start(const XML_Char* name, const XML_Char** attributes)
    {
        const XmlQName q = SplitName(name);
        const unsigned long line = CurrentLine();
        const std::vector<std::pair<std::string, std::string>> declarations = std::move(m_declarations);
        m_declarations.clear();
        // Deeper than the tree goes, its recursive walks would not end.
        if (m_depth >= static_cast<size_t>(kMostXmlDepth))
            return Stop("its elements nest deeper than " + std::to_string(kMostXmlDepth) + " levels (at line " +
                            std::to_string(line) + ")",
                        XmlFault::TooDeep);
        size_t count = declarations.size();
        for (int k = 0; attributes[k]; k += 2)
            ++count;
        // A tree element finds each attribute by walking the others.
        if (count > static_cast<size_t>(kMostXmlAttributes))
            return Stop("the element <" + Shown(q.Written(), 40) + "> on line " + std::to_string(line) + " holds " +
                            std::to_string(count) + " attributes (namespace declarations and declared defaults " +
                            "counted); no element of an aECG document holds more than " +
                            std::to_string(kMostXmlAttributes),
                        XmlFault::Unsupported);
        if (!CountNames(q, attributes, declarations))
            return Stop("the document uses more than " + std::to_string(kMostXmlNames) +
                            " distinct names of elements and attributes (namespace declarations counted), the next "
                            "at the element <" +
                            Shown(q.Written(), 40) + "> on line " + std::to_string(line) +
                            "; the readers take documents of fewer (an aECG document uses a few hundred)",
                        XmlFault::Unsupported);
        // The files beside the workstation have no namespace of their own:
        // the root's is theirs.
        if (m_depth == 0)
            m_documentNamespace = q.uri.empty() ? std::string()
                                  : m_utf8      ? std::string(q.uri)
                                                : std::string(kHl7Namespace);
        if (!Flush())
            return;
        // The names and values the element is given, held while it is added
        // (room for all of them first: the views must not move).
        m_attributeTexts.clear();
        m_attributeTexts.reserve(2 * count);
        m_attributes.clear();
        const auto attribute = [&](std::string&& name, std::string_view value, bool copy) {
            m_attributeTexts.push_back(std::move(name));
            const std::string_view kept = m_attributeTexts.back();
            if (copy) {
                m_attributeTexts.emplace_back(value);
                value = m_attributeTexts.back();
            }
            m_attributes.emplace_back(kept, value);
        };
        // The tree keeps the declarations as the attributes they are written as.
        for (const auto& [declaration, uri] : declarations)
            attribute(std::string(declaration), uri, true);
        // Attributes past this index are defaults the document type declares.
        const int givenCount = XML_GetSpecifiedAttributeCount(m_parser);
        for (int k = 0; attributes[k]; k += 2) {
            const XmlQName a = SplitName(attributes[k]);
            std::string mapped = MappedAttribute(a);
            const std::string_view value = attributes[k + 1];
            if (k >= givenCount) {
                // Declared once, copied into every element of the name.
                m_defaultBytes += mapped.size() + value.size();
                if (m_defaultBytes > std::max(m_text.size(), kDefaultsAllowance))
                    return Stop("the attribute defaults its document type declares would add more than " +
                                    std::to_string(std::max(m_text.size(), kDefaultsAllowance)) +
                                    " bytes to a document of " + std::to_string(m_text.size()) + " (the default of " +
                                    Shown(a.Written(), 40) + ", " + std::to_string(value.size()) +
                                    " bytes, given to the element <" + Shown(q.Written(), 40) + "> on line " +
                                    std::to_string(line) +
                                    "); the readers take defaults that add at most as much as the document holds",
                                XmlFault::Unsupported);
            }
            if (a.bound && a.uri == kXsiNamespace && a.local == "type") {
                std::string type;
                if (!TypeName(value, type))
                    return;
                attribute(std::move(mapped), type, true);
            } else {
                // expat's value lasts as long as this call.
                attribute(std::move(mapped), value, false);
            }
        }
        Open* parent = m_depth == 0 ? nullptr : &m_open[m_depth - 1];
        // An element of the document's namespace is named by its local
        // name as expat gives it; others by a name made here.
        const bool local = q.uri == m_documentNamespace;
        if (!local)
            MapInto(q, m_name);
        const uint32_t element = m_doc.AddElement(parent ? parent->element : 0, parent ? parent->lastChild : 0,
                                                  local ? q.local : std::string_view(m_name), line, m_attributes);
        if (element == 0)
            return OverBudget("the element <" + Shown(q.Written(), 40) + "> on line " + std::to_string(line));
        if (parent)
            parent->lastChild = element;
        // The open elements' records are used again, their names' room too:
        // an element costs no allocation of its own here.
        if (m_depth == m_open.size())
            m_open.emplace_back();
        Open& open = m_open[m_depth++];
        open.element = element;
        open.lastChild = 0;
        open.line = line;
        open.prefix.assign(q.prefix);
        const bool heard = m_sink && m_sink->element && static_cast<int>(m_depth) - 1 <= m_sink->depth;
        open.name.assign(!heard ? std::string_view() : local ? q.local : std::string_view(m_name));
        open.begin = static_cast<size_t>(XML_GetCurrentByteIndex(m_parser));
        open.startTagEnd = open.begin + static_cast<size_t>(XML_GetCurrentByteCount(m_parser));
        m_rootSeen = true;
    }

    // Counts the names of an element's start tag among those the document
    // used before, as expat keeps them: as written, prefix and all.
    // Results: false once they pass kMostXmlNames.
    bool CountNames(const XmlQName& element, const XML_Char** attributes,
                    const std::vector<std::pair<std::string, std::string>>& declarations)
    {
        const auto count = [&](char kind, std::string_view prefix, std::string_view local) {
            m_nameKey.assign(1, kind).append(prefix).append(1, ':').append(local);
            if (m_names.find(m_nameKey) == m_names.end())
                m_names.insert(m_nameKey);
        };
        count('e', element.prefix, element.local);
        for (const auto& declaration : declarations)
            count('a', {}, declaration.first);
        for (int k = 0; attributes[k]; k += 2) {
            const XmlQName a = SplitName(attributes[k]);
            count('a', a.prefix, a.local);
        }
        return m_names.size() <= kMostXmlNames;
    }

    void End()
    {
        if (!Flush())
            return;
        const Open& element = m_open[--m_depth];
        const int depth = static_cast<int>(m_depth);
        if (!(m_sink && m_sink->element && depth <= m_sink->depth))
            return;
        const size_t at = static_cast<size_t>(XML_GetCurrentByteIndex(m_parser));
        const size_t count = static_cast<size_t>(XML_GetCurrentByteCount(m_parser));
        // "<x/>": expat ends it where its start tag ends, with no bytes.
        const bool empty = count == 0;
        XmlElementSpan span;
        span.name = element.name;
        span.prefix = element.prefix;
        span.depth = depth;
        span.begin = element.begin;
        span.startTagEnd = element.startTagEnd;
        span.endTag = empty ? element.startTagEnd : at;
        span.end = empty ? element.startTagEnd : at + count;
        span.empty = empty;
        m_sink->element(span);
    }

    // Character data; outside the root expat passes only white space.
    void Text(const XML_Char* text, size_t length)
    {
        if (m_depth == 0)
            return;
        if (m_pending.empty()) {
            // Most texts end at the next markup: room for that much at once.
            const size_t at = std::min(static_cast<size_t>(XML_GetCurrentByteIndex(m_parser)), m_text.size());
            const size_t next = m_text.find('<', at);
            m_pending.reserve(std::max(length, (next == std::string_view::npos ? m_text.size() : next) - at));
        }
        if (m_pendingLine == 0)
            for (size_t k = 0; k < length; ++k)
                if (!IsXmlSpace(text[k])) {
                    m_pendingLine = CurrentLine();
                    break;
                }
        m_pending.append(text, length);
    }

    // The text read since the last element's tag goes into the tree, as the
    // open element's text or its last child's tail; one of only white space
    // lies between elements and is none. Results: false when the tree has no
    // room for it (the parse is then stopped).
    bool Flush()
    {
        bool kept = true;
        if (m_pendingLine != 0 && m_depth != 0) {
            const Open& open = m_open[m_depth - 1];
            kept = open.lastChild == 0 ? m_doc.SetText(open.element, std::move(m_pending))
                                       : m_doc.SetTail(open.lastChild, std::move(m_pending));
            if (!kept)
                OverBudget("the text on line " + std::to_string(m_pendingLine));
        }
        std::string().swap(m_pending);
        m_pendingLine = 0;
        return kept;
    }

    // Stops the parse at what would take the tree past its budget.
    void OverBudget(const std::string& what)
    {
        Stop("the document's names and texts would take more than " + std::to_string(m_doc.TextBudget()) +
                 " bytes in memory, " + std::to_string(kMostXmlTreeTextPerByte) +
                 " times its size and a little more, at " + what +
                 " (names of elements in other namespaces grow by their namespace); the readers take documents "
                 "within that",
             XmlFault::Unsupported);
    }

    void Instruction(std::string_view target)
    {
        if (m_depth == 0 && !m_rootSeen)
            return; // the prolog's (a style sheet) mean nothing to the readers
        const std::string where = m_depth == 0 ? std::string(" after its root element")
                                               : " inside the element <" + Shown(Written(m_open[m_depth - 1]), 40) +
                                                     "> begun on line " + std::to_string(m_open[m_depth - 1].line);
        Stop("the document holds a processing instruction <?" + Shown(target, 40) + "?>" + OnLine() + where +
                 "; the import does not read processing instructions inside or after the root element",
             XmlFault::Unsupported);
    }

    // Words for what expat found wrong, naming it as the text shows it.
    void Describe(XML_Error code)
    {
        size_t at =
            std::min(static_cast<size_t>(std::max<XML_Index>(XML_GetCurrentByteIndex(m_parser), 0)), m_text.size());
        // In a reference expat names the byte that ends it wrong.
        for (size_t k = at; k > 0 && at - k < 48 && (at == m_text.size() || m_text[at] != '&'); --k) {
            const char c = m_text[k - 1];
            if (c == '&') {
                at = k - 1;
                break;
            }
            if (IsXmlSpace(c) || std::strchr("<>;\"'", c))
                break;
        }
        const std::string_view rest = m_text.substr(at);
        const auto fault = [&](const std::string& what) {
            m_problem = "not well-formed XML: " + what + OnLine();
            m_fault = XmlFault::NotXml;
        };
        if (code == XML_ERROR_NO_ELEMENTS || code == XML_ERROR_UNCLOSED_TOKEN || code == XML_ERROR_PARTIAL_CHAR ||
            code == XML_ERROR_UNCLOSED_CDATA_SECTION) {
            if (std::string early = DescribeEarlyEnd(m_text); !early.empty()) {
                m_problem = std::move(early);
                m_fault = XmlFault::CutShort;
                return;
            }
            if (code == XML_ERROR_NO_ELEMENTS && !m_rootSeen) {
                m_problem = "the XML text holds no element";
                m_fault = XmlFault::NotXml;
                return;
            }
        }
        const unsigned char first = rest.empty() ? 0 : static_cast<unsigned char>(rest[0]);
        if (!rest.empty() && first < 0x20 && !IsXmlSpace(rest[0])) {
            char shown[8];
            std::snprintf(shown, sizeof shown, "0x%02X", first);
            return fault(std::string("the document holds the control character ") + shown +
                         ", which XML does not allow,");
        }
        if (rest.starts_with("&#")) {
            const std::string reference =
                "\"" + Shown(rest.substr(0, std::min(rest.find(';'), size_t {24}) + 1)) + "\"";
            return fault("the character reference " + reference +
                         (code == XML_ERROR_BAD_CHAR_REF ? " names no character XML allows"
                                                         : " is not a number closed by \";\""));
        }
        if (rest.starts_with("&")) {
            if (code == XML_ERROR_UNDEFINED_ENTITY)
                return fault("the entity reference &" + Shown(NameAt(m_text, at + 1), 40) +
                             "; names no entity the document declares");
            return fault("a \"&\" begins no reference (\"" + Shown(rest, 12) + "\"; a plain & is written &amp;)");
        }
        if (rest.starts_with("]]>"))
            return fault("the text holds \"]]>\", which XML allows only at the end of a CDATA section");
        if (code == XML_ERROR_MISPLACED_XML_PI)
            return fault(m_text.substr(m_text.starts_with("\xEF\xBB\xBF") ? 3 : 0).starts_with("<?xml")
                             ? "the document holds a second XML declaration"
                             : "the XML declaration does not stand at the very start of the document");
        if (code == XML_ERROR_JUNK_AFTER_DOC_ELEMENT) {
            if (rest.starts_with("<") && !rest.starts_with("<!") && !rest.starts_with("<?"))
                return fault("the document holds a second root element <" + Shown(NameAt(m_text, at + 1), 40) +
                             "> (an XML document has one)");
            if (!rest.starts_with("<"))
                return fault("the document holds text after its root element (\"" + Shown(rest, 16) + "\")");
        }
        // Inside the document type its declarations are at fault, not text
        // before the root.
        if (const size_t type = m_text.rfind("<!DOCTYPE", at);
            !m_rootSeen && !m_documentTypeEnded && type != std::string_view::npos) {
            const std::string_view name = NameAt(m_text, at);
            const size_t colons = static_cast<size_t>(std::count(name.begin(), name.end(), ':'));
            if (colons > 1 || (colons == 1 && (name.front() == ':' || name.back() == ':'))) {
                m_problem = "not namespace-well-formed XML: the name \"" + Shown(name, 40) +
                            "\" in the document type declaration is no qualified name (one colon at most, with a "
                            "name on each side of it)" +
                            Where();
                m_fault = XmlFault::NotXml;
                return;
            }
            if (code == XML_ERROR_SYNTAX && !rest.empty() && first != '<')
                return fault("the document type declaration is not well-formed at \"" + Shown(rest, 16) + "\" (" +
                             XML_ErrorString(code) + ")");
        }
        if (code == XML_ERROR_SYNTAX && !m_rootSeen && !rest.empty() && first != '<')
            return fault("the document holds text before its root element (\"" + Shown(rest, 16) + "\")");
        // Of a wrong end tag expat names the name.
        if (const size_t tag = m_text.rfind("</", at);
            code == XML_ERROR_TAG_MISMATCH && tag != std::string_view::npos && at - tag <= 2 && m_depth != 0)
            return fault("the end tag </" + Shown(NameAt(m_text, tag + 2), 40) + "> does not close <" +
                         Shown(Written(m_open[m_depth - 1]), 40) + ">");
        // Inside a comment expat names the byte after "--".
        if (const size_t comment = m_text.rfind("<!--", at);
            code == XML_ERROR_INVALID_TOKEN && comment != std::string_view::npos &&
            m_text.find("-->", comment + 4) >= at && at >= comment + 6 && m_text.substr(at - 2, 2) == "--") {
            m_problem =
                "not well-formed XML: a comment holds \"--\", which XML does not allow inside a comment, on "
                "line " +
                std::to_string(1 + std::count(m_text.begin(), m_text.begin() + static_cast<long>(comment), '\n'));
            m_fault = XmlFault::NotXml;
            return;
        }
        const bool names = code == XML_ERROR_UNBOUND_PREFIX || code == XML_ERROR_UNDECLARING_PREFIX ||
                           code == XML_ERROR_RESERVED_PREFIX_XML || code == XML_ERROR_RESERVED_PREFIX_XMLNS ||
                           code == XML_ERROR_RESERVED_NAMESPACE_URI;
        m_problem = std::string(names ? "not namespace-well-formed XML: " : "not well-formed XML: ") +
                    XML_ErrorString(code) + Where();
        m_fault = XmlFault::NotXml;
        if (code == XML_ERROR_NO_MEMORY) {
            m_problem = "there is not enough memory to read the document";
            m_fault = XmlFault::NoMemory;
        }
    }

    std::string_view m_text;
    CXmlTree& m_doc;
    const XmlElementSink* m_sink;
    bool m_utf8;
    XML_Parser m_parser = nullptr;
    std::string m_problem;
    XmlFault m_fault = XmlFault::NotXml;
    std::string m_documentNamespace;
    // The namespaces each prefix stands for, innermost last.
    std::unordered_map<std::string, std::vector<std::string>> m_bound;
    // The namespace declarations of the element whose start tag is read.
    std::vector<std::pair<std::string, std::string>> m_declarations;
    // The open elements, the innermost at m_depth - 1; records past it
    // wait to be used again.
    std::vector<Open> m_open;
    size_t m_depth = 0;
    size_t m_lineCountedTo = 0; // the bytes before it hold m_line - 1 line ends
    unsigned long m_line = 1;
    std::string m_name; // of the element whose start tag is read, as the tree reads it
    // The attributes of the element whose start tag is read.
    std::vector<std::string> m_attributeTexts;
    std::vector<std::pair<std::string_view, std::string_view>> m_attributes;
    std::string m_pending;
    unsigned long m_pendingLine = 0; // of its first character that is no white space; 0 while it has none
    size_t m_defaultBytes = 0;
    std::string m_systemId;
    // The distinct names used so far (CountNames), and room for the next.
    std::unordered_set<std::string> m_names;
    std::string m_nameKey;
    bool m_documentTypeEnded = false;
    bool m_notStandalone = false;
    bool m_rootSeen = false;
};

} // namespace

namespace {

bool Parse(const std::string& bytes, CXmlTree& doc, bool utf8, std::string* why, XmlFault* fault,
           const XmlElementSink* sink, XmlDocumentNotes* notes)
{
    const auto fail = [&](XmlFault kind, const std::string& text) {
        doc.Clear();
        if (fault)
            *fault = kind;
        return Refuse(why, text);
    };
    if (notes)
        *notes = {};
    try {
        doc.Clear();
        if (std::all_of(bytes.begin(), bytes.end(), IsXmlSpace))
            return fail(XmlFault::NotXml, "the file holds no XML (it is empty or blank)");
        std::string said;
        if (const XmlFault foreign = ForeignBytes(bytes, said); foreign != XmlFault::None)
            return fail(foreign, said);
        if (std::string wrong = utf8 ? std::string() : DeclarationFault(bytes); !wrong.empty())
            return fail(XmlFault::NotXml, "not well-formed XML: " + wrong);
        if (std::string crowded = CrowdedStartTag(bytes); !crowded.empty())
            return fail(XmlFault::Unsupported, crowded);
        XmlFault kind = XmlFault::None;
        if (!CTreeBuilder(bytes, doc, sink, utf8).Run(said, kind, notes))
            return fail(kind, said);
        if (!doc.RootElement())
            return fail(XmlFault::NotXml, "the XML text holds no element");
    } catch (const std::bad_alloc&) {
        return fail(XmlFault::NoMemory, "there is not enough memory to read the document");
    } catch (const std::exception& error) {
        return fail(XmlFault::Internal, std::string("the reader failed on the document (") + error.what() + ")");
    }
    if (fault)
        *fault = XmlFault::None;
    return true;
}

} // namespace

bool ParseXmlText(const std::string& bytes, CXmlTree& doc, std::string* why, XmlFault* fault,
                  const XmlElementSink* sink, XmlDocumentNotes* notes)
{
    return Parse(bytes, doc, false, why, fault, sink, notes);
}

bool ParseXmlUtf8Text(const std::string& text, CXmlTree& doc, std::string* why, const XmlElementSink* sink)
{
    return Parse(text, doc, true, why, nullptr, sink, nullptr);
}

namespace {

// The white space a line holds before `at` when only white space stands
// there since the line began; `own` says whether it did.
std::string IndentBefore(const std::string& text, size_t at, bool& own)
{
    size_t start = at;
    while (start > 0 && (text[start - 1] == ' ' || text[start - 1] == '\t'))
        --start;
    own = start == 0 || text[start - 1] == '\n';
    return text.substr(start, at - start);
}

std::string LineBreakOf(const std::string& text)
{
    const size_t lf = text.find('\n');
    return lf != std::string::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

// Puts `inner` as the last content of the element, before its end tag at
// `endTag`: on a line of its own, one step in from the element, when the
// end tag stands on its own line; else just before it.
} // namespace

void InsertBeforeEndTag(std::string& text, size_t elementBegin, size_t endTag, const std::string& inner)
{
    bool ownLine = false;
    const std::string endIndent = IndentBefore(text, endTag, ownLine);
    if (!ownLine) {
        text.insert(endTag, inner);
        return;
    }
    bool elementOwnLine = false;
    std::string indent = IndentBefore(text, elementBegin, elementOwnLine);
    if (!elementOwnLine)
        indent = endIndent;
    text.insert(endTag - endIndent.size(), indent + "    " + inner + LineBreakOf(text));
}

void EraseElement(std::string& text, size_t begin, size_t end)
{
    bool ownLine = false;
    const std::string indent = IndentBefore(text, begin, ownLine);
    size_t after = end;
    while (after < text.size() && (text[after] == ' ' || text[after] == '\t'))
        ++after;
    size_t breakBytes = 0;
    if (text.compare(after, 2, "\r\n") == 0)
        breakBytes = 2;
    else if (after < text.size() && text[after] == '\n')
        breakBytes = 1;
    if (ownLine && breakBytes > 0)
        text.erase(begin - indent.size(), after + breakBytes - (begin - indent.size()));
    else
        text.erase(begin, end - begin);
}

bool LoadXmlFile(const std::string& path, CXmlTree& doc, size_t limit, std::string* why, XmlFault* fault)
{
    std::string bytes;
    return ReadXmlFileBytes(path, bytes, limit, why, fault) && ParseXmlText(bytes, doc, why, fault);
}

bool IsAecgRoot(const CXmlTree& doc, std::string* why)
{
    const XmlElement root = doc.RootElement();
    if (root && std::strcmp(root.Name(), "AnnotatedECG") == 0)
        return true;
    // A root in another namespace reads "{namespace}name".
    const std::string_view name = root ? root.Name() : "";
    if (name.starts_with("{") && name.find('}') != std::string_view::npos) {
        const size_t close = name.find('}');
        const std::string_view uri = name.substr(1, close - 1);
        return Refuse(why, "no aECG document: its root element is <" +
                               std::string(name.substr(close + 1)).substr(0, 40) + "> " +
                               (uri.empty() ? std::string("in no namespace") : "of the namespace " + Shown(uri, 60)) +
                               ", not <AnnotatedECG> of urn:hl7-org:v3");
    }
    return Refuse(why, "no aECG document: its root element is <" + std::string(name).substr(0, 40) +
                           ">, not <AnnotatedECG>");
}

XmlElement FollowPath(XmlElement from, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (!from)
            return {};
        from = from.FirstChildElement(name);
    }
    return from;
}

std::vector<XmlElement> AecgSequenceSets(XmlElement root)
{
    // Every set of every series, by one rule: a set or series after the
    // first is read (and placed, or named as left out), never skipped.
    std::vector<XmlElement> sets;
    for (XmlElement outer = root ? root.FirstChildElement("component") : XmlElement(); outer;
         outer = outer.NextSiblingElement("component"))
        for (XmlElement series = outer.FirstChildElement("series"); series;
             series = series.NextSiblingElement("series"))
            for (XmlElement component = series.FirstChildElement("component"); component;
                 component = component.NextSiblingElement("component"))
                for (XmlElement set = component.FirstChildElement("sequenceSet"); set;
                     set = set.NextSiblingElement("sequenceSet"))
                    sets.push_back(set);
    return sets;
}

bool ElementCharacterData(XmlElement element, std::string_view& text, std::string& problem)
{
    text = {};
    if (const XmlElement child = element.FirstChildElement()) {
        problem = "hold an element <" + std::string(child.Name()).substr(0, 40) + "> on line " +
                  std::to_string(child.Line()) + ", not only text";
        return false;
    }
    // With no child, its text is the whole of it.
    text = element.Text();
    return true;
}
