/*
 * Builds the file paths of a case by joining fixed names to its folder, without touching the disk,
 * so a path may name a file that does not exist. Slot 0 and slot 1 of a pair must keep their lead
 * system throughout.
 */
#include "workstation/analysis/AnalysisCasePaths.h"

AnalysisCasePaths AnalysisCasePaths::ForCaseFolder(const std::filesystem::path& folder)
{
    AnalysisCasePaths p;
    p.raw[0] = folder / "ecg.kdx";
    p.raw[1] = folder / "vcg.kdx";
    p.paceMarks[0] = folder / "pmsW.kdx";
    p.paceMarks[1] = folder / "pmsF.kdx";
    p.analysisCopy[0] = folder / "tmpecg.kdx";
    p.analysisCopy[1] = folder / "tmpvcg.kdx";
    p.beatIndex[0] = folder / "tmpqrs.kdx";
    p.beatIndex[1] = folder / "tmpvrs.kdx";
    p.beatRecords[0] = folder / "qrs.kdx";
    p.beatRecords[1] = folder / "vrs.kdx";
    p.summary[0] = folder / "commonW.kdx";
    p.summary[1] = folder / "commonF.kdx";
    p.diagnosis[0] = folder / "DiagnoseW.kdx";
    p.diagnosis[1] = folder / "DiagnoseF.kdx";
    return p;
}
