#include "cart/analysis/InterpretationRules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

enum Lead { I = 0, II, III, aVR, aVL, aVF, V1, V2, V3, V4, V5, V6 };

struct LeadView {
    const EcgLeadMeasure& m;
    int index;

    int32_t MaxP() const { return *std::max_element(m.pAmp, m.pAmp + 4); }
    int32_t MinP() const { return *std::min_element(m.pAmp, m.pAmp + 4); }
    int32_t MaxT() const { return *std::max_element(m.tAmp, m.tAmp + 4); }
    int32_t MinT() const { return *std::min_element(m.tAmp, m.tAmp + 4); }
    bool UprightP() const { return MaxP() >= 1 && MinP() == 0; }
    bool InvertedP() const { return MaxP() == 0 && MinP() < 0; }
    int32_t PeakToPeak() const { return m.rAmp + m.r2Amp - m.qAmp - m.sAmp - m.s2Amp; }
    int32_t Neg() const { return std::min({m.qAmp, m.sAmp, m.s2Amp}); }
    int32_t Balance() const { return std::abs(m.rAmp + m.r2Amp - std::abs(Neg())); }
    int32_t Dom() const { return m.rAmp + m.r2Amp > std::abs(Neg()) ? m.rAmp + m.r2Amp : Neg(); }
    bool PositiveQrs() const { return Balance() > 99 && Dom() > 0; }
    bool NegativeQrs() const { return Balance() > 99 && Dom() < 0; }
    bool QSign() const
    {
        if (index == V1 || index == V2)
            return m.qAmp < -80 && m.qDur > 10;
        return (m.qAmp < -300 && 3 * std::abs(m.qAmp) > m.rAmp + m.r2Amp) || m.qDur >= 41;
    }
    int32_t StLimit() const { return index == V1 || index == V2 || index == V3 ? 300 : 100; }
    bool Acute() const { return QSign() && m.st60 > StLimit(); }
    bool Old() const { return QSign() && m.st60 <= StLimit(); }
    bool MildSt() const { return m.st60 >= -99 && m.st60 <= -51; }
    bool MarkedSt() const { return m.st60 < -100; }
    bool LowLimbVoltage() const { return PeakToPeak() < 500; }
    bool LowChestVoltage() const { return PeakToPeak() < 800; }
    bool Injury() const
    {
        return !QSign() && m.stJ <= m.st20 && m.st20 <= m.st40 && m.st40 <= m.st60 && m.st60 > 100 && MaxT() > 150;
    }
};

class Rules {
public:
    Rules(const EcgLeadMeasure* lead, const EcgGlobalMeasure& global, const int32_t* rateLimits,
          const MorphologyNames morphology, int32_t sex, int32_t age, int32_t* flags)
        : m_lead(lead), m_g(global), m_rate(rateLimits), m_morph(morphology), m_sex(sex), m_age(age), m_flags(flags)
    {}

    void Apply12();
    void Apply7();

private:
    using Predicate = bool (LeadView::*)() const;

    LeadView L(int index) const { return LeadView {m_lead[index], index}; }
    void Set(int statement, bool value) { m_flags[statement] = value ? 1 : 0; }
    bool F(int statement) const { return m_flags[statement] != 0; }
    bool Morph(int index, const char* name) const { return std::strncmp(m_morph[index], name, 10) == 0; }
    double Axis() const { return m_g.qrsAxis / 10.0; }

    int Count(Predicate p, std::initializer_list<int> leads) const
    {
        int n = 0;
        for (int l : leads)
            if ((L(l).*p)())
                ++n;
        return n;
    }
    bool All(Predicate p, std::initializer_list<int> leads) const
    {
        return Count(p, leads) == static_cast<int>(leads.size());
    }
    bool None(Predicate p, std::initializer_list<int> leads) const { return Count(p, leads) == 0; }

    bool V1Test() const;
    bool V56Test() const;
    bool TWave(int index) const;
    bool ReversedLimbs() const;
    bool Axis12Range(double lo, double hi) const;
    void SharedRules();
    void StFamily(Predicate d, int first);
    void Infarction();

    const EcgLeadMeasure* m_lead;
    EcgGlobalMeasure m_g;
    const int32_t* m_rate;
    const char (*m_morph)[10];
    int32_t m_sex;
    int32_t m_age;
    int32_t* m_flags;
};

bool DTest(const EcgLeadMeasure& m)
{
    const int32_t d = m.rDur + m.r2Dur;
    return d > 80 && (d > 120 || d / 2 < m.rWidth + m.r2Width);
}

bool Rules::V1Test() const
{
    return m_lead[V1].r2Dur >= 1 || DTest(m_lead[V1]);
}

bool Rules::V56Test() const
{
    return m_lead[V5].r2Dur >= 1 || m_lead[V6].r2Dur >= 1 || DTest(m_lead[V5]) || DTest(m_lead[V6]);
}

bool Rules::TWave(int index) const
{
    const LeadView v = L(index);
    const int32_t minT = v.MinT();
    const int32_t maxT = v.MaxT();
    const int32_t dom = v.Dom();
    if (index == aVR) {
        if (v.PositiveQrs())
            return (minT < 0 && dom < -10 * minT) || dom > 10 * maxT || maxT > 0;
        return maxT > 0;
    }
    const bool onlyPositive = index == III || index == aVL || index == aVF || index == V1 || index == V2 || index == V3;
    if (onlyPositive && !v.PositiveQrs())
        return false;
    if (minT < 0)
        return v.Balance() <= 99 || dom < -10 * minT || dom > 10 * maxT;
    return v.Balance() > 99 && dom > 10 * maxT;
}

bool Rules::ReversedLimbs() const
{
    const LeadView i = L(I), ii = L(II), iii = L(III), avl = L(aVL), avf = L(aVF);
    return i.NegativeQrs() && i.Dom() < -100 && i.MaxT() == 0 && i.MinT() < 0 && ii.Balance() > 99 && ii.Dom() > 100 &&
           iii.MaxT() >= 1 && iii.MinT() == 0 && iii.Balance() > 99 && iii.Dom() > 100 && avl.NegativeQrs() &&
           avl.Dom() < -100 && avf.Balance() > 99 && avf.Dom() > 100;
}

bool Rules::Axis12Range(double lo, double hi) const
{
    return Axis() > lo && Axis() <= hi;
}

void Rules::SharedRules()
{
    const LeadView i = L(I), ii = L(II), avl = L(aVL), avf = L(aVF);
    const int32_t qrs = m_g.qrsDuration;
    const int32_t pr = m_g.prInterval;
    Set(1, All(&LeadView::LowLimbVoltage, {I, II, III, aVR, aVL, aVF}));
    Set(13, F(0) && m_g.hr > m_rate[1] && pr >= 110 && pr <= 210);
    auto pSum = [](const LeadView& v) { return v.m.pDur[0] + v.m.pDur[1] + v.m.pDur[2] + v.m.pDur[3]; };
    Set(17, pSum(i) > 110 && pSum(ii) > 110 && pSum(avl) > 110 && m_g.pDuration * 2.6 > pr * 1.6);
    const bool tallP = i.MaxP() > 250 && ii.MaxP() > 250 && avf.MaxP() > 250;
    Set(18, tallP || (F(1) && i.MaxP() > i.m.rAmp / 2 && ii.MaxP() > ii.m.rAmp / 2 && avf.MaxP() > avf.m.rAmp / 2));
    Set(19, tallP && m_g.pDuration > 110);
    Set(33, Morph(V1, "RSR'"));
    const EcgLeadMeasure* m = m_lead;
    Set(34, qrs <= 109 && Axis() < -30 && Morph(I, "qR") && Morph(aVL, "qR") && m[I].qDur < 20 && m[aVL].qDur < 20 &&
                Morph(II, "rS") && Morph(III, "rS") && Morph(aVF, "rS") && m[III].sAmp < m[II].sAmp &&
                m[aVL].rAmp > m[aVF].rAmp && m[aVL].rAmp > m[I].rAmp);
    Set(35, qrs <= 109 && Axis() > 90 && Morph(I, "rS") && Morph(aVL, "rS") && Morph(II, "qR") && Morph(III, "qR") &&
                Morph(aVF, "qR") && m[II].qDur <= 20 && m[III].qDur <= 20 && m[aVF].qDur <= 20 && m[I].rDur <= 19 &&
                m[aVL].rDur <= 19 && m[III].rDur > m[II].rDur);
    Set(38, pr > 210);
    Set(127, ReversedLimbs());
}

void Rules::StFamily(Predicate d, int first)
{
    auto no = [&](std::initializer_list<int> leads) { return None(d, leads); };
    auto all = [&](std::initializer_list<int> leads) { return All(d, leads); };
    auto count = [&](std::initializer_list<int> leads) { return Count(d, leads); };
    const int limbs = count({I, II, III, aVL, aVF});
    const int lateral = count({V4, V5, V6, I, aVL});
    const bool p94 = all({I, aVL}) && no({II, III, aVF});
    const bool p95 = all({II, III, aVF}) && no({I, aVL});
    Set(first + 0, all({V1, V2, V3}) && no({V4, V5}));
    Set(first + 1, count({V1, V2, V3}) == 2 && no({V4, V5}));
    Set(first + 2, all({V3, V4, V5}) && no({V1, V2, V6}));
    Set(first + 3, all({V3}) && count({V4, V5}) == 1 && no({V1, V2}));
    Set(first + 4, all({V1, V2, V3, V4, V5}));
    Set(first + 5, count({V1, V2, V4, V5}) > 2 && no({V3}));
    Set(first + 6, no({V1, V2, V3}) && all({V4, V5}));
    Set(first + 7, false);
    Set(first + 8, lateral == 5);
    Set(first + 9, (lateral == 3 || lateral == 4) && no({V1, V2, V3}));
    Set(first + 10, p94);
    Set(first + 11, p95);
    Set(first + 12, count({II, III, aVF}) == 2 && no({I, aVL}));
    Set(first + 13, limbs == 5);
    Set(first + 14, (limbs == 3 || limbs == 4) && !p94 && !p95);
}

void Rules::Infarction()
{
    for (int s = 44; s <= 83; ++s)
        Set(s, false);
    if (m_age <= 16)
        return;
    for (int family = 0; family < 2; ++family) {
        const Predicate x = family == 0 ? &LeadView::Acute : &LeadView::Old;
        const int k = family; // acute statements first, old ones one after
        auto no = [&](std::initializer_list<int> leads) { return None(x, leads); };
        auto all = [&](std::initializer_list<int> leads) { return All(x, leads); };
        auto count = [&](std::initializer_list<int> leads) { return Count(x, leads); };
        Set(44 + 2 * k, all({V1, V2, V3}) && no({V4, V5}));
        Set(45 + 2 * k, count({V1, V2, V3}) == 2 && no({V4, V5}));
        if (family == 0) {
            Set(50, all({V3, V4, V5}) && no({V1, V2, V6}));
            Set(51, all({V3}) && count({V4, V5}) == 1 && no({V1, V2}));
        } else {
            Set(52, all({V3, V4, V5}) && no({V1, V2, V6}));
            Set(53, all({V3}) && count({V4, V5}) >= 1 && no({V1, V2}));
        }
        const int chest = count({V1, V2, V3, V4, V5});
        Set(56 + 2 * k, chest == 5);
        Set(57 + 2 * k, chest == 4 || (all({V2, V3, V4}) && no({V1, V5})));
        Set(61 + k, all({V4, V5}) && no({V1, V2, V3}));
        const int lateral = count({V4, V5, V6, I, aVL});
        Set(65 + 2 * k, lateral == 5);
        Set(66 + 2 * k, (lateral == 3 || lateral == 4) && no({V1, V2, V3}));
        Set(70 + k, all({I, aVL}) && no({II, III, aVF, V4, V5, V6}));
        Set(74 + 2 * k, all({II, III, aVF}) && no({I, aVL}));
        Set(75 + 2 * k, count({II, III, aVF}) == 2 && no({I, aVL}));
        const int limbs = count({I, II, III, aVL, aVF});
        Set(80 + 2 * k, limbs == 5);
        Set(81 + 2 * k, (limbs == 3 || limbs == 4) && !F(70 + k) && !F(74 + 2 * k));
    }
}

void Rules::Apply12()
{
    const int32_t hr = m_g.hr;
    const int32_t pr = m_g.prInterval;
    const int32_t qrs = m_g.qrsDuration;
    const EcgLeadMeasure* m = m_lead;
    for (int s = 0; s < 128; ++s)
        m_flags[s] = 0;
    Set(0, L(II).UprightP() && L(aVR).InvertedP() && Count(&LeadView::UprightP, {I, aVF, V5, V6}) >= 2);
    SharedRules();
    Set(2, All(&LeadView::LowChestVoltage, {V1, V2, V3, V4, V5, V6}));
    Set(3, F(1) && F(2));
    const int32_t s1 = SWaveDepth_uV(m[V1]), s2 = SWaveDepth_uV(m[V2]), s3 = SWaveDepth_uV(m[V3]);
    Set(4, (s1 >= 3000 || s2 >= 3000 || s3 >= 3000) && (m[V5].rAmp >= 3000 || m[V6].rAmp >= 3000) &&
               (s1 >= 4000 || m[V5].rAmp + s2 >= 4000 || m[V6].rAmp >= 4000) && m[I].rAmp >= 1100 && m[aVL].rAmp > 700);
    Set(5, pr > 90 && pr < 120 && qrs > 100);
    Set(11, F(0) && hr >= m_rate[0] && hr <= m_rate[1] && pr >= 120 && pr <= 200);
    Set(12, F(0) && hr < m_rate[0] && pr >= 110 && pr <= 210);
    Set(14, F(3) && All(&LeadView::PositiveQrs, {V1, V2, V3, V4, V5, V6}));
    Set(15, F(3) && All(&LeadView::NegativeQrs, {V1, V2}) && All(&LeadView::PositiveQrs, {V5, V6}));
    Set(16, F(3) && All(&LeadView::PositiveQrs, {V1, V2}) && All(&LeadView::NegativeQrs, {V5, V6}));
    Set(20, F(3));
    Set(22, Axis12Range(0, 90));
    Set(23, Axis12Range(-20, 0));
    Set(24, Axis12Range(-30, -20));
    Set(25, Axis12Range(-90, -30));
    Set(26, Axis12Range(90, 120));
    Set(27, Axis12Range(120, 180));
    Set(28, Axis12Range(-180, -90));
    Set(29, qrs >= 120 && V1Test());
    Set(30, qrs >= 120 && V56Test());
    Set(31, qrs < 120 && V1Test());
    Set(32, qrs < 120 && V56Test());
    Set(36, m[V5].rAmp > 2500 && m[I].rAmp > 1500 && m[V5].rAmp + SWaveDepth_uV(m[V1]) > (m_sex == 1 ? 4000 : 3500) &&
                m[aVL].rAmp >= 1201 && m[aVF].rAmp > 2000);
    Set(37, m[aVR].rAmp >= 500 && m[V1].rAmp > 1000 && m[V1].rAmp - m[V5].sAmp > 1200 && m[V5].rAmp < -m[V5].sAmp &&
                m[V1].st60 < -50 && m[III].st60 < -50 && (m[V1].rAmp > -m[V1].sAmp || m[V1].rAmp > -m[V1].qAmp));
    Infarction();
    StFamily(&LeadView::MildSt, 84);
    StFamily(&LeadView::MarkedSt, 99);
    bool anyT = false;
    for (int l = 0; l < kLeadCount; ++l) {
        Set(114 + l, TWave(l));
        anyT = anyT || F(114 + l);
    }
    Set(126, anyT);
    bool finding = false;
    for (int s = 12; s <= 126; ++s)
        if ((s <= 21 || s >= 29) && F(s))
            finding = true;
    if (!finding)
        Set(11, true);
}

void Rules::Apply7()
{
    const int32_t hr = m_g.hr;
    const int32_t pr = m_g.prInterval;
    for (int s = 0; s < 128; ++s)
        m_flags[s] = 0;
    Set(0, L(II).UprightP() && L(aVR).InvertedP() && Count(&LeadView::UprightP, {I, III, aVF}) >= 1);
    SharedRules();
    Set(2, L(V1).LowChestVoltage());
    Set(3, F(1) && F(2));
    Set(12, F(0) && hr >= 31 && hr < m_rate[0] && pr >= 110 && pr <= 210);
    Set(17, F(17) && L(V1).MaxP() > 0 && L(V1).MinP() < 0);
    Set(20, F(3));
    Set(23, Axis12Range(-90, -30));
    Set(24, Axis12Range(120, 180));
    Set(72, All(&LeadView::Injury, {II, III, aVF}) && None(&LeadView::Injury, {I, aVL}));
    Set(78, All(&LeadView::Injury, {I, II, III, aVL, aVF}));
    if (m_age > 16) {
        Set(74, All(&LeadView::Acute, {II, III, aVF}) && None(&LeadView::Acute, {I, aVL}));
        Set(76, All(&LeadView::Old, {II, III, aVF}) && None(&LeadView::Old, {I, aVL}));
        Set(80, All(&LeadView::Acute, {I, II, III, aVL, aVF}));
        Set(82, All(&LeadView::Old, {I, II, III, aVL, aVF}));
    }
    auto limbSt = [&](Predicate d, int first) {
        Set(first + 10, All(d, {I, aVL}) && None(d, {II, III, aVF}));
        Set(first + 11, All(d, {II, III, aVF}) && None(d, {I, aVL}));
        Set(first + 13, All(d, {I, II, III, aVL, aVF}));
    };
    limbSt(&LeadView::MildSt, 84);
    limbSt(&LeadView::MarkedSt, 99);
    bool finding = false;
    for (int s = 12; s <= 126; ++s)
        if (s != 22 && F(s))
            finding = true;
    Set(11, !finding);
    Set(22, false);
}

} // namespace

void ApplyStatementRules12(const EcgLeadMeasure* lead, EcgGlobalMeasure global, const int32_t* rateLimits,
                           const MorphologyNames morphology, int32_t sex, int32_t age, int32_t* flags)
{
    Rules(lead, global, rateLimits, morphology, sex, age, flags).Apply12();
}

void ApplyStatementRules7(const EcgLeadMeasure* lead, EcgGlobalMeasure global, const int32_t* rateLimits,
                          const MorphologyNames morphology, int32_t sex, int32_t age, int32_t* flags)
{
    Rules(lead, global, rateLimits, morphology, sex, age, flags).Apply7();
}

void MeasureLeads(const EcgLeadMeasure* lead, EcgGlobalMeasure global, const int32_t* rateLimits,
                  const MorphologyNames morphology, int32_t sex, int32_t age, int32_t* flags, int32_t leadCount)
{
    if (leadCount == 12)
        ApplyStatementRules12(lead, global, rateLimits, morphology, sex, age, flags);
    else if (leadCount == 7)
        ApplyStatementRules7(lead, global, rateLimits, morphology, sex, age, flags);
}
