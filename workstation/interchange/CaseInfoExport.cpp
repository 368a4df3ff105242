/*
 * Writes a case's fields, conclusion and measured values as XML under a CaseInfo root.
 * ExportDataXml first turns the measurements into a list of Value texts, then the path decides:
 * CreateFile writes a whole new document, while UpdateFile edits the text of the file already
 * there. Both thus write the same numbers, with an empty text for a value that cannot be shown.
 * UpdateFile parses only to learn where elements stand, so its order matters: convert to UTF-8,
 * parse, gather edits, apply them, then rewrite the declaration.
 */
#include "workstation/interchange/CaseInfoExport.h"

#include "platform/AtomicFile.h"
#include "workstation/analysis/BodyAmplitude.h"
#include "workstation/analysis/MeasureRecords.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramFiles.h"
#include "workstation/interchange/AecgCommon.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

// One value as an element with a Unit attribute. The pointers are not owned; the lists below fill
// them with string literals.
struct Value {
    const char* name;
    const char* unit;
    std::string text;
};

std::string IntText(int value, bool show)
{
    return show ? std::to_string(value) : std::string();
}

std::string FixedText(double value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string AxisText(int heldTimesTen, bool axisAsPositive)
{
    // A held 0 counts as no axis and gives no text.
    if (heldTimesTen == 0)
        return {};
    // Held in tenths of a degree: -300 is -30.0, written "330.00" with axisAsPositive and "-30.00"
    // without.
    double axis = heldTimesTen / 10.0;
    if (axis < 0 && axisAsPositive)
        axis += 360.0;
    return FixedText(axis);
}

// Empty for an amplitude too small to measure or beyond what a body gives.
std::string AmplitudeText(int microvolts)
{
    // Drops -9 to 9 uV. The smallest magnitude written is 10 uV, as "0.01" mV; 1250 uV becomes
    // "1.25" if IsBodyAmplitude accepts it.
    return (microvolts > 9 || microvolts < -9) && IsBodyAmplitude(microvolts) ? FixedText(microvolts / 1000.0)
                                                                              : std::string();
}

std::vector<Value> MeasureValues(const int* leads, const GlobalMeasure& m, bool axisAsPositive)
{
    // Lead records follow one another, so R of lead 10 is leads[10 * 40 + 5], index 405. The
    // highest index read is 406, S of the same lead.
    const auto amp = [&](int lead, int index) { return leads[lead * kLeadMeasureInts + index]; };
    // Every entry is returned, even when its text is empty. That is how UpdateFile clears a number
    // an earlier export left in an element that now has no valid value.
    return {
        {"HeartRate", "bpm", IntText(m.m_nHR, m.m_nHR > 0)},
        {"PRInterval", "ms", IntText(m.m_nPR, m.m_nPR > 0)},
        {"PAxis", "deg", AxisText(m.m_nPAxis, axisAsPositive)},
        {"QRSAxis", "deg", AxisText(m.m_nQRSAxis, axisAsPositive)},
        {"TAxis", "deg", AxisText(m.m_nTAxis, axisAsPositive)},
        {"QTInterval", "ms", IntText(m.m_nQTDur, m.m_nQTDur > 0)},
        {"QTcInterval", "ms", IntText(m.m_nQTCDur, m.m_nQTCDur > 0)},
        {"PDuration", "ms", IntText(m.m_nPDur, m.m_nPDur > 0)},
        {"QRSDuration", "ms", IntText(m.m_nQRSDur, m.m_nQRSDur > 0)},
        {"TDuration", "ms", IntText(m.m_nTDur, m.m_nTDur > 0)},
        {"RV5", "mV", AmplitudeText(amp(10, kLeadMeasureR))},
        {"RV1", "mV", AmplitudeText(amp(6, kLeadMeasureR))},
        {"SV5", "mV", AmplitudeText(amp(10, kLeadMeasureS))},
        {"SV1", "mV", AmplitudeText(amp(6, kLeadMeasureS))},
    };
}

std::vector<Value> HrvValueList(const HrvValues& h)
{
    // Nothing here marks a value as missing: a 0 is written as "0.00".
    return {
        {"Total", "ms*ms", FixedText(h.totalPower)}, {"LF", "ms*ms", FixedText(h.lfPower)},
        {"HF", "ms*ms", FixedText(h.hfPower)},       {"LF-HF", "", FixedText(h.lfHfRatio)},
        {"SDNN", "ms", FixedText(h.sdnn)},           {"Sqrt", "ms", FixedText(h.rmssd)},
    };
}

std::string DateText(const SYSTEMTIME& t)
{
    // Three 16-bit fields need at most 15 digits, so 16 bytes hold them with the terminator. An
    // all-zero date gives "00000000".
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", t.wYear, t.wMonth, t.wDay);
    return text;
}

int CreateFile(const std::string& path, const CASE_INFO& c, const std::string& conclusion,
               const std::vector<Value>& values, std::string* why)
{
    CXmlWriter xml;
    xml.Open("CaseInfo");
    // The elements appear in the file in this order. UpdateFile looks up "Conclusion" by name, so
    // a different spelling here would make it add a second element.
    const std::pair<const char*, std::string> fields[] = {
        {"Name", c.CaseName},
        {"Sex", c.CaseSex},
        {"Birthday", DateText(c.CaseBirthday)},
        {"Height", c.CaseHeight},
        {"Weight", c.CaseWeight},
        {"Office", c.Office},
        {"DoorID", c.CaseDoorID},
        {"BedID", c.CaseBedID},
        {"HisID", c.CaseHistoryID},
        {"InHosID", c.CaseInHospitalID},
        {"IDCard", c.CaseIDCard},
        {"Pace", c.CasePace},
        {"InSureID", c.CaseInsureID},
        {"Tel", c.CaseTel},
        {"Fax", c.CaseFax},
        {"Add", c.CaseAddress},
        {"Email", c.CaseEmail},
        {"HosName", c.HospitalName},
        {"PhyName", c.PhysicianName},
        {"PhyTel", c.PhysicianTel},
        {"PhyFax", c.PhysicianFax},
        {"Remark", c.CaseRemark},
        {"Item1", c.Custom1},
        {"Item2", c.Custom2},
        {"Item3", c.Custom3},
        {"Item4", c.Custom4},
        {"Conclusion", conclusion},
    };
    for (const auto& [name, text] : fields)
        xml.TextElement(name, text);
    for (const Value& v : values) {
        xml.Open(v.name).Attribute("Unit", v.unit);
        if (!v.text.empty())
            xml.Text(v.text);
        xml.Close();
    }
    std::string error;
    if (WriteFileAtomically(path, xml.Finish(), &error))
        return 1;
    if (why)
        *why = "it cannot be written (" + error + ")";
    return 0;
}

// The text of an element holding `text` only, written as the file writes
// it.
std::string ElementText(const std::string& name, const char* unit, bool withUnit, const std::string& text)
{
    std::string element = "<" + name;
    if (withUnit) {
        element += " Unit=\"";
        CXmlWriter::AppendEscaped(element, unit, true);
        element += '"';
    }
    if (text.empty())
        return element + "/>";
    element += '>';
    CXmlWriter::AppendEscaped(element, text, false);
    return element + "</" + name + ">";
}

// Brings the conclusion and the values of an existing file up to date in
// its text: each element of the root that holds one gets its new text in
// place of what it held, the others are added at the root's end, and the
// rest of the file stays as written.
int UpdateFile(const std::string& path, const std::string& conclusion, const std::vector<Value>& values,
               std::string* why)
{
    // Every refusal leaves the file alone, because the edits are made on `bytes`, a copy in
    // memory.
    const auto refuse = [&](const std::string& problem) {
        if (why)
            *why = problem + "; it is left as it was";
        return 0;
    };
    std::string bytes, problem;
    if (ReadProgramFile(ProgramFileKind::CaseInformation, path, bytes, &problem) != FileReadResult::Ok)
        return refuse(problem.empty() ? "the case information file " + path + " cannot be read" : problem);
    // Older files were written in GBK under a GBK declaration.
    {
        std::string text;
        if (!WorkstationXmlToUtf8(bytes, text, &problem, CodePageRule::DeclarationFirst, false))
            return refuse(ProgramFileProblem(ProgramFileKind::CaseInformation, path, problem));
        bytes = std::move(text);
    }
    // Where the root and the first child of each name stand.
    struct Child {
        std::string written; // the name with its prefix
        XmlElementSpan span;
    };
    // Keyed by the name without prefix, while `written` keeps the prefix for end tags. std::less<>
    // lets `set` search by string_view.
    std::map<std::string, Child, std::less<>> children;
    Child root;
    std::string rootName;
    XmlElementSink sink;
    sink.depth = 1;
    sink.element = [&](const XmlElementSpan& span) {
        const std::string written =
            span.prefix.empty() ? std::string(span.name) : std::string(span.prefix) + ":" + std::string(span.name);
        if (span.depth == 0) {
            root = {written, span};
            rootName = span.name;
        } else {
            // try_emplace keeps the first element of a name; later ones with that name are never
            // edited.
            children.try_emplace(std::string(span.name), Child {written, span});
        }
    };
    {
        // The spans recorded here are offsets into the converted `bytes`, so the text must not
        // change before the edits are gathered.
        CXmlTree doc;
        if (!ParseXmlUtf8Text(bytes, doc, &problem, &sink))
            return refuse(ProgramFileProblem(ProgramFileKind::CaseInformation, path, problem));
        if (rootName != "CaseInfo")
            return refuse(ProgramFileProblem(ProgramFileKind::CaseInformation, path,
                                             "its root element is <" + rootName.substr(0, 40) + ">, not <CaseInfo>"));
    }
    struct Edit {
        size_t at;
        size_t length;
        std::string text;
    };
    std::vector<Edit> edits;
    std::vector<std::string> added;
    // Plans the change for one value. An existing element keeps its start tag, and so its Unit,
    // even where `unit` differs.
    const auto set = [&](const char* name, const char* unit, const std::string& text, bool withUnit) {
        const auto found = children.find(std::string_view(name));
        if (found == children.end()) {
            added.push_back(ElementText(name, unit, withUnit, text));
            return;
        }
        const XmlElementSpan& span = found->second.span;
        std::string escaped;
        CXmlWriter::AppendEscaped(escaped, text, false);
        // Everything between start and end tag is replaced, so empty text empties the element. A
        // self-closed element has no end tag: the two characters "/>" before startTagEnd give way
        // to ">", the text and an end tag from `written`, so x:RV5 closes as x:RV5.
        if (!span.empty)
            edits.push_back({span.startTagEnd, span.endTag - span.startTagEnd, escaped});
        else if (!escaped.empty())
            edits.push_back({span.startTagEnd - 2, 2, ">" + escaped + "</" + found->second.written + ">"});
    };
    set("Conclusion", "", conclusion, false);
    for (const Value& v : values)
        set(v.name, v.unit, v.text, true);
    // From the end back, so no edit moves the place of the next.
    if (!added.empty() && root.span.empty) {
        // A self-closed root has no children, so `edits` is empty and every value is in `added`.
        std::string all;
        for (const std::string& element : added)
            all += element;
        bytes.replace(root.span.startTagEnd - 2, 2, ">" + all + "</" + root.written + ">");
    } else {
        // Additions can go in before the edits: they land behind every recorded child and move
        // none of them.
        size_t endTag = root.span.endTag;
        for (const std::string& element : added) {
            const size_t before = bytes.size();
            InsertBeforeEndTag(bytes, root.span.begin, endTag, element);
            // The end tag moves by as much as the text grew, so the next element lands behind this
            // one.
            endTag += bytes.size() - before;
        }
    }
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
    for (const Edit& edit : edits)
        bytes.replace(edit.at, edit.length, edit.text);
    // The file is UTF-8 from now on, and says so; the instructions before
    // its root (a style sheet) stay.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.erase(0, 3);
    // This waits until the edits are done, since a declaration of another length would shift their
    // offsets. The byte order mark goes first so that the declaration starts at byte 0.
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    if (const size_t declaration = XmlDeclarationBytes(bytes); declaration > 0)
        bytes.replace(0, declaration, utf8);
    else
        bytes.insert(0, utf8 + "\n");
    std::string error;
    if (!WriteFileAtomically(path, bytes, &error))
        return refuse("it cannot be written (" + error + ")");
    return 1;
}

} // namespace

int ExportDataXml(const std::string& xmlPath, const CASE_INFO& caseInfo, const std::string& conclusion,
                  const int* leadMeasures, const GlobalMeasure* measure, const HrvValues* hrv, bool axisAsPositive,
                  std::string* why)
{
    std::vector<Value> values;
    // One pointer without the other is ignored with no error: a new file then lacks the
    // measurements, and an existing one keeps its old ones.
    if (leadMeasures && measure)
        values = MeasureValues(leadMeasures, *measure, axisAsPositive);
    if (hrv) {
        std::vector<Value> more = HrvValueList(*hrv);
        values.insert(values.end(), more.begin(), more.end());
    }
    if (PathExists(xmlPath))
        return UpdateFile(xmlPath, conclusion, values, why);
    return CreateFile(xmlPath, caseInfo, conclusion, values, why);
}

int ExportDataXml(const std::string& xmlPath, const CASE_INFO& caseInfo, const std::string& conclusion,
                  const int* leadMeasures, const GlobalMeasure* measure, const HrvValues* hrv, std::string* why)
{
    // A call with a std::string* as seventh argument lands in this overload: the pointer matches
    // exactly, while the other one would have to turn it into a bool.
    return ExportDataXml(xmlPath, caseInfo, conclusion, leadMeasures, measure, hrv, CSystemSettingStore::SetAxis != 0,
                         why);
}
