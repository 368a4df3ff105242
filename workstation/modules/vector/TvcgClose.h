// What closing the TVCG window writes into the case.
//
// Rules:
// 1. tvcg.kdx gets the selection (CTvcgBeatSelection::WriteSelectionFile:
//    replaced only when its bytes differ).
// 2. The Frank averaged beat and DiagnoseF.kdx are rebuilt only when the
//    selection or the beats changed while the window was open. A window
//    closed without a change leaves DiagnoseF.kdx byte for byte as it was,
//    with the wave boundaries the VCG window may have moved.
// 3. The rebuild averages the selected beats (all of them, whatever their
//    class), or the engine's own choice when none is selected; finds and
//    measures the wave points, builds the conclusion and replaces
//    DiagnoseF.kdx through a temporary file.
// 4. tvcg.kdx and DiagnoseF.kdx go in place as one set through a stage of
//    the case folder (casestore/StagedCaseFolder.h), after the folder's
//    readers: a failed step keeps both old files. The calling thread holds
//    no CCaseFolderRead of the folder.
#pragma once

#include "workstation/analysis/InterpretationSettings.h"
#include "workstation/casestore/CaseReadState.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/vector/CTvcgBeatSelection.h"

#include <string>

struct TvcgCloseResult {
    bool selectionSaved = false; // tvcg.kdx holds the selection
    bool averageRebuilt = false; // DiagnoseF.kdx was replaced
    std::string error;           // the files that could not be written and why
    // Saved, or why nothing was put in place (a window's case changed).
    CaseSaveOutcome outcome = CaseSaveOutcome::Saved;
};

// Results: what was written; error is empty when everything that had to be
// written is in place, else names the file and why.
TvcgCloseResult SaveTvcgOnClose(const CasePaths& paths, const CTvcgBeatSelection& selection,
                                const InterpretationSettings& interpretation);

// tvcg.kdx alone (rules 1 and 4), as a beat edit needs it before it carries
// the flags with their beats. Results: false with why in `error`.
bool SaveTvcgSelection(const CasePaths& paths, const CTvcgBeatSelection& selection, std::string* error = nullptr);

// The TVCG window's roads on the case as it read it
// (casestore/CaseReadState.h): the same saves, only onto that analysis,
// and the selection read from it.
TvcgCloseResult SaveTvcgOnClose(CCaseReadState& state, const CTvcgBeatSelection& selection,
                                const InterpretationSettings& interpretation);
CaseSaveOutcome SaveTvcgSelection(CCaseReadState& state, const CTvcgBeatSelection& selection,
                                  std::string* error = nullptr);
bool LoadTvcgSelection(CTvcgBeatSelection& selection, const CCaseReadState& state, int beatCount);

// Rebuilds the Frank averaged beat from the beat records selected in
// `recordFlags` (one per record of vrs.kdx; none set: the engine's own
// choice) and replaces DiagnoseF.kdx with it (rule 3).
// Results: true when the file was replaced.
bool RebuildFrankAverage(const CasePaths& paths, const std::vector<int>& recordFlags,
                         const InterpretationSettings& interpretation);
