/*
 * Measures a recorded case inside a working copy of its folder. DoStagedWork calls back with the
 * copy; each lead system with raw data is analysed, given a conclusion and saved, then empty beat
 * file pairs are removed and the analysis files cut. Two kinds of failure are kept apart: a failed
 * write or cut makes the callback return false, so the case keeps its old files, while a recording
 * that cannot be analysed does not hold the copy back and only turns the final result false.
 */
#include "workstation/acquisition/CaseMeasurement.h"

#include "workstation/analysis/AnalysisFileCheck.h"
#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/CAnalysisReporter.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/analysis/AnalysisUnits.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/ProgramLog.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// Sends messages and log texts alike to the program log; a message key is written as it is.
class LogReporter : public CAnalysisReporter {
public:
    void ShowMessage(const std::string& key) override { WriteLog("measurement: " + key); }
    void Log(const std::string& text) override { WriteLog("measurement: " + text); }
};

// Results: true when measured and written; writeFailed set when a file could
// not be written, failure naming the first such file and why.
bool MeasureLeadSystem(const CasePaths& paths, int leadSystem, int channels, const AnalysisSettings& settings,
                       const InterpretationSettings& interpretation, bool& writeFailed, FileWriteFailure& failure)
{
    LogReporter reporter;
    LeadSystemAnalysis r;
    const bool analysed = ReanalyseLeadSystem(paths, leadSystem, channels, settings, &reporter, r);
    // Accumulates over both lead systems, so a clean second one cannot clear a failure of the
    // first.
    writeFailed = writeFailed || r.writeFailed;
    // The first failure wins. When the analysis reports a failed write without details, the raw
    // file's path with error 0 stands in, so that the caller still has a file to name.
    if (r.writeFailed && !failure.Failed())
        failure = r.writeFailure.Failed() ? r.writeFailure : FileWriteFailure(paths.raw[leadSystem], 0);
    if (!analysed)
        return false;
    CWaveDiagnose diagnose(paths);
    diagnose.Init(r.leadSystem, r.channels);
    diagnose.SetInterpretationSettings(interpretation);
    QrsShapes shapes;
    StatementFlags flags {};
    std::string conclusion;
    // Fills shapes and conclusion, which the diagnosis file stores, so it has to run before the
    // save.
    diagnose.MakeConclusion(r.averageBeat.data(), r.leadPoints.data(), r.leadMeasures.data(), r.global, shapes,
                            conclusion, &flags);
    const std::string& path = paths.diagnose[LeadSystemIndex(r.leadSystem)];
    if (SaveDiagnosisFile(path, r.averageBeat.data(), CWaveDiagnose::kBeatSamples, r.channels, r.meanRR_ms,
                          r.leadMeasures.data(), r.global, r.leadPoints.data(), shapes, conclusion,
                          interpretation) == 1)
        return true;
    // Taken before logging, because the log's own file calls may change errno.
    const int err = errno;
    reporter.Log("Cannot write the diagnosis file " + path);
    if (!failure.Failed())
        failure = FileWriteFailure(path, err);
    writeFailed = true;
    return false;
}

void RemovePair(const std::string& beats, const std::string& index)
{
    // One empty file is enough to drop both: beats of length 0 with an index of 640 bytes removes
    // the two.
    const int64_t a = analysis::FileLength(beats), b = analysis::FileLength(index);
    if (a == 0 || b == 0) {
        std::remove(beats.c_str());
        std::remove(index.c_str());
    }
}

} // namespace

bool MeasureRecordedCase(const std::string& folder, int wilsonLeads, bool frank, const AnalysisSettings& settings,
                         const InterpretationSettings& interpretation, std::string* error)
{
    bool ok = true;
    bool begun = false;
    std::string why;
    // Done again on a newer state when another writer put the folder in place first.
    const bool placed = DoStagedWork(
        folder, kAnalysisStageKind,
        [&](const CStagedCaseFolder& work, std::string& error) {
            const CasePaths copy = work.Paths();
            // Reset on each call, since the callback may run again on a newer state and must not
            // inherit the result of the earlier try.
            ok = true;
            begun = true;
            bool writeFailed = false;
            FileWriteFailure failure;
            if (wilsonLeads != 0 && analysis::FileLength(copy.raw[0]) > 0)
                ok = MeasureLeadSystem(copy, 0, wilsonLeads, settings, interpretation, writeFailed, failure) && ok;
            // The call stands left of && so that the Frank leads are measured even when the Wilson
            // leads have failed.
            if (frank && analysis::FileLength(copy.raw[1]) > 0)
                ok = MeasureLeadSystem(copy, 1, 3, settings, interpretation, writeFailed, failure) && ok;
            RemoveEmptyBeatFiles(copy);
            if (!writeFailed && wilsonLeads != 0)
                error = CutAnalysisFile(copy, 0, wilsonLeads);
            // An empty error means that the cut before succeeded; a failed first cut skips the
            // second and keeps its text.
            if (!writeFailed && error.empty() && frank)
                error = CutAnalysisFile(copy, 1, 3);
            if (writeFailed && error.empty()) {
                // Named as the case's file: the copy is gone when this is read.
                std::string file = failure.file;
                // Swaps the copy's path for the case's: with copy W and folder F, W/a.dat becomes
                // F/a.dat. The slash in the prefix keeps a neighbour such as W2/a.dat from
                // matching.
                if (file.rfind(work.Work() + "/", 0) == 0)
                    file = folder + file.substr(work.Work().size());
                error = "cannot write " + file + ": " + failure.why;
            }
            return !writeFailed && error.empty();
        },
        &why);
    // begun tells whether the callback ever ran, and so whether making the copy or putting it in
    // place went wrong.
    if (!placed) {
        // The copy is gone; the case keeps what it had.
        const std::string text = (begun ? "the files of " + folder + " are not put in place"
                                        : "the working copy of the case " + folder + " could not be made") +
                                 (why.empty() ? "" : ": " + why);
        WriteLog("measurement: " + text);
        if (error != nullptr)
            *error = text;
        return false;
    }
    if (!ok && error != nullptr)
        *error = "the recording of " + folder + " could not be measured";
    return ok;
}

void RemoveEmptyBeatFiles(const CasePaths& paths)
{
    RemovePair(paths.beats[0], paths.beatIndex[0]);
    RemovePair(paths.beats[1], paths.beatIndex[1]);
}
