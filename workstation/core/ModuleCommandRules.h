#pragma once

// When each analysis-module command (40180 .. 40195) is offered: by the
// member files the current case holds, and never while a recording runs.
// The Analysis menu and the start page's module buttons read this one rule.

struct CasePaths;

// The member files of a case that the rule reads.
struct ModuleCaseFiles {
    bool filtered[2] = {false, false}; // tmpecg.kdx, tmpvcg.kdx exist
    bool beats[2] = {false, false};    // qrs.kdx, vrs.kdx exist
    bool wilsonBeatsFilled = false;    // qrs.kdx holds at least one byte
    bool diagnose[2] = {false, false}; // DiagnoseW.kdx, DiagnoseF.kdx exist
    bool wilsonPace = false;           // pmsW.kdx exists
    bool fcgParam = false;             // FcgParam.kdx exists
    bool qt = false;                   // qt.kdx exists
};

// Results: which of the members at `paths` exist; every one absent for
// empty paths (no current case).
ModuleCaseFiles ReadModuleCaseFiles(const CasePaths& paths);

// The program's state as the rule reads it.
struct ModuleCommandState {
    bool acquisitionOpen = false; // a live-acquisition document exists
    ModuleCaseFiles files;        // of the current case; none without one
};

// Results: true when the module command `command` is offered in `state`;
// false for T-wave alternans (40188), never offered, and for a number that
// is not a module command.
bool IsModuleCommandEnabled(int command, const ModuleCommandState& state);
