/*
 * Writes a synthetic recording to a temporary folder, analyses it, draws the conclusion and saves
 * the diagnosis file, all in the constructor. Callers check ok before they use the files named by
 * paths.
 */
#pragma once

// A stored, analysed 10-second 12-lead case for the review's benchmarks.

#include "platform/tests/TempFolder.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"

class AnalysedCase {
public:
    AnalysedCase()
    {
        synth::Options o;
        o.channels = 12;
        o.duration_ms = 10000;
        // Needs duration_ms set first: the last argument is 10000 - 300 = 9700.
        o.beats = synth::RegularBeats(400, 800, o.duration_ms - 300);
        o.noise_uV = 15.0;
        synth::WriteCase(synth::Generate(o), m_folder.Path());
        paths = MakeCasePaths(m_folder.Path());
        LeadSystemAnalysis r;
        ok = ReanalyseLeadSystem(paths, 0, 12, AnalysisSettings {}, nullptr, r);
        // After a failed analysis ok stays false and no conclusion is made from r.
        if (!ok)
            return;
        CWaveDiagnose diagnose(paths);
        diagnose.Init(0, 12);
        QrsShapes shapes;
        std::string text;
        diagnose.MakeConclusion(r.averageBeat.data(), r.leadPoints.data(), r.leadMeasures.data(), r.global, shapes,
                                text);
        // Replaces the analysis result, so ok ends true only if the save also returns 1.
        ok = SaveDiagnosisFile(paths.diagnose[0], r.averageBeat.data(), 1000, 12, r.meanRR_ms, r.leadMeasures.data(),
                               r.global, r.leadPoints.data(), shapes, text, InterpretationSettings {}) == 1;
    }
    CasePaths paths;
    bool ok = false;

private:
    TempFolder m_folder;
};
