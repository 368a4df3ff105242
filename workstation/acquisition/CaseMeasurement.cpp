#include "workstation/acquisition/CaseMeasurement.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/CAnalysisReporter.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/analysis/AnalysisUnits.h"
#include "workstation/core/ProgramLog.h"

#include <cstdio>
#include <string>

namespace {

class LogReporter : public CAnalysisReporter {
public:
    void ShowMessage(const std::string& key) override { WriteLog("measurement: " + key); }
    void Log(const std::string& text) override { WriteLog("measurement: " + text); }
};

bool MeasureLeadSystem(const CasePaths& paths, int leadSystem, int channels, const AnalysisSettings& settings,
                       const InterpretationSettings& interpretation)
{
    LogReporter reporter;
    LeadSystemAnalysis r;
    if (!ReanalyseLeadSystem(paths, leadSystem, channels, settings, &reporter, r))
        return false;
    CWaveDiagnose diagnose(paths);
    diagnose.Init(r.leadSystem, r.channels);
    diagnose.SetInterpretationSettings(interpretation);
    QrsShapes shapes;
    StatementFlags flags {};
    std::string conclusion;
    diagnose.MakeConclusion(r.averageBeat.data(), r.leadPoints.data(), r.leadMeasures.data(), r.global, shapes,
                            conclusion, &flags);
    const std::string& path = paths.diagnose[LeadSystemIndex(r.leadSystem)];
    return SaveDiagnosisFile(path, r.averageBeat.data(), CWaveDiagnose::kBeatSamples, r.channels, r.meanRR_ms,
                             r.leadMeasures.data(), r.global, r.leadPoints.data(), shapes, conclusion,
                             interpretation) == 1;
}

void RemovePair(const std::string& beats, const std::string& index)
{
    const int64_t a = analysis::FileLength(beats), b = analysis::FileLength(index);
    if (a == 0 || b == 0) {
        std::remove(beats.c_str());
        std::remove(index.c_str());
    }
}

} // namespace

bool MeasureRecordedCase(const CasePaths& paths, int wilsonLeads, bool frank, const AnalysisSettings& settings,
                         const InterpretationSettings& interpretation)
{
    bool ok = true;
    if (wilsonLeads != 0 && analysis::FileLength(paths.raw[0]) > 0)
        ok = MeasureLeadSystem(paths, 0, wilsonLeads, settings, interpretation) && ok;
    if (frank && analysis::FileLength(paths.raw[1]) > 0)
        ok = MeasureLeadSystem(paths, 1, 3, settings, interpretation) && ok;
    RemoveEmptyBeatFiles(paths);
    return ok;
}

void RemoveEmptyBeatFiles(const CasePaths& paths)
{
    RemovePair(paths.beats[0], paths.beatIndex[0]);
    RemovePair(paths.beats[1], paths.beatIndex[1]);
}
