// A case exported as aECG, stamped and imported again measures as the
// original did: the export carries the filtered analysis copy and says which
// filters it went through, and the import's analysis does not apply them a
// second time.
#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/tests/TempFolder.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgExport.h"
#include "workstation/interchange/CaseImport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

namespace fs = std::filesystem;

namespace {

struct Measured {
    LeadSystemAnalysis analysis;
    StatementFlags flags {};
};

Measured Measure(const CasePaths& paths, const AnalysisSettings& settings)
{
    Measured m;
    EXPECT_TRUE(ReanalyseLeadSystem(paths, 0, 12, settings, nullptr, m.analysis));
    if (m.analysis.averageBeat.empty())
        return m;
    CWaveDiagnose diagnose(paths);
    diagnose.Init(0, 12);
    QrsShapes shapes;
    std::string conclusion;
    diagnose.MakeConclusion(m.analysis.averageBeat.data(), m.analysis.leadPoints.data(), m.analysis.leadMeasures.data(),
                            m.analysis.global, shapes, conclusion, &m.flags);
    return m;
}

std::vector<int16_t> Samples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return samples;
}

TEST(AecgRoundTrip, OurExportImportedAgainMeasuresTheSame)
{
    TempFolder temp;
    // A recording the default filters have work on: muscle noise, mains
    // hum and baseline wander over a sharp QRS.
    synth::Options options;
    options.duration_ms = 10000;
    options.beats = synth::RegularBeats(400, 857, options.duration_ms);
    options.morph.rAmp_mV = 1.6;
    options.noise_uV = 25;
    options.mains_mV = 0.1;
    options.wander_mV = 0.2;
    const synth::Recording recording = synth::Generate(options);
    const fs::path original = fs::path(temp.Path()) / "first" / "Archive" / "0000001";
    ASSERT_TRUE(synth::WriteCase(recording, original));
    const CasePaths first = MakeCasePaths(original.string());
    const AnalysisSettings defaults; // EMG 25 Hz, baseline 0.32 Hz, mains 50 Hz
    const Measured before = Measure(first, defaults);

    CASE_INFO record;
    record.CaseID = "0000001";
    record.CaseName = "Round Trip";
    record.CaseSex = "0";
    record.CheckTime = SYSTEMTIME {2024, 5, 1, 3, 9, 30, 0, 0};
    record.SampleFasion = "10";
    const std::string document = temp.Path() + "/round.aECG";
    ASSERT_EQ(ExportAecgXml(first.filtered[0], document, record, kAecgWilsonLeads, 12, 0, true), 1);
    ASSERT_TRUE(AddCaseInformation(document));
    ASSERT_EQ(StampAecgCode(document.c_str()), 1);

    const std::string programDir = temp.Path() + "/second/";
    fs::create_directories(programDir);
    {
        CADODatabase db;
        ASSERT_TRUE(OpenCaseDatabase(db, programDir));
    }
    std::string caseId, reason;
    ASSERT_TRUE(ImportSingleAecgFile(document, programDir, caseId, reason)) << reason;
    const CasePaths second = MakeCasePaths(programDir + "Archive/" + caseId);
    const SampleFilters declared = ReadSampleFilters(second.raw[0]);
    EXPECT_EQ(declared, (SampleFilters {25, 0.32, 50}));

    // The samples come back within one count of the analysis copy.
    const std::vector<int16_t> exported = Samples(first.filtered[0]);
    const std::vector<int16_t> imported = Samples(second.raw[0]);
    ASSERT_EQ(imported.size(), exported.size());
    for (size_t i = 0; i < imported.size(); ++i)
        ASSERT_LE(std::abs(imported[i] - exported[i]), 1) << i;

    // Its analysis filters nothing again: the copy is the recording.
    const Measured after = Measure(second, defaults);
    EXPECT_EQ(Samples(second.filtered[0]), imported);
    // The strip begins where the analysis copy does, after the filters'
    // delay: a beat at the very start may be left out, never one added.
    EXPECT_GE(after.analysis.beatCount, before.analysis.beatCount - 1);
    EXPECT_LE(after.analysis.beatCount, before.analysis.beatCount);
    const GlobalMeasure& a = before.analysis.global;
    const GlobalMeasure& b = after.analysis.global;
    const std::tuple<const char*, int, int> intervals[] = {{"HR", a.m_nHR, b.m_nHR},
                                                           {"PR", a.m_nPR, b.m_nPR},
                                                           {"QRS", a.m_nQRSDur, b.m_nQRSDur},
                                                           {"QT", a.m_nQTDur, b.m_nQTDur},
                                                           {"QRS axis", a.m_nQRSAxis, b.m_nQRSAxis}};
    for (const auto& [name, x, y] : intervals)
        EXPECT_NEAR(x, y, 2) << name;
    // R(V5) and S(V1) in counts of 2.25 uV: within two counts (4.5 uV).
    const int v5 = 10, v1 = 6;
    EXPECT_NEAR(after.analysis.leadMeasures[v5].m_nRAmp, before.analysis.leadMeasures[v5].m_nRAmp, 2);
    EXPECT_NEAR(after.analysis.leadMeasures[v1].m_nSAmp, before.analysis.leadMeasures[v1].m_nSAmp, 2);
    EXPECT_EQ(after.flags, before.flags);
}

} // namespace
