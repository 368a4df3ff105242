#pragma once

// Reading XML text as XML defines it, for every reader of XML in the
// system (the aECG import and stamp of the workstation and of CaseFetch,
// the case information, settings, phrase and measurement files and the
// case lists): the file's bytes, and expat, a conforming parser with
// namespaces, which judges the text and builds the tree the readers walk
// (aecg/XmlTree.h). The tree is read by namespace: elements of the
// document's namespace (HL7's, urn:hl7-org:v3, or none for a document that
// declares none) carry their local names, others "{namespace}name";
// attributes of the XML Schema-instance namespace read "xsi:name" under
// any prefix, and an xsi:type value is its type's local name (or
// "{namespace}name" for a type of another namespace). Attribute values are
// the ones XML gives (a declared NMTOKEN trimmed), and defaults the
// document type declares are applied. An element's character data is its
// text and its children's tails (text and CDATA pieces in order, comments
// skipped); a text of only white space is none.
//
// The work and memory of a document are bounded by what it holds: the work
// is linear in its bytes, and the tree keeps at most a few times as many
// (XmlTree.h). An element of more attributes than any element of the
// system's documents holds (refused before the parser spends its work on
// it), declared defaults that would add more text than the document holds,
// nesting deeper than the tree goes, more distinct names than any of them
// uses, entity declarations (which multiply the text) and names that would
// grow past the tree's budget are refused, naming the element or the
// declaration.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "aecg/XmlTree.h"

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
    TooDeep,     // elements nested deeper than the tree goes
    Unsupported, // well-formed, but holds what the readers do not take
    NoMemory,    // the memory to read or parse it could not be had
    Internal,    // the reader failed in itself, not for what the text holds
};

// The most attributes an element may hold (namespace declarations and
// declared defaults counted): HL7's data types give an element at most a
// dozen, and a tree element finds its attributes one by one.
inline constexpr int kMostXmlAttributes = 64;

// The deepest elements nest: the readers walk some trees by recursion.
inline constexpr int kMostXmlDepth = 500;

// The most distinct names a document may use: element and attribute names
// as written, namespace declarations counted (xmlns:p is an attribute's
// name). expat keeps a table entry for each, a few microseconds apiece,
// while an aECG document uses a few hundred names and declares about three
// namespaces; 1,000,000 names in 10 MB held a parse 5 s.
inline constexpr size_t kMostXmlNames = 16384;

// What a document read depends on that lies outside it.
struct XmlDocumentNotes {
    // The declarations its document type refers to outside the document
    // (the system identifier of its external subset, such as
    // "aecg-defaults.dtd", or "a parameter entity" of its internal subset),
    // which the readers do not read: attribute defaults declared there are
    // not applied. "" when it refers to none.
    std::string outsideDeclarations;
};

// Reads the bytes of an XML document: only a regular file of at most
// `limit` bytes. Results: true with the bytes; false with `why` saying what
// is wrong (no such file, a folder, pipe or device of the name, unreadable,
// or its size over the limit, both named) and `fault` its kind.
bool ReadXmlFileBytes(const std::string& path, std::string& bytes, size_t limit, std::string* why = nullptr,
                      XmlFault* fault = nullptr);

// Parses XML text into `doc` (which is cleared first), as the file's
// comment says: what is not well-formed, or not namespace-well-formed, is
// refused saying what and where; text the parser cannot read is told for
// what it is (a PDF document, UTF-16 or UTF-32 text, binary data; the
// readers take UTF-8 and the ASCII-based encodings a declaration names).
// Never throws. Results: true when it parsed and has a root element, with
// `notes` (when given) filled; false with `why` naming the fault and its
// line, or, for a text cut short, the element or tag it ends in, and
// `fault` its kind (`doc` then empty). `sink` hears of the elements down to
// its depth.
bool ParseXmlText(const std::string& bytes, CXmlTree& doc, std::string* why = nullptr, XmlFault* fault = nullptr,
                  const XmlElementSink* sink = nullptr, XmlDocumentNotes* notes = nullptr);

// Parses text that is UTF-8 whatever its declaration names: the files of
// the workstation and of the programs beside it, which their readers turn
// from the old code page into UTF-8 first. The namespace of its root,
// whichever it is, is the document's (its elements carry their local
// names). Otherwise as ParseXmlText.
bool ParseXmlUtf8Text(const std::string& text, CXmlTree& doc, std::string* why = nullptr,
                      const XmlElementSink* sink = nullptr);

// What bytes are instead of XML text the readers take: a PDF document,
// UTF-16 or UTF-32 text, EBCDIC text, binary data. Results: "" when they
// may be XML text; else the words, with `fault` (when given) its kind.
std::string ForeignXmlBytes(const std::string& bytes, XmlFault* fault = nullptr);

// Which reading of the old code page a file's bytes get first.
enum class CodePageRule {
    Utf8First,        // UTF-8 bytes are UTF-8 whatever the declaration says (the workstation's own files)
    DeclarationFirst, // a declaration naming GBK, GB2312 or GB18030 is believed (other programs' files)
};

// The text of a file of the workstation, or of a program beside it, as
// UTF-8 for ParseXmlUtf8Text: UTF-8 as it stands; the old code page
// converted (GBK, or GB18030 when declared) by `rule`, and whenever the
// bytes are not UTF-8. Results: true with `text`; false with `why` for
// bytes of a foreign kind (ForeignXmlBytes) or, `strict`, bytes that are
// neither UTF-8 nor of the code page (without `strict` such a byte reads
// as U+FFFD).
bool WorkstationXmlToUtf8(const std::string& bytes, std::string& text, std::string* why = nullptr,
                          CodePageRule rule = CodePageRule::Utf8First, bool strict = true);

// The bytes of the XML declaration at the text's start ("<?xml" and white
// space, up to its "?>"), a byte-order mark of UTF-8 before it counted; 0
// when the text begins with none (another processing instruction, such as
// "<?xml-stylesheet", is none).
size_t XmlDeclarationBytes(std::string_view text);

// Where a text that is not well-formed ends too early: "the document ends
// early: ..." naming the innermost element (or tag, comment, section) left
// open and its line; "" when every element it opens is closed, when it is
// malformed before its end (a wrong end tag, no markup at all), or when it
// nests deeper than the tree goes.
std::string DescribeEarlyEnd(std::string_view text);

// Loads an XML document: ReadXmlFileBytes, then ParseXmlText. Result: true
// when the document parsed; false with `why` saying why not.
bool LoadXmlFile(const std::string& path, CXmlTree& doc, size_t limit = kMaxAecgDocumentBytes,
                 std::string* why = nullptr, XmlFault* fault = nullptr);

// Results: true when the document's root element is "AnnotatedECG"; false
// with `why` naming the root it has.
bool IsAecgRoot(const CXmlTree& doc, std::string* why = nullptr);

// First child element of that name along a path of names; null when a step
// is missing.
XmlElement FollowPath(XmlElement from, std::initializer_list<const char*> names);

// The sequence sets of an aECG document (root / every component / every
// series / every component / every sequenceSet), in document order.
std::vector<XmlElement> AecgSequenceSets(XmlElement root);

// The character data of an element that holds only text. Results: true
// with `text` (a view of the tree's); false with `problem` saying, after
// "its digits ", what else it holds (an element, on its line).
bool ElementCharacterData(XmlElement element, std::string_view& text, std::string& problem);

// Edits of a document's text that leave the rest of it as written (spans
// from an XmlElementSink).
//
// Puts `inner` as the last content of the element that begins at
// `elementBegin` and whose end tag begins at `endTag`: on a line of its
// own, one step (four spaces) in from the element, when the end tag stands
// on its own line; else just before it.
void InsertBeforeEndTag(std::string& text, size_t elementBegin, size_t endTag, const std::string& inner);
// Takes the element at begin .. end out, with its line when it stood alone
// on one.
void EraseElement(std::string& text, size_t begin, size_t end);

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
