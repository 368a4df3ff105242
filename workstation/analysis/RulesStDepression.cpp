// Interpretation rules of entries 84 to 113: ST depression 60 ms after J
// over fixed lead groups. The same fifteen patterns run twice, first with
// the band 50 to 100 uV (entries 84 to 98), then with the band beyond
// 100 uV (entries 99 to 113); both bounds of a band are strict, so -50 and
// -100 uV are in neither. Pattern 8 (entries 91 and 106) has no rule.
#include "workstation/analysis/InterpretationRules.h"

namespace rules {

namespace {

bool InCount(int n, int low, int high)
{
    return low <= n && n <= high;
}

// Writes the fifteen patterns of one band from entry `first` on.
template <typename Dep>
void EvaluateBand(Dep d, int first, StatementFlags& f)
{
    using namespace lead;
    int32_t* p = &f[static_cast<size_t>(first)]; // p[n - 1] is pattern n
    p[0] = All(d, {V1, V2, V3}) && None(d, {V4, V5});
    p[1] = Count(d, {V1, V2, V3}) == 2 && None(d, {V4, V5});
    p[2] = All(d, {V3, V4, V5}) && None(d, {V1, V2, V6});
    p[3] = d(V3) && Count(d, {V4, V5}) == 1 && None(d, {V1, V2});
    p[4] = All(d, {V1, V2, V3, V4, V5});
    p[5] = Count(d, {V1, V2, V4, V5}) >= 3 && !d(V3);
    p[6] = None(d, {V1, V2, V3}) && All(d, {V4, V5});
    p[7] = 0;
    p[8] = All(d, {V4, V5, V6, I, aVL});
    p[9] = InCount(Count(d, {V4, V5, V6, I, aVL}), 3, 4) && None(d, {V1, V2, V3});
    p[10] = All(d, {I, aVL}) && None(d, {II, III, aVF});
    p[11] = All(d, {II, III, aVF}) && None(d, {I, aVL});
    p[12] = Count(d, {II, III, aVF}) == 2 && None(d, {I, aVL});
    p[13] = All(d, {I, II, III, aVL, aVF});
    p[14] = InCount(Count(d, {I, II, III, aVL, aVF}), 3, 4) && p[10] == 0 && p[11] == 0;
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

void EvaluateStDepressionRules(const LeadMeasure* m, StatementFlags& f)
{
    EvaluateBand([m](int k) { return StDepA(m, k); }, 84, f);
    EvaluateBand([m](int k) { return StDepB(m, k); }, 99, f);
}

} // namespace rules
