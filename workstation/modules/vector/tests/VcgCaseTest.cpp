// The loop parameters of a synthetic Frank recording carried through the
// analysis engine: beats detected, averaged and measured, the diagnosis
// file written by the engine's own writer, then read here.
#include "workstation/modules/vector/CCalcVcgPara.h"

#include "workstation/analysis/AnalysisSettings.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VcgCase, AnalysedFrankBeatGivesTheHeartVectorsAxes)
{
    synth::Options o;
    o.leadSystem = 1;
    o.channels = 3;
    o.duration_ms = 10000;
    o.beats = synth::RegularBeats(500, 850, 9700);
    o.morph.qrsAxis_deg = 60;
    o.morph.tAxis_deg = 30;
    const synth::Recording rec = synth::Generate(o);
    TempFolder folder;
    ASSERT_TRUE(synth::WriteCase(rec, folder.Path()));
    const CasePaths paths = MakeCasePaths(folder.Path());
    LeadSystemAnalysis r;
    ASSERT_TRUE(ReanalyseLeadSystem(paths, 1, 3, AnalysisSettings {}, nullptr, r));
    QrsShapes shapes;
    std::string conclusion;
    ASSERT_EQ(1, SaveDiagnosisFile(paths.diagnose[kFrankLeads], r.averageBeat.data(), CWaveDiagnose::kBeatSamples, 3,
                                   r.meanRR_ms, r.leadMeasures.data(), r.global, r.leadPoints.data(), shapes,
                                   conclusion, InterpretationSettings {}));

    CCalcVcgPara calc(3, paths);
    calc.Calculate();
    ASSERT_EQ(calc.GetSampleCount(), CWaveDiagnose::kBeatSamples);
    VCG_PARAM p;
    calc.GetParams(&p);
    // Frank X points left and Y down, so the frontal angle is the axis.
    EXPECT_NEAR(p.fQrsMaxAngle[0], 60, 10);
    EXPECT_NEAR(p.fTMaxAngle[0], 30, 10);
    EXPECT_GT(p.fQrsMax[0], 0.5f);
    EXPECT_LT(p.fQrsMax[0], 1.6f);
    EXPECT_GT(p.fQrsTRatio[0], 1.0f);
    EXPECT_NEAR(p.fQrsTAngle[0], 30, 12);
    for (int plane = 0; plane < 3; ++plane) {
        const std::string rotation = p.szQrsRotation[plane];
        EXPECT_TRUE(rotation == "CW" || rotation == "CCW" || rotation == "8") << rotation;
    }
    int boundaries[6];
    std::vector<float> x(1000), y(1000), z(1000);
    float shares[12];
    calc.GetLoops(x.data(), y.data(), z.data(), boundaries, shares);
    EXPECT_EQ(boundaries[2], r.global.m_nQrsOn);
    EXPECT_EQ(boundaries[5], r.global.m_nTOff);
    EXPECT_NEAR(shares[0] + shares[1] + shares[2] + shares[3], 100.0, 1e-3);
}

} // namespace
