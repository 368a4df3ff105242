// What closing the TVCG window writes into the case.
//
// Rules:
// 1. tvcg.kdx gets the selection (CTvcgBeatSelection::Save: replaced only
//    when its bytes differ).
// 2. The Frank averaged beat and DiagnoseF.kdx are rebuilt only when the
//    selection or the beats changed while the window was open. A window
//    closed without a change leaves DiagnoseF.kdx byte for byte as it was,
//    with the wave boundaries the VCG window may have moved.
// 3. The rebuild averages the selected beats (all of them, whatever their
//    class), or the engine's own choice when none is selected; finds and
//    measures the wave points, builds the conclusion and replaces
//    DiagnoseF.kdx through a temporary file. A failed step keeps the old
//    file.
#pragma once

#include "workstation/analysis/InterpretationSettings.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/vector/CTvcgBeatSelection.h"

#include <string>

struct TvcgCloseResult {
    bool selectionSaved = false; // tvcg.kdx holds the selection
    bool averageRebuilt = false; // DiagnoseF.kdx was replaced
    std::string error;           // the files that could not be written
};

// Results: what was written; error is empty when everything that had to be
// written is in place.
TvcgCloseResult SaveTvcgOnClose(const CasePaths& paths, const CTvcgBeatSelection& selection,
                                const InterpretationSettings& interpretation);

// Rebuilds the Frank averaged beat from the beat records selected in
// `recordFlags` (one per record of vrs.kdx; none set: the engine's own
// choice) and replaces DiagnoseF.kdx with it (rule 3).
// Results: true when the file was replaced.
bool RebuildFrankAverage(const CasePaths& paths, const std::vector<int>& recordFlags,
                         const InterpretationSettings& interpretation);
