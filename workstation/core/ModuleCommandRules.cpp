#include "workstation/core/ModuleCommandRules.h"

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/FileUtils.h"

ModuleCaseFiles ReadModuleCaseFiles(const CasePaths& paths)
{
    ModuleCaseFiles files;
    for (int s = kWilsonLeads; s <= kFrankLeads; ++s) {
        files.filtered[s] = PathExists(paths.filtered[s]);
        files.beats[s] = PathExists(paths.beats[s]);
        files.diagnose[s] = PathExists(paths.diagnose[s]);
    }
    files.wilsonBeatsFilled = files.beats[kWilsonLeads] && GetFileLength(paths.beats[kWilsonLeads]) > 0;
    files.wilsonPace = PathExists(paths.pace[kWilsonLeads]);
    files.fcgParam = PathExists(paths.fcgParam);
    files.qt = PathExists(paths.qt);
    return files;
}

bool IsModuleCommandEnabled(int command, const ModuleCommandState& state)
{
    if (state.acquisitionOpen)
        return false;
    const ModuleCaseFiles& f = state.files;
    const bool wilsonAnalysed = f.filtered[kWilsonLeads] && f.beats[kWilsonLeads] && f.diagnose[kWilsonLeads];
    const bool frankAnalysed = f.filtered[kFrankLeads] && f.beats[kFrankLeads] && f.diagnose[kFrankLeads];
    switch (command) {
    case 40180: // 12-lead review
    case 40192:
        return f.filtered[kWilsonLeads];
    // FCG measures a case the Wilson analysis has not reached, or one whose
    // diagnosis it can build on: its own parameters or no beats to contradict.
    case 40181:
        return (f.filtered[kWilsonLeads] && !f.diagnose[kWilsonLeads]) || (f.diagnose[kWilsonLeads] && f.fcgParam) ||
               (f.diagnose[kWilsonLeads] && !f.wilsonBeatsFilled);
    case 40182: // HFECG
    case 40184: // HRV
    case 40185: // ST-level trends
    case 40186: // HRT
        return wilsonAnalysed;
    case 40183: // QT dispersion
        return wilsonAnalysed && f.qt;
    case 40187: // pacemaker ECG
        return f.filtered[kWilsonLeads] && f.wilsonPace;
    case 40189: // SAECG
    case 40190: // VCG
    case 40193:
    case 40194:
        return frankAnalysed;
    case 40191: // TVCG
    case 40195:
        return f.filtered[kFrankLeads];
    // T-wave alternans is never offered.
    case 40188:
    default:
        return false;
    }
}
