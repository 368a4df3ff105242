#pragma once

// Reading the waveforms of an HL7 aECG document.

#include "workstation/core/SampleFilterRecord.h"

#include <cstdint>
#include <string>
#include <vector>

struct AecgLead {
    std::string code;             // "MDC_ECG_LEAD_V1" ...
    std::vector<int16_t> samples; // in the caller's units and baseline
};

// A sampling interval the sequence set declares: a time sequence's, or
// one given inside a lead's own sequence.
struct AecgIncrement {
    std::string written; // the value and its unit as written ("0.002 s")
    double rate_Hz = 0;  // 1 / interval (may exceed kMaxAecgRate); 0 when it is no usable interval
    std::string problem; // why it is none ("is no time interval", "is in a unit ..."); "" when usable
};

struct AecgWaveforms {
    int rate = 0;                          // samples per second of the last increment, rounded; 0 when it is none
    std::vector<AecgIncrement> increments; // every increment, in document order
    std::vector<AecgLead> leads;
    SampleFilters filters; // what the series declares its samples went through
    std::string problem;   // why the document was refused, naming the element
};

// Result codes of the readers.
inline constexpr int kAecgNotLoaded = -1;   // not readable, too large or not XML
inline constexpr int kAecgWrongRoot = -2;   // root is not AnnotatedECG
inline constexpr int kAecgNoSequences = -3; // no component/series/component/sequenceSet
inline constexpr int kAecgNoLeads = -4;     // no lead could be read
inline constexpr int kAecgBadValue = -5;    // a digit, origin, scale or unit that is no usable value
inline constexpr int kAecgNoMemory = -14;   // the memory to convert the document could not be had
inline constexpr int kAecgSetsApart = -19;  // sequence sets that begin at different times

// The highest sampling rate the import reads, in samples per second.
inline constexpr double kMaxAecgRate = 1e6;

// Reads every sequence set of the document's series (in document order,
// under the same rules). A lead sample is
// (digit x scale + origin) in microvolts (the units "uV", "mV", "V" and
// "nV" are honoured), then x gain + base, rounded
// half away from zero. Digits are whole decimal numbers separated by any
// XML white space, in the character data of the digits element (its text
// and CDATA pieces read as one text, comments skipped). The rate is
// 1 / increment rounded to the nearest whole number (unit "s", "ms" or
// "us"); a zero, negative or unreadable increment, or one of another unit
// or none, gives no rate, and one of more than kMaxAecgRate gives 0
// in `rate` while its exact rate is kept. Every increment met is kept with its exact rate, so a document
// of more than one rate, or of a rate that is no whole number, can be told
// from one of a single whole rate. Leads without a code are skipped. The series' filter control
// variables (low-pass and high-pass cut-off, notch frequency, in Hz) fill
// `filters`; one that cannot be read declares nothing.
// A document is refused whole (kAecgBadValue, `problem` naming the lead
// and element) when one of the 21 known leads lacks its digits, scale or
// origin or has no digit, when its digits hold an element or other markup
// besides text and comments, when a digit is no whole number or does not fit 64 bits, an
// origin or scale is not a finite number, a scale is 0 or negative, a unit
// is missing (none is taken of our choosing; the message names the
// declarations outside the document it refers to, which are not read) or
// no voltage, or a sample falls outside the 16-bit range: such a lead
// would otherwise import as a flat or clipped line without a word; and
// when a sequence holds twice what it may hold once (its digits, scale,
// origin, value, increment, head or code, or a component two sequences).
// Sequence sets whose time sequences begin at different times (a
// TIME_ABSOLUTE head, compared as the instant it names when it gives its
// zone, or a TIME_RELATIVE one after its series' start) are refused
// (kAecgSetsApart, `problem` naming the times): their leads would be taken
// as simultaneous; a relative head whose unit is missing or not read tells
// no time (kAecgBadValue, naming it).
// Result: 0 when at least one lead was read, else one of the codes above.
int ReadAecgLeads(const std::string& path, int base, double gain, AecgWaveforms& out);
// The same for a document already read (kAecgNotLoaded when it is not).
class CAecgDocument;
int ReadAecgLeads(const CAecgDocument& document, int base, double gain, AecgWaveforms& out);

// The lead codes of the document's sequence sets, in document order
// (sequences whose value is of type SLIST_PQ); none when it is not loaded.
std::vector<std::string> AecgLeadCodes(const CAecgDocument& document);

// The words for a result of the aECG import (the codes above and those of
// ImportAecgFile), for the user and the log.
std::string AecgImportResultText(int code);

// Writes one file per lead into `folder` (which ends in '/', and which the
// caller made private): the name is the lead code, the content the samples
// as 16-bit little-endian integers. Only the 21 lead codes of the Wilson and
// Frank tables name files; a lead with another code is counted in
// `leadCount` but gets no file, so the caller sees the mismatch. Results as
// ReadAecgLeads; `rate` and `leadCount` set.
int ReadAecgWaveforms(const std::string& path, const std::string& folder, int base, double gain, int* rate,
                      int* leadCount);
