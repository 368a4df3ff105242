// Interpretation rules of entries 42 to 83: pathological Q waves over fixed
// lead groups, with ST elevation (an infarction in its acute stage) or
// without it (age undetermined). A lead's Q wave counts for one of the two
// kinds only. Codes 42, 43, 48, 49, 54, 55, 60, 63, 64, 69, 72, 73, 78 and
// 79 have no rule and stay 0.
#include "workstation/analysis/InterpretationRules.h"

namespace rules {

namespace {

// Leads where any negative Q counts (V1, V2); elsewhere a Q must be deep,
// large against the R wave or long.
bool AnyQLead(int k)
{
    return k == lead::V1 || k == lead::V2;
}

bool InCount(int n, int low, int high)
{
    return low <= n && n <= high;
}

} // namespace

int StElevationLimit_uV(int k)
{
    return (k == lead::V1 || k == lead::V2 || k == lead::V3) ? 300 : 100;
}

bool QWave(const LeadMeasure* m, int k)
{
    const LeadMeasure& l = m[k];
    if (AnyQLead(k))
        return l.m_nQAmp < 0;
    return l.m_nQAmp < -300 || -4 * int64_t {l.m_nQAmp} > int64_t {l.m_nRAmp} + l.m_nR2Amp || l.m_nQDur > 40;
}

bool StUp(const LeadMeasure* m, int k)
{
    return m[k].m_nST[3] > StElevationLimit_uV(k);
}

bool QStUp(const LeadMeasure* m, int k)
{
    return QWave(m, k) && StUp(m, k);
}

bool QStNone(const LeadMeasure* m, int k)
{
    return QWave(m, k) && !StUp(m, k);
}

void EvaluateChestQWaveRules(const LeadMeasure* m, StatementFlags& f)
{
    using namespace lead;
    const auto up = [m](int k) { return QStUp(m, k); };
    const auto none = [m](int k) { return QStNone(m, k); };

    f[42] = 0;
    f[43] = 0;
    // Anteroseptal.
    f[44] = All(up, {V1, V2, V3}) && None(up, {V4, V5});
    f[45] = Count(up, {V1, V2, V3}) == 2 && None(up, {V4, V5});
    f[46] = All(none, {V1, V2, V3}) && None(none, {V4, V5});
    f[47] = Count(none, {V1, V2, V3}) == 2 && None(none, {V4, V5});
    f[48] = 0;
    f[49] = 0;
    // Anterior.
    f[50] = All(up, {V3, V4, V5}) && None(up, {V1, V2, V6});
    f[51] = up(V3) && Count(up, {V4, V5}) == 1 && None(up, {V1, V2});
    f[52] = All(none, {V3, V4, V5}) && None(none, {V1, V2, V6});
    f[53] = none(V3) && Count(none, {V4, V5}) >= 1 && None(none, {V1, V2});
    f[54] = 0;
    f[55] = 0;
    // Extensive anterior.
    f[56] = All(up, {V1, V2, V3, V4, V5});
    f[57] = Count(up, {V1, V2, V3, V4, V5}) == 4 || (All(up, {V2, V3, V4}) && None(up, {V1, V5}));
    f[58] = All(none, {V1, V2, V3, V4, V5});
    f[59] = Count(none, {V1, V2, V3, V4, V5}) == 4 || (All(none, {V2, V3, V4}) && None(none, {V1, V5}));
    f[60] = 0;
    // Anterolateral.
    f[61] = All(up, {V4, V5}) && None(up, {V1, V2, V3});
    f[62] = All(none, {V4, V5}) && None(none, {V1, V2, V3});
    f[63] = 0;
    f[64] = 0;
    // Lateral, all five leads.
    f[65] = All(up, {V4, V5, V6, I, aVL});
}

void EvaluateQWaveLocalisationRules(const LeadMeasure* m, StatementFlags& f)
{
    using namespace lead;
    const auto up = [m](int k) { return QStUp(m, k); };
    const auto none = [m](int k) { return QStNone(m, k); };

    // Lateral, three or four of the five leads.
    f[66] = InCount(Count(up, {V4, V5, V6, I, aVL}), 3, 4) && None(up, {V1, V2, V3});
    f[67] = All(none, {V4, V5, V6, I, aVL});
    f[68] = InCount(Count(none, {V4, V5, V6, I, aVL}), 3, 4) && None(none, {V1, V2, V3});
    f[69] = 0;
    // High lateral.
    f[70] = All(up, {I, aVL}) && None(up, {II, III, aVF, V4, V5, V6});
    f[71] = All(none, {I, aVL}) && None(none, {II, III, aVF, V4, V5, V6});
    f[72] = 0;
    f[73] = 0;
    // Inferior.
    f[74] = All(up, {II, III, aVF}) && None(up, {I, aVL});
    f[75] = Count(up, {II, III, aVF}) == 2 && None(up, {I, aVL});
    f[76] = All(none, {II, III, aVF}) && None(none, {I, aVL});
    f[77] = Count(none, {II, III, aVF}) == 2 && None(none, {I, aVL});
    f[78] = 0;
    f[79] = 0;
    // Inferior and high lateral; the partial form only when neither region
    // alone was stated.
    f[80] = All(up, {I, II, III, aVL, aVF});
    f[81] = InCount(Count(up, {I, II, III, aVL, aVF}), 3, 4) && f[70] == 0 && f[74] == 0;
    f[82] = All(none, {I, II, III, aVL, aVF});
    f[83] = InCount(Count(none, {I, II, III, aVL, aVF}), 3, 4) && f[71] == 0 && f[76] == 0;
}

} // namespace rules
