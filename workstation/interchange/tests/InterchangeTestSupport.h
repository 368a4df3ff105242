#pragma once

// Shared pieces of the interchange tests: synthetic cases, raw sample
// files and the outside programs the tests check against.

#include "platform/tests/TempFolder.h"
#include "workstation/casestore/CaseInfo.h"

#include <gtest/gtest.h>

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
