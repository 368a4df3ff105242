// The interpretation rules as a table: for each statement a row that sets
// it and a row just past its threshold.
#include "cart/analysis/InterpretationRules.h"
#include "cart/analysis/Statements.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Feeds hand-made lead and global measurements to the rule functions and checks which numbered
// statements come out. Most tests copy the case from Normal(), change a few values, run it through
// Flags(), which names the QRS shapes before it runs the rules, and look up single statements with
// Has(). The tables therefore lean on Normal() setting only 0, 11 and 22: a changed baseline value
// can tip rows that never mention it. The enum order is shared too, as one index picks both the
// record in Case::lead and the bit in the withoutSignal mask.
enum { I, II, III, aVR, aVL, aVF, V1, V2, V3, V4, V5, V6 };

// Input of one rule run. The lead and global records have no initialisers here, so a Case is meant
// to come from Normal(), which fills them.
struct Case {
    EcgLeadMeasure lead[12];
    EcgGlobalMeasure global;
    // The rows below use 1 for male, 2 for female and 0 for not entered; 3 is tried as a value
    // outside these.
    int32_t sex = 1;
    int32_t age = 50;
};

// A plain normal ECG: sinus P, upright QRS and T, nothing else.
Case Normal()
{
    Case c;
    // Only the two measurement parts are zeroed. Clearing the whole Case would also wipe the
    // default sex and age to 0, which the rules take as not entered.
    std::memset(c.lead, 0, sizeof(c.lead));
    std::memset(&c.global, 0, sizeof(c.global));
    for (int l = 0; l < 12; ++l) {
        EcgLeadMeasure& m = c.lead[l];
        m.pAmp[0] = 100;
        m.pDur[0] = 90;
        m.rAmp = 1000;
        m.rDur = 40;
        m.sAmp = -300;
        m.tAmp[0] = 300;
    }
    // aVR sees the heart from the opposite side, so its P and T are negative and S outweighs R.
    // This must follow the loop, which writes the same values to all 12 leads.
    c.lead[aVR].pAmp[0] = -80;
    c.lead[aVR].rAmp = 100;
    c.lead[aVR].sAmp = -900;
    c.lead[aVR].tAmp[0] = -200;
    c.global.hr = 70;
    c.global.prInterval = 160;
    c.global.pDuration = 100;
    c.global.qrsDuration = 90;
    // The axis is in tenths of a degree: 600 is 60.0 degrees, and the row "axis 90.1" uses 901.
    // The value -3600 stands for no axis.
    c.global.qrsAxis = 600;
    return c;
}

// Runs the rules and returns the numbers of the set statements in ascending order, so a result can
// be compared directly with a sorted list. Bit l of withoutSignal marks lead l as having no
// signal; the default 0 treats all leads as measured.
std::vector<int> Flags(const Case& c, int leadCount = 12, uint32_t withoutSignal = 0)
{
    MorphologyNames names;
    // Must come before MeasureLeads, which takes the names as an input.
    GetQrsMorphology(c.lead, names);
    // Lower and upper heart rate limits; both lie within the normal range. A rate of 49 sets
    // statement 12 and 101 sets 13, while 50 and 100 set neither.
    const int32_t rate[2] = {50, 100};
    int32_t flags[200] = {};
    MeasureLeads(c.lead, c.global, rate, names, c.sex, c.age, flags, leadCount, withoutSignal);
    std::vector<int> set;
    for (int i = 0; i < 200; ++i)
        if (flags[i])
            set.push_back(i);
    return set;
}

bool Has(const std::vector<int>& flags, int statement)
{
    return std::find(flags.begin(), flags.end(), statement) != flags.end();
}

// One table line: change is applied to a fresh Normal(), then the statement must be set or absent
// as expected says. Other statements the change may cause are not looked at.
struct Row {
    const char* name;
    int statement;
    bool expected;
    std::function<void(Case&)> change;
};

void SetLeads(Case& c, std::initializer_list<int> leads, const std::function<void(EcgLeadMeasure&)>& f)
{
    for (int l : leads)
        f(c.lead[l]);
}

} // namespace

TEST(CartRules, NormalCaseIsSinusRhythmWithNormalAxisOnly)
{
    // Compares the whole list, so an additional statement fails here. The table tests look up
    // single statements and would not notice it.
    EXPECT_EQ(Flags(Normal()), (std::vector<int> {0, 11, 22}));
}

TEST(CartRules, EachStatementAtAndJustPastItsThreshold)
{
    // Rows mostly come in pairs that differ by one unit in the deciding value, which pins both the
    // limit and whether the limit itself counts. Keep the other values of a pair equal, or the
    // pair no longer shows which one decided.
    const std::vector<Row> rows = {
        {"first-degree AV block", 38, true, [](Case& c) { c.global.prInterval = 211; }},
        {"PR 210", 38, false, [](Case& c) { c.global.prInterval = 210; }},
        {"bradycardia", 12, true, [](Case& c) { c.global.hr = 49; }},
        {"rate at the bradycardia limit", 12, false, [](Case& c) { c.global.hr = 50; }},
        {"tachycardia", 13, true, [](Case& c) { c.global.hr = 101; }},
        {"rate at the tachycardia limit", 13, false, [](Case& c) { c.global.hr = 100; }},
        {"short PR with wide QRS", 5, true,
         [](Case& c) {
             // PR is 100 in this row and the next; only the QRS duration, 101 against 100,
             // decides.
             c.global.prInterval = 100;
             c.global.qrsDuration = 101;
         }},
        {"short PR, QRS 100", 5, false,
         [](Case& c) {
             c.global.prInterval = 100;
             c.global.qrsDuration = 100;
         }},
        {"low limb voltage", 1, true,
         [](Case& c) {
             // R and S count together by size: 300 + 199 = 499, just under the limit of 500. The
             // next row has 300 + 200 = 500 in these leads, which is not low.
             SetLeads(c, {I, II, III, aVL, aVF}, [](EcgLeadMeasure& m) {
                 m.rAmp = 300;
                 m.sAmp = -199;
             });
             // aVR keeps its downward shape and reaches 100 + 300 = 400. Its baseline of 100 + 900
             // = 1000 would not be low.
             c.lead[aVR].rAmp = 100;
             c.lead[aVR].sAmp = -300;
         }},
        {"limb voltage 500", 1, false,
         [](Case& c) {
             SetLeads(c, {I, II, III, aVL, aVF}, [](EcgLeadMeasure& m) {
                 m.rAmp = 300;
                 m.sAmp = -200;
             });
         }},
        {"wide P", 17, true,
         [](Case& c) {
             // Only the first P part is lengthened; the baseline leaves any second part at 0. 111
             // sets the statement, 110 in the next row does not.
             SetLeads(c, {I, II, aVL}, [](EcgLeadMeasure& m) { m.pDur[0] = 111; });
         }},
        {"P parts of 110", 17, false,
         [](Case& c) {
             SetLeads(c, {I, II, aVL}, [](EcgLeadMeasure& m) { m.pDur[0] = 110; });
         }},
        {"tall P", 18, true,
         [](Case& c) {
             SetLeads(c, {I, II, aVF}, [](EcgLeadMeasure& m) { m.pAmp[0] = 251; });
         }},
        {"P of 250", 18, false,
         [](Case& c) {
             SetLeads(c, {I, II, aVF}, [](EcgLeadMeasure& m) { m.pAmp[0] = 250; });
         }},
        {"axis 0.1", 22, true, [](Case& c) { c.global.qrsAxis = 1; }},
        {"axis 0", 23, true, [](Case& c) { c.global.qrsAxis = 0; }},
        {"axis -20", 24, true, [](Case& c) { c.global.qrsAxis = -200; }},
        {"axis -20 is not 23", 23, false, [](Case& c) { c.global.qrsAxis = -200; }},
        {"axis -30", 25, true, [](Case& c) { c.global.qrsAxis = -300; }},
        {"axis 90.1", 26, true, [](Case& c) { c.global.qrsAxis = 901; }},
        {"axis 90 is normal", 26, false, [](Case& c) { c.global.qrsAxis = 900; }},
        {"axis 180", 27, true, [](Case& c) { c.global.qrsAxis = 1800; }},
        {"axis -90", 28, true, [](Case& c) { c.global.qrsAxis = -900; }},
        {"no axis", 22, false, [](Case& c) { c.global.qrsAxis = -3600; }},
        {"wide QRS with RSR' in V1", 29, true,
         [](Case& c) {
             // A nonzero second R duration in V1 is what makes the RSR' here. With it, a QRS of
             // 120 gives statement 29, while 119 gives 31 instead.
             c.global.qrsDuration = 120;
             c.lead[V1].r2Dur = 20;
         }},
        {"QRS 119 with RSR' in V1", 29, false,
         [](Case& c) {
             c.global.qrsDuration = 119;
             c.lead[V1].r2Dur = 20;
         }},
        {"QRS 119 with RSR' in V1 is incomplete", 31, true,
         [](Case& c) {
             c.global.qrsDuration = 119;
             c.lead[V1].r2Dur = 20;
         }},
        {"LVH voltage", 36, true,
         [](Case& c) {
             // R(V5) and the depth of S(V1) add up to 2600 + 1401 = 4001, just over the male limit
             // of 4000. R(aVL) is one above its own limit of 1200, which the next row tests alone.
             c.lead[V5].rAmp = 2600;
             c.lead[I].rAmp = 1600;
             c.lead[V1].sAmp = -1401;
             c.lead[aVL].rAmp = 1201;
             c.lead[aVF].rAmp = 2100;
         }},
        {"LVH voltage with R(aVL) 1200", 36, false,
         [](Case& c) {
             c.lead[V5].rAmp = 2600;
             c.lead[I].rAmp = 1600;
             c.lead[V1].sAmp = -1401;
             c.lead[aVL].rAmp = 1200;
             c.lead[aVF].rAmp = 2100;
         }},
        {"LVH, female limit 3500", 36, true,
         [](Case& c) {
             c.sex = 2;
             c.lead[V5].rAmp = 2600;
             c.lead[I].rAmp = 1600;
             // 2600 + 901 = 3501 passes the female limit of 3500. The next row has the same
             // voltages with the default sex 1 and stays below 4000.
             c.lead[V1].sAmp = -901;
             c.lead[aVL].rAmp = 1201;
             c.lead[aVF].rAmp = 2100;
         }},
        {"LVH, male needs 4000", 36, false,
         [](Case& c) {
             c.lead[V5].rAmp = 2600;
             c.lead[I].rAmp = 1600;
             c.lead[V1].sAmp = -901;
             c.lead[aVL].rAmp = 1201;
             c.lead[aVF].rAmp = 2100;
         }},
        {"statement 4", 4, true,
         [](Case& c) {
             // This row and the next share these voltages; R(aVL) alone decides, 701 against 700.
             c.lead[V1].sAmp = -4000;
             c.lead[V5].rAmp = 3000;
             c.lead[I].rAmp = 1100;
             c.lead[aVL].rAmp = 701;
         }},
        {"statement 4 with R(aVL) 700", 4, false,
         [](Case& c) {
             c.lead[V1].sAmp = -4000;
             c.lead[V5].rAmp = 3000;
             c.lead[I].rAmp = 1100;
             c.lead[aVL].rAmp = 700;
         }},
        {"inverted T in I", 114, true, [](Case& c) { c.lead[I].tAmp[0] = -100; }},
        {"any T statement", 126, true, [](Case& c) { c.lead[I].tAmp[0] = -100; }},
        {"low T in I, dom exactly 10 T", 114, false, [](Case& c) { c.lead[I].tAmp[0] = 100; }},
        {"mild ST depression V1-V3", 84, true,
         [](Case& c) {
             SetLeads(c, {V1, V2, V3}, [](EcgLeadMeasure& m) { m.st60 = -51; });
         }},
        {"ST -50 is no depression", 84, false,
         [](Case& c) {
             SetLeads(c, {V1, V2, V3}, [](EcgLeadMeasure& m) { m.st60 = -50; });
         }},
        {"marked ST depression V1-V3", 99, true,
         [](Case& c) {
             SetLeads(c, {V1, V2, V3}, [](EcgLeadMeasure& m) { m.st60 = -101; });
         }},
        {"ST -100 is neither", 99, false,
         [](Case& c) {
             // A depression of exactly 100 falls between the two grades: -51 is mild and -101 is
             // marked, but -100 sets neither. This row rules out the marked statement and the next
             // one the mild one.
             SetLeads(c, {V1, V2, V3}, [](EcgLeadMeasure& m) { m.st60 = -100; });
         }},
        {"ST -100 is not mild", 84, false,
         [](Case& c) {
             SetLeads(c, {V1, V2, V3}, [](EcgLeadMeasure& m) { m.st60 = -100; });
         }},
        {"acute inferior infarction", 74, true,
         [](Case& c) {
             // The Q of -400 is the infarction sign and ST tells its age: 101 reads as acute (74),
             // 100 in the next row as old (76).
             SetLeads(c, {II, III, aVF}, [](EcgLeadMeasure& m) {
                 m.qAmp = -400;
                 m.st60 = 101;
             });
         }},
        {"inferior Q with ST 100 is old", 76, true,
         [](Case& c) {
             SetLeads(c, {II, III, aVF}, [](EcgLeadMeasure& m) {
                 m.qAmp = -400;
                 m.st60 = 100;
             });
         }},
        {"acute inferior infarction at age 16", 74, false,
         [](Case& c) {
             // Same measurements as the acute row above, so only the age can hold the statement
             // back.
             c.age = 16;
             SetLeads(c, {II, III, aVF}, [](EcgLeadMeasure& m) {
                 m.qAmp = -400;
                 m.st60 = 101;
             });
         }},
        // V1 and V2 take a small Q as a sign; V3 needs a long one.
        {"old anteroseptal infarction", 46, true,
         [](Case& c) {
             SetLeads(c, {V1, V2}, [](EcgLeadMeasure& m) { m.qAmp = -81, m.qDur = 11; });
             c.lead[V3].qAmp = -81;
             c.lead[V3].qDur = 41;
         }},
        {"Q in V1-V2 of 80 uV", 46, false,
         [](Case& c) {
             // One microvolt less than the row above in V1 and V2, with V3 unchanged, so the
             // small-Q limit decides.
             SetLeads(c, {V1, V2}, [](EcgLeadMeasure& m) { m.qAmp = -80, m.qDur = 11; });
             c.lead[V3].qAmp = -81;
             c.lead[V3].qDur = 41;
         }},
        {"sinus rhythm needs upright P in II", 0, false, [](Case& c) { c.lead[II].pAmp[0] = 0; }},
    };
    for (const Row& row : rows) {
        // A fresh copy for each row keeps one row's change from leaking into the next.
        Case c = Normal();
        row.change(c);
        EXPECT_EQ(Has(Flags(c), row.statement), row.expected) << row.name;
    }
}

// Builds the mask for MeasureLeads with bit l for lead l: {I, II, III} gives 1 + 2 + 4 = 7, the
// six limb leads give 63. An empty list gives 0, meaning that no lead is without signal.
uint32_t Bits(const std::vector<int>& leads)
{
    uint32_t mask = 0;
    for (int l : leads)
        mask |= 1u << l;
    return mask;
}

// A lead without signal gives no statement: its empty record once read as
// a low voltage (statement 1 "Low voltage in the limb leads" for flat limb
// leads). A statement is made when it holds whatever such a lead shows,
// and the absence of findings (the closing sinus rhythm) is not claimed
// over a lead that could hide one.
TEST(CartRules, LeadsWithoutSignalGiveNoStatement)
{
    struct SignalRow {
        const char* name;
        std::vector<int> withoutSignal; // their records are emptied
        std::function<void(Case&)> change;
        std::vector<std::pair<int, bool>> expected; // statement, set
    };
    const std::vector<int> limbs = {I, II, III, aVR, aVL, aVF};
    const auto lowLimbs = [](Case& c) {
        // 200 + 100 = 300 in all six limb leads, well under the limit of 500.
        SetLeads(c, {I, II, III, aVR, aVL, aVF}, [](EcgLeadMeasure& m) {
            m.rAmp = 200;
            m.sAmp = -100;
        });
    };
    const auto invertedInferiorT = [](Case& c) {
        SetLeads(c, {II, III, aVF}, [](EcgLeadMeasure& m) { m.tAmp[0] = -300; });
    };
    const auto prAtTheEdge = [](Case& c) { c.global.prInterval = 205; }; // 11 only by the closing rule
    const std::vector<SignalRow> rows = {
        {"limb leads of low voltage", {}, lowLimbs, {{1, true}}},
        {"limb leads without signal", limbs, [](Case&) {}, {{1, false}, {3, false}, {0, false}, {127, false}}},
        {"sinus P from I and aVF, V6 without signal", {V6}, [](Case&) {}, {{0, true}, {11, true}}},
        {"sinus P needs II", {II}, [](Case&) {}, {{0, false}, {11, false}}},
        {"inferior T changes, I without signal",
         {I},
         invertedInferiorT,
         {{115, true}, {116, true}, {119, true}, {114, false}, {126, true}}},
        {"no finding: sinus rhythm", {}, prAtTheEdge, {{11, true}}},
        {"no finding seen, V3 without signal", {V3}, prAtTheEdge, {{11, false}, {122, false}}},
        {"mild ST depression V4-V6, I, aVL; V1 without signal",
         {V1},
         [](Case& c) {
             SetLeads(c, {V4, V5, V6, I, aVL}, [](EcgLeadMeasure& m) { m.st60 = -60; });
         },
         {{92, true}, {93, false}}},
        {"QRS axis without lead I", {I}, [](Case&) {}, {{22, false}}},
        {"7 leads: limb leads without signal", limbs, [](Case&) {}, {{1, false}, {11, false}}},
    };
    for (const SignalRow& row : rows) {
        // The records are emptied after the change, so a change that touches a lead without signal
        // cannot put values back into it.
        Case c = Normal();
        row.change(c);
        for (int l : row.withoutSignal)
            c.lead[l] = EcgLeadMeasure {};
        // The row's name selects the lead count: a name starting with "7 leads" runs with 7, any
        // other with 12. Renaming a row can thus change what it tests.
        const bool sevenLeads = std::string(row.name).rfind("7 leads", 0) == 0;
        const std::vector<int> flags = Flags(c, sevenLeads ? 7 : 12, Bits(row.withoutSignal));
        for (const auto& [statement, set] : row.expected)
            EXPECT_EQ(Has(flags, statement), set) << row.name << ": statement " << statement;
    }
    // The mask names the leads: without it an empty record is a measured 0.
    Case flat = Normal();
    // The same empty records are run twice. Unmasked, their voltage of 0 counts as low and sets
    // statement 1; masked, they set nothing there.
    for (int l : limbs)
        flat.lead[l] = EcgLeadMeasure {};
    EXPECT_TRUE(Has(Flags(flat), 1));
    EXPECT_FALSE(Has(Flags(flat, 12, Bits(limbs)), 1));
}

// The sex and the age may not be entered (0). A statement whose limit
// depends on them is made only when it holds for every sex, or every age.
TEST(CartRules, InputsNotEnteredGiveNoStatementTheyDecide)
{
    // Builds a row's change for a given sex and S(V1), which is passed as a negative amplitude.
    // The inner lambda captures by value because it outlives this call inside the row.
    const auto lvh = [](int sex, int32_t sV1) {
        return [sex, sV1](Case& c) {
            c.sex = sex;
            c.lead[V5].rAmp = 2600;
            c.lead[I].rAmp = 1600;
            c.lead[V1].sAmp = sV1;
            c.lead[aVL].rAmp = 1201;
            c.lead[aVF].rAmp = 2100;
        };
    };
    // Same Q waves and ST as the acute inferior row of the threshold table, with the age left to
    // the caller.
    const auto inferiorInfarction = [](int age) {
        return [age](Case& c) {
            c.age = age;
            SetLeads(c, {II, III, aVF}, [](EcgLeadMeasure& m) {
                m.qAmp = -400;
                m.st60 = 101;
            });
        };
    };
    const std::vector<Row> rows = {
        // R(V5) + S(V1): 2600 + 1401 = 4001 holds for either sex.
        {"LVH 4001, sex not entered", 36, true, lvh(0, -1401)},
        {"LVH 3501, male", 36, false, lvh(1, -901)},
        {"LVH 3501, female", 36, true, lvh(2, -901)},
        {"LVH 3501, sex not entered", 36, false, lvh(0, -901)},
        {"LVH 3501, sex 3", 36, false, lvh(3, -901)},
        {"inferior infarction at 60", 74, true, inferiorInfarction(60)},
        {"inferior infarction, age not entered", 74, false, inferiorInfarction(0)},
        {"no sinus rhythm claimed over an infarction the age leaves open", 11, false,
         [&](Case& c) {
             inferiorInfarction(0)(c);
             // PR 205 leaves the closing rule as the only way to statement 11, as in the signal
             // test. Without it the baseline PR of 160 could set 11 by another route.
             c.global.prInterval = 205;
         }},
        {"a child's inferior Q waves", 11, true,
         [&](Case& c) {
             // At age 10 the infarction is ruled out rather than left open, so the closing rule
             // may still set 11. With age 0 above it may not.
             inferiorInfarction(10)(c);
             c.global.prInterval = 205;
         }},
    };
    for (const Row& row : rows) {
        Case c = Normal();
        row.change(c);
        EXPECT_EQ(Has(Flags(c), row.statement), row.expected) << row.name;
    }
}

// One axis of -45.0 degrees is read differently by lead count: 12 leads give statement 25 and keep
// 11, 7 leads give 23 and lose 11.
TEST(CartRules, ClosingRuleIgnoresAxisIn12LeadsButNotIn7)
{
    Case c = Normal();
    c.global.qrsAxis = -450; // left axis
    const std::vector<int> twelve = Flags(c, 12);
    EXPECT_TRUE(Has(twelve, 11));
    EXPECT_TRUE(Has(twelve, 25));
    const std::vector<int> seven = Flags(c, 7);
    EXPECT_TRUE(Has(seven, 23));
    EXPECT_FALSE(Has(seven, 11));
    EXPECT_FALSE(Has(seven, 22));
}

TEST(CartRules, OtherLeadCountsLeaveTheFlags)
{
    Case c = Normal();
    MorphologyNames names;
    GetQrsMorphology(c.lead, names);
    const int32_t rate[2] = {50, 100};
    // Prefilled with 7 rather than 0, so that clearing the array would be noticed as well as
    // setting a flag. Flags() cannot serve here because it starts from zeros.
    int32_t flags[200];
    for (int i = 0; i < 200; ++i)
        flags[i] = 7;
    // 15 is neither of the supported counts, 7 and 12, and must return with the caller's array
    // untouched.
    MeasureLeads(c.lead, c.global, rate, names, 1, 50, flags, 15);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(flags[i], 7);
}

TEST(CartRules, MorphologyNames)
{
    // Starts from zeros, so a wave not set below has no amplitude and adds no letter.
    EcgLeadMeasure lead[12] {};
    // Size picks the case of the letter: a Q of 100 becomes a small q, while R 1200 and S 600
    // become capitals, giving "qRS".
    lead[0].qAmp = -100;
    lead[0].rAmp = 1200;
    lead[0].sAmp = -600;
    lead[1].rAmp = 600;
    lead[1].sAmp = -700;
    // A second R adds a primed letter after the S; at 501 it is a capital, giving "RSR'".
    lead[1].r2Amp = 501;
    // Deflections of 29 either way are too small to be named, so the result is an empty string.
    lead[2].rAmp = 29;
    lead[2].sAmp = -29;
    MorphologyNames names;
    GetQrsMorphology(lead, names);
    EXPECT_STREQ(names[0], "qRS");
    EXPECT_STREQ(names[1], "RSR'");
    EXPECT_STREQ(names[2], "");
}
