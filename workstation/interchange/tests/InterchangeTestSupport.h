#pragma once

// Shared pieces of the interchange tests: synthetic cases, raw sample
// files and the outside programs the tests check against.

#include "platform/tests/TempFolder.h"
#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgCommon.h"
#include "workstation/interchange/AecgExport.h"
#include "workstation/casestore/CaseInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

inline std::vector<int16_t> SyntheticFrames(int channels, int frames, int baseline = 2048)
{
    std::vector<int16_t> samples(static_cast<size_t>(channels) * static_cast<size_t>(frames));
    for (int k = 0; k < frames; ++k)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(k) * channels + c] =
                static_cast<int16_t>(baseline + std::lround(300 * std::sin(2 * M_PI * k / 850.0 + c) + 7 * c));
    return samples;
}

inline void WriteRaw(const std::string& path, const std::vector<int16_t>& samples)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int16_t s : samples) {
        const uint16_t v = static_cast<uint16_t>(s);
        out.put(static_cast<char>(v & 0xFF));
        out.put(static_cast<char>(v >> 8));
    }
}

inline std::vector<int16_t> ReadRaw(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<int16_t> samples;
    unsigned char b[2];
    while (in.read(reinterpret_cast<char*>(b), 2))
        samples.push_back(static_cast<int16_t>(b[0] | (b[1] << 8)));
    return samples;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline CASE_INFO SyntheticCase(const std::string& id)
{
    CASE_INFO record;
    record.CaseID = id;
    record.CaseName = "Zhang <San> & 张三";
    record.CaseSex = "1";
    record.CaseBirthday = SYSTEMTIME {1980, 2, 0, 29, 0, 0, 0, 0};
    record.CheckTime = SYSTEMTIME {2023, 4, 3, 5, 14, 30, 27, 0};
    record.SampleFasion = "10";
    return record;
}

// An aECG file of 3 s of synthetic frames of `channels` Wilson leads made by
// our own export, stamped as a cart stamps it unless stamp is false.
inline void MakeStampedAecg(const std::string& path, const CASE_INFO& record, int channels = 12, bool stamp = true)
{
    const std::string raw = path + ".raw";
    WriteRaw(raw, SyntheticFrames(channels, 3000));
    ASSERT_EQ(ExportAecgXml(raw, path, record, kAecgWilsonLeads, channels, 0, false), 1);
    std::remove(raw.c_str());
    if (stamp) {
        ASSERT_TRUE(AddCaseInformation(path));
        ASSERT_EQ(StampAecgCode(path.c_str()), 1);
    }
}

inline void MakeStampedAecg(const std::string& path, const std::string& caseId, int channels = 12, bool stamp = true)
{
    MakeStampedAecg(path, SyntheticCase(caseId), channels, stamp);
}

// Runs a shell command. Result: its exit status and its standard output.
inline int RunCommand(const std::string& command, std::string* output = nullptr)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (output)
            output->append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HaveProgram(const std::string& name)
{
    return RunCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

// A schema-valid aECG document of our own making with one lead per code,
// its samples given in digits (already in the document's units).
inline std::string MiniAecg(const std::vector<std::pair<std::string, std::string>>& leads,
                            const std::string& increment = "0.002", const std::string& unit = "uV",
                            const std::string& header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
{
    std::string doc = header +
                      R"(<AnnotatedECG xmlns="urn:hl7-org:v3" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <id root="61d1a24f-b47e-41aa-ae95-f8ac302f4eeb"/>
  <code code="93000" codeSystem="2.16.840.1.113883.6.12"/>
  <effectiveTime><low value="20230405143012.500+0800"/><high value="20230405143022"/></effectiveTime>
  <componentOf><timepointEvent><componentOf><subjectAssignment>
    <subject><trialSubject>
      <id root="2.16.840.1.113883.3.456" extension="P-77"/>
      <subjectDemographicPerson>
        <name><family>A</family><given>B</given></name>
        <administrativeGenderCode code="M" codeSystem="2.16.840.1.113883.5.1"/>
        <birthTime value="20000315"/>
      </subjectDemographicPerson>
    </trialSubject></subject>
    <componentOf><clinicalTrial><id root="2.16.840.1.113883.3.456" extension="T"/></clinicalTrial></componentOf>
  </subjectAssignment></componentOf></timepointEvent></componentOf>
  <component><series>
    <code code="RHYTHM" codeSystem="2.16.840.1.113883.5.4"/>
    <effectiveTime><low value="20230405143012"/><high value="20230405143022"/></effectiveTime>
    <component><sequenceSet>
      <component><sequence>
        <code code="TIME_ABSOLUTE" codeSystem="2.16.840.1.113883.5.4"/>
        <value xsi:type="GLIST_TS"><head value="20230405143012"/><increment value=")" +
                      increment + R"(" unit="s"/></value>
      </sequence></component>
)";
    for (const auto& [code, digits] : leads)
        doc += R"(      <component><sequence>
        <code code=")" +
               code + R"(" codeSystem="2.16.840.1.113883.6.24"/>
        <value xsi:type="SLIST_PQ"><origin value="0" unit=")" +
               unit + R"("/><scale value="1" unit=")" + unit + R"("/><digits>)" + digits + R"(</digits></value>
      </sequence></component>
)";
    doc += "    </sequenceSet></component>\n  </series></component>\n</AnnotatedECG>\n";
    return doc;
}

// The twelve standard lead codes.
inline std::vector<std::string> TwelveLeadCodes()
{
    return {"MDC_ECG_LEAD_I",   "MDC_ECG_LEAD_II",  "MDC_ECG_LEAD_III", "MDC_ECG_LEAD_AVR",
            "MDC_ECG_LEAD_AVL", "MDC_ECG_LEAD_AVF", "MDC_ECG_LEAD_V1",  "MDC_ECG_LEAD_V2",
            "MDC_ECG_LEAD_V3",  "MDC_ECG_LEAD_V4",  "MDC_ECG_LEAD_V5",  "MDC_ECG_LEAD_V6"};
}

// Documents the stamp refuses, each with what is wrong in it. The stamp
// once said only "cannot stamp"; every refusal now names its cause, and
// the file stays as it was.
struct RefusedStamp {
    const char* what;
    std::string text;       // the file's content ("" with `bytes` for a sparse file)
    uintmax_t bytes;        // the file's size when sparse (0: `text` as it is)
    std::string reason;     // a part of the reason the stamp gives
    bool toolMends = false; // aecg_case stamp adds what is missing first
};

// The bad documents; `good` is a stamped document of twelve leads.
inline std::vector<RefusedStamp> RefusedStamps(const std::string& good)
{
    std::string noInfo = good;
    const size_t info = noInfo.find("<caseinformation>");
    noInfo.erase(info, noInfo.find("</caseinformation>") + 18 - info);
    // The check time cut to its hour: the root's first effectiveTime, in
    // its "low" or "center".
    std::string shortTime = good;
    const size_t time = shortTime.find('<', shortTime.find("<effectiveTime>") + 15) + 1;
    const std::string stamp = shortTime.substr(time, shortTime.find(' ', time) - time);
    const size_t value = shortTime.find("value=\"", time) + 7;
    shortTime.erase(value + 10, shortTime.find('"', value) - value - 10);
    const std::string hour = shortTime.substr(value, 10);
    // The check time to the minute, as in the HL7 example.
    std::string minuteTime = good;
    minuteTime.replace(value, minuteTime.find('"', value) - value, "200211220910");
    // A processing instruction, and an element, inside every lead's digits.
    std::string instruction = good, element = good;
    const size_t digits = good.find("<digits>") + 8;
    const std::string instructionLine = std::to_string(std::count(good.begin(), good.begin() + digits, '\n') + 1);
    instruction.insert(digits, "<?pi x?>");
    for (size_t at = element.find("<digits>"); at != std::string::npos; at = element.find("<digits>", at + 1))
        element.insert(at + 8, "<x/>");
    const std::string max = std::to_string(kMaxAecgDocumentBytes);
    return {
        {"over the size limit", "<AnnotatedECG>", kMaxAecgDocumentBytes + 1,
         "the document is " + std::to_string(kMaxAecgDocumentBytes + 1) + " bytes, over the limit of " + max +
             " bytes (320 MiB)"},
        {"not XML", "hello there", 0,
         "not well-formed XML: the document holds text before its root element (\"hello there\") on line 1"},
        // A "]" that starts no "]]>" ended the scan of the text outside it.
        {"a \"]\" last in an element", "<a>]", 0,
         "the document ends early: the element <a> begun on line 1 is not closed"},
        {"truncated inside line 4", "<AnnotatedECG>\n  <component>\n    <series>\n      <code code=\"RHY", 0,
         "the document ends early: the tag <code> begun on line 4 is not finished"},
        {"cut short after its third line", "<AnnotatedECG>\n  <component>\n    <series>\n", 0,
         "the document ends early: the element <series> begun on line 3 is not closed, nor 2 elements around it"},
        {"malformed, not cut short", "<AnnotatedECG>\n  <component>\n  </series>\n</AnnotatedECG>\n", 0,
         "not well-formed XML: the end tag </series> does not close <component> on line 3"},
        {"empty", "", 0, "the file holds no XML (it is empty or blank)"},
        {"XML that is no aECG", "<?xml version=\"1.0\"?>\n<ClinicalDocument/>\n", 0,
         "no aECG document: its root element is <ClinicalDocument>, not <AnnotatedECG>"},
        {"no lead sequence", "<AnnotatedECG><caseinformation/></AnnotatedECG>", 0, "no lead sequence"},
        {"check time cut short", shortTime, 0,
         "the check time (effectiveTime/" + stamp + " value \"" + hour +
             "\") is given to the hour, not the second: the integrity code takes the seconds of 14 digits"},
        {"check time to the minute", minuteTime, 0,
         "the check time (effectiveTime/" + stamp +
             " value \"200211220910\") is given to the minute, not the second: the integrity code takes the "
             "seconds of 14 digits (YYYYMMDDhhmmss)"},
        {"a processing instruction in the digits", instruction, 0,
         "the document holds a processing instruction <?pi?> on line " + instructionLine +
             " inside the element <digits>"},
        {"an element in the digits", element, 0, ": its digits hold an element <x> on line"},
        {"no caseinformation", noInfo, 0, "no caseinformation element to hold the integrity code", true},
    };
}

// A recording of `leads` x `frames` raw counts in which every 12-bit count
// shows up, in another order in each lead.
inline std::vector<int16_t> EveryCountRecording(int leads, int frames)
{
    std::vector<int16_t> recording(static_cast<size_t>(leads) * static_cast<size_t>(frames));
    for (size_t k = 0; k < static_cast<size_t>(frames); ++k)
        for (size_t c = 0; c < static_cast<size_t>(leads); ++c)
            recording[k * static_cast<size_t>(leads) + c] = static_cast<int16_t>((k * 37 + c * 1013 + k / 4096) % 4096);
    return recording;
}

#ifdef AECG_CASE_PATH
// Runs aecg_case with the arguments. Result: what it printed, its standard
// error after its standard output.
inline std::string RunAecgCase(const std::string& args, int* status)
{
    std::string out;
    *status = RunCommand(std::string(AECG_CASE_PATH) + " " + args + " 2>&1", &out);
    return out;
}

// The road the README gives for a case folder of raw samples (ecg.kdx, 12
// leads): aecg_case export --whole, stamp and import into `programDir`,
// each checked to succeed; the export must say `exportSaid`. Result: the
// samples of the case that came in (none when a step failed).
inline std::vector<int16_t> BringInWhole(const std::string& caseFolder, const std::string& file,
                                         const std::string& programDir, const std::string& exportSaid)
{
    int status = 0;
    std::string out = RunAecgCase("export --whole '" + caseFolder + "' '" + file + "'", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, exportSaid);
    out = RunAecgCase("stamp '" + file + "'", &status);
    EXPECT_EQ(status, 0) << out;
    out = RunAecgCase("import '" + file + "' '" + programDir + "'", &status);
    EXPECT_EQ(status, 0) << out;
    // The case number is the first line; notes follow it.
    const std::string caseId = out.substr(0, out.find('\n'));
    if (status != 0 || caseId.empty() || caseId.size() == out.size())
        return {};
    return ReadRaw(programDir + "Archive/" + caseId + "/ecg.kdx");
}
#endif

// Every sample of `imported` equals the one of `recording` (the first few
// that differ are named).
inline void ExpectSameSamples(const std::vector<int16_t>& imported, const std::vector<int16_t>& recording, int leads)
{
    ASSERT_EQ(imported.size(), recording.size());
    size_t differing = 0;
    for (size_t i = 0; i < recording.size(); ++i)
        if (imported[i] != recording[i] && differing++ < 5)
            ADD_FAILURE() << "frame " << i / static_cast<size_t>(leads) << " lead " << i % static_cast<size_t>(leads)
                          << ": " << imported[i] << " for " << recording[i];
    EXPECT_EQ(differing, 0u);
}
