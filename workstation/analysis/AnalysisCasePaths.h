// The member files of one case that the analysis reads and writes, by lead
// system (0 Wilson, 1 Frank). Each analysis object holds its own copy, so a
// live recording and a re-analysis of another case never share paths.
#pragma once

#include <filesystem>

struct AnalysisCasePaths {
    std::filesystem::path raw[2];         // ecg.kdx / vcg.kdx
    std::filesystem::path paceMarks[2];   // pmsW.kdx / pmsF.kdx
    std::filesystem::path analysisCopy[2];// tmpecg.kdx / tmpvcg.kdx
    std::filesystem::path beatIndex[2];   // tmpqrs.kdx / tmpvrs.kdx
    std::filesystem::path beatRecords[2]; // qrs.kdx / vrs.kdx
    std::filesystem::path summary[2];     // commonW.kdx / commonF.kdx
    std::filesystem::path diagnosis[2];   // DiagnoseW.kdx / DiagnoseF.kdx

    // The paths of the member files in one case folder.
    static AnalysisCasePaths ForCaseFolder(const std::filesystem::path& folder);
};

// Clamps a lead-system value to a valid array index (0 Wilson, 1 Frank).
inline int LeadSystemIndex(int leadSystem)
{
    return leadSystem == 1 ? 1 : 0;
}
