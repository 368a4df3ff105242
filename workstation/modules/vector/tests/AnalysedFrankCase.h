// A Frank-lead case made from the synthetic heart vector and carried
// through the analysis engine: analysis copy, beat index, beat records and
// the diagnosis file written by the engine's own writer.
#pragma once

#include "workstation/analysis/AnalysisSettings.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/core/CaseMemberFiles.h"
#include "platform/tests/TempFolder.h"

#include <string>

namespace vcgtest {

struct AnalysedFrankCase {
    TempFolder folder;
    CasePaths paths;
    LeadSystemAnalysis analysis;
    bool ok = false;
};

// Results: false in c.ok when a step failed.
inline void MakeAnalysedFrankCase(AnalysedFrankCase& c, int duration_ms = 10000)
{
    synth::Options o;
    o.leadSystem = 1;
    o.channels = 3;
    o.duration_ms = duration_ms;
    o.beats = synth::RegularBeats(500, 850, duration_ms - 300);
    o.morph.qrsAxis_deg = 60;
    o.morph.tAxis_deg = 30;
    if (!synth::WriteCase(synth::Generate(o), c.folder.Path()))
        return;
    c.paths = MakeCasePaths(c.folder.Path());
    if (!ReanalyseLeadSystem(c.paths, 1, 3, AnalysisSettings {}, nullptr, c.analysis))
        return;
    QrsShapes shapes;
    std::string conclusion;
    c.ok = SaveDiagnosisFile(c.paths.diagnose[kFrankLeads], c.analysis.averageBeat.data(), CWaveDiagnose::kBeatSamples,
                             3, c.analysis.meanRR_ms, c.analysis.leadMeasures.data(), c.analysis.global,
                             c.analysis.leadPoints.data(), shapes, conclusion, InterpretationSettings {}) == 1;
}

} // namespace vcgtest
