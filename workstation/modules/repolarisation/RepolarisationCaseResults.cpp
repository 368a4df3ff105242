/*
 * Collects the results of three analyses as name and text pairs, in a fixed order. The QT and
 * pacing functions let their calculation object load or analyse the case first and return an empty
 * list when that fails. The ST function reads the stored selection and beat records itself and has
 * no failure result: values it cannot obtain become "n/a".
 */
#include "workstation/modules/repolarisation/RepolarisationCaseResults.h"

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/LeadNames.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/modules/repolarisation/CCalcPMEcg.h"
#include "workstation/modules/repolarisation/QtCaseData.h"
#include "workstation/modules/repolarisation/StLevels.h"

#include <algorithm>

namespace {

// Indexed by the same class number as the counts and ratios below, so the order of the names must
// follow the class numbering.
constexpr const char* kClassNames[PacingClass::kCount] = {"DD", "AP", "AOS", "VP", "VUS", "VOS", "VFB", "VO"};

} // namespace

CaseResultPairs QtCaseResults(const CasePaths& paths, int leads, std::string* error)
{
    CQtCaseData data(leads, paths);
    if (!data.Open(error))
        return {};
    const QtResult& r = data.Result();
    // Without a measured beat the result holds the search's start values.
    const bool measured = data.MeasuredBeats() > 0;
    const auto ms = [&](double v) { return measured ? DoubleToText(v, 2) : std::string("n/a"); };
    return {
        {"first_beat", IntToText(data.GetFirstBeat())},
        {"beats_used", IntToText(data.MeasuredBeats())},
        {"QTd_ms", ms(r.m_dQTd)},
        {"QTcd_ms", ms(r.m_dQTcd)},
        {"QTmax_ms", ms(r.m_dMaxQT)},
        {"QTmin_ms", ms(r.m_dMinQT)},
        {"QTmean_ms", ms(r.m_dMeanQT)},
        {"QTcmax_ms", ms(r.m_dMaxQTc)},
        {"QTcmin_ms", ms(r.m_dMinQTc)},
        {"QTc_ms", ms(r.m_dQTc)},
        {"JTd_ms", ms(r.m_dJTd)},
        {"JTcd_ms", ms(r.m_dJTcd)},
    };
}

CaseResultPairs StleCaseResults(const CasePaths& paths, int leads)
{
    StleResult stored;
    const int beats = ReadCaseStleResult(paths, stored);
    const int selected = stored.selectedBeat;
    CaseResultPairs pairs = {{"beats", IntToText(beats)}, {"selected_beat", IntToText(selected)}};
    // Bounds the lead count by the name table, since k indexes both g_leadNames and the columns of
    // the page.
    const int shown = std::clamp(leads, 0, kLeadNameCount);
    // The page may hold fewer beats than were counted if reading stops early, so the code below
    // goes by page.beats.
    const StLevelPage page = ReadStLevels(paths.beats[kWilsonLeads], shown, 0, beats);
    for (int k = 0; k < shown; ++k) {
        // False also for a case without beats, where the selection is held at 0 and the page has 0
        // beats.
        const bool any = selected < page.beats;
        // Levels lie beat after beat, one value a lead: with 12 leads shown, beat 2 and lead 3 are
        // at 2 x 12 + 3 = 27.
        pairs.emplace_back(std::string("ST_") + g_leadNames[k] + "_uV",
                           any ? IntToText(page.levels[static_cast<size_t>(selected) * shown + k]) : "n/a");
    }
    for (int k = 0; k < shown; ++k) {
        double sum = 0.0;
        for (int b = 0; b < page.beats; ++b)
            sum += page.levels[static_cast<size_t>(b) * shown + k];
        // The test keeps an empty page from dividing by zero.
        pairs.emplace_back(std::string("ST_mean_") + g_leadNames[k] + "_uV",
                           page.beats > 0 ? DoubleToText(sum / page.beats, 1) : "n/a");
    }
    return pairs;
}

CaseResultPairs PmecgCaseResults(const CasePaths& paths, int leads, std::string* error)
{
    CCalcPMEcg calc(leads, paths);
    if (!calc.LoadOrAnalyse(error))
        return {};
    CaseResultPairs pairs = {{"beats", IntToText(static_cast<int>(calc.GetClasses().size()))},
                             {"pulses", IntToText(calc.GetPulseCount())}};
    for (int c = 0; c < PacingClass::kCount; ++c) {
        pairs.emplace_back(std::string(kClassNames[c]) + "_count", IntToText(calc.GetClassCounts()[c]));
        // Ratios are fractions of one, so 0.25 is given as 25.00.
        pairs.emplace_back(std::string(kClassNames[c]) + "_pct", DoubleToText(100.0 * calc.GetRatios()[c], 2));
    }
    pairs.emplace_back("legacy_kinds", IntToText(calc.LegacyKindCount()));
    return pairs;
}
