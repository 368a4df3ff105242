/*
 * Runs the reanalysis end to end: a synthetic recording is generated, written as a case folder and
 * read back from disk by the analysis. Only the writing and the analysis call are asserted; the
 * measured values are printed for comparison by eye.
 */
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"

#include <gtest/gtest.h>
#include <cstdio>

TEST(Smoke, ReanalysisOfNormalRecording)
{
    synth::Options o;
    o.beats = synth::RegularBeats(500, 800, 10000);
    const synth::Recording rec = synth::Generate(o);
    const auto folder = std::filesystem::temp_directory_path() / "ws_analysis_smoke";
    // Clears what an earlier run left in this fixed folder.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(synth::WriteCase(rec, folder));
    LeadSystemAnalysis r;
    AnalysisSettings s;
    ASSERT_TRUE(ReanalyseLeadSystem(AnalysisCasePaths::ForCaseFolder(folder), 0, 12, s, nullptr, r));
    const GlobalMeasure& g = r.global;
    std::printf("beats=%d rr=%d hr=%d pon=%d poff=%d qon=%d qoff=%d ton=%d toff=%d pr=%d qrs=%d qt=%d qtc=%d axes=%d %d %d\n", r.beatCount, r.meanRR_ms, g.m_nHR, g.m_nPOn, g.m_nPOff, g.m_nQrsOn, g.m_nQrsOff, g.m_nTOn, g.m_nTOff, g.m_nPR, g.m_nQRSDur, g.m_nQTDur, g.m_nQTCDur, g.m_nPAxis, g.m_nQRSAxis, g.m_nTAxis);
    // The generator stores distances from the R peak, so PR is a difference and QRS and QT are
    // sums.
    std::printf("truth pr=%d qrs=%d qt=%d\n", rec.pOnBeforeR - rec.qrsOnBeforeR, rec.qrsOnBeforeR + rec.qrsOffAfterR, rec.qrsOnBeforeR + rec.tEndAfterR);
}
