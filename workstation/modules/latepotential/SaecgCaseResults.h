// The SAECG page's data of a case without the module's window, and the
// results of a case folder as name/value pairs for the developer tool that
// prints a module's results (tools/module_case).
#pragma once

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/latepotential/CVlpAnalysis.h"

#include <string>
#include <utility>
#include <vector>

using CaseResultPairs = std::vector<std::pair<std::string, std::string>>;

// The quick print's SAECG page: the module's saved selection, band, gain
// and marks when vlp.kdx holds the module's layout, else the page's
// selection (VlpResultFile.h, written only with writeDefault where no file
// exists; a print keeps it in memory); then the module's own calculation,
// so that page and module show the same values. The conclusion comes from vlp.diag.
// Results: the page's data; flat curves and zero measures for a case
// without Frank beats.
SaecgPageData ComputeSaecgPage(const CasePaths& paths, bool writeDefault);

// The SAECG results of the analysed Frank leads of the case whose files `paths` names
// (vcg.kdx, vrs.kdx, tmpvrs.kdx), computed as the quick print does but
// without writing any file. Names, in this order: beats_total,
// beats_selected, beats_averaged, filter_Hz, band, consensus_filter,
// noise_uV, QRSd_ms, fQRSd_ms, RMS40_uV, LAS40_ms, criteria_met,
// late_potentials ("yes", "no", or "n/a" when the filter is not the
// consensus's 40 Hz). A case without Frank beats gives beats_total 0 and
// "n/a" for every measure.
CaseResultPairs SaecgCaseResults(const CasePaths& paths);
