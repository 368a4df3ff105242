/*
 * Turns a case record and its raw sample file into one XML document, held in memory until it is
 * complete and then printed to disk in a single pass. WriteAecgFile drives the steps in a fixed
 * order: duration, samples, check time, tree, integrity code, print. The code is computed over
 * views into the lead text that the tree itself owns, so the tree must stay alive and those texts
 * unchanged until the code is made. The stop callback reaches both long steps, formatting the
 * leads and printing. Two further entry points compute or store the code for a document already
 * saved, with the same key and time rule.
 */
#include "casefetch/AecgWriter.h"

#include "aecg/Hl7Time.h"

#include <tinyxml2.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "aecg/AecgIntegrity.h"
#include "casefetch/CaseList.h"

namespace casefetch {

namespace {

// Indexed by a sample's position within its frame, so the order here must match the interleaving
// of the sample file.
constexpr const char* kLeadCodes[12] = {"MDC_ECG_LEAD_I",   "MDC_ECG_LEAD_II",  "MDC_ECG_LEAD_III", "MDC_ECG_LEAD_AVR",
                                        "MDC_ECG_LEAD_AVL", "MDC_ECG_LEAD_AVF", "MDC_ECG_LEAD_V1",  "MDC_ECG_LEAD_V2",
                                        "MDC_ECG_LEAD_V3",  "MDC_ECG_LEAD_V4",  "MDC_ECG_LEAD_V5",  "MDC_ECG_LEAD_V6"};

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Appends at the end of the parent, so the order of calls is the order of elements in the
// document. The document owns the element; callers never delete it.
XMLElement* Child(XMLDocument& document, XMLElement* parent, const char* name)
{
    XMLElement* element = document.NewElement(name);
    parent->InsertEndChild(element);
    return element;
}

// Returns the new element so a caller can add to it, as the lead and CPT-4 codes do with
// codeSystemName.
XMLElement* Coded(XMLDocument& document, XMLElement* parent, const char* code, const char* system)
{
    XMLElement* element = Child(document, parent, "code");
    element->SetAttribute("code", code);
    element->SetAttribute("codeSystem", system);
    return element;
}

void EffectiveTime(XMLDocument& document, XMLElement* parent, const std::string& start, const std::string& end)
{
    XMLElement* time = Child(document, parent, "effectiveTime");
    Child(document, time, "low")->SetAttribute("value", start.c_str());
    Child(document, time, "high")->SetAttribute("value", end.c_str());
}

std::string NewUuid()
{
    uuid_t id;
    uuid_generate(id);
    // 36 characters of UUID text plus the terminating zero.
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}

void WriteSubjectElement(XMLDocument& document, XMLElement* parent, const CaseRecord& record)
{
    XMLElement* timepoint = Child(document, parent, "timepointEvent");
    XMLElement* assignment = Child(document, Child(document, timepoint, "componentOf"), "subjectAssignment");
    XMLElement* trialSubject = Child(document, Child(document, assignment, "subject"), "trialSubject");
    XMLElement* id = Child(document, trialSubject, "id");
    id->SetAttribute("root", "2.16.840.1.113883.3.55");
    id->SetAttribute("extension", "SUBJ_1");
    Coded(document, trialSubject, "SCREENING", "2.16.840.1.113883.5.111");
    XMLElement* person = Child(document, trialSubject, "subjectDemographicPerson");
    XMLElement* name = Child(document, person, "name");
    // With no name text the name element stays in the document, empty.
    if (const std::string text = XmlText(record.fields[kFieldName]); !text.empty())
        name->SetText(text.c_str());
    const std::string& sex = record.fields[kFieldSex];
    XMLElement* gender = Child(document, person, "administrativeGenderCode");
    // Only the first character counts: '1' gives M, '2' gives F, and anything else, an empty field
    // included, gives an empty code. The empty test comes first so that sex[0] is read only when
    // there is one.
    gender->SetAttribute("code", !sex.empty() && sex[0] == '1' ? "M" : !sex.empty() && sex[0] == '2' ? "F" : "");
    gender->SetAttribute("codeSystem", "2.16.840.1.113883.5.1");
    Child(document, person, "birthTime");
    Child(document, person, "raceCode");
    // The HL7 schema requires the trial a subject is assigned to.
    XMLElement* trial = Child(document, Child(document, assignment, "componentOf"), "clinicalTrial");
    XMLElement* trialId = Child(document, trial, "id");
    trialId->SetAttribute("root", "2.16.840.1.113883.3.55");
    trialId->SetAttribute("extension", "TRIAL_1");
}

// Samples of a lead formatted between two asks of the stop.
constexpr size_t kSamplesPerStopCheck = 65536;

// Results: false when a part could not be made or `stopped` said so;
// `leadDigits` the digits of each lead as the document holds them.
bool WriteRhythmSeries(XMLDocument& document, XMLElement* root, const std::vector<int16_t>& samples, int leads,
                       const std::string& start, const std::string& end, const StopCheck& stopped,
                       std::vector<std::string_view>& leadDigits)
{
    // Guards both the division by leads below and the index into kLeadCodes.
    if (leads < 1 || leads > 12)
        return false;
    XMLElement* series = Child(document, Child(document, root, "component"), "series");
    Coded(document, series, "RHYTHM", "2.16.840.1.113883.5.4");
    EffectiveTime(document, series, start, end);
    XMLElement* set = Child(document, Child(document, series, "component"), "sequenceSet");
    XMLElement* timeSequence = Child(document, Child(document, set, "component"), "sequence");
    Coded(document, timeSequence, "TIME_ABSOLUTE", "2.16.840.1.113883.5.4");
    XMLElement* timeValue = Child(document, timeSequence, "value");
    // A generated list: instead of one time per sample it holds the start and a step. The 0.001 s
    // step fits only 1000 Hz data, the rate WriteAecgFile also passes to RecordDurationMs.
    timeValue->SetAttribute("xsi:type", "GLIST_TS");
    Child(document, timeValue, "head")->SetAttribute("value", start.c_str());
    XMLElement* increment = Child(document, timeValue, "increment");
    increment->SetAttribute("value", "0.001");
    increment->SetAttribute("unit", "s");
    // Rounds down, so an unfinished last frame is dropped: 25 samples of 12 leads give 2 per lead
    // and the 25th is not written.
    const size_t perLead = samples.size() / static_cast<size_t>(leads);
    std::string digits;
    for (int lead = 0; lead < leads; ++lead) {
        XMLElement* sequence = Child(document, Child(document, set, "component"), "sequence");
        XMLElement* code = Coded(document, sequence, kLeadCodes[lead], "2.16.840.1.113883.6.24");
        code->SetAttribute("codeSystemName", "MDC");
        XMLElement* value = Child(document, sequence, "value");
        // A reader gets each value as origin + scale x digit. The digits are already microvolts,
        // hence origin 0 and scale 1.
        value->SetAttribute("xsi:type", "SLIST_PQ");
        XMLElement* origin = Child(document, value, "origin");
        origin->SetAttribute("value", "0");
        origin->SetAttribute("unit", "uV");
        XMLElement* scale = Child(document, value, "scale");
        scale->SetAttribute("value", "1");
        scale->SetAttribute("unit", "uV");
        digits.clear();
        // Room for about four characters and a space per sample; a guess to spare reallocations,
        // as the string still grows when values are longer.
        digits.reserve(perLead * 5);
        for (size_t i = 0; i < perLead; ++i) {
            // An empty StopCheck is allowed and must not be called, so it is tested first. As i
            // starts at 0, the stop is asked at the start of each lead and then every 65536
            // samples.
            if (i % kSamplesPerStopCheck == 0 && stopped && stopped())
                return false;
            // Samples are interleaved by frame, so lead 1 of frame 3 with 12 leads is at 1 + 3 x
            // 12 = 37. The factor is 1000 / 400 = 2.5 uV per unit above mid-scale: 2148 gives 100
            // x 2.5 = 250.
            double uV =
                (samples[static_cast<size_t>(lead) + i * static_cast<size_t>(leads)] - 2048) * 1000.0 / (40 / 0.1);
            char number[16];
            const auto written = std::to_chars(number, number + sizeof number, static_cast<int>(uV + 0.5));
            if (i)
                digits += ' ';
            // to_chars writes no terminating zero, so the end comes from written.ptr.
            digits.append(number, written.ptr);
        }
        XMLElement* digitsElement = Child(document, value, "digits");
        digitsElement->SetText(digits.c_str());
        // The view points at the text inside the document, not at `digits`, which the next lead
        // overwrites. The integrity code is thus taken from the very text that is printed later.
        leadDigits.emplace_back(digitsElement->GetText());
    }
    return true;
}

// Prints a document into a file, asking the stop before every element and
// text, and syncing the file every kSyncBytes, so no step is long and the
// case's files later go in place without a long sync.
class CFilePrinter : public tinyxml2::XMLPrinter {
public:
    // A document longer than `limit` is cut: the workstation reads none.
    CFilePrinter(std::FILE* file, const StopCheck& stopped, size_t limit)
        : XMLPrinter(file), m_file(file), m_stopped(stopped), m_limit(static_cast<long>(limit))
    {}

    // Going() is asked before the base class prints, so nothing is written after a cut; the false
    // result also keeps tinyxml2 from going into the children.
    bool VisitEnter(const XMLDocument& document) override { return Going() && XMLPrinter::VisitEnter(document); }
    bool VisitExit(const XMLDocument& document) override { return !m_cut && XMLPrinter::VisitExit(document); }
    bool VisitEnter(const XMLElement& element, const tinyxml2::XMLAttribute* attribute) override
    {
        return Going() && XMLPrinter::VisitEnter(element, attribute);
    }
    // An element not opened (cut) is not closed either.
    bool VisitExit(const XMLElement& element) override { return !m_cut && XMLPrinter::VisitExit(element) && Going(); }
    bool Visit(const tinyxml2::XMLText& text) override { return Going() && XMLPrinter::Visit(text); }
    bool Visit(const tinyxml2::XMLDeclaration& declaration) override
    {
        return Going() && XMLPrinter::Visit(declaration);
    }
    // Results: true when the whole document went out and is synced.
    bool Finish()
    {
        // The size is checked again because the last output follows the last Going(). The flush
        // must come before fdatasync, which sees only what has left the stdio buffer.
        return !m_cut && std::fflush(m_file) == 0 && !std::ferror(m_file) && std::ftell(m_file) <= m_limit &&
               ::fdatasync(fileno(m_file)) == 0;
    }

private:
    static constexpr long kSyncBytes = 8L << 20;

    // Results: true when printing may go on. A cut is permanent, since tinyxml2 still calls the
    // VisitExit of elements already open and these must then print nothing.
    bool Going()
    {
        if (m_cut)
            return false;
        if (m_stopped && m_stopped()) {
            m_cut = true;
            return false;
        }
        // The position includes bytes still buffered. It is looked at only between nodes, so one
        // long text can pass the limit before the next check cuts the document.
        const long at = std::ftell(m_file);
        if (at < 0 || at > m_limit || std::ferror(m_file)) {
            m_cut = true;
            return false;
        }
        if (at - m_synced >= kSyncBytes) {
            if (std::fflush(m_file) != 0 || ::fdatasync(fileno(m_file)) != 0) {
                m_cut = true;
                return false;
            }
            m_synced = at;
        }
        return true;
    }

    std::FILE* m_file;
    // Held by reference: the caller's StopCheck must outlive the printer.
    const StopCheck& m_stopped;
    long m_limit;
    // File position at the last sync, from which the next kSyncBytes are counted.
    long m_synced = 0;
    bool m_cut = false;
};

// Days since 1970-01-01 in the Gregorian calendar, counted in eras of 400 years (146097 days). For
// 1970-01-01 the shifted year is 1969, era 4, day of era 135080: 584388 + 135080 - 719468 = 0.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // January and February count as months of the year before, which puts the leap day at the end
    // of the shifted year.
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same March-based year; the last line moves January and
// February back into their calendar year. Day 0 gives 1970-01-01.
void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d)
{
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

// Reads a number at a fixed place and clamps it. A part missing from a short text counts as 0
// before clamping, so a missing month becomes 1 and a missing hour 0; month "13" becomes 12.
int Field(const std::string& text, size_t start, size_t count, int low, int high)
{
    int value = 0;
    if (start < text.size())
        value = std::atoi(text.substr(start, count).c_str());
    return value < low ? low : value > high ? high : value;
}

// The integrity code is the workstation's own routine; this library takes
// the check time's second from effectiveTime/low only.
AecgCodeStamp CaseFetchStamp()
{
    AecgCodeStamp stamp;
    stamp.key = kDefaultAecgCodeKey;
    stamp.time = AecgCheckTime::LowOnly;
    return stamp;
}

bool LoadSamples(const std::string& path, std::vector<int16_t>& samples)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // tellg gives -1 on failure, which must not reach the resize as a huge size.
    if (size < 0)
        return false;
    in.seekg(0);
    samples.resize(static_cast<size_t>(size) / 2);
    std::vector<uint8_t> bytes(samples.size() * 2);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return false;
    // Joined byte by byte, low byte first, whatever the host's byte order: 0x00 0x08 is 0x0800 =
    // 2048, the mid-scale. An odd last byte of the file was never read.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return true;
}

} // namespace

int64_t RecordDurationMs(const std::string& path, int leads, int rate_Hz)
{
    if (path.empty() || leads < 1 || leads > 12 || rate_Hz == 0)
        return 0;
    int64_t size = FileSize(path);
    if (size <= 0)
        return 0;
    // Two bytes a sample, rounded down to whole frames: 240000 bytes of 12 leads are 10000 samples
    // per lead, at 1000 Hz 10000 ms.
    int64_t perLead = size / 2 / leads;
    return static_cast<int64_t>(perLead * rate_Hz * 0.001 + 0.5);
}

// Converts the time to milliseconds since 1970, adds and converts back, so carries run through
// day, month and year: "20241231235959.500" plus 1000 gives "20250101000000.500".
std::string AddMilliseconds(const std::string& time, int64_t ms)
{
    if (ms == 0)
        return time;
    int year = Field(time, 0, 4, 0, 9999);
    int month = Field(time, 4, 2, 1, 12);
    int day = Field(time, 6, 2, 1, 31);
    int hour = Field(time, 8, 2, 0, 23);
    int minute = Field(time, 10, 2, 0, 59);
    int second = Field(time, 12, 2, 0, 59);
    // Starts at 15 to skip the point at 14.
    int milli = Field(time, 15, 3, 0, 999);
    int64_t total = DaysFromCivil(year, month, day) * 86400000LL + hour * 3600000LL + minute * 60000LL +
                    second * 1000LL + milli + ms;
    // Rounds down for times before 1970 too, keeping `rest` within 0..86399999: a total of -1
    // gives day -1 and rest 86399999.
    int64_t days = total >= 0 ? total / 86400000LL : (total - 86399999LL) / 86400000LL;
    int64_t rest = total - days * 86400000LL;
    int64_t y, m, d;
    CivilFromDays(days, y, m, d);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d.%03d", static_cast<int>(y), static_cast<int>(m),
                  static_cast<int>(d), static_cast<int>(rest / 3600000), static_cast<int>(rest / 60000 % 60),
                  static_cast<int>(rest / 1000 % 60), static_cast<int>(rest % 1000));
    return text;
}

bool WriteAecgFile(const std::string& aecgPath, const std::string& samplePath, const CaseRecord& record,
                   const StopCheck& stopped, std::string* why)
{
    if (aecgPath.empty() || samplePath.empty())
        return false;
    int64_t duration = RecordDurationMs(samplePath, 12, 1000);
    // 0 covers a missing or empty file as well as one shorter than a whole frame.
    if (duration == 0)
        return false;
    std::vector<int16_t> samples;
    if (!LoadSamples(samplePath, samples))
        return false;
    // The milliseconds are appended in the layout AddMilliseconds reads. This same string becomes
    // effectiveTime/low, the head of the time sequence and the input of the integrity code, so the
    // three agree.
    std::string start = XmlText(CleanName(record.fields[kFieldTime])) + ".000";
    // A time that names no date ("2024-13-45 99:99:99") would be written
    // and signed, and every reader would refuse the file.
    if (const std::string no = WhyNoTime(start); !no.empty()) {
        if (why != nullptr)
            *why = "the check time (effectiveTime/low \"" + start.substr(0, 40) + "\") names no time: " + no;
        return false;
    }
    std::string end = AddMilliseconds(start, duration);

    XMLDocument document;
    document.InsertEndChild(document.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    XMLElement* root = document.NewElement("AnnotatedECG");
    document.InsertEndChild(root);
    root->SetAttribute("xmlns", "urn:hl7-org:v3");
    root->SetAttribute("xmlns:voc", "urn:hl7-org:v3/voc");
    root->SetAttribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
    root->SetAttribute("xsi:schemaLocation", "urn:hl7-org:v3 files\\PORT_MT020001.xsd");
    root->SetAttribute("type", "Observation");
    root->SetAttribute("classCode", "OBS");
    root->SetAttribute("moodCode", "EVN");
    // A new id for each write, so writing a case twice gives different files; the id is not passed
    // to the integrity code.
    Child(document, root, "id")->SetAttribute("root", NewUuid().c_str());
    XMLElement* code = Coded(document, root, "93000", "2.16.840.1.113883.6.12");
    code->SetAttribute("codeSystemName", "CPT-4");
    EffectiveTime(document, root, start, end);
    WriteSubjectElement(document, Child(document, root, "componentOf"), record);
    std::vector<std::string_view> leadDigits;
    if (!WriteRhythmSeries(document, root, samples, 12, start, end, stopped, leadDigits))
        return false;
    samples = {};
    XMLElement* information = Child(document, root, "caseinformation");
    if (!WriteCaseInformationElement(&document, information, record))
        return false;
    const AecgCodeStamp stamp = CaseFetchStamp();
    std::string integrity;
    // The code of the check time (effectiveTime/low) and the leads as written.
    if (!IntegrityCodeOf(start, leadDigits, stamp.key, integrity, why))
        return false;
    // Added last because its text depends on the finished leads. It leaves the digits texts as
    // they are.
    Child(document, information, "uniquecode")->SetText(integrity.c_str());

    // Opened only once the document is complete, so a refusal above creates no file.
    std::FILE* file = std::fopen(aecgPath.c_str(), "wb");
    if (!file)
        return false;
    CFilePrinter printer(file, stopped, stamp.limit);
    document.Print(&printer);
    // Print returns nothing, so success is learned from Finish, which needs the file still open.
    const bool whole = printer.Finish();
    // fclose stands first in the condition so that the file is closed even when the print was cut;
    // its own failure also counts, as the last data may fail there.
    if (std::fclose(file) != 0 || !whole) {
        std::remove(aecgPath.c_str());
        return false;
    }
    return true;
}

bool ComputeAecgCode(const std::string& path, std::string& code, std::string* why)
{
    // Cleared first, so a document that cannot be loaded leaves no earlier code behind.
    code.clear();
    CXmlTree document;
    return LoadXmlFile(path, document, CaseFetchStamp().limit, why) &&
           ComputeIntegrityCode(document, kDefaultAecgCodeKey, AecgCheckTime::LowOnly, code, why);
}

bool StampAecgCode(const std::string& path, std::string* why)
{
    return StampAecgDocument(path, CaseFetchStamp(), why);
}

} // namespace casefetch
