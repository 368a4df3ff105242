#include "workstation/interchange/AecgReader.h"

#include "platform/AtomicFile.h"
#include "workstation/interchange/AecgCommon.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Microvolts per unit of a physical-quantity unit; 0 for a unit we cannot
// take.
double MicrovoltsPer(const char* unit)
{
    if (!unit || !*unit || std::strcmp(unit, "uV") == 0)
        return 1.0;
    if (std::strcmp(unit, "mV") == 0)
        return 1000.0;
    if (std::strcmp(unit, "V") == 0)
        return 1e6;
    if (std::strcmp(unit, "nV") == 0)
        return 1e-3;
    return 0.0;
}

bool ReadDouble(const XMLElement* element, double& value)
{
    const char* text = element ? element->Attribute("value") : nullptr;
    if (!text || !*text)
        return false;
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && std::isfinite(value);
}

// Samples per second of an increment element; 0 when it gives none.
int RateOf(const XMLElement* increment)
{
    double step = 0;
    if (!ReadDouble(increment, step) || step <= 0)
        return 0;
    const char* unit = increment->Attribute("unit");
    if (unit && std::strcmp(unit, "ms") == 0)
        step /= 1000.0;
    else if (unit && *unit && std::strcmp(unit, "s") != 0)
        return 0;
    const double rate = 1.0 / step;
    if (rate < 0.5 || rate > 1e6)
        return 0;
    return static_cast<int>(RoundHalfAway(rate));
}

void ReadDigits(const char* text, double scale, double origin, double gain, int base, std::vector<int16_t>& out)
{
    const char* p = text;
    while (*p) {
        while (IsXmlSpace(*p))
            ++p;
        if (!*p)
            break;
        const char* pieceEnd = p;
        while (*pieceEnd && !IsXmlSpace(*pieceEnd))
            ++pieceEnd;
        // A piece that holds no number counts as 0, as the writers expect.
        char* end = nullptr;
        const double digit = std::strtod(p, &end);
        const double value = end > p && end <= pieceEnd && std::isfinite(digit) ? digit : 0.0;
        out.push_back(SaturateToInt16((value * scale + origin) * gain + base));
        p = pieceEnd;
    }
}

} // namespace

int ReadAecgLeads(const std::string& path, int base, double gain, AecgWaveforms& out)
{
    out = {};
    XMLDocument doc;
    if (!LoadXmlFile(path, doc))
        return kAecgNotLoaded;
    const XMLElement* root = doc.RootElement();
    if (std::strcmp(root->Name(), "AnnotatedECG") != 0)
        return kAecgWrongRoot;
    const XMLElement* set = FollowPath(root, {"component", "series", "component", "sequenceSet"});
    if (!set)
        return kAecgNoSequences;
    for (const XMLElement* component = set->FirstChildElement("component"); component;
         component = component->NextSiblingElement("component")) {
        const XMLElement* sequence = component->FirstChildElement("sequence");
        const XMLElement* value = sequence ? sequence->FirstChildElement("value") : nullptr;
        if (!value)
            continue;
        if (const XMLElement* increment = value->FirstChildElement("increment"))
            out.rate = RateOf(increment);
        const XMLElement* origin = value->FirstChildElement("origin");
        const XMLElement* scale = value->FirstChildElement("scale");
        const XMLElement* digits = value->FirstChildElement("digits");
        if (!origin || !scale || !digits)
            continue;
        const XMLElement* code = sequence->FirstChildElement("code");
        const char* codeText = code ? code->Attribute("code") : nullptr;
        if (!codeText || !*codeText)
            continue;
        double originValue = 0, scaleValue = 0;
        if (!ReadDouble(origin, originValue) || !ReadDouble(scale, scaleValue))
            continue;
        const double originUnit = MicrovoltsPer(origin->Attribute("unit"));
        const double scaleUnit = MicrovoltsPer(scale->Attribute("unit"));
        if (originUnit == 0 || scaleUnit == 0)
            continue;
        AecgLead lead;
        lead.code = codeText;
        if (const char* text = digits->GetText())
            ReadDigits(text, scaleValue * scaleUnit, originValue * originUnit, gain, base, lead.samples);
        out.leads.push_back(std::move(lead));
    }
    return out.leads.empty() ? kAecgNoLeads : 0;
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
