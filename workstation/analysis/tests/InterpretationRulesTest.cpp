// The interpretation rules: every statement code with a record that sets it
// and one just past its threshold that does not, the rules that clear or
// exclude each other, and the per-lead sub-tests at their bounds.
#include "workstation/analysis/tests/support/RuleCases.h"

#include "workstation/analysis/InterpretationRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

using namespace lead;
using rulecases::Case;

namespace {

// Lists the set codes for failure messages, for instance "0 11 22 " for the normal record.
std::string SetCodes(const StatementFlags& f)
{
    std::string s;
    for (int i = 0; i < kStatementCount; ++i)
        if (f[static_cast<size_t>(i)] != 0)
            s += std::to_string(i) + " ";
    return s;
}

} // namespace

TEST(InterpretationRules, NormalRecordIsSinusRhythmWithNormalAxis)
{
    const StatementFlags f = rulecases::Evaluate(rulecases::Normal());
    std::set<int> set;
    for (int i = 0; i < kStatementCount; ++i)
        if (f[static_cast<size_t>(i)] != 0)
            set.insert(i);
    // The whole set is compared, not just the expected codes. Most tests below start from this
    // record and change a few values, so a stray code here would blur what they show.
    EXPECT_EQ(set, (std::set<int> {0, 11, 22})) << SetCodes(f);
}

TEST(InterpretationRules, EveryStatementHasARecordThatSetsItAndOneJustPastItsThreshold)
{
    // A table row holds two changes to the normal record: hit makes the statement true, and miss
    // moves a value just past the threshold.
    for (const rulecases::Row& row : rulecases::Table()) {
        Case hit = rulecases::Normal();
        row.hit(hit);
        const StatementFlags fh = rulecases::Evaluate(hit);
        EXPECT_EQ(fh[static_cast<size_t>(row.code)], 1)
            << "code " << row.code << " (" << row.what << ") not set; set: " << SetCodes(fh);

        Case miss = rulecases::Normal();
        // The miss goes on top of the hit. Applied to the normal record alone, the code would be
        // absent anyway and the threshold would not be tested.
        row.hit(miss);
        row.miss(miss);
        const StatementFlags fm = rulecases::Evaluate(miss);
        EXPECT_EQ(fm[static_cast<size_t>(row.code)], 0)
            << "code " << row.code << " (" << row.what << ") set past its threshold";
    }
}

TEST(InterpretationRules, EveryReachableCodeIsInTheTable)
{
    // A set, because several rows may cover the same code and each should count once.
    std::set<int> covered;
    for (const rulecases::Row& row : rulecases::Table())
        covered.insert(row.code);
    for (int code = kFirstStatementCode; code <= kLastRuleCode; ++code) {
        // Works both ways: a rule code without a row fails, and so does a row for a code that is
        // listed as never set.
        EXPECT_EQ(covered.count(code), rulecases::NeverSet(code) ? 0u : 1u) << "code " << code;
    }
}

TEST(InterpretationRules, CodesWithoutRuleAndWorkingEntriesEndAtZero)
{
    for (const rulecases::Row& row : rulecases::Table()) {
        // Both the hit and the miss records are used, so the clean-up is checked with rules that
        // fire and with rules that narrowly do not.
        for (bool missToo : {false, true}) {
            Case c = rulecases::Normal();
            row.hit(c);
            if (missToo)
                row.miss(c);
            StatementFlags f = rulecases::Evaluate(c);
            // These entries have to be back at 0 when the evaluation ends, whatever the record
            // contains.
            for (int code : {4, 6, 7, 8, 9, 10})
                EXPECT_EQ(f[static_cast<size_t>(code)], 0) << code;
            // The range runs to the end of the array and so includes codes above kLastRuleCode.
            for (int code = kFirstStatementCode; code < kStatementCount; ++code) {
                if (rulecases::NeverSet(code)) {
                    EXPECT_EQ(f[static_cast<size_t>(code)], 0) << "code " << code << " in row " << row.code;
                }
            }
            // Flags are plain 0 or 1; a rule that counted its leads into the entry would show up
            // here.
            for (int v : f)
                EXPECT_TRUE(v == 0 || v == 1);
        }
    }
}

TEST(InterpretationRules, AllZeroMeasurements)
{
    Case c;
    // The rate limits are given, since a default case has no useful ones. The rate of 0 lies below
    // 60, yet code 12 is not expected: without P waves no sinus statement is made.
    c.limits = RateLimits {60, 100};
    const StatementFlags f = rulecases::Evaluate(c);
    std::set<int> set;
    for (int i = 0; i < kStatementCount; ++i)
        if (f[static_cast<size_t>(i)] != 0)
            set.insert(i);
    // Every QrsSum is 0 (low voltage) and an axis of 0 lies in two bands.
    EXPECT_EQ(set, (std::set<int> {1, 2, 3, 20, 23, 24})) << SetCodes(f);
}

// The axis is in tenths of a degree. Neighbouring bands both include their common bound, so 300
// sets 22 and 23 while 299 sets 23 alone. Beyond +/-1800 no band applies.
TEST(InterpretationRules, AxisBandsShareTheirBounds)
{
    const struct {
        int32_t axis;
        std::set<int> codes;
    } table[] = {
        {300, {22, 23}}, {-900, {25, 28}}, {1200, {26, 27}}, {1800, {27}}, {-1800, {28}}, {299, {23}},
        {900, {22, 26}}, {-300, {24, 25}}, {0, {23, 24}},    {1801, {}},   {-1801, {}},
    };
    for (const auto& row : table) {
        Case c = rulecases::Normal();
        c.g.m_nQRSAxis = row.axis;
        const StatementFlags f = rulecases::Evaluate(c);
        std::set<int> got;
        // The normal record has an axis code of its own, so the bands are collected afresh from
        // codes 22 to 28 and compared as a set.
        for (int code = 22; code <= 28; ++code)
            if (f[static_cast<size_t>(code)])
                got.insert(code);
        EXPECT_EQ(got, row.codes) << row.axis;
    }
}

TEST(InterpretationRules, RateLimitsAndPrBounds)
{
    // The limits themselves still count as normal: 60 and 100 bpm give 11, 59 gives 12 and 101
    // gives 13. For PR, 120 and 200 are normal, 201 gives 38 in place of 11, and 119 gives none of
    // the four.
    const struct {
        int hr;
        int pr;
        int brady;
        int tachy;
        std::set<int> codes;
    } table[] = {
        {60, 160, 60, 100, {11}}, {100, 160, 60, 100, {11}}, {59, 160, 60, 100, {12}}, {101, 160, 60, 100, {13}},
        {75, 119, 60, 100, {}},   {75, 201, 60, 100, {38}},  {75, 200, 60, 100, {11}}, {75, 120, 60, 100, {11}},
        {55, 160, 50, 90, {11}},  {95, 160, 50, 90, {13}},
    };
    for (const auto& row : table) {
        Case c = rulecases::Normal();
        c.g.m_nHR = row.hr;
        c.g.m_nPR = row.pr;
        // The limits belong to the record, not to the rules: 55 bpm is normal with a lower limit
        // of 50, and 95 bpm is fast with an upper limit of 90.
        c.limits = RateLimits {row.brady, row.tachy};
        const StatementFlags f = rulecases::Evaluate(c);
        std::set<int> got;
        for (int code : {11, 12, 13, 38})
            if (f[static_cast<size_t>(code)])
                got.insert(code);
        EXPECT_EQ(got, row.codes) << row.hr << " bpm, PR " << row.pr;
    }
}

TEST(InterpretationRules, SinusRhythmNeedsTheAtrialPWaves)
{
    Case c = rulecases::Normal();
    // One upright P in aVR is enough to lose the statement, although the other leads are still
    // normal.
    c.m[aVR].m_nPAmp[0] = 80; // upright P in aVR
    EXPECT_EQ(rulecases::Evaluate(c)[11], 0);
    c = rulecases::Normal();
    // The four leads are I, aVF, V5 and V6, and two of them need an upright P. Three are taken
    // away here, then V5 is given back.
    c.m[I].m_nPAmp[0] = 0;
    c.m[aVF].m_nPAmp[0] = 0;
    c.m[V5].m_nPAmp[0] = -20; // only V6 left of the four
    EXPECT_EQ(rulecases::Evaluate(c)[11], 0);
    c.m[V5].m_nPAmp[0] = 40; // two of the four again
    EXPECT_EQ(rulecases::Evaluate(c)[11], 1);
}

TEST(InterpretationRules, PreExcitationBranches)
{
    // Area of V1 zero: only the V2 branch sets 14, and then neither type.
    Case c = rulecases::Normal();
    rulecases::SlowOnsetIn(c, {I, II, V5});
    c.m[V1].m_nQRSArea = 0;
    c.m[V2].m_nQRSArea = 500;
    // A PR of 160 still passes in this branch; 161 below does not.
    c.g.m_nPR = 160;
    StatementFlags f = rulecases::Evaluate(c);
    EXPECT_EQ(f[14], 1);
    EXPECT_EQ(f[15], 0);
    EXPECT_EQ(f[16], 0);
    c.g.m_nPR = 161;
    EXPECT_EQ(rulecases::Evaluate(c)[14], 0);

    // No P wave found (PR and P axis 0) does not stop it.
    c = rulecases::Normal();
    rulecases::SlowOnsetIn(c, {I, II, V5});
    c.g.m_nPR = 0;
    c.g.m_nPAxis = 0;
    // A positive area in V1 selects type 15, where the zero area above left both types unset.
    c.m[V1].m_nQRSArea = 300;
    f = rulecases::Evaluate(c);
    EXPECT_EQ(f[14], 1);
    EXPECT_EQ(f[15], 1);

    // A P axis outside -30 ... 120 degrees, or a deep negative P in aVF.
    c.g.m_nPAxis = 1201;
    EXPECT_EQ(rulecases::Evaluate(c)[14], 0);
    // The lower bound of -30.0 degrees is part of the allowed range; 1201, one tenth above the
    // upper bound, was not.
    c.g.m_nPAxis = -300;
    EXPECT_EQ(rulecases::Evaluate(c)[14], 1);
    c.m[aVF].m_nPAmp[0] = 0;
    // The positive part of the P wave is cleared first, so that aVF holds a purely negative wave
    // of -50.
    c.m[aVF].m_nPAmp[1] = -50;
    EXPECT_EQ(rulecases::Evaluate(c)[14], 0);
}

TEST(InterpretationRules, LeftVentricularHypertrophyLimitDependsOnSex)
{
    Case c = rulecases::Normal();
    c.m[V5].m_nRAmp = 3000;
    // S amplitudes are stored as negative numbers, so the sum of the R in V5 and the S in V1 is
    // 3000 + 800.
    c.m[V1].m_nSAmp = -800; // 3800 uV
    c.m[I].m_nRAmp = 1600;
    c.m[aVL].m_nRAmp = 1300;
    c.m[aVF].m_nRAmp = 2100;
    c.male = 0;
    EXPECT_EQ(rulecases::Evaluate(c)[36], 1);
    // Nothing but the sex changes between the two evaluations, so these amplitudes have to lie
    // between the female and the male limit.
    c.male = 1;
    EXPECT_EQ(rulecases::Evaluate(c)[36], 0);
}

// Code 33 asks for two large R waves with an S between them and nothing after. Each failing row
// changes one value: the first R to 400, the second R to 400, or a second S of -100.
TEST(InterpretationRules, RsrPrimeNeedsTheExactShape)
{
    const struct {
        int32_t r, s, r2, s2;
        int expected;
    } table[] = {
        {700, -600, 900, 0, 1},    // RSR'
        {400, -600, 900, 0, 0},    // rSR'
        {700, -600, 400, 0, 0},    // RSr'
        {700, -600, 900, -100, 0}, // RSR's'
    };
    for (const auto& row : table) {
        Case c = rulecases::Normal();
        c.m[V1].m_nRAmp = row.r;
        c.m[V1].m_nSAmp = row.s;
        c.m[V1].m_nR2Amp = row.r2;
        c.m[V1].m_nS2Amp = row.s2;
        EXPECT_EQ(rulecases::Evaluate(c)[33], row.expected) << row.r << " " << row.r2;
    }
}

TEST(InterpretationRules, ChestQWavePatterns)
{
    // Builds a record from two lead lists: Q waves with ST elevation in the first, Q waves without
    // it in the second.
    const auto flags = [](std::initializer_list<int> up, std::initializer_list<int> none) {
        Case c = rulecases::Normal();
        for (int k : up)
            rulecases::QStUpIn(c, k);
        for (int k : none)
            rulecases::QStNoneIn(c, k);
        return rulecases::Evaluate(c);
    };
    StatementFlags f = flags({V1, V2, V3, V4, V5}, {});
    EXPECT_EQ(f[56], 1);
    // The widest pattern wins: V1 to V5 together also contain the leads of the smaller patterns,
    // which must not be reported beside it.
    for (int code : {44, 45, 50, 51, 57, 61})
        EXPECT_EQ(f[static_cast<size_t>(code)], 0) << code;
    f = flags({V2, V3, V4}, {});
    EXPECT_EQ(f[57], 1);
    for (int code : {45, 50, 51})
        EXPECT_EQ(f[static_cast<size_t>(code)], 0) << code;
    f = flags({V3, V4, V5}, {});
    EXPECT_EQ(f[50], 1);
    EXPECT_EQ(f[51], 0);
    f = flags({}, {V3, V4, V5});
    EXPECT_EQ(f[52], 1);
    // The forms without ST elevation do not exclude each other as those with it do: 52 and 53 are
    // both set here, whereas V3 to V5 with elevation gave 50 but not 51.
    EXPECT_EQ(f[53], 1); // one or both of V4, V5
    f = flags({V1, V2}, {});
    EXPECT_EQ(f[45], 1);
    EXPECT_EQ(f[44], 0);
    // A Q wave counts with ST elevation or without it, never both.
    f = flags({V1, V2, V3}, {V4});
    // V4 has its Q wave but no elevation, so it neither joins the pattern of V1 to V3 nor sets the
    // matching code without elevation.
    EXPECT_EQ(f[44], 1);
    EXPECT_EQ(f[46], 0);
    f = flags({}, {});
    // Control run: without any added Q wave the whole block of Q wave codes stays 0.
    for (int code = 42; code <= 83; ++code)
        EXPECT_EQ(f[static_cast<size_t>(code)], 0) << code;
}

// The limb patterns depend on the leads that are absent as much as on those present: one
// additional lead can switch to another code or to the partial form 81.
TEST(InterpretationRules, LimbQWavePatternsAndTheCodesThatClearOthers)
{
    const auto flags = [](std::initializer_list<int> up) {
        Case c = rulecases::Normal();
        for (int k : up)
            rulecases::QStUpIn(c, k);
        return rulecases::Evaluate(c);
    };
    StatementFlags f = flags({V4, V5, V6, I, aVL});
    EXPECT_EQ(f[65], 1);
    EXPECT_EQ(f[66], 0); // all five is 65
    f = flags({V4, V5, V6, I});
    EXPECT_EQ(f[66], 1);
    f = flags({V1, V4, V5, V6, I});
    EXPECT_EQ(f[66], 0); // V1 takes part
    f = flags({II, III, aVF});
    EXPECT_EQ(f[74], 1);
    EXPECT_EQ(f[75], 0);
    EXPECT_EQ(f[81], 0); // inferior alone clears the partial form
    f = flags({II, III});
    EXPECT_EQ(f[75], 1);
    f = flags({I, aVL, II});
    EXPECT_EQ(f[70], 0);
    EXPECT_EQ(f[81], 1);
    f = flags({I, aVL, V4});
    EXPECT_EQ(f[70], 0);
    EXPECT_EQ(f[81], 0);
    EXPECT_EQ(f[66], 1);
    f = flags({I, aVL});
    EXPECT_EQ(f[70], 1);
    EXPECT_EQ(f[81], 0);
    f = flags({I, II, III, aVL, aVF});
    // With all five limb leads 80 replaces the inferior, the high lateral and the partial code.
    EXPECT_EQ(f[80], 1);
    EXPECT_EQ(f[81], 0);
    EXPECT_EQ(f[74], 0);
    EXPECT_EQ(f[70], 0);

    // The same for Q waves without ST elevation.
    Case c = rulecases::Normal();
    for (int k : {II, III, aVF})
        rulecases::QStNoneIn(c, k);
    f = rulecases::Evaluate(c);
    EXPECT_EQ(f[76], 1);
    EXPECT_EQ(f[83], 0); // cleared by 76
    rulecases::QStNoneIn(c, I);
    f = rulecases::Evaluate(c);
    EXPECT_EQ(f[76], 0);
    EXPECT_EQ(f[83], 1);
}

TEST(InterpretationRules, StDepressionBands)
{
    // Sets the ST value at index 3, in uV, for the given leads and leaves the others as in the
    // normal record.
    const auto flags = [](std::initializer_list<std::pair<int, int32_t>> st) {
        Case c = rulecases::Normal();
        for (const auto& [k, v] : st)
            c.m[k].m_nST[3] = v;
        return rulecases::Evaluate(c);
    };
    Case c = rulecases::Normal();
    for (auto& m : c.m)
        m.m_nST[3] = -50;
    StatementFlags f = rulecases::Evaluate(c);
    for (int code = 84; code <= 113; ++code)
        EXPECT_EQ(f[static_cast<size_t>(code)], 0) << code;
    for (auto& m : c.m)
        m.m_nST[3] = -100;
    f = rulecases::Evaluate(c);
    for (int code = 84; code <= 113; ++code)
        EXPECT_EQ(f[static_cast<size_t>(code)], 0) << code;

    f = flags({{V1, -51}, {V2, -51}, {V3, -51}});
    EXPECT_EQ(f[84], 1);
    EXPECT_EQ(f[85], 0);
    // One microvolt past -100 moves the same three leads from code 84 to the deeper form 99.
    f = flags({{V1, -101}, {V2, -101}, {V3, -101}});
    EXPECT_EQ(f[99], 1);
    EXPECT_EQ(f[100], 0);
    // Mixed depths: V3 at -150 is too deep for the shallow pattern, and alone it is not enough for
    // the deep one. Two shallow leads remain, which is the partial form 85.
    f = flags({{V1, -75}, {V2, -75}, {V3, -150}});
    EXPECT_EQ(f[85], 1);
    EXPECT_EQ(f[99], 0);
    EXPECT_EQ(f[100], 0);
    f = flags({{V3, -75}, {V4, -75}});
    EXPECT_EQ(f[87], 1);
    EXPECT_EQ(f[86], 0);
    f = flags({{V3, -75}, {V4, -75}, {V5, -75}});
    EXPECT_EQ(f[86], 1);
    EXPECT_EQ(f[87], 0);
    // V6 does not belong to the pattern of V3 to V5, and its depression cancels the statement.
    f = flags({{V3, -75}, {V4, -75}, {V5, -75}, {V6, -75}});
    EXPECT_EQ(f[86], 0);
    // V3 is missing from the run V1 to V5, which leaves the partial form; with V3 in the next case
    // the full form 88 replaces it.
    f = flags({{V1, -75}, {V2, -75}, {V4, -75}, {V5, -75}});
    EXPECT_EQ(f[89], 1);
    f = flags({{V1, -75}, {V2, -75}, {V3, -75}, {V4, -75}, {V5, -75}});
    EXPECT_EQ(f[88], 1);
    EXPECT_EQ(f[89], 0);
    // High lateral ignores V4 to V6; the partial limb form is cleared by it.
    f = flags({{I, -150}, {aVL, -150}, {V4, -150}, {V5, -150}, {V6, -150}});
    EXPECT_EQ(f[109], 1);
    EXPECT_EQ(f[113], 0);
    // A depression in II, unlike one in V4 to V6, does end the high lateral pattern.
    f = flags({{I, -150}, {aVL, -150}, {II, -150}});
    EXPECT_EQ(f[109], 0);
    EXPECT_EQ(f[113], 1);
    f = flags({{II, -75}, {III, -75}, {aVF, -75}});
    EXPECT_EQ(f[95], 1);
    EXPECT_EQ(f[98], 0); // cleared by 95
    f = flags({{I, -75}, {II, -75}, {III, -75}, {aVL, -75}, {aVF, -75}});
    EXPECT_EQ(f[97], 1);
    EXPECT_EQ(f[98], 0);
    f = flags({{I, -150}, {II, -150}, {III, -150}, {aVL, -150}, {aVF, -150}});
    EXPECT_EQ(f[112], 1);
    EXPECT_EQ(f[113], 0);
}

TEST(InterpretationRules, TWaveSummaryCountsThreeLeads)
{
    Case c = rulecases::Normal();
    c.m[I].m_nTAmp[0] = -100;
    // Two abnormal T waves are one short of the summary; V6 below is the third.
    c.m[II].m_nTAmp[0] = -100;
    StatementFlags f = rulecases::Evaluate(c);
    EXPECT_EQ(f[126], 0);
    // The single T wave codes stay 0 both below and above the count of three, so the summary is
    // the one T wave statement that appears.
    for (int e = 114; e <= 125; ++e)
        EXPECT_EQ(f[static_cast<size_t>(e)], 0) << e;
    c.m[V6].m_nTAmp[0] = -100;
    f = rulecases::Evaluate(c);
    EXPECT_EQ(f[126], 1);
    for (int e = 114; e <= 125; ++e)
        EXPECT_EQ(f[static_cast<size_t>(e)], 0) << e;
}

// A slow onset has reached at most an eighth of the peak after 16 ms and a quarter after 28 ms.
// For an R of 1000 these are 125 and 250; for a Q of -800 they are -100 and -200. A sample of 0
// means nothing was measured and does not count as slow.
TEST(InterpretationSubTests, SlowOnset)
{
    const struct {
        int32_t r, r16, r28, q, q16, q28;
        bool slow;
    } table[] = {
        {1000, 125, 250, 0, 0, 0, true},    {1000, 126, 250, 0, 0, 0, false}, {1000, 125, 251, 0, 0, 0, false},
        {1000, 0, 250, 0, 0, 0, false},     {1000, 125, 0, 0, 0, 0, false},   {0, 0, 0, -800, -100, -200, true},
        {0, 0, 0, -800, -101, -200, false}, {0, 0, 0, -800, -100, 0, false},
    };
    for (const auto& row : table) {
        LeadMeasure m;
        m.m_nRAmp = row.r;
        m.m_nR16ms = row.r16;
        m.m_nR28ms = row.r28;
        m.m_nQAmp = row.q;
        m.m_nQ16ms = row.q16;
        m.m_nQ28ms = row.q28;
        EXPECT_EQ(rules::SlowOnset(m), row.slow) << row.r16 << " " << row.q16;
    }
}

TEST(InterpretationSubTests, PWaveAndWideR)
{
    LeadMeasure m;
    // A lead without a P wave is neither up nor down, so the two tests are not opposites of each
    // other.
    EXPECT_FALSE(rules::PUp(m));
    EXPECT_FALSE(rules::PDown(m));
    m.m_nPAmp[0] = 50;
    // Index 0 holds the positive part and index 1 the negative one; a P wave with both has no
    // single direction.
    m.m_nPAmp[1] = -20;
    EXPECT_FALSE(rules::PUp(m)); // biphasic
    EXPECT_FALSE(rules::PDown(m));
    m.m_nPAmp[1] = 0;
    EXPECT_TRUE(rules::PUp(m));

    const struct {
        // Three ways to be wide: any second R, a duration above 120, or a duration above 80 with a
        // half width above 40. The rows with 80 and a half width of 79, and with 81 and 40, each
        // miss one half of the last condition.
        int32_t rDur, r2Dur, rHalf, r2Half;
        bool wide;
    } table[] = {
        {40, 1, 0, 0, true},   {81, 0, 41, 0, true}, {81, 0, 40, 0, false},
        {80, 0, 79, 0, false}, {121, 0, 0, 0, true}, {120, 0, 0, 0, false},
    };
    for (const auto& row : table) {
        LeadMeasure w;
        w.m_nRDur = row.rDur;
        w.m_nR2Dur = row.r2Dur;
        w.m_nRHalfWidth = row.rHalf;
        w.m_nR2HalfWidth = row.r2Half;
        EXPECT_EQ(rules::WideR(w), row.wide) << row.rDur << " " << row.rHalf;
    }
}

TEST(InterpretationSubTests, QWaveAndStElevation)
{
    const struct {
        int lead;
        // The Q limit depends on the R wave: -251 is enough beside an R of 1000, a quarter of it,
        // while beside 2000 it takes -301. A duration above 40 counts as well. In V1 and V2 any
        // negative Q is enough, but a duration of 50 without amplitude is not.
        int32_t q, r, qDur;
        bool qWave;
    } table[] = {
        {I, -300, 2000, 0, false}, {I, -301, 2000, 0, true}, {I, -250, 1000, 0, false}, {I, -251, 1000, 0, true},
        {V5, 0, 1000, 40, false},  {V5, 0, 1000, 41, true},  {V1, -1, 2000, 0, true},   {V2, -1, 2000, 0, true},
        {V3, -1, 2000, 0, false},  {V1, 0, 0, 50, false},    {aVR, 0, 0, 0, false},
    };
    for (const auto& row : table) {
        LeadMeasure m[12];
        m[row.lead].m_nQAmp = row.q;
        m[row.lead].m_nRAmp = row.r;
        m[row.lead].m_nQDur = row.qDur;
        EXPECT_EQ(rules::QWave(m, row.lead), row.qWave) << row.lead << " " << row.q << " " << row.qDur;
    }
    LeadMeasure m[12];
    // The limit for ST elevation differs by lead, 100 in V5 and 300 in V3, and the value has to
    // exceed it.
    m[V5].m_nST[3] = 100;
    m[V3].m_nST[3] = 300;
    EXPECT_FALSE(rules::StUp(m, V5));
    EXPECT_FALSE(rules::StUp(m, V3));
    m[V5].m_nST[3] = 101;
    m[V3].m_nST[3] = 301;
    EXPECT_TRUE(rules::StUp(m, V5));
    EXPECT_TRUE(rules::StUp(m, V3));
    // The smallest possible Q is enough in V1, so the ST value alone decides between the two
    // forms: 301 is elevated, 300 is not.
    m[V1].m_nQAmp = -1;
    m[V1].m_nST[3] = 301;
    EXPECT_TRUE(rules::QStUp(m, V1));
    m[V1].m_nST[3] = 300;
    EXPECT_TRUE(rules::QStNone(m, V1));
}

TEST(InterpretationSubTests, TWaveAgainstTheDominantQrs)
{
    // The T wave is judged against the larger QRS deflection. For a positive one of 1000 it has to
    // reach a tenth, so 100 is normal and 99 is not, and an added negative part makes it abnormal.
    // For a negative one, 0 or a negative T is accepted. In aVR a dominant R is abnormal with
    // either T direction.
    struct Row {
        int lead;
        int32_t r, s, t0, t1;
        bool abnormal;
    };
    const Row table[] = {
        {I, 1000, 0, 100, 0, false},     {I, 1000, 0, 99, 0, true},        {I, 1000, 0, 0, 0, true},
        {I, 0, -200, 0, 0, false},       {III, 500, -500, -300, 0, false}, {III, 600, -100, 200, -10, true},
        {aVR, 0, -1000, -300, 0, false}, {aVR, 0, -1000, 1, 0, true},      {aVR, 800, 0, 500, 0, true},
        {aVR, 800, 0, -300, 0, true},
    };
    for (const Row& row : table) {
        LeadMeasure m[12];
        m[row.lead].m_nRAmp = row.r;
        m[row.lead].m_nSAmp = row.s;
        m[row.lead].m_nTAmp[0] = row.t0;
        m[row.lead].m_nTAmp[1] = row.t1;
        EXPECT_EQ(rules::TAbn(m, row.lead), row.abnormal) << row.lead << " R " << row.r << " T " << row.t0;
    }
    LeadMeasure tie;
    tie.m_nRAmp = 500;
    tie.m_nSAmp = -500;
    // This is why the row for III with 500 and -500 accepts a T of -300: the QRS counts as
    // negative there.
    EXPECT_EQ(rules::QrsDom(tie), -500); // a tie goes to the negative deflection
}

TEST(InterpretationRules, RightVentricularHypertrophyNeedsSt60BelowMinus50InV1AndIII)
{
    // Kept in a local vector so that the search and the iterator it returns refer to one container
    // that lives until the end of the test.
    const std::vector<rulecases::Row> table = rulecases::Table();
    const auto row = std::find_if(table.begin(), table.end(), [](const rulecases::Row& r) { return r.code == 37; });
    // Fatal on purpose, since the loop below dereferences the iterator.
    ASSERT_NE(row, table.end());
    for (int k : {V1, III}) {
        for (int st : {-51, -50}) {
            Case c = rulecases::Normal();
            row->hit(c);
            // Written after the hit so that it overrides the value set there. One lead changes at
            // a time while the other keeps its hit value, which proves that V1 and III are both
            // needed.
            c.m[k].m_nST[3] = st;
            EXPECT_EQ(rulecases::Evaluate(c)[37], st < -50 ? 1 : 0) << "lead " << k << " ST60 " << st;
        }
    }
}
