// Interpretation rules of entries 84 to 113: ST depression 60 ms after J
// over fixed lead groups. The same fifteen patterns run twice, first with
// the band 50 to 100 uV (entries 84 to 98), then with the band beyond
// 100 uV (entries 99 to 113); both bounds of a band are strict, so -50 and
// -100 uV are in neither. Pattern 8 (entries 91 and 106) has no rule.
#include "workstation/analysis/InterpretationRules.h"

namespace rules {

namespace {

// Writes the fifteen patterns of one band from entry `first` on (entry
// first + n - 1 is pattern n).
template <typename Dep>
void EvaluateBand(RuleRun& r, Dep d, int first)
{
    using namespace lead;
    const auto set = [&r, first](int pattern, Truth value) { r.Set(first + pattern - 1, value); };
    set(1, r.All(d, {V1, V2, V3}) && r.None(d, {V4, V5}));
    set(2, r.Count(d, {V1, V2, V3}) == 2 && r.None(d, {V4, V5}));
    set(3, r.All(d, {V3, V4, V5}) && r.None(d, {V1, V2, V6}));
    set(4, r.All(d, {V3}) && r.Count(d, {V4, V5}) == 1 && r.None(d, {V1, V2}));
    set(5, r.All(d, {V1, V2, V3, V4, V5}));
    set(6, r.Count(d, {V1, V2, V4, V5}) >= 3 && r.None(d, {V3}));
    set(7, r.None(d, {V1, V2, V3}) && r.All(d, {V4, V5}));
    set(8, false);
    set(9, r.All(d, {V4, V5, V6, I, aVL}));
    set(10, r.Count(d, {V4, V5, V6, I, aVL}).In(3, 4) && r.None(d, {V1, V2, V3}));
    set(11, r.All(d, {I, aVL}) && r.None(d, {II, III, aVF}));
    set(12, r.All(d, {II, III, aVF}) && r.None(d, {I, aVL}));
    set(13, r.Count(d, {II, III, aVF}) == 2 && r.None(d, {I, aVL}));
    set(14, r.All(d, {I, II, III, aVL, aVF}));
    set(15, r.Count(d, {I, II, III, aVL, aVF}).In(3, 4) && !r.F(first + 10) && !r.F(first + 11));
}

} // namespace

bool StDepA(const LeadMeasure* m, int k)
{
    return -100 < m[k].m_nST[3] && m[k].m_nST[3] < -50;
}

bool StDepB(const LeadMeasure* m, int k)
{
    return m[k].m_nST[3] < -100;
}

void EvaluateStDepressionRules(RuleRun& r)
{
    const LeadMeasure* m = r.m;
    EvaluateBand(
        r, [m](int k) { return StDepA(m, k); }, 84);
    EvaluateBand(
        r, [m](int k) { return StDepB(m, k); }, 99);
}

} // namespace rules
