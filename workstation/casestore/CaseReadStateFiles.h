#pragma once

// The files of a window's read state (CaseReadState.h), for the engines a
// window calls: they read the state's copy and save onto the case through
// it. Window code never reaches this: a module window target that includes
// it does not build.

#ifdef CORVELLA_MODULE_WINDOW
#error "a window reads and saves its case through the engines, never by the paths of its files"
#endif

#include "workstation/casestore/CaseReadState.h"
#include "workstation/core/CaseMemberFiles.h"

#include <functional>
#include <string>

class CCaseReadStateDoor {
public:
    // The members of the state's copy (rule 1); every path empty when no
    // state is open.
    static const CasePaths& Paths(const CCaseReadState& state);
    // The folder of the state's copy ("" when no state is open).
    static std::string Folder(const CCaseReadState& state);
    // `text` with the copy's folder named as the case folder, for what a
    // user reads.
    static std::string AsCaseFolder(const CCaseReadState& state, std::string text);
    // Rule 3: `write` makes the set in a stage of the case folder (its
    // argument, the stage's paths; `why` says why a file could not be made)
    // and the set goes in place when it returns true and the case still
    // holds the state; rule 4 then. This thread must hold no read of the
    // case folder (StagedCaseFolder.h). Results: Saved, or why nothing was
    // put in place (error, when given, says it in words).
    static CaseSaveOutcome Save(CCaseReadState& state,
                                const std::function<bool(const CasePaths& staged, std::string& why)>& write,
                                std::string* error = nullptr);
};
