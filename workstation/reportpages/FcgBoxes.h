#pragma once

// The FCG module's template boxes: what the FCG window hands to a box of
// one of the module's kinds (FcgPrintParams, held by the box) and how the
// box draws it: 1 the lead-order chart, 2 the axis wheel, 3 the twelve
// lead spectra, 4 to 8 the lead-pair panels (phase, coherence, log gain,
// cross-correlation, impulse response), 15 and 16 the captions of page B's
// bands.

#include "workstation/report/BoxPrintParams.h"
#include "workstation/report/ReportDC.h"
#include "workstation/reportpages/FcgPrintInputs.h"
#include "workstation/reportpages/PrintContext.h"

#include <vector>

// The box kinds the FCG module fills.
const std::vector<int>& FcgBoxKinds();

// The page inputs as a box keeps them, and back. The spectra and the
// impulse response travel bit for bit in the box's integer arrays.
FcgPrintParams MakeFcgBoxParams(const FcgPrintInputs& in);
FcgPrintInputs FcgInputsFromBox(const FcgPrintParams& params);

// Draws box `kind` of the module in `box`. Results: false for a kind that
// is not the module's.
bool DrawFcgBox(CReportDC& dc, const ReportRect& box, int kind, const FcgPrintParams& params,
                const PrintContext& context);
