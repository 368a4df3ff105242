/*
 * Supplies the lead code tables, sample rounding, time stamps and the XML writer used for aECG
 * documents. The writer appends straight to m_out, keeps the stack of unclosed elements in m_open
 * and notes in m_startTagOpen whether the last start tag still lacks its closing bracket. That
 * delay lets attributes follow Open and lets Close shorten an element without content. Calls that
 * do not fit the current state are ignored, not reported.
 */
#include "workstation/interchange/AecgCommon.h"

#include "platform/AtomicFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sys/stat.h>

// The position is the channel index, so the order must match the sample data: V3R, for example, is
// channel 12. BuildAecgDocument writes channel n under entry n.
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
    // Adding the half away from zero and then cutting towards it gives -1.5 - 0.5 = -2 and
    // floor(2.4 + 0.5) = 2. The result must fit a long long, as the cast does not check.
    return static_cast<long long>(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5));
}

int16_t SaturateToInt16(double value)
{
    // Only NaN differs from itself. It would fail both range tests below and reach the integer
    // cast, which is undefined for it.
    if (!(value == value))
        return 0;
    if (value >= 32767.0)
        return 32767;
    if (value <= -32768.0)
        return -32768;
    return static_cast<int16_t>(RoundHalfAway(value));
}

std::string FormatAecgTime(int year, int month, int day, int hour, int minute, int second)
{
    char text[32];
    // Zero padding keeps the fields at fixed places: 5 March 2024, 07:08:09 gives 20240305070809.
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
    // A line break is added only before a child element; before text it would become part of the
    // content.
    if (newline)
        m_out += '\n';
    m_startTagOpen = false;
}

CXmlWriter& CXmlWriter::Open(std::string_view name)
{
    // The parent's start tag has to be completed before the child is written, and hasChildren
    // later tells Close to indent the parent's end tag.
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
    // Text after a child element is dropped, because the indentation around children would mix
    // with it.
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
    // A start tag still open means that neither text nor a child was written, so the element ends
    // as a self-closing tag.
    if (m_startTagOpen) {
        m_out += "/>\n";
        m_startTagOpen = false;
        return *this;
    }
    // The element is already popped, so the stack size is its own depth and the end tag lines up
    // with its start tag.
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
        // The unsigned type matters: bytes of UTF-8 sequences are 0x80 or more and would be
        // negative in a signed char, so they would count as control characters.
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
            // XML parsers turn raw tabs and line breaks in attributes into spaces; a numeric
            // reference such as &#9; for a tab survives.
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
