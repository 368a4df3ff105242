// The HRV and HRT results of a case folder as name/value pairs, for the
// developer tool that prints a module's results (tools/module_case).
#pragma once

#include "workstation/core/CaseMemberFiles.h"

#include <string>
#include <utility>
#include <vector>

using CaseResultPairs = std::vector<std::pair<std::string, std::string>>;

// HRV of the case whose files `paths` names, computed afresh from its Wilson beat
// records (hrv.kdx is neither read nor written; commonW.kdx is made when
// missing, as every HRV calculation does). leads is the case's lead count.
// Names, in this order: beats, duration_s, NN_count, excluded_count,
// mean_NN_ms, SDNN_ms, RMSSD_ms, SDSD_ms, pNN10_pct .. pNN70_pct,
// TotalPower_ms2, VLF_ms2, LF_ms2, HF_ms2, LF_HF, caveats (the caveat text
// keys separated by blanks, or "none"); LF_HF is "n/a" where HF has no
// power (HrvHasRatio).
// Results: the pairs; the values are 0 for a case without beat records.
CaseResultPairs HrvCaseResults(const CasePaths& paths, int leads);

// HRT of the case whose files `paths` names, computed afresh (hrt.kdx is neither read
// nor written). Names, in this order: events_used, events_excluded, TO_pct,
// TS_ms_per_RR, heart_rate_bpm; the last three are "n/a" without events.
CaseResultPairs HrtCaseResults(const CasePaths& paths, int leads);
