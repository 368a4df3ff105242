// The VCG report page's data of a case without the module's window, and
// the VCG results of a case folder as name/value pairs for the developer
// tool that prints a module's results (tools/module_case). Neither writes
// into the case: a page never changes the case it prints.
#pragma once

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/vector/VcgParam.h"

#include <string>
#include <utility>
#include <vector>

using CaseResultPairs = std::vector<std::pair<std::string, std::string>>;

struct VcgPageData {
    int sampleCount = 0;        // of the averaged beat; 0 for a case without one
    std::vector<float> x, y, z; // smoothed loops, counts, sampleCount each
    int boundaries[6] = {};     // P on/off, QRS on/off, T on/off
    float shares[12] = {};      // QRS quadrant shares, percent, plane-major
    VCG_PARAM params;           // the record printed
    std::string prompt;         // the VCG prompt text of the case
    bool storedRecord = false;  // params came from vcgrpt.kdx
};

// The quick print's VCG page: loops, boundaries and shares from the case's
// averaged Frank beat; the record and the prompt text from vcgrpt.kdx when
// it holds a whole record (what the module saved, boundary edits
// included), else the record computed here and no text.
VcgPageData ComputeVcgPage(const CasePaths& paths);

// The VCG results of the Frank leads of the case whose files `paths` names: the
// averaged beat of DiagnoseF.kdx; for a case whose Frank leads were never
// analysed or whose DiagnoseF.kdx is damaged (no whole beat with its
// boundaries inside it), its vcg.kdx (recorded or derived), or else the Frank leads
// derived from its ecg.kdx of wilsonLeads channels, analysed in a scratch
// folder that is removed afterwards. Names (plane-less names are the
// frontal plane's): beat_samples, P_onset_ms, P_offset_ms, QRS_onset_ms,
// QRS_offset_ms, T_onset_ms, T_offset_ms, then for each plane (frontal,
// horizontal, sagittal; the frontal without a suffix, the others with
// "_horizontal" or "_sagittal" before the unit) QRS_max_uV, P_max_uV,
// T_max_uV, QRS_<plane>_deg, P_<plane>_deg, T_<plane>_deg,
// QRS_T_angle_deg, QRS_T_ratio, QRS_rotation, P_rotation, T_rotation and
// QRS_area_<plane>_I_pct ... _IV_pct. A case without Frank leads gives
// beat_samples 0 and "n/a" for every other value.
CaseResultPairs VcgCaseResults(const CasePaths& paths, int wilsonLeads = 12);
