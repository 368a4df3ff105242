#pragma once

// What the aECG writer, readers and the integrity code share: the lead
// tables, the sample arithmetic, the guarded document load and a small XML
// writer that escapes everything it is given.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

// Channel order of the Wilson leads (18) and the Frank leads (3).
inline constexpr int kWilsonLeadCodeCount = 18;
inline constexpr int kFrankLeadCodeCount = 3;
extern const std::array<const char*, kWilsonLeadCodeCount> kWilsonLeadCodes;
extern const std::array<const char*, kFrankLeadCodeCount> kFrankLeadCodes;

// Result: the channel index of a Wilson (or Frank) lead code, -1 when the
// code is not in that table.
int WilsonLeadIndex(std::string_view code);
int FrankLeadIndex(std::string_view code);

// The control variables of a series that declare the filters its samples
// went through (ISO/IEEE 11073 MDC codes): a low-pass and a high-pass with
// their cut-off, a notch with its frequency, each a PQ value in Hz.
inline constexpr const char* kAecgLowPassFilterCode = "MDC_ECG_CTL_VBL_ATTR_FILTER_LOW_PASS";
inline constexpr const char* kAecgHighPassFilterCode = "MDC_ECG_CTL_VBL_ATTR_FILTER_HIGH_PASS";
inline constexpr const char* kAecgNotchFilterCode = "MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH";
inline constexpr const char* kAecgCutoffFrequencyCode = "MDC_ECG_CTL_VBL_ATTR_FILTER_CUTOFF_FREQ";
inline constexpr const char* kAecgNotchFrequencyCode = "MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH_FREQ";
inline constexpr const char* kMdcCodeSystem = "2.16.840.1.113883.6.24";

// Microvolts per count of the workstation's raw files, and counts per mV.
inline constexpr double kRawCountsPerMv = 444.44444444444446;
inline constexpr int kWilsonRawBaseline = 2048;

// Rounds half away from zero (1.5 gives 2, -1.5 gives -2).
long long RoundHalfAway(double value);
// The value clamped into the 16-bit range, after rounding.
int16_t SaturateToInt16(double value);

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
// stops at its element-depth limit). Text the parser cannot read is told
// for what it is: a PDF document, UTF-16 or UTF-32 text (the readers take
// UTF-8 and the ASCII-based encodings a declaration names), binary data.
// Results: true when it parsed and has a root element; false with `why`
// naming the error and its line, or, for a text cut short, the element or
// tag it ends in (the parser names only the line where the unclosed root
// began), and `fault` its kind.
bool ParseXmlText(const std::string& bytes, tinyxml2::XMLDocument& doc, std::string* why = nullptr,
                  XmlFault* fault = nullptr);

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

// The sequence sets of an aECG document's series (root / component /
// series / every component / sequenceSet), in document order.
std::vector<const tinyxml2::XMLElement*> AecgSequenceSets(const tinyxml2::XMLElement* root);

// The character data of an element as XML reads it: its text and CDATA
// pieces in order, comments skipped. Results: true with `text` (a view of
// the document's text when it is one piece, else of `joined`); false with
// `problem` saying, after "its digits ", what else it holds (an element,
// other markup), or that two pieces meet across comments where white
// space may have stood (the parser drops white space between two markups,
// so "1<!--a--> <!--b-->2" cannot be told from "1<!--a--><!--b-->2").
bool ElementCharacterData(const tinyxml2::XMLElement* element, std::string_view& text, std::string& joined,
                          std::string& problem);

// The 14-digit time stamp "YYYYMMDDhhmmss" of a time given by its fields.
std::string FormatAecgTime(int year, int month, int day, int hour, int minute, int second);

// An XML document written as text. Elements nest through Open/Close; text
// and attribute values are escaped (&, <, >, ", ') and characters XML 1.0
// cannot carry are dropped. Indented with four spaces like TinyXML-2's
// normal printing.
class CXmlWriter {
public:
    // Starts with `<?xml version="1.0" encoding="UTF-8"?>`.
    CXmlWriter();

    CXmlWriter& Open(std::string_view name);
    CXmlWriter& Attribute(std::string_view name, std::string_view value);
    // Text of the element opened last; the element then closes on one line.
    CXmlWriter& Text(std::string_view text);
    CXmlWriter& Close();
    // An element with attributes and no content: Open, the pairs, Close.
    CXmlWriter& Empty(std::string_view name,
                      std::initializer_list<std::pair<std::string_view, std::string_view>> attrs);
    // An element holding only text.
    CXmlWriter& TextElement(std::string_view name, std::string_view text);

    // Room for a document of about `bytes` (fresh pages cost a fault each).
    void Reserve(size_t bytes) { m_out.reserve(bytes); }
    // The document (all open elements closed); the writer is spent.
    std::string Finish();

    static void AppendEscaped(std::string& out, std::string_view text, bool attribute);

private:
    void EndStartTag(bool newline);
    void Indent(size_t depth);

    struct OpenElement {
        std::string name;
        bool hasChildren = false;
        bool hasText = false;
    };
    std::string m_out;
    std::vector<OpenElement> m_open;
    bool m_startTagOpen = false;
};
