// Interpretation rules of entries 114 to 126: the T wave of every lead is
// judged against the lead's dominant QRS deflection; the per-lead results
// are working entries 114 (lead I) to 125 (V6), counted and cleared again,
// and three or more abnormal leads give the summary statement 126.
#include "workstation/analysis/InterpretationRules.h"

#include <algorithm>
#include <cstdlib>

namespace rules {

namespace {

constexpr int kFirstTWorking = 114;
constexpr int kTSummary = 126;
constexpr int kTSummaryLeads = 3;

} // namespace

int ExpectedTPolarity(int k)
{
    //                          I  II III aVR aVL aVF V1 V2 V3 V4 V5 V6
    static const int pol[12] = {1, 1, 0, -1, 0, 0, 0, 0, 0, 1, 1, 1};
    return (k >= 0 && k < lead::kStandard) ? pol[k] : 0;
}

int64_t QrsDom(const LeadMeasure& m)
{
    const int64_t n = std::min({int64_t {m.m_nQAmp}, int64_t {m.m_nSAmp}, int64_t {m.m_nS2Amp}});
    const int64_t p = int64_t {m.m_nRAmp} + m.m_nR2Amp;
    return p <= std::llabs(n) ? n : p; // a tie goes to the negative deflection
}

bool TAbn(const LeadMeasure* m, int k)
{
    const LeadMeasure& l = m[k];
    const int64_t tMin = *std::min_element(std::begin(l.m_nTAmp), std::end(l.m_nTAmp));
    const int64_t tMax = *std::max_element(std::begin(l.m_nTAmp), std::end(l.m_nTAmp));
    const int pol = ExpectedTPolarity(k);
    const int64_t dom = QrsDom(l);
    return ((pol == 1 || dom > 0) && (tMin < 0 || 10 * tMax < dom)) || (pol == -1 && tMax > 0);
}

void EvaluateTWaveRules(RuleRun& r)
{
    const LeadMeasure* m = r.m;
    Tally found;
    for (int k = 0; k < lead::kStandard; ++k) {
        found.Add(r.On(k, TAbn(m, k)));
        // The working entries end at 0.
        r.Set(kFirstTWorking + k, false);
    }
    if ((found >= kTSummaryLeads).IsTrue())
        r.Set(kTSummary, true);
}

} // namespace rules
