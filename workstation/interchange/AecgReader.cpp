#include "workstation/interchange/AecgReader.h"

#include "aecg/Hl7Time.h"
#include "platform/AtomicFile.h"
#include "workstation/interchange/AecgCommon.h"
#include "workstation/interchange/AecgDocument.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_set>

namespace {

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Microvolts per unit of a physical-quantity unit; 0 for a unit we cannot
// take (a missing one is told apart by the caller).
double MicrovoltsPer(const char* unit)
{
    if (!unit)
        return 0.0;
    if (std::strcmp(unit, "uV") == 0)
        return 1.0;
    if (std::strcmp(unit, "mV") == 0)
        return 1000.0;
    if (std::strcmp(unit, "V") == 0)
        return 1e6;
    if (std::strcmp(unit, "nV") == 0)
        return 1e-3;
    return 0.0;
}

// A decimal number as a physical quantity's value is written: a sign, digits
// with a decimal point, an exponent; no hexadecimal, no infinity or NaN,
// one sign only.
bool IsDecimalNumber(std::string_view text)
{
    size_t k = 0;
    if (k < text.size() && (text[k] == '+' || text[k] == '-'))
        ++k;
    const auto digits = [&] {
        const size_t from = k;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9')
            ++k;
        return k - from;
    };
    size_t mantissa = digits();
    if (k < text.size() && text[k] == '.') {
        ++k;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
        ++k;
        if (k < text.size() && (text[k] == '+' || text[k] == '-'))
            ++k;
        if (digits() == 0)
            return false;
    }
    return k == text.size();
}

bool ReadDouble(const XmlElement element, double& value)
{
    const char* text = element ? element.Attribute("value") : nullptr;
    if (!text || !IsDecimalNumber(text))
        return false;
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(value);
}

// Seconds per unit of a time unit; 0 for a unit we cannot take (a missing
// one is told apart by the caller).
double SecondsPer(const char* unit)
{
    if (!unit)
        return 0.0;
    if (std::strcmp(unit, "s") == 0)
        return 1.0;
    if (std::strcmp(unit, "ms") == 0)
        return 1e-3;
    if (std::strcmp(unit, "us") == 0)
        return 1e-6;
    return 0.0;
}

bool HasUnit(const XmlElement element)
{
    const char* unit = element.Attribute("unit");
    return unit && *unit;
}

// Why a value without a unit is not read: no unit is taken of the import's
// own choosing (HL7's default is "1", no unit of time or voltage), and one
// the document declares outside itself is not read.
std::string NoUnit(const std::string& outside)
{
    return outside.empty() ? "has no unit (the import takes no unit of its own choosing)"
                           : "has no unit in the document, and the declarations it refers to outside itself (" +
                                 outside + "), which the import does not read, may give it one";
}

// Samples per second an increment element gives, exactly (infinity for
// an interval too short to divide by); 0 when it gives none, with `why`
// saying why.
double ExactRateOf(const XmlElement increment, const std::string& outside, std::string* why = nullptr)
{
    double step = 0;
    if (!HasUnit(increment)) {
        if (why)
            *why = NoUnit(outside);
        return 0;
    }
    const double unit = SecondsPer(increment.Attribute("unit"));
    if (unit == 0) {
        if (why)
            *why = "is in a unit the import does not read (it reads s, ms and us)";
        return 0;
    }
    if (!ReadDouble(increment, step) || step <= 0) {
        if (why)
            *why = "is no time interval";
        return 0;
    }
    const double rate = 1.0 / (step * unit);
    return std::isnan(rate) ? 0 : rate;
}

// An exact rate rounded to whole samples per second; 0 for none or one
// above kMaxAecgRate.
int RateOf(double rate)
{
    if (rate < 0.5 || rate > kMaxAecgRate)
        return 0;
    return static_cast<int>(RoundHalfAway(rate));
}

// An increment as written: its value and unit, cut to a readable length.
std::string WrittenIncrement(const XmlElement increment)
{
    const char* value = increment.Attribute("value");
    const char* unit = increment.Attribute("unit");
    std::string text = value ? std::string(value).substr(0, 24) : std::string("(no value)");
    if (unit && *unit)
        text.append(" ").append(std::string(unit).substr(0, 8));
    return text;
}

// Reads one lead's digits. Results: true with the samples; false with
// `problem` saying which digit is wrong.
bool ReadDigits(std::string_view text, double scale, double origin, double gain, int base, std::vector<int16_t>& out,
                std::string& problem)
{
    // Counted first: a vector grown sample by sample ends up to twice the
    // size of its samples.
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (!IsXmlSpace(text[i]) && (i == 0 || IsXmlSpace(text[i - 1])))
            ++count;
    out.reserve(out.size() + count);
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        while (p < end && IsXmlSpace(*p))
            ++p;
        if (p == end)
            break;
        const char* pieceEnd = p;
        while (pieceEnd < end && !IsXmlSpace(*pieceEnd))
            ++pieceEnd;
        // Words made only for a refusal, not for each of a recording's digits.
        const auto where = [&] {
            return "digit " + std::to_string(out.size() + 1) + " (\"" +
                   std::string(p, std::min<size_t>(static_cast<size_t>(pieceEnd - p), 24)) + "\")";
        };
        long long digit = 0;
        // One sign: "+-5" is no number.
        const char* first = *p == '+' && p + 1 < pieceEnd && p[1] != '-' ? p + 1 : p;
        const auto [last, error] = std::from_chars(first, pieceEnd, digit);
        if (error == std::errc::result_out_of_range) {
            problem = where() + " is too large";
            return false;
        }
        if (error != std::errc() || last != pieceEnd) {
            problem = where() + " is not a whole number";
            return false;
        }
        const double value = (static_cast<double>(digit) * scale + origin) * gain + base;
        if (!(value > -32768.5 && value < 32767.5)) {
            problem = where() + " gives a sample outside the recordable range";
            return false;
        }
        out.push_back(static_cast<int16_t>(RoundHalfAway(value)));
        p = pieceEnd;
    }
    return true;
}

// A number of hertz from a control variable's value; 0 when it gives none.
double HertzOf(const XmlElement value)
{
    double hz = 0;
    if (!ReadDouble(value, hz) || hz <= 0)
        return 0;
    // A frequency without its unit declares nothing.
    const char* unit = value.Attribute("unit");
    if (unit && std::strcmp(unit, "Hz") == 0)
        return hz;
    return unit && std::strcmp(unit, "kHz") == 0 ? hz * 1000 : 0;
}

// The filters the series' control variables declare.
SampleFilters DeclaredFilters(const XmlElement series)
{
    SampleFilters filters;
    if (!series)
        return filters;
    for (XmlElement outer = series.FirstChildElement("controlVariable"); outer;
         outer = outer.NextSiblingElement("controlVariable")) {
        const XmlElement filter = outer.FirstChildElement("controlVariable");
        const XmlElement code = filter ? filter.FirstChildElement("code") : XmlElement();
        const char* kind = code ? code.Attribute("code") : nullptr;
        if (!kind)
            continue;
        const bool notch = std::strcmp(kind, kAecgNotchFilterCode) == 0;
        const char* wanted = notch ? kAecgNotchFrequencyCode : kAecgCutoffFrequencyCode;
        double hz = 0;
        for (XmlElement part = filter.FirstChildElement("component"); part && hz == 0;
             part = part.NextSiblingElement("component")) {
            const XmlElement variable = part.FirstChildElement("controlVariable");
            const XmlElement partCode = variable ? variable.FirstChildElement("code") : XmlElement();
            const char* name = partCode ? partCode.Attribute("code") : nullptr;
            if (name && std::strcmp(name, wanted) == 0)
                hz = HertzOf(variable.FirstChildElement("value"));
        }
        if (std::strcmp(kind, kAecgLowPassFilterCode) == 0)
            filters.lowPassHz = hz;
        else if (std::strcmp(kind, kAecgHighPassFilterCode) == 0)
            filters.highPassHz = hz;
        else if (notch)
            filters.notchHz = hz;
    }
    return filters;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A time stamp of HL7 that names a time (WhyNoTime) in one form for
// comparing: its date and time to the second (a time to the day, hour or
// minute stands for its first second), its fraction without trailing
// zeros, and, for a time that gives its zone (+HHMM or -HHMM), the instant
// it names in UTC marked "Z": two writings of one instant compare equal. A
// time without a zone keeps none; what follows the time that is no zone
// stays as written.
std::string ComparableTime(std::string_view written)
{
    size_t k = 0;
    while (k < written.size() && k < 14 && IsDigit(written[k]))
        ++k;
    if (k < 4)
        return std::string(written);
    static constexpr std::string_view kFirst = "00000101000000"; // month 1, day 1, 00:00:00
    std::string time = std::string(written.substr(0, k)) + std::string(kFirst.substr(k));
    std::string fraction;
    if (k < written.size() && written[k] == '.') {
        ++k;
        while (k < written.size() && IsDigit(written[k]))
            fraction += written[k++];
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
    }
    const std::string_view rest = written.substr(k);
    const bool zoned =
        rest.size() == 5 && (rest[0] == '+' || rest[0] == '-') && std::all_of(rest.begin() + 1, rest.end(), IsDigit);
    if (!zoned)
        return time + "." + fraction + std::string(rest);
    const auto field = [&](std::string_view text, size_t at, size_t n) {
        int value = 0;
        for (size_t i = at; i < at + n; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    std::tm tm {};
    tm.tm_year = field(time, 0, 4) - 1900;
    tm.tm_mon = field(time, 4, 2) - 1;
    tm.tm_mday = field(time, 6, 2);
    tm.tm_hour = field(time, 8, 2);
    tm.tm_min = field(time, 10, 2);
    tm.tm_sec = field(time, 12, 2);
    const int offset = (rest[0] == '-' ? -1 : 1) * (field(rest, 1, 2) * 3600 + field(rest, 3, 2) * 60);
    const std::time_t utc = timegm(&tm) - offset;
    std::tm out {};
    char text[32];
    if (!gmtime_r(&utc, &out) || std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", out.tm_year + 1900,
                                               out.tm_mon + 1, out.tm_mday, out.tm_hour, out.tm_min, out.tm_sec) != 14)
        return time + "." + fraction + std::string(rest);
    return std::string(text) + "." + fraction + "Z";
}

// A comparable time `seconds` after a time stamp of HL7 (ComparableTime's
// form); "" when the stamp has no date and time to the second.
std::string TimeAfter(const std::string& comparable, double seconds)
{
    // Past some thousands of years an offset names no time of a recording.
    if (comparable.size() < 15 || comparable[14] != '.' || !(std::fabs(seconds) < 1e11))
        return {};
    std::tm tm {};
    const auto field = [&](size_t at, size_t n) { return std::atoi(comparable.substr(at, n).c_str()); };
    tm.tm_year = field(0, 4) - 1900;
    tm.tm_mon = field(4, 2) - 1;
    tm.tm_mday = field(6, 2);
    tm.tm_hour = field(8, 2);
    tm.tm_min = field(10, 2);
    tm.tm_sec = field(12, 2);
    size_t k = 15;
    std::string fraction;
    while (k < comparable.size() && comparable[k] >= '0' && comparable[k] <= '9')
        fraction += comparable[k++];
    const std::string zone = comparable.substr(k);
    // Kept in whole microseconds: the sum of the stamp's fraction and the
    // offset, exact for every offset written to the microsecond.
    const long long micros =
        std::llround((std::atof(("0." + fraction + "0").c_str()) + seconds) * 1e6) + 1000000LL * timegm(&tm);
    long long whole = micros / 1000000;
    long long part = micros % 1000000;
    if (part < 0)
        part += 1000000, --whole;
    const std::time_t t = static_cast<std::time_t>(whole);
    std::tm out {};
    if (!gmtime_r(&t, &out))
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d.%06lld", out.tm_year + 1900, out.tm_mon + 1, out.tm_mday,
                  out.tm_hour, out.tm_min, out.tm_sec, part);
    std::string time = text;
    while (time.back() == '0')
        time.pop_back();
    return time + zone;
}

// Seconds per unit of a relative head's unit, which may be a longer one
// than an increment's (a set that begins minutes into its series); 0 for
// a unit we cannot take.
double HeadSecondsPer(const char* unit)
{
    if (unit && std::strcmp(unit, "min") == 0)
        return 60.0;
    if (unit && std::strcmp(unit, "h") == 0)
        return 3600.0;
    return SecondsPer(unit);
}

// The starts a refusal names at most; the others are counted.
constexpr size_t kNamedStarts = 6;

// Sequence sets that begin at different times are not one recording's
// leads side by side. A set begins at its time sequence's head: an
// absolute time (compared as the instant it names), or (TIME_RELATIVE) a
// time after its series' start (series/effectiveTime/low). Results: 0 when
// every set that gives a start gives the same one (or there is one set);
// kAecgSetsApart with `said` naming the starts, each with its set; or
// kAecgBadValue with `said` naming a head that tells no time: an absolute
// one or a series' start that names no time (WhyNoTime), a relative one
// that is no number or whose unit is missing or not read (`outside` as
// for NoUnit).
int SetsApart(const std::vector<XmlElement>& sets, const std::string& outside, std::string& said)
{
    said.clear();
    std::vector<std::string> named; // the first starts, as written with their sets
    std::unordered_set<std::string> distinct;
    distinct.reserve(sets.size());
    for (size_t k = 0; k < sets.size(); ++k)
        for (XmlElement component = sets[k].FirstChildElement("component"); component;
             component = component.NextSiblingElement("component")) {
            const XmlElement code = FollowPath(component, {"sequence", "code"});
            const XmlElement head = FollowPath(component, {"sequence", "value", "head"});
            const char* name = code ? code.Attribute("code") : nullptr;
            const char* value = head ? head.Attribute("value") : nullptr;
            if (!name || !value)
                continue;
            const bool absolute = std::strcmp(name, "TIME_ABSOLUTE") == 0;
            if (!absolute && std::strcmp(name, "TIME_RELATIVE") != 0)
                continue;
            // Words made only for a refusal, not for each of many sets.
            const auto sequence = [&] {
                return std::string("the time sequence ") + name + " of sequence set " + std::to_string(k + 1) +
                       ": its head \"";
            };
            std::string comparable;
            std::string shown(std::string_view(value).substr(0, 40));
            if (absolute) {
                if (std::string why = WhyNoTime(value); !why.empty()) {
                    said = sequence() + shown + "\" names no time: " + why;
                    return kAecgBadValue;
                }
                comparable = ComparableTime(value);
            } else {
                const char* unit = head.Attribute("unit");
                const double per = HeadSecondsPer(unit);
                if (!HasUnit(head) || per == 0) {
                    said = sequence() + shown + (HasUnit(head) ? " " + std::string(unit).substr(0, 8) : "") + "\" " +
                           (HasUnit(head) ? "is in a unit the import does not read (it reads s, ms, us, min and h)"
                                          : NoUnit(outside) + " (value/head)");
                    return kAecgBadValue;
                }
                shown += " " + std::string(unit).substr(0, 8);
                double offset = 0;
                if (!ReadDouble(head, offset)) {
                    said = sequence() + shown + "\" is no time after its series' start";
                    return kAecgBadValue;
                }
                // The series of the set: set / component / series.
                const XmlElement holder = sets[k].Parent();
                const XmlElement series = holder ? holder.Parent() : XmlElement();
                const XmlElement low = FollowPath(series, {"effectiveTime", "low"});
                const char* start = low ? low.Attribute("value") : nullptr;
                if (start) {
                    if (std::string why = WhyNoTime(start); !why.empty()) {
                        said = sequence() + shown + "\" counts from the series' start \"" +
                               std::string(start).substr(0, 40) + "\" (effectiveTime/low), which names no time: " + why;
                        return kAecgBadValue;
                    }
                    comparable = TimeAfter(ComparableTime(start), offset * per);
                }
                shown += " after the series' start";
                if (comparable.empty()) {
                    char seconds[40];
                    std::snprintf(seconds, sizeof seconds, "%.9g", offset * per);
                    comparable = std::string("+") + seconds;
                }
            }
            // Each start is looked up once: a document of many sets costs
            // the time of its sets, not of their pairs.
            if (distinct.insert(std::move(comparable)).second && named.size() < kNamedStarts)
                named.push_back(shown + " (sequence set " + std::to_string(k + 1) + ")");
            break;
        }
    if (distinct.size() < 2)
        return 0;
    for (size_t k = 0; k < named.size(); ++k)
        said += (k == 0 ? "" : k + 1 == named.size() && named.size() == distinct.size() ? " and " : ", ") + named[k];
    if (distinct.size() > named.size())
        said += " and " + std::to_string(distinct.size() - named.size()) + " more";
    return kAecgSetsApart;
}

// The first of `names` that `parent` holds twice; nullptr for none.
const char* HeldTwice(const XmlElement parent, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (const XmlElement first = parent.FirstChildElement(name); first && first.NextSiblingElement(name))
            return name;
    return nullptr;
}

// A sequence of a set that holds an element twice that it may hold once
// (two sequences in a component, two values, two digits ...): "" when
// none does; else what it holds, naming the sequence.
std::string TwiceInASequence(const std::vector<XmlElement>& sets)
{
    for (size_t k = 0; k < sets.size(); ++k)
        for (XmlElement component = sets[k].FirstChildElement("component"); component;
             component = component.NextSiblingElement("component")) {
            const XmlElement sequence = component.FirstChildElement("sequence");
            const XmlElement value = sequence ? sequence.FirstChildElement("value") : XmlElement();
            const char* twice = HeldTwice(component, {"sequence"});
            std::string path = twice ? "component/sequence" : "";
            if (!twice && sequence && (twice = HeldTwice(sequence, {"value", "code"})))
                path = std::string("sequence/") + twice;
            if (!twice && value && (twice = HeldTwice(value, {"digits", "scale", "origin", "increment", "head"})))
                path = std::string("value/") + twice;
            if (!twice)
                continue;
            const XmlElement code = sequence ? sequence.FirstChildElement("code") : XmlElement();
            const char* name = code ? code.Attribute("code") : nullptr;
            const std::string which =
                name && *name ? std::string(name).substr(0, 40) : "sequence of sequence set " + std::to_string(k + 1);
            const std::string kind = std::string_view(which).starts_with("TIME_") ? "the time sequence " : "lead ";
            return kind + which + ": it holds <" + twice + "> twice (" + path + "), where it may hold one";
        }
    return {};
}

} // namespace

int ReadAecgLeads(const std::string& path, int base, double gain, AecgWaveforms& out)
{
    CAecgDocument document;
    document.Load(path);
    return ReadAecgLeads(document, base, gain, out);
}

int ReadAecgLeads(const CAecgDocument& document, int base, double gain, AecgWaveforms& out)
{
    out = {};
    if (!document.IsLoaded()) {
        out.problem = document.Problem();
        return kAecgNotLoaded;
    }
    const XmlElement root = document.Xml().RootElement();
    if (std::strcmp(root.Name(), "AnnotatedECG") != 0)
        return kAecgWrongRoot;
    const XmlElement series = FollowPath(root, {"component", "series"});
    const std::vector<XmlElement> sets = AecgSequenceSets(root);
    if (sets.empty())
        return kAecgNoSequences;
    out.filters = DeclaredFilters(series);
    const auto refuse = [&](const std::string& lead, const std::string& what) {
        out.leads.clear();
        out.problem = "lead " + lead + ": " + what;
        return kAecgBadValue;
    };
    const std::string& outside = document.OutsideDeclarations();
    if (const int r = SetsApart(sets, outside, out.problem); r != 0)
        return r;
    if (std::string twice = TwiceInASequence(sets); !twice.empty()) {
        out.problem = twice;
        return kAecgBadValue;
    }
    // Every sequence set of the series is read under the same rules: the
    // leads of a second set are part of the recording.
    for (const XmlElement set : sets)
        for (XmlElement component = set.FirstChildElement("component"); component;
             component = component.NextSiblingElement("component")) {
            const XmlElement sequence = component.FirstChildElement("sequence");
            const XmlElement value = sequence ? sequence.FirstChildElement("value") : XmlElement();
            if (!value)
                continue;
            if (const XmlElement increment = value.FirstChildElement("increment")) {
                AecgIncrement written {WrittenIncrement(increment), 0, {}};
                written.rate_Hz = ExactRateOf(increment, outside, &written.problem);
                out.rate = RateOf(written.rate_Hz);
                out.increments.push_back(std::move(written));
            }
            const XmlElement origin = value.FirstChildElement("origin");
            const XmlElement scale = value.FirstChildElement("scale");
            const XmlElement digits = value.FirstChildElement("digits");
            const XmlElement code = sequence.FirstChildElement("code");
            const char* codeText = code ? code.Attribute("code") : nullptr;
            const bool known = codeText && (WilsonLeadIndex(codeText) >= 0 || FrankLeadIndex(codeText) >= 0);
            // A lead we take that lacks a part would leave the document a
            // lead short, and the reason would name only the count.
            if (known && (!digits || !scale || !origin))
                return refuse(codeText, !digits  ? "it has no digits (value/digits)"
                                        : !scale ? "it has no scale (value/scale)"
                                                 : "it has no origin (value/origin)");
            if (!origin || !scale || !digits)
                continue;
            if (!codeText || !*codeText)
                continue;
            const std::string lead = std::string(codeText).substr(0, 40);
            double originValue = 0, scaleValue = 0;
            if (!ReadDouble(origin, originValue))
                return refuse(lead, "the origin is not a finite number");
            if (!ReadDouble(scale, scaleValue))
                return refuse(lead, "the scale is not a finite number");
            if (scaleValue <= 0)
                return refuse(lead, "the scale is " + std::string(scale.Attribute("value")) + ", not above 0");
            // A voltage without its unit would be taken in one of our
            // choosing: a scale of "0.001" meant in mV, a flat line.
            if (!HasUnit(origin))
                return refuse(lead, "the origin (value/origin) " + NoUnit(outside));
            if (!HasUnit(scale))
                return refuse(lead, "the scale (value/scale) " + NoUnit(outside));
            const double originUnit = MicrovoltsPer(origin.Attribute("unit"));
            const double scaleUnit = MicrovoltsPer(scale.Attribute("unit"));
            if (originUnit == 0)
                return refuse(lead, "the origin's unit is no voltage");
            if (scaleUnit == 0)
                return refuse(lead, "the scale's unit is no voltage");
            AecgLead sequenceLead;
            sequenceLead.code = codeText;
            std::string problem;
            std::string_view text;
            if (!ElementCharacterData(digits, text, problem))
                return refuse(lead, "its digits " + problem);
            if (!ReadDigits(text, scaleValue * scaleUnit, originValue * originUnit, gain, base, sequenceLead.samples,
                            problem))
                return refuse(lead, problem);
            if (sequenceLead.samples.empty())
                return refuse(lead, "its digits are empty");
            out.leads.push_back(std::move(sequenceLead));
        }
    return out.leads.empty() ? kAecgNoLeads : 0;
}

std::vector<std::string> AecgLeadCodes(const CAecgDocument& document)
{
    std::vector<std::string> codes;
    if (!document.IsLoaded())
        return codes;
    for (const XmlElement set : AecgSequenceSets(document.Xml().RootElement()))
        for (XmlElement component = set.FirstChildElement("component"); component;
             component = component.NextSiblingElement("component")) {
            const XmlElement sequence = component.FirstChildElement("sequence");
            const XmlElement value = sequence ? sequence.FirstChildElement("value") : XmlElement();
            const char* type = value ? value.Attribute("xsi:type") : nullptr;
            const XmlElement code = sequence ? sequence.FirstChildElement("code") : XmlElement();
            const char* text = code ? code.Attribute("code") : nullptr;
            if (type && std::strcmp(type, "SLIST_PQ") == 0 && text)
                codes.emplace_back(std::string(text).substr(0, 40));
        }
    return codes;
}

std::string AecgImportResultText(int code)
{
    switch (code) {
    case 0:
        return "converted";
    case kAecgNotLoaded:
        return "the file cannot be read as an XML document";
    case kAecgWrongRoot:
        return "the document is no HL7 aECG (its root element is not AnnotatedECG)";
    case kAecgNoSequences:
        return "the document holds no sequence set (component/series/component/sequenceSet)";
    case kAecgNoLeads:
        return "the document holds no lead with a code, origin, scale and digits";
    case kAecgBadValue:
        return "a lead of the document lacks a part or holds a wrong value";
    case kAecgSetsApart:
        return "the document's sequence sets begin at different times";
    case -11:
        return "a lead code is not one of the 21 known leads, or a lead is given twice";
    case -12:
        return "the document gives no sampling rate (no usable increment)";
    case -13:
        return "the document's sampling rate gives a recording too long to convert";
    case -15:
        return "the document's leads are sampled at more than one rate";
    case -16:
        return "the document's sampling rate is no whole number of samples per second";
    case -17:
        return "the document's leads are of unequal length";
    case -18:
        return "the document's sampling rate is above the highest the import reads";
    case kAecgNoMemory:
        return "there is not enough memory to convert the document";
    case -32:
        return "the ECG sample file could not be written";
    case -52:
        return "the VCG sample file could not be written";
    default:
        return "the conversion failed (" + std::to_string(code) + ")";
    }
}

int ReadAecgWaveforms(const std::string& path, const std::string& folder, int base, double gain, int* rate,
                      int* leadCount)
{
    AecgWaveforms waves;
    const int result = ReadAecgLeads(path, base, gain, waves);
    if (rate)
        *rate = waves.rate;
    if (leadCount)
        *leadCount = 0;
    if (result != 0)
        return result;
    int written = 0;
    for (const AecgLead& lead : waves.leads) {
        if (WilsonLeadIndex(lead.code) < 0 && FrankLeadIndex(lead.code) < 0) {
            ++written; // counted, never a file: the caller refuses the document
            continue;
        }
        std::string bytes(lead.samples.size() * 2, '\0');
        for (size_t i = 0; i < lead.samples.size(); ++i) {
            const uint16_t v = static_cast<uint16_t>(lead.samples[i]);
            bytes[2 * i] = static_cast<char>(v & 0xFF);
            bytes[2 * i + 1] = static_cast<char>(v >> 8);
        }
        if (WriteFileAtomically(folder + lead.code, bytes, nullptr, 0600))
            ++written;
    }
    if (leadCount)
        *leadCount = written;
    return written > 0 ? 0 : kAecgNoLeads;
}
