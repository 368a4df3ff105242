/*
 * Computes the variability and turbulence values of a case and renders them as named text in a
 * fixed order. Each function builds its own calculator on the case paths, lets it compute, then
 * formats whole numbers with IntToText and fractions with three decimals through Fixed. A value
 * that cannot be given becomes a word instead of being left out, so the list of names is the same
 * for every case.
 */
#include "workstation/modules/variability/VariabilityCaseResults.h"

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/modules/variability/CCalcHRT.h"
#include "workstation/modules/variability/CCalcHRV.h"
#include "workstation/modules/variability/HrtResultFile.h"
#include "workstation/modules/variability/HrvDisplay.h"

namespace {

std::string Fixed(double value)
{
    return DoubleToText(value, 3);
}

} // namespace

CaseResultPairs HrvCaseResults(const CasePaths& paths, int leads)
{
    CCalcHRV calc(leads, paths);
    calc.Calculate();
    double params[kHrvParamCount];
    calc.GetParams(params);

    CaseResultPairs pairs = {
        {"beats", IntToText(calc.GetBeatCount())},  {"duration_s", Fixed(calc.GetDuration_s())},
        {"NN_count", IntToText(calc.GetNNCount())}, {"excluded_count", IntToText(calc.GetExcludedCount())},
        {"mean_NN_ms", Fixed(calc.GetMeanNN_ms())}, {"SDNN_ms", Fixed(params[kHrvSDNN])},
        {"RMSSD_ms", Fixed(params[kHrvRMSSD])},     {"SDSD_ms", Fixed(params[kHrvSDSD])},
    };
    // Relies on the seven pNN values lying one after another from kHrvPNN10: t = 4 reads kHrvPNN10
    // + 4 and names it pNN50_pct.
    for (int t = 0; t < 7; ++t)
        pairs.emplace_back("pNN" + std::to_string(10 * (t + 1)) + "_pct", Fixed(params[kHrvPNN10 + t]));
    pairs.emplace_back("TotalPower_ms2", Fixed(params[kHrvTotalPower]));
    pairs.emplace_back("VLF_ms2", Fixed(params[kHrvVLF]));
    pairs.emplace_back("LF_ms2", Fixed(params[kHrvLF]));
    pairs.emplace_back("HF_ms2", Fixed(params[kHrvHF]));
    pairs.emplace_back("LF_HF", HrvHasRatio(params) ? Fixed(params[kHrvLFHF]) : std::string("n/a"));
    std::string caveats;
    for (const std::string& key : HrvCaveatKeys(calc.GetCaveats()))
        caveats += (caveats.empty() ? "" : " ") + key;
    pairs.emplace_back("caveats", caveats.empty() ? "none" : caveats);
    return pairs;
}

CaseResultPairs HrtCaseResults(const CasePaths& paths, int leads)
{
    CCalcHRT calc(leads, paths);
    HrtFileContents contents;
    // contents.average is used only when this returns true; the two event counts come from calc
    // and are given either way.
    const bool any = ComputeHrtFile(calc, contents);
    const std::string none = "n/a";
    // average.to is a fraction, hence the factor 100: -0.02 becomes -2.000.
    return {
        {"events_used", IntToText(calc.GetEventCount())},
        {"events_excluded", IntToText(calc.GetExcludedEventCount())},
        {"TO_pct", any ? Fixed(100.0 * contents.average.to) : none},
        {"TS_ms_per_RR", any ? Fixed(contents.average.ts) : none},
        {"heart_rate_bpm", any ? IntToText(contents.average.heartRate) : none},
    };
}
