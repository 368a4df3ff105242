/*
 * Turns the amplitudes and durations measured in the leads, the global intervals and the patient's
 * sex and age into numbered statement flags of 0 or 1. The entry functions at the end build a
 * Rules object on the caller's arrays and run it once, with the rules for 12 or for 7 leads.
 * LeadView answers yes-or-no questions about one lead; Rules turns the answers into Truth values,
 * counts them over groups of leads and stores them by statement number. Later rules read earlier
 * statements back, so a run clears everything first and the order of the Set calls matters.
 */
#include "cart/analysis/InterpretationRules.h"

#include "platform/Truth.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

enum Lead { I = 0, II, III, aVR, aVL, aVF, V1, V2, V3, V4, V5, V6 };

// A rule that reads a value nobody measured (a lead without signal, a sex
// or an age not entered) is neither true nor false (platform/Truth.h), and
// a statement is made only when its rule is true: a missing value never
// stands in as 0 for a finding, nor for its absence. One value of a rule
// is unknown when it comes from a lead without signal.
struct Amount {
    double value;
    bool known;
};

// A sum is known only when both parts are: R(V5) + SDepth(V1) is unknown as soon as either lead
// has no signal, however large the other value is.
Amount operator+(Amount a, Amount b)
{
    return {a.value + b.value, a.known && b.known};
}
Amount operator-(Amount a, Amount b)
{
    return {a.value - b.value, a.known && b.known};
}
Amount operator-(Amount a)
{
    return {-a.value, a.known};
}
// `holds` is worked out from the raw values beforehand and dropped when either side is unknown, so
// the numbers of a lead without signal cannot decide a comparison.
Truth Compare(Amount a, Amount b, bool holds)
{
    return a.known && b.known ? Truth(holds) : Truth::Unknown();
}
Truth operator>(Amount a, Amount b)
{
    return Compare(a, b, a.value > b.value);
}
Truth operator>=(Amount a, Amount b)
{
    return Compare(a, b, a.value >= b.value);
}
Truth operator<(Amount a, Amount b)
{
    return Compare(a, b, a.value < b.value);
}
Truth operator<=(Amount a, Amount b)
{
    return Compare(a, b, a.value <= b.value);
}
// A plain number is a limit written in a rule and so counts as known; the result can be unknown
// only through `a`.
Truth operator>(Amount a, double b)
{
    return a > Amount {b, true};
}
Truth operator>=(Amount a, double b)
{
    return a >= Amount {b, true};
}
Truth operator<(Amount a, double b)
{
    return a < Amount {b, true};
}
Truth operator<=(Amount a, double b)
{
    return a <= Amount {b, true};
}

// Answers come from the raw measures, whether or not the lead had a signal, so they must pass
// through Rules::On or Rules::Is before they reach a statement. The formulas rely on Q and S
// amplitudes being zero or negative and R amplitudes zero or positive.
struct LeadView {
    const EcgLeadMeasure& m;
    int index;

    int32_t MaxP() const { return *std::max_element(m.pAmp, m.pAmp + 4); }
    int32_t MinP() const { return *std::min_element(m.pAmp, m.pAmp + 4); }
    int32_t MaxT() const { return *std::max_element(m.tAmp, m.tAmp + 4); }
    int32_t MinT() const { return *std::min_element(m.tAmp, m.tAmp + 4); }
    // An entry of 0 counts as no wave. P amplitudes 120, 0, 0, 0 are upright; 120, -40, 0, 0 are
    // neither upright nor inverted, because both signs occur.
    bool UprightP() const { return MaxP() >= 1 && MinP() == 0; }
    bool InvertedP() const { return MaxP() == 0 && MinP() < 0; }
    // Subtracting the negative Q and S amplitudes adds their depths: R 300, Q -40 and S -150 give
    // 490, just under the limb limit of 500.
    int32_t PeakToPeak() const { return m.rAmp + m.r2Amp - m.qAmp - m.sAmp - m.s2Amp; }
    int32_t Neg() const { return std::min({m.qAmp, m.sAmp, m.s2Amp}); }
    // Both R waves are summed, but only the deepest negative wave is set against them. R 500 with
    // S -450 leaves 50, too little for PositiveQrs or NegativeQrs, so a QRS can be neither.
    int32_t Balance() const { return std::abs(m.rAmp + m.r2Amp - std::abs(Neg())); }
    // Keeps the sign of the winning side; a tie goes to the negative wave.
    int32_t Dom() const { return m.rAmp + m.r2Amp > std::abs(Neg()) ? m.rAmp + m.r2Amp : Neg(); }
    bool PositiveQrs() const { return Balance() > 99 && Dom() > 0; }
    bool NegativeQrs() const { return Balance() > 99 && Dom() < 0; }
    bool QSign() const
    {
        if (index == V1 || index == V2)
            return m.qAmp < -80 && m.qDur > 10;
        // Either depth or duration is enough here. Q -350 with R 1000 passes, since 1050 > 1000; a
        // Q of 41 ms passes at any depth.
        return (m.qAmp < -300 && 3 * std::abs(m.qAmp) > m.rAmp + m.r2Amp) || m.qDur >= 41;
    }
    int32_t StLimit() const { return index == V1 || index == V2 || index == V3 ? 300 : 100; }
    // Acute and Old share the Q sign and split at the ST limit, so a lead with a Q sign is exactly
    // one of the two. An st60 of 250 is Old in V2 (limit 300) but Acute in V5 (limit 100).
    bool Acute() const { return QSign() && m.st60 > StLimit(); }
    bool Old() const { return QSign() && m.st60 <= StLimit(); }
    bool MildSt() const { return m.st60 >= -99 && m.st60 <= -51; }
    bool MarkedSt() const { return m.st60 < -100; }
    bool LowLimbVoltage() const { return PeakToPeak() < 500; }
    bool LowChestVoltage() const { return PeakToPeak() < 800; }
    bool Injury() const
    {
        // The ST level must not fall from the J point to 60 ms: 40, 60, 90, 120 passes, 40, 60,
        // 50, 120 does not. Excluding the Q sign keeps this finding apart from Acute and Old.
        return !QSign() && m.stJ <= m.st20 && m.st20 <= m.st40 && m.st40 <= m.st60 && m.st60 > 100 && MaxT() > 150;
    }
    bool VTest() const
    {
        const int32_t d = m.rDur + m.r2Dur;
        // A second R wave is enough by itself. Otherwise the R must last over 80, and up to 120 it
        // must also be wide for its length: a duration of 100 needs widths adding up to more than
        // 50.
        return m.r2Dur >= 1 || (d > 80 && (d > 120 || d / 2 < m.rWidth + m.r2Width));
    }
    bool TWave() const
    {
        const int32_t minT = MinT();
        const int32_t maxT = MaxT();
        const int32_t dom = Dom();
        if (index == aVR) {
            if (PositiveQrs())
                return (minT < 0 && dom < -10 * minT) || dom > 10 * maxT || maxT > 0;
            return maxT > 0;
        }
        // In these leads the T wave is judged only after a clearly positive QRS; after a negative
        // or balanced one it makes no finding.
        const bool onlyPositive =
            index == III || index == aVL || index == aVF || index == V1 || index == V2 || index == V3;
        if (onlyPositive && !PositiveQrs())
            return false;
        // For a positive QRS of 1000, a T reaching -120 is a finding (1000 < 1200), while one with
        // -80 and +150 is not: 1000 is neither below 800 nor above 1500.
        if (minT < 0)
            return Balance() <= 99 || dom < -10 * minT || dom > 10 * maxT;
        // Without a negative part, a T under a tenth of the R is the finding: R 1200 over T 100
        // counts, R 900 over T 100 does not.
        return Balance() > 99 && dom > 10 * maxT;
    }
};

// Holds the state of one run. The lead, rate limit, morphology and flag arrays stay the caller's
// and must outlive the object; the global measures are copied. `flags` needs room for
// kRuleStatements entries, because Clear writes them all.
class Rules {
public:
    Rules(const EcgLeadMeasure* lead, const EcgGlobalMeasure& global, const int32_t* rateLimits,
          const MorphologyNames morphology, int32_t sex, int32_t age, int32_t* flags, uint32_t withoutSignal)
        : m_lead(lead), m_g(global), m_rate(rateLimits), m_morph(morphology), m_sex(sex), m_age(age), m_flags(flags),
          m_withoutSignal(withoutSignal)
    {}

    void Apply12();
    void Apply7();

private:
    using Predicate = bool (LeadView::*)() const;
    using Field = int32_t EcgLeadMeasure::*;

    // A set bit marks a lead without signal: with a mask of 64, bit 6, V1 is unknown.
    bool Known(int index) const { return (m_withoutSignal >> index & 1u) == 0; }
    LeadView L(int index) const { return LeadView {m_lead[index], index}; }
    // A finding of one lead, unknown for a lead without signal.
    Truth On(int index, bool holds) const { return Known(index) ? Truth(holds) : Truth::Unknown(); }
    Truth Is(Predicate p, int index) const { return On(index, (L(index).*p)()); }
    Amount Value(int index, Field f) const { return {static_cast<double>(m_lead[index].*f), Known(index)}; }
    Amount R(int index) const { return Value(index, &EcgLeadMeasure::rAmp); }
    Amount SDepth(int index) const { return {static_cast<double>(SWaveDepth_uV(m_lead[index])), Known(index)}; }
    Amount MaxP(int index) const { return {static_cast<double>(L(index).MaxP()), Known(index)}; }
    Amount PSum(int index) const
    {
        const EcgLeadMeasure& m = m_lead[index];
        return {static_cast<double>(m.pDur[0] + m.pDur[1] + m.pDur[2] + m.pDur[3]), Known(index)};
    }
    // The comparison covers the terminator, so "qR" does not match "qRs", and it stops at the ten
    // characters a name can hold.
    Truth Morph(int index, const char* name) const { return On(index, std::strncmp(m_morph[index], name, 10) == 0); }
    // The QRS axis is taken from leads I and III.
    Amount Axis() const { return {m_g.qrsAxis / 10.0, Known(I) && Known(III)}; }
    // The lower bound is excluded and the upper included, so adjoining ranges do not overlap: 90.0
    // degrees is in (0, 90], not in (90, 120]. An axis of -3600, not measured, becomes -360 and
    // falls below the ranges used here.
    Truth AxisIn(double lo, double hi) const { return Axis() > lo && Axis() <= hi; }

    // The flag keeps just true or not true, while m_truth also keeps unknown. Rules that build on
    // a statement must read it through F, not from the flags.
    void Set(int statement, Truth value)
    {
        m_truth[statement] = value;
        m_flags[statement] = value.IsTrue() ? 1 : 0;
    }
    Truth F(int statement) const { return m_truth[statement]; }
    void Clear()
    {
        for (int s = 0; s < kRuleStatements; ++s)
            Set(s, false);
    }

    // Leads are added as Truth values, not as bools, so one without signal goes in as unknown
    // rather than as a miss.
    Tally Count(Predicate p, std::initializer_list<int> leads) const
    {
        Tally t;
        for (int l : leads)
            t.Add(Is(p, l));
        return t;
    }
    Truth All(Predicate p, std::initializer_list<int> leads) const
    {
        return Count(p, leads) == static_cast<int>(leads.size());
    }
    Truth None(Predicate p, std::initializer_list<int> leads) const { return Count(p, leads) == 0; }

    // Age 0 is an age not entered; sex is 1 male, 2 female, else unknown.
    Truth Adult() const { return m_age > 16 ? Truth(true) : m_age > 0 ? Truth(false) : Truth::Unknown(); }
    // A limit by sex: what holds for either sex holds when it is unknown.
    Truth BySex(Truth male, Truth otherwise) const
    {
        if (m_sex == 1)
            return male;
        if (m_sex == 2)
            return otherwise;
        // For limits of 4000 and 3500, a voltage of 4200 passes both and needs no sex; 3800 passes
        // one and stays unknown.
        return male == otherwise ? male : Truth::Unknown();
    }

    Truth V1Test() const { return Is(&LeadView::VTest, V1); }
    Truth V56Test() const { return Is(&LeadView::VTest, V5) || Is(&LeadView::VTest, V6); }
    Truth ReversedLimbs() const;
    void SharedRules();
    void StFamily(Predicate d, int first);
    void Infarction();

    static constexpr int kRuleStatements = 128;

    const EcgLeadMeasure* m_lead;
    EcgGlobalMeasure m_g;
    const int32_t* m_rate;
    const char (*m_morph)[10];
    int32_t m_sex;
    int32_t m_age;
    int32_t* m_flags;
    uint32_t m_withoutSignal;
    Truth m_truth[kRuleStatements] = {};
};

Truth Rules::ReversedLimbs() const
{
    const LeadView i = L(I), ii = L(II), iii = L(III), avl = L(aVL), avf = L(aVF);
    return On(I, i.NegativeQrs() && i.Dom() < -100 && i.MaxT() == 0 && i.MinT() < 0) &&
           On(II, ii.Balance() > 99 && ii.Dom() > 100) &&
           On(III, iii.MaxT() >= 1 && iii.MinT() == 0 && iii.Balance() > 99 && iii.Dom() > 100) &&
           On(aVL, avl.NegativeQrs() && avl.Dom() < -100) && On(aVF, avf.Balance() > 99 && avf.Dom() > 100);
}

void Rules::SharedRules()
{
    const int32_t qrs = m_g.qrsDuration;
    const int32_t pr = m_g.prInterval;
    Set(1, All(&LeadView::LowLimbVoltage, {I, II, III, aVR, aVL, aVF}));
    Set(13, F(0) && m_g.hr > m_rate[1] && pr >= 110 && pr <= 210);
    // The last condition means that P lasts more than 1.6 times the rest of the PR interval,
    // written without a division. P 120 in PR 180 gives 312 > 288 and holds; P 110 gives 286 and
    // does not.
    Set(17, PSum(I) > 110 && PSum(II) > 110 && PSum(aVL) > 110 && m_g.pDuration * 2.6 > pr * 1.6);
    const Truth tallP = MaxP(I) > 250 && MaxP(II) > 250 && MaxP(aVF) > 250;
    auto pOverHalfR = [&](int l) { return On(l, L(l).MaxP() > m_lead[l].rAmp / 2); };
    // With low limb voltage, a P wave need not reach 250; more than half the R wave in the same
    // lead is enough.
    Set(18, tallP || (F(1) && pOverHalfR(I) && pOverHalfR(II) && pOverHalfR(aVF)));
    Set(19, tallP && m_g.pDuration > 110);
    Set(33, Morph(V1, "RSR'"));
    auto qDur = [&](int l) { return Value(l, &EcgLeadMeasure::qDur); };
    auto rDur = [&](int l) { return Value(l, &EcgLeadMeasure::rDur); };
    auto sAmp = [&](int l) { return Value(l, &EcgLeadMeasure::sAmp); };
    // S amplitudes are negative, so sAmp(III) < sAmp(II) asks for the deeper S in III.
    Set(34, qrs <= 109 && Axis() < -30 && Morph(I, "qR") && Morph(aVL, "qR") && qDur(I) < 20 && qDur(aVL) < 20 &&
                Morph(II, "rS") && Morph(III, "rS") && Morph(aVF, "rS") && sAmp(III) < sAmp(II) && R(aVL) > R(aVF) &&
                R(aVL) > R(I));
    Set(35, qrs <= 109 && Axis() > 90 && Morph(I, "rS") && Morph(aVL, "rS") && Morph(II, "qR") && Morph(III, "qR") &&
                Morph(aVF, "qR") && qDur(II) <= 20 && qDur(III) <= 20 && qDur(aVF) <= 20 && rDur(I) <= 19 &&
                rDur(aVL) <= 19 && rDur(III) > rDur(II));
    Set(38, pr > 210);
    Set(127, ReversedLimbs());
}

// Fills the 15 statements from `first` on, so the bases 84 and 99 give 84 to 98 and 99 to 113,
// directly below the T wave statements at 114.
void Rules::StFamily(Predicate d, int first)
{
    auto no = [&](std::initializer_list<int> leads) { return None(d, leads); };
    auto all = [&](std::initializer_list<int> leads) { return All(d, leads); };
    auto count = [&](std::initializer_list<int> leads) { return Count(d, leads); };
    const Tally limbs = count({I, II, III, aVL, aVF});
    const Tally lateral = count({V4, V5, V6, I, aVL});
    const Truth p94 = all({I, aVL}) && no({II, III, aVF});
    const Truth p95 = all({II, III, aVF}) && no({I, aVL});
    Set(first + 0, all({V1, V2, V3}) && no({V4, V5}));
    Set(first + 1, count({V1, V2, V3}) == 2 && no({V4, V5}));
    Set(first + 2, all({V3, V4, V5}) && no({V1, V2, V6}));
    Set(first + 3, all({V3}) && count({V4, V5}) == 1 && no({V1, V2}));
    Set(first + 4, all({V1, V2, V3, V4, V5}));
    Set(first + 5, count({V1, V2, V4, V5}) > 2 && no({V3}));
    Set(first + 6, no({V1, V2, V3}) && all({V4, V5}));
    Set(first + 7, false);
    Set(first + 8, lateral == 5);
    Set(first + 9, lateral.In(3, 4) && no({V1, V2, V3}));
    Set(first + 10, p94);
    Set(first + 11, p95);
    Set(first + 12, count({II, III, aVF}) == 2 && no({I, aVL}));
    Set(first + 13, limbs == 5);
    Set(first + 14, limbs.In(3, 4) && !p94 && !p95);
}

void Rules::Infarction()
{
    for (int s = 44; s <= 83; ++s)
        Set(s, false);
    const Truth adult = Adult();
    // A known age of 16 or less leaves the whole block false. Age 0 goes on, so that its
    // statements can become unknown instead of being ruled out.
    if (adult.IsFalse())
        return;
    for (int family = 0; family < 2; ++family) {
        const Predicate x = family == 0 ? &LeadView::Acute : &LeadView::Old;
        // Paired statements step by 2 and single ones by 1: II, III and aVF give 74 when acute and
        // 76 when old, while V4 and V5 give 61 or 62.
        const int k = family; // acute statements first, old ones one after
        auto no = [&](std::initializer_list<int> leads) { return None(x, leads); };
        auto all = [&](std::initializer_list<int> leads) { return All(x, leads); };
        auto count = [&](std::initializer_list<int> leads) { return Count(x, leads); };
        Set(44 + 2 * k, adult && all({V1, V2, V3}) && no({V4, V5}));
        Set(45 + 2 * k, adult && count({V1, V2, V3}) == 2 && no({V4, V5}));
        if (family == 0) {
            Set(50, adult && all({V3, V4, V5}) && no({V1, V2, V6}));
            Set(51, adult && all({V3}) && count({V4, V5}) == 1 && no({V1, V2}));
        } else {
            Set(52, adult && all({V3, V4, V5}) && no({V1, V2, V6}));
            Set(53, adult && all({V3}) && count({V4, V5}) >= 1 && no({V1, V2}));
        }
        const Tally chest = count({V1, V2, V3, V4, V5});
        Set(56 + 2 * k, adult && chest == 5);
        Set(57 + 2 * k, adult && (chest == 4 || (all({V2, V3, V4}) && no({V1, V5}))));
        Set(61 + k, adult && all({V4, V5}) && no({V1, V2, V3}));
        const Tally lateral = count({V4, V5, V6, I, aVL});
        Set(65 + 2 * k, adult && lateral == 5);
        Set(66 + 2 * k, adult && lateral.In(3, 4) && no({V1, V2, V3}));
        Set(70 + k, adult && all({I, aVL}) && no({II, III, aVF, V4, V5, V6}));
        Set(74 + 2 * k, adult && all({II, III, aVF}) && no({I, aVL}));
        Set(75 + 2 * k, adult && count({II, III, aVF}) == 2 && no({I, aVL}));
        const Tally limbs = count({I, II, III, aVL, aVF});
        Set(80 + 2 * k, adult && limbs == 5);
        // Reads two statements set earlier in the same pass, so it must stay below them.
        Set(81 + 2 * k, adult && limbs.In(3, 4) && !F(70 + k) && !F(74 + 2 * k));
    }
}

void Rules::Apply12()
{
    const int32_t hr = m_g.hr;
    const int32_t pr = m_g.prInterval;
    const int32_t qrs = m_g.qrsDuration;
    Clear();
    Set(0, Is(&LeadView::UprightP, II) && Is(&LeadView::InvertedP, aVR) &&
               Count(&LeadView::UprightP, {I, aVF, V5, V6}) >= 2);
    // Must follow statement 0 and precede the rules below that read F(1).
    SharedRules();
    Set(2, All(&LeadView::LowChestVoltage, {V1, V2, V3, V4, V5, V6}));
    Set(3, F(1) && F(2));
    const Amount s1 = SDepth(V1), s2 = SDepth(V2), s3 = SDepth(V3);
    Set(4, (s1 >= 3000 || s2 >= 3000 || s3 >= 3000) && (R(V5) >= 3000 || R(V6) >= 3000) &&
               (s1 >= 4000 || R(V5) + s2 >= 4000 || R(V6) >= 4000) && R(I) >= 1100 && R(aVL) > 700);
    Set(5, pr > 90 && pr < 120 && qrs > 100);
    // Both rate limits belong to this statement: with limits of 50 and 100, a rate of 50 is here
    // and 49 goes to 12. The PR range is narrower than the 110 to 210 of 12 and 13.
    Set(11, F(0) && hr >= m_rate[0] && hr <= m_rate[1] && pr >= 120 && pr <= 200);
    Set(12, F(0) && hr < m_rate[0] && pr >= 110 && pr <= 210);
    Set(14, F(3) && All(&LeadView::PositiveQrs, {V1, V2, V3, V4, V5, V6}));
    Set(15, F(3) && All(&LeadView::NegativeQrs, {V1, V2}) && All(&LeadView::PositiveQrs, {V5, V6}));
    Set(16, F(3) && All(&LeadView::PositiveQrs, {V1, V2}) && All(&LeadView::NegativeQrs, {V5, V6}));
    Set(20, F(3));
    Set(22, AxisIn(0, 90));
    Set(23, AxisIn(-20, 0));
    Set(24, AxisIn(-30, -20));
    Set(25, AxisIn(-90, -30));
    Set(26, AxisIn(90, 120));
    Set(27, AxisIn(120, 180));
    Set(28, AxisIn(-180, -90));
    Set(29, qrs >= 120 && V1Test());
    Set(30, qrs >= 120 && V56Test());
    Set(31, qrs < 120 && V1Test());
    Set(32, qrs < 120 && V56Test());
    const Amount voltage = R(V5) + s1;
    Set(36, R(V5) > 2500 && R(I) > 1500 && BySex(voltage > 4000, voltage > 3500) && R(aVL) >= 1201 && R(aVF) > 2000);
    const Amount sV1 = Value(V1, &EcgLeadMeasure::sAmp), sV5 = Value(V5, &EcgLeadMeasure::sAmp);
    // sV5 is negative, so subtracting it adds the S depth: R(V1) 1050 and S(V5) -200 give 1250,
    // over 1200. R(V5) < -sV5 asks for an S deeper than the R in V5.
    Set(37, R(aVR) >= 500 && R(V1) > 1000 && R(V1) - sV5 > 1200 && R(V5) < -sV5 &&
                Value(V1, &EcgLeadMeasure::st60) < -50 && Value(III, &EcgLeadMeasure::st60) < -50 &&
                (R(V1) > -sV1 || R(V1) > -Value(V1, &EcgLeadMeasure::qAmp)));
    Infarction();
    StFamily(&LeadView::MildSt, 84);
    StFamily(&LeadView::MarkedSt, 99);
    Truth anyT = false;
    for (int l = 0; l < kLeadCount; ++l) {
        Set(114 + l, Is(&LeadView::TWave, l));
        anyT = anyT || F(114 + l);
    }
    Set(126, anyT);
    // No finding at all is a sinus rhythm; a finding that may hide in a
    // lead without signal leaves that unsaid.
    Truth finding = false;
    // Skips 22 to 28, the axis ranges, because an axis alone is no finding. This has to come after
    // the other rules.
    for (int s = 12; s <= 126; ++s)
        if (s <= 21 || s >= 29)
            finding = finding || F(s);
    // Overrides the rate and PR conditions of 11 set above; otherwise that earlier result stands.
    if (finding.IsFalse())
        Set(11, true);
}

void Rules::Apply7()
{
    const int32_t hr = m_g.hr;
    const int32_t pr = m_g.prInterval;
    Clear();
    Set(0,
        Is(&LeadView::UprightP, II) && Is(&LeadView::InvertedP, aVR) && Count(&LeadView::UprightP, {I, III, aVF}) >= 1);
    SharedRules();
    Set(2, Is(&LeadView::LowChestVoltage, V1));
    Set(3, F(1) && F(2));
    Set(12, F(0) && hr >= 31 && hr < m_rate[0] && pr >= 110 && pr <= 210);
    // Narrows the shared result: V1 must also show a P wave with both a positive and a negative
    // part.
    Set(17, F(17) && On(V1, L(V1).MaxP() > 0 && L(V1).MinP() < 0));
    Set(20, F(3));
    Set(23, AxisIn(-90, -30));
    Set(24, AxisIn(120, 180));
    Set(72, All(&LeadView::Injury, {II, III, aVF}) && None(&LeadView::Injury, {I, aVL}));
    Set(78, All(&LeadView::Injury, {I, II, III, aVL, aVF}));
    const Truth adult = Adult();
    Set(74, adult && All(&LeadView::Acute, {II, III, aVF}) && None(&LeadView::Acute, {I, aVL}));
    Set(76, adult && All(&LeadView::Old, {II, III, aVF}) && None(&LeadView::Old, {I, aVL}));
    Set(80, adult && All(&LeadView::Acute, {I, II, III, aVL, aVF}));
    Set(82, adult && All(&LeadView::Old, {I, II, III, aVL, aVF}));
    auto limbSt = [&](Predicate d, int first) {
        Set(first + 10, All(d, {I, aVL}) && None(d, {II, III, aVF}));
        Set(first + 11, All(d, {II, III, aVF}) && None(d, {I, aVL}));
        Set(first + 13, All(d, {I, II, III, aVL, aVF}));
    };
    limbSt(&LeadView::MildSt, 84);
    limbSt(&LeadView::MarkedSt, 99);
    Truth finding = false;
    // Unlike the 12-lead run, the axis statements 23 and 24 count as findings here, and 11 depends
    // on this result alone.
    for (int s = 12; s <= 126; ++s)
        if (s != 22)
            finding = finding || F(s);
    Set(11, !finding);
    Set(22, false);
}

} // namespace

void ApplyStatementRules12(const EcgLeadMeasure* lead, EcgGlobalMeasure global, const int32_t* rateLimits,
                           const MorphologyNames morphology, int32_t sex, int32_t age, int32_t* flags,
                           uint32_t withoutSignal)
{
    Rules(lead, global, rateLimits, morphology, sex, age, flags, withoutSignal).Apply12();
}

void ApplyStatementRules7(const EcgLeadMeasure* lead, EcgGlobalMeasure global, const int32_t* rateLimits,
                          const MorphologyNames morphology, int32_t sex, int32_t age, int32_t* flags,
                          uint32_t withoutSignal)
{
    Rules(lead, global, rateLimits, morphology, sex, age, flags, withoutSignal).Apply7();
}

// Measures nothing itself: it picks the rules by lead count. For a count other than 12 or 7,
// `flags` is left as it was, so the caller must have initialised it.
void MeasureLeads(const EcgLeadMeasure* lead, EcgGlobalMeasure global, const int32_t* rateLimits,
                  const MorphologyNames morphology, int32_t sex, int32_t age, int32_t* flags, int32_t leadCount,
                  uint32_t withoutSignal)
{
    if (leadCount == 12)
        ApplyStatementRules12(lead, global, rateLimits, morphology, sex, age, flags, withoutSignal);
    else if (leadCount == 7)
        ApplyStatementRules7(lead, global, rateLimits, morphology, sex, age, flags, withoutSignal);
}
