#pragma once

// Reading XML text as XML defines it, for every reader of aECG documents
// (the workstation's import and stamp, and CaseFetch's stamp): the file's
// bytes, a well-formedness check of what TinyXML-2 lets through (a scan
// for the faults named in the readers' own words, then expat, a
// conforming parser with namespaces, for the rest), and the parse itself,
// on a text in which CDATA sections and comments inside the root no longer
// cost white space. The tree is read by namespace: elements of the
// document's namespace (HL7's, urn:hl7-org:v3, or none for a document
// that declares none) carry their local names, others "{namespace}name";
// attributes of the XML Schema-instance namespace read "xsi:name" under
// any prefix, and an xsi:type value is its type's local name (or
// "{namespace}name" for a type of another namespace). Attribute defaults
// the document type declares are applied.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

struct XmlElementSink;

// aECG documents larger than this are not read. The export writes at most
// 7 bytes per sample and lead (the lowest 16-bit count, -78336 uV, and a
// blank), so an hour of 12 leads at 1000 samples a second is at most
// 302,400,000 bytes of digits; recordings of 12-bit carts take 5 to 6
// bytes, about 1 h 30 min of 12 leads. A larger document is not ours, or
// not an ECG, and would only fill the memory.
inline constexpr size_t kMaxAecgDocumentBytes = size_t {320} << 20;

// What kept an XML document from loading, for the words a user reads.
enum class XmlFault {
    None,
    Unreadable,  // no such file, or a read failed
    NotAFile,    // a folder, pipe, device or socket of that name
    TooLarge,    // over the size limit
    NotXml,      // empty, or not well-formed
    Utf16,       // XML in UTF-16, which the readers do not take
    Utf32,       // the same in UTF-32
    Binary,      // binary data, not text
    Pdf,         // a PDF document
    CutShort,    // the text ends inside an element, a tag or a comment
    TooDeep,     // elements nested deeper than the parser goes
    Unsupported, // well-formed, but holds markup the parser does not take
    NoMemory,    // the memory to read or parse it could not be had
};

// Reads the bytes of an XML document: only a regular file of at most
// `limit` bytes. Results: true with the bytes; false with `why` saying what
// is wrong (no such file, a folder, pipe or device of the name, unreadable,
// or its size over the limit, both named) and `fault` its kind.
bool ReadXmlFileBytes(const std::string& path, std::string& bytes, size_t limit, std::string* why = nullptr,
                      XmlFault* fault = nullptr);

// Parses XML text with TinyXML-2 (which expands no entity declarations and
// stops at its element-depth limit), after ScanXmlText: what is not
// well-formed is refused saying what and where, and the parser reads the
// text ScanXmlText made (character data as XML defines it). Text the parser
// cannot read is told for what it is: a PDF document, UTF-16 or UTF-32 text
// (the readers take UTF-8 and the ASCII-based encodings a declaration
// names), binary data. Results: true when it parsed and has a root
// element; false with `why` naming the error and its line, or, for a text
// cut short, the element or tag it ends in (the parser names only the line
// where the unclosed root began), and `fault` its kind. `sink` as for
// ScanXmlText.
bool ParseXmlText(const std::string& bytes, tinyxml2::XMLDocument& doc, std::string* why = nullptr,
                  XmlFault* fault = nullptr, const XmlElementSink* sink = nullptr);

// Where a text that is not well-formed ends too early: "the document ends
// early: ..." naming the innermost element (or tag, comment, section) left
// open and its line; "" when every element it opens is closed, when it is
// malformed before its end (a wrong end tag, no markup at all), or when it
// nests deeper than the parser goes.
std::string DescribeEarlyEnd(std::string_view text);

// Where a text holds a processing instruction the parser does not take
// (one inside or after the root element): "the document holds a processing
// instruction ..." naming it, its line and the element it stands in; ""
// when it holds none.
std::string DescribeMisplacedInstruction(std::string_view text);

// Loads an XML document: ReadXmlFileBytes, then ParseXmlText. Result: true
// when the document parsed; false with `why` saying why not.
bool LoadXmlFile(const std::string& path, tinyxml2::XMLDocument& doc, size_t limit = kMaxAecgDocumentBytes,
                 std::string* why = nullptr, XmlFault* fault = nullptr);

// Results: true when the document's root element is "AnnotatedECG"; false
// with `why` naming the root it has.
bool IsAecgRoot(const tinyxml2::XMLDocument& doc, std::string* why = nullptr);

// First child element of that name along a path of names; null when a step
// is missing.
const tinyxml2::XMLElement* FollowPath(const tinyxml2::XMLElement* from, std::initializer_list<const char*> names);

// The sequence sets of an aECG document (root / every component / every
// series / every component / every sequenceSet), in document order.
std::vector<const tinyxml2::XMLElement*> AecgSequenceSets(const tinyxml2::XMLElement* root);

// The character data of an element as XML reads it: its text and CDATA
// pieces in order, white space between them included, comments and
// processing instructions skipped (ParseXmlText hands the parser the text
// that way). Results: true with `text` (a view of the document's text when
// it is one piece, else of `joined`); false with `problem` saying, after
// "its digits ", what else it holds (an element, other markup).
bool ElementCharacterData(const tinyxml2::XMLElement* element, std::string_view& text, std::string& joined,
                          std::string& problem);

// Where an element of the root's first levels lies in the text, in byte
// offsets of the bytes as read.
struct XmlElementSpan {
    std::string_view name;   // as the tree reads it (by namespace)
    std::string_view prefix; // its prefix as written ("" for none)
    int depth = 0;           // 0 the root, 1 its children ...
    size_t begin = 0;        // its '<'
    size_t startTagEnd = 0;  // just past its start tag ("<x ...>" or "<x .../>")
    size_t endTag = 0;       // the '<' of its end tag (startTagEnd for "<x/>")
    size_t end = 0;          // just past the element
    bool empty = false;      // written "<x .../>"
};
// Called for each element down to a depth, as it closes (so a child before
// its parent); the span's names last as long as the call.
struct XmlElementSink {
    int depth = -1;
    std::function<void(const XmlElementSpan&)> element;
};

// What a scan of XML text found.
struct XmlScan {
    // XmlFault::None; NotXml when the text is not well-formed (`problem`
    // says what, and on which line); Unsupported for markup the readers do
    // not take. Structure problems (a wrong end tag, a text cut short, a
    // depth past the parser's) give `problem` with `structure` set: the
    // parser's own words about them are more precise.
    XmlFault fault = XmlFault::None;
    bool structure = false;
    std::string problem;
    // The text the parser is to read when it differs from the bytes:
    // CDATA sections inside the root turned into escaped text, comments
    // inside the root and the prolog's processing instructions and
    // document type taken out (their line breaks moved into the next tag,
    // so lines keep their numbers). Empty when the bytes are read as they
    // stand.
    std::string parserText;
    bool rewritten = false;
};

// Checks that text is well-formed XML where TinyXML-2 does not, and makes
// the text it is to read. `sink`, when given, hears of the elements down
// to its depth.
XmlScan ScanXmlText(std::string_view text, const XmlElementSink* sink = nullptr);
