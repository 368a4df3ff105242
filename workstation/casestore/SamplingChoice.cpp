/*
 * Builds the choice of lead systems and recording times from the settings, checks it and writes it
 * back. Values pass through three layers: the defaults, the [SIGNALS] section, and then the XML
 * elements, which win where present. Limits and exclusions are applied last, so they hold
 * whichever layer a value came from. ReadProgramSamplingChoice adds the reading of the two files
 * and collects what went wrong. CheckSamplingChoice judges a choice and changes nothing.
 */
#include "workstation/casestore/SamplingChoice.h"

#include "platform/IniFile.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/core/ProgramFiles.h"

#include "aecg/XmlText.h"
#include "platform/TextEncoding.h"

#include <algorithm>

namespace {

constexpr const char* kSignals = "SIGNALS";

int ClampSeconds(int seconds)
{
    return std::clamp(seconds, kShortestPartSeconds, kLongestPartSeconds);
}

// Results: false with `problem` when the text cannot be read (its values
// are then not taken).
bool ApplyXml(const std::string& xml, SamplingChoice& choice, std::string& problem)
{
    // Parsed as every XML the system reads; a file of the old code page
    // is turned into UTF-8 first.
    std::string text;
    CXmlTree document;
    // Conversion and parsing both finish before the first value is taken, so a broken document
    // leaves the choice exactly as the section gave it.
    if (!WorkstationXmlToUtf8(xml, text, &problem, CodePageRule::Utf8First, false) ||
        !ParseXmlUtf8Text(text, document, &problem))
        return false;
    // Only direct children of the root are looked at, and unknown names are passed over. When a
    // name occurs twice, the later element wins.
    for (XmlElement element = document.RootElement().FirstChildElement(); element;
         element = element.NextSiblingElement()) {
        const char* text = element.GetText();
        // An element without text keeps the earlier value instead of setting it to 0.
        if (!text || !*text)
            continue;
        const std::string name = element.Name();
        const int value = LeadingInt(text);
        if (name == "SelWilsonTpye")
            choice.wilsonType = value;
        else if (name == "bWilson")
            choice.wilson = value != 0;
        else if (name == "bFrank")
            choice.frank = value != 0;
        else if (name == "bChanLimit")
            choice.wilsonTimed = value != 0;
        else if (name == "bFrankLimit")
            choice.frankTimed = value != 0;
        else if (name == "nChanSmpTime")
            choice.wilsonSeconds = value;
        else if (name == "nFrankSmapleTime")
            choice.frankSeconds = value;
        else if (name == "bCalcVCG")
            choice.deriveVcg = value != 0;
        else if (name == "bShowLimitTime")
            choice.showLimitTime = value != 0;
        else if (name == "bShowWilsion")
            choice.showWilson = value != 0;
        else if (name == "bShowFrank")
            choice.showFrank = value != 0;
    }
    return true;
}

} // namespace

SamplingChoice ReadSamplingChoice(const CIniFile& settings, const std::string& settingsXml, int deviceType,
                                  bool calVcgDefault, std::string* xmlProblem)
{
    if (xmlProblem)
        xmlProblem->clear();
    SamplingChoice choice;
    choice.wilson = settings.GetInt(kSignals, "SelWilson", 1) != 0;
    choice.wilsonType = settings.GetInt(kSignals, "SelWilsonTpye", 0);
    choice.wilsonTimed = settings.GetInt(kSignals, "WilsonLimit", 0) != 0;
    choice.wilsonSeconds = settings.GetInt(kSignals, "WilsonTime", 60);
    choice.frank = settings.GetInt(kSignals, "SelFrank", 0) != 0;
    choice.frankTimed = settings.GetInt(kSignals, "FrankLimit", 0) != 0;
    choice.frankSeconds = settings.GetInt(kSignals, "FrankTime", 60);
    // The caller's default counts only while the section has no "CalcFrank"; a stored 0 or 1
    // overrides it.
    choice.deriveVcg = settings.GetInt(kSignals, "CalcFrank", calVcgDefault ? 1 : 0) != 0;
    std::string problem;
    if (!settingsXml.empty() && !ApplyXml(settingsXml, choice, problem) && xmlProblem)
        *xmlProblem = problem;

    // A stored 5 becomes 8 and 20000 becomes 14400. This is done for untimed parts as well, so the
    // seconds are in range if the part is timed later.
    choice.wilsonSeconds = ClampSeconds(choice.wilsonSeconds);
    choice.frankSeconds = ClampSeconds(choice.frankSeconds);
    // For `deviceType` 1 the upper bound is 0, so a stored 2 becomes 0; for other types a stored 5
    // becomes 2.
    choice.wilsonType = std::clamp(choice.wilsonType, 0, deviceType == 1 ? 0 : 2);
    // This must follow the XML, which can set both `deriveVcg` and `showFrank`. If the Wilson part
    // is dropped below as well, the choice has no part and CheckSamplingChoice answers
    // "IDS_TXT_318".
    if (choice.deriveVcg || !choice.showFrank) {
        choice.frank = false;
        choice.frankTimed = false;
    }
    if (!choice.showWilson)
        choice.wilson = false;
    return choice;
}

SamplingChoice ReadProgramSamplingChoice(const std::string& programDir, int deviceType, bool calVcgDefault,
                                         std::string* problem)
{
    std::string said, xml, why;
    const CIniFile ini(programDir + "Settings.ini");
    // Its reader goes through the same door: asked again, it says why.
    if (ini.HasReadError() &&
        ReadProgramFile(ProgramFileKind::Settings, ini.GetPath(), xml, &why) != FileReadResult::Ok)
        said = why;
    const std::string xmlPath = programDir + "Settings.xml";
    // Only Error is reported: a missing Settings.xml is normal and leaves the values of
    // Settings.ini.
    if (ReadProgramFile(ProgramFileKind::Sampling, xmlPath, xml, &why) == FileReadResult::Error)
        said += (said.empty() ? "" : "\n") + why;
    // The call clears `why` before it starts, so afterwards `why` speaks only of the XML text and
    // not of an earlier read error.
    const SamplingChoice choice = ReadSamplingChoice(ini, xml, deviceType, calVcgDefault, &why);
    if (!xml.empty() && !why.empty())
        said += (said.empty() ? "" : "\n") + ProgramFileProblem(ProgramFileKind::Sampling, xmlPath, why);
    if (problem)
        *problem = said;
    return choice;
}

std::string CheckSamplingChoice(const SamplingChoice& choice)
{
    if (!choice.wilson && !choice.frank)
        return "IDS_TXT_318";
    // Both limits are allowed: 7 is refused, 8 and 14400 pass, 14401 is refused.
    auto outside = [](int seconds) { return seconds < kShortestPartSeconds || seconds > kLongestPartSeconds; };
    if ((choice.wilson && choice.wilsonTimed && outside(choice.wilsonSeconds)) ||
        (choice.frank && choice.frankTimed && outside(choice.frankSeconds)))
        return "IDS_TXT_SAMPLE_TIME_RANGE";
    return "";
}

bool WriteSamplingChoice(CIniFile& settings, const SamplingChoice& choice)
{
    // The three show flags are not written: ReadSamplingChoice takes them from the XML alone.
    // "SelFrankType" is a constant that it does not read back.
    return settings.WriteSection(kSignals, {
                                               {"SelWilson", choice.wilson ? "1" : "0"},
                                               {"SelWilsonTpye", std::to_string(choice.wilsonType)},
                                               {"WilsonLimit", choice.wilsonTimed ? "1" : "0"},
                                               {"WilsonTime", std::to_string(choice.wilsonSeconds)},
                                               {"SelFrank", choice.frank ? "1" : "0"},
                                               {"SelFrankType", "0"},
                                               {"FrankLimit", choice.frankTimed ? "1" : "0"},
                                               {"FrankTime", std::to_string(choice.frankSeconds)},
                                               {"CalcFrank", choice.deriveVcg ? "1" : "0"},
                                           });
}

int WilsonLeadCode(const SamplingChoice& choice)
{
    // Types 0, 1 and 2 become 1, 2 and 3, which leaves 0 free to mean no Wilson part.
    return choice.wilson ? choice.wilsonType + 1 : 0;
}
