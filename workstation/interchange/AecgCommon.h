#pragma once

// What the aECG writer, readers and the integrity code share: the lead
// tables, the sample arithmetic, the guarded document load (aecg/XmlText.h)
// and a small XML writer that escapes everything it is given.

#include "aecg/XmlText.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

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
