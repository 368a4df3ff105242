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

void EvaluateChestQWaveRules(RuleRun& r)
{
    using namespace lead;
    const LeadMeasure* m = r.m;
    const auto up = [m](int k) { return QStUp(m, k); };
    const auto none = [m](int k) { return QStNone(m, k); };

    r.Set(42, false);
    r.Set(43, false);
    // Anteroseptal.
    r.Set(44, r.All(up, {V1, V2, V3}) && r.None(up, {V4, V5}));
    r.Set(45, r.Count(up, {V1, V2, V3}) == 2 && r.None(up, {V4, V5}));
    r.Set(46, r.All(none, {V1, V2, V3}) && r.None(none, {V4, V5}));
    r.Set(47, r.Count(none, {V1, V2, V3}) == 2 && r.None(none, {V4, V5}));
    r.Set(48, false);
    r.Set(49, false);
    // Anterior.
    r.Set(50, r.All(up, {V3, V4, V5}) && r.None(up, {V1, V2, V6}));
    r.Set(51, r.All(up, {V3}) && r.Count(up, {V4, V5}) == 1 && r.None(up, {V1, V2}));
    r.Set(52, r.All(none, {V3, V4, V5}) && r.None(none, {V1, V2, V6}));
    r.Set(53, r.All(none, {V3}) && r.Count(none, {V4, V5}) >= 1 && r.None(none, {V1, V2}));
    r.Set(54, false);
    r.Set(55, false);
    // Extensive anterior.
    r.Set(56, r.All(up, {V1, V2, V3, V4, V5}));
    r.Set(57, r.Count(up, {V1, V2, V3, V4, V5}) == 4 || (r.All(up, {V2, V3, V4}) && r.None(up, {V1, V5})));
    r.Set(58, r.All(none, {V1, V2, V3, V4, V5}));
    r.Set(59, r.Count(none, {V1, V2, V3, V4, V5}) == 4 || (r.All(none, {V2, V3, V4}) && r.None(none, {V1, V5})));
    r.Set(60, false);
    // Anterolateral.
    r.Set(61, r.All(up, {V4, V5}) && r.None(up, {V1, V2, V3}));
    r.Set(62, r.All(none, {V4, V5}) && r.None(none, {V1, V2, V3}));
    r.Set(63, false);
    r.Set(64, false);
    // Lateral, all five leads.
    r.Set(65, r.All(up, {V4, V5, V6, I, aVL}));
}

void EvaluateQWaveLocalisationRules(RuleRun& r)
{
    using namespace lead;
    const LeadMeasure* m = r.m;
    const auto up = [m](int k) { return QStUp(m, k); };
    const auto none = [m](int k) { return QStNone(m, k); };

    // Lateral, three or four of the five leads.
    r.Set(66, r.Count(up, {V4, V5, V6, I, aVL}).In(3, 4) && r.None(up, {V1, V2, V3}));
    r.Set(67, r.All(none, {V4, V5, V6, I, aVL}));
    r.Set(68, r.Count(none, {V4, V5, V6, I, aVL}).In(3, 4) && r.None(none, {V1, V2, V3}));
    r.Set(69, false);
    // High lateral.
    r.Set(70, r.All(up, {I, aVL}) && r.None(up, {II, III, aVF, V4, V5, V6}));
    r.Set(71, r.All(none, {I, aVL}) && r.None(none, {II, III, aVF, V4, V5, V6}));
    r.Set(72, false);
    r.Set(73, false);
    // Inferior.
    r.Set(74, r.All(up, {II, III, aVF}) && r.None(up, {I, aVL}));
    r.Set(75, r.Count(up, {II, III, aVF}) == 2 && r.None(up, {I, aVL}));
    r.Set(76, r.All(none, {II, III, aVF}) && r.None(none, {I, aVL}));
    r.Set(77, r.Count(none, {II, III, aVF}) == 2 && r.None(none, {I, aVL}));
    r.Set(78, false);
    r.Set(79, false);
    // Inferior and high lateral; the partial form only when neither region
    // alone was stated.
    r.Set(80, r.All(up, {I, II, III, aVL, aVF}));
    r.Set(81, r.Count(up, {I, II, III, aVL, aVF}).In(3, 4) && !r.F(70) && !r.F(74));
    r.Set(82, r.All(none, {I, II, III, aVL, aVF}));
    r.Set(83, r.Count(none, {I, II, III, aVL, aVF}).In(3, 4) && !r.F(71) && !r.F(76));
}

} // namespace rules
