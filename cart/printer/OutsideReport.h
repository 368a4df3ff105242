// The outside interpretation program's results for a print-out: when the
// cart has the program (g_nGrianlys 1), the report pages show its
// measurements and statements in place of the cart's own.
#pragma once

#include "cart/analysis/AnalysisTypes.h"
#include "cart/analysis/OutsideInterpretation.h"

#include <string>
#include <vector>

// The program's place and settings on this cart: the program folder's
// "Ganalyzefiles", the archive of the storage device, the interface
// language and the rate limits of the settings.
OutsideProgramSettings CartOutsideProgram();

struct OutsideReport {
    int status = kOutsideProgramFailed;  // 0 when the program gave a result
    std::vector<std::string> statements; // its texts, first first, at most 16
    EcgGlobalMeasure global {};
    EcgLeadMeasure leads[kLeadCount] {};
};

// Runs the program on the print job's case (rerun 0: results it left for
// the case already are read instead). Results: what it gave; a failed run
// has no statements and status not 0.
OutsideReport RunOutsideReport(const std::string& szID, int rerun);
