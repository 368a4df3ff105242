// A lead without signal (held at mid-scale, or moving by no more than 8
// counts over the averaged beat) gives no amplitude, no axis and no
// statement; what the other leads show is measured and stated as before.
#include "workstation/analysis/tests/support/RuleCases.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/analysis/tests/support/TestFiles.h"

#include "platform/tests/TempFolder.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/InterpretationRules.h"
#include "workstation/analysis/LeadSignal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace lead;

namespace {

constexpr int kCh = lead::kStandard;
const std::vector<int> kLimbs = {I, II, III, aVR, aVL, aVF};
const std::vector<int> kChest = {V1, V2, V3, V4, V5, V6};

uint32_t Mask(const std::vector<int>& leads)
{
    uint32_t mask = 0;
    for (int k : leads)
        mask |= 1u << k;
    return mask;
}

bool Empty(const LeadMeasure& m)
{
    return !LeadMeasured(m);
}

bool Same(const LeadMeasure& a, const LeadMeasure& b)
{
    uint8_t x[LeadMeasure::kSize], y[LeadMeasure::kSize];
    a.Encode(x);
    b.Encode(y);
    return std::memcmp(x, y, sizeof x) == 0;
}

// 10 s of a synthetic 12-lead recording with the given leads held at
// mid-scale.
synth::Recording RecordingWithFlat(const std::vector<int>& flat)
{
    synth::Options o;
    o.duration_ms = 10000;
    o.beats = synth::RegularBeats(400, 800, 9700);
    synth::Recording rec = synth::Generate(o);
    for (size_t f = 0; f < rec.samples.size() / kCh; ++f)
        for (int k : flat)
            rec.samples[f * kCh + static_cast<size_t>(k)] = analysis::kWilsonMidScale;
    return rec;
}

// The analysis of such a recording as the re-analysis runs it.
LeadSystemAnalysis Analyse(const std::vector<int>& flat)
{
    TempFolder folder;
    LeadSystemAnalysis r;
    EXPECT_TRUE(synth::WriteCase(RecordingWithFlat(flat), folder.Path()));
    EXPECT_TRUE(ReanalyseLeadSystem(MakeCasePaths(folder.Path()), 0, kCh, AnalysisSettings {}, nullptr, r));
    return r;
}

} // namespace

// The band of no signal: a movement of 8 counts (0.02 mV) over the beat,
// and no more.
TEST(LeadSignal, NoSignalIsAMovementOfEightCountsAtMost)
{
    for (const auto& [range, holds] : {std::pair {0, false}, {1, false}, {8, false}, {9, true}, {400, true}}) {
        std::vector<int16_t> beat(static_cast<size_t>(CWaveDiagnose::kBeatSamples) * kCh, 2048);
        // A step at the window's last sample counts as a step anywhere.
        for (int i = 990; i < CWaveDiagnose::kBeatSamples; ++i)
            beat[static_cast<size_t>(i) * kCh + 3] = static_cast<int16_t>(2048 - range);
        EXPECT_EQ(LeadHoldsSignal(beat.data(), kCh, 3), holds) << "range " << range;
        EXPECT_FALSE(LeadHoldsSignal(beat.data(), kCh, 4)) << "a constant lead";
        EXPECT_EQ(LeadsWithoutSignal(beat.data(), kCh), holds ? 0xFF7u : 0xFFFu) << "range " << range;
    }
    EXPECT_EQ(LeadsWithoutSignal(nullptr, kCh), 0u);
    EXPECT_FALSE(LeadHoldsSignal(nullptr, kCh, 0));
}

// The records of the leads without signal stay empty; every other lead is
// measured as in the whole recording's beat with the same points.
TEST(LeadWithoutSignal, GivesNoAmplitudeWhileTheOtherLeadsAreMeasuredAsBefore)
{
    const LeadSystemAnalysis whole = Analyse({});
    ASSERT_EQ(whole.averageBeat.size(), static_cast<size_t>(CWaveDiagnose::kBeatSamples) * kCh);
    for (const std::vector<int>& flat : {kLimbs, kChest, std::vector<int> {V3}, std::vector<int> {I}}) {
        // Noise within the band (-4 ... +4 counts): read as a lead, it once
        // gave P waves, ST levels and a QRS area.
        std::vector<int16_t> beat = whole.averageBeat;
        for (size_t i = 0; i < static_cast<size_t>(CWaveDiagnose::kBeatSamples); ++i)
            for (int k : flat)
                beat[i * kCh + static_cast<size_t>(k)] =
                    static_cast<int16_t>(analysis::kWilsonMidScale + static_cast<int>((i * 7919 + k) % 9) - 4);
        CWaveDiagnose wd;
        wd.Init(0, kCh);
        std::vector<LeadMeasure> m(kCh);
        wd.MeasureWaves(beat.data(), whole.leadPoints.data(), m.data());
        const uint32_t without = Mask(flat);
        for (int k = 0; k < kCh; ++k) {
            SCOPED_TRACE(::testing::Message() << "lead " << k);
            if (without >> k & 1u) {
                EXPECT_TRUE(Empty(m[static_cast<size_t>(k)]));
            } else {
                EXPECT_FALSE(Empty(m[static_cast<size_t>(k)]));
                EXPECT_TRUE(Same(m[static_cast<size_t>(k)], whole.leadMeasures[static_cast<size_t>(k)]));
            }
        }
    }
}

// The frontal axes come from leads I and III (Frank: X and Y): without
// either there is no axis (0, which every road shows as none); without
// other leads they are those of the whole beat.
TEST(LeadWithoutSignal, GivesNoFrontalAxis)
{
    const LeadSystemAnalysis whole = Analyse({});
    const GlobalMeasure& g = whole.global;
    ASSERT_NE(g.m_nQRSAxis, 0);
    ASSERT_NE(g.m_nPAxis, 0);
    ASSERT_NE(g.m_nTAxis, 0);
    struct Row {
        const char* what;
        std::vector<int> flat;
        bool axes;
    };
    const Row rows[] = {
        {"lead I", {I}, false},  {"lead III", {III}, false},        {"the limb leads", kLimbs, false},
        {"lead II", {II}, true}, {"the chest leads", kChest, true}, {"aVR, aVL and aVF", {aVR, aVL, aVF}, true},
        {"no lead", {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<int16_t> beat = whole.averageBeat;
        for (size_t i = 0; i < static_cast<size_t>(CWaveDiagnose::kBeatSamples); ++i)
            for (int k : row.flat)
                beat[i * kCh + static_cast<size_t>(k)] = analysis::kWilsonMidScale;
        CWaveDiagnose wd;
        wd.Init(0, kCh);
        GlobalMeasure m = g;
        wd.CalcIntervals(beat.data(), m, whole.meanRR_ms);
        EXPECT_EQ(m.m_nPAxis, row.axes ? g.m_nPAxis : 0);
        EXPECT_EQ(m.m_nQRSAxis, row.axes ? g.m_nQRSAxis : 0);
        EXPECT_EQ(m.m_nTAxis, row.axes ? g.m_nTAxis : 0);
    }

    // Frank: X and Y span the plane; Z does not enter it.
    synth::Options o;
    o.leadSystem = 1;
    o.channels = 3;
    o.beats = synth::RegularBeats(400, 800, 9700);
    TempFolder folder;
    ASSERT_TRUE(synth::WriteCase(synth::Generate(o), folder.Path()));
    LeadSystemAnalysis frank;
    ASSERT_TRUE(ReanalyseLeadSystem(MakeCasePaths(folder.Path()), 1, 3, AnalysisSettings {}, nullptr, frank));
    ASSERT_NE(frank.global.m_nQRSAxis, 0);
    for (const auto& [flat, axes] : {std::pair {0, false}, {1, false}, {2, true}}) {
        std::vector<int16_t> beat = frank.averageBeat;
        for (size_t i = 0; i < static_cast<size_t>(CWaveDiagnose::kBeatSamples); ++i)
            beat[i * 3 + static_cast<size_t>(flat)] = analysis::kFrankMidScale;
        CWaveDiagnose wd;
        wd.Init(1, 3);
        GlobalMeasure m = frank.global;
        wd.CalcIntervals(beat.data(), m, frank.meanRR_ms);
        EXPECT_EQ(m.m_nQRSAxis, axes ? frank.global.m_nQRSAxis : 0) << "Frank lead " << flat;
    }
}

// The QRS and its limits are found from the leads that carry a signal:
// half the leads held flat once thinned the slope they are found by, which
// shortened the QRS by some 10 ms.
TEST(LeadWithoutSignal, QrsIsFoundFromTheLeadsThatCarryASignal)
{
    const LeadSystemAnalysis whole = Analyse({});
    const int truth = synth::Morphology {}.qrsDur_ms;
    ASSERT_NEAR(whole.global.m_nQRSDur, truth, 10);
    for (const std::vector<int>& flat : {kLimbs, kChest}) {
        const LeadSystemAnalysis r = Analyse(flat);
        SCOPED_TRACE(::testing::Message() << "QRS " << r.global.m_nQRSDur << " against " << whole.global.m_nQRSDur);
        EXPECT_NEAR(r.global.m_nQrsOn, whole.global.m_nQrsOn, 3);
        EXPECT_NEAR(r.global.m_nQrsOff, whole.global.m_nQrsOff, 3);
        EXPECT_NEAR(r.global.m_nQRSDur, truth, 10);
    }
}

namespace {

// The leads each statement's rule reads, as the rules are written (the
// global values read by all of them aside). A statement whose rule reads
// none of the leads without signal stays; one that reads them may go.
std::set<int> LeadsRead(int code)
{
    const std::set<int> all = {I, II, III, aVR, aVL, aVF, V1, V2, V3, V4, V5, V6};
    const std::set<int> sinus = {II, aVR, I, aVF, V5, V6};
    const std::set<int> limbs5 = {I, II, III, aVL, aVF};
    std::set<int> r;
    const auto add = [&r](const std::set<int>& s) { r.insert(s.begin(), s.end()); };
    if (code >= 11 && code <= 13)
        add(sinus);
    else if (code >= 14 && code <= 16)
        add(all); // slow onset in any three leads
    else if (code == 17 || code == 19)
        add({II});
    else if (code == 18)
        add({II, III});
    else if (code == 20)
        add(all);
    else if (code >= 22 && code <= 28)
        add({I, III});
    else if (code == 29 || code == 31)
        add({V1, aVR, I, III});
    else if (code == 30 || code == 32)
        add({V5, V6, I, III});
    else if (code == 33)
        add({V1});
    else if (code == 34 || code == 35)
        add({I, III, aVL, II, aVF});
    else if (code == 36)
        add({V5, I, V1, aVL, aVF});
    else if (code == 37)
        add({aVR, V1, V5, III});
    else if ((code >= 44 && code <= 47) || (code >= 56 && code <= 62))
        add({V1, V2, V3, V4, V5});
    else if (code >= 50 && code <= 53)
        add({V1, V2, V3, V4, V5, V6});
    else if (code == 65 || code == 67)
        add({V4, V5, V6, I, aVL});
    else if (code == 66 || code == 68)
        add({V1, V2, V3, V4, V5, V6, I, aVL});
    else if (code == 70 || code == 71)
        add({I, aVL, II, III, aVF, V4, V5, V6});
    else if (code >= 74 && code <= 77)
        add(limbs5);
    else if (code == 80 || code == 82)
        add(limbs5);
    else if (code == 81 || code == 83)
        add({I, II, III, aVL, aVF, V4, V5, V6}); // with the high lateral statement it rules out
    else if (code >= 84 && code <= 113) {
        // The fifteen ST patterns of a band.
        static const std::set<int> patterns[15] = {{V1, V2, V3, V4, V5},
                                                   {V1, V2, V3, V4, V5},
                                                   {V1, V2, V3, V4, V5, V6},
                                                   {V1, V2, V3, V4, V5},
                                                   {V1, V2, V3, V4, V5},
                                                   {V1, V2, V3, V4, V5},
                                                   {V1, V2, V3, V4, V5},
                                                   {},
                                                   {V4, V5, V6, I, aVL},
                                                   {V1, V2, V3, V4, V5, V6, I, aVL},
                                                   {I, aVL, II, III, aVF},
                                                   limbs5,
                                                   limbs5,
                                                   limbs5,
                                                   limbs5};
        add(patterns[(code - 84) % 15]);
    } else if (code == 126)
        add(all);
    return r;
}

StatementFlags EvaluateMasked(const rulecases::Case& c, uint32_t withoutSignal)
{
    CWaveDiagnose d;
    d.Init(0, kCh);
    QrsShapes shapes;
    d.BuildQrsShapes(c.m, shapes);
    StatementFlags f {};
    CWaveDiagnose::EvaluateRules(c.m, c.g, c.limits, shapes, c.male, f, withoutSignal);
    return f;
}

} // namespace

// Every statement of the rules' table, with each lead in turn without
// signal (its record empty): a statement made must hold whatever the lead
// would show (it holds with the lead's own record, the normal one, the one
// past the threshold and the empty one), and a statement whose rule does
// not read the lead is made as with it.
TEST(LeadWithoutSignal, StatementsHoldWhateverTheLeadWouldShow)
{
    for (const rulecases::Row& row : rulecases::Table()) {
        rulecases::Case hit = rulecases::Normal();
        row.hit(hit);
        rulecases::Case miss = hit;
        row.miss(miss);
        const StatementFlags known = rulecases::Evaluate(hit);
        ASSERT_EQ(known[static_cast<size_t>(row.code)], 1) << row.what;
        for (int k = 0; k < kCh; ++k) {
            SCOPED_TRACE(::testing::Message() << "code " << row.code << " (" << row.what << "), lead " << k);
            rulecases::Case unknown = hit;
            unknown.m[k] = LeadMeasure {};
            const StatementFlags f = EvaluateMasked(unknown, 1u << k);
            std::vector<StatementFlags> completions;
            for (const LeadMeasure& shown : {hit.m[k], rulecases::Normal().m[k], miss.m[k], LeadMeasure {}}) {
                rulecases::Case c = hit;
                c.m[k] = shown;
                completions.push_back(rulecases::Evaluate(c));
            }
            for (int code = 0; code <= kLastRuleCode; ++code) {
                if (f[static_cast<size_t>(code)] == 0)
                    continue;
                for (const StatementFlags& c : completions)
                    EXPECT_EQ(c[static_cast<size_t>(code)], 1) << "code " << code << " made from an unknown lead";
            }
            if (LeadsRead(row.code).count(k) == 0) {
                EXPECT_EQ(f[static_cast<size_t>(row.code)], 1) << "a statement that does not read the lead went";
            }
        }
    }
}

// The statements of the kind, by hand: flat limb leads give no
// axis band, no low voltage and no limb-lead statement, while the chest
// leads' own findings and the global PR stay.
TEST(LeadWithoutSignal, LimbLeadsWithoutSignalLeaveTheChestLeadsStatements)
{
    rulecases::Case c = rulecases::Normal();
    for (int k : kLimbs)
        c.m[k] = LeadMeasure {};
    c.g.m_nPAxis = c.g.m_nQRSAxis = c.g.m_nTAxis = 0;
    c.g.m_nPR = 220;
    for (int k : {V1, V2, V3})
        rulecases::QStNoneIn(c, k); // old anteroseptal infarction
    const StatementFlags flat = EvaluateMasked(c, Mask(kLimbs));
    std::set<int> made;
    for (int code = kFirstStatementCode; code <= kLastRuleCode; ++code)
        if (flat[static_cast<size_t>(code)] != 0)
            made.insert(code);
    EXPECT_EQ(made, (std::set<int> {38, 46}));
    // The same records read as measured values give the axis bands of 0
    // degrees and a low limb voltage.
    const StatementFlags asZeros = rulecases::Evaluate(c);
    EXPECT_EQ(asZeros[23], 1);
    EXPECT_EQ(asZeros[24], 1);
    EXPECT_EQ(asZeros[1], 1);
}

// A run of the conclusion on a beat whose limb leads are flat: the records
// of the limb leads are empty and no statement reads them.
TEST(LeadWithoutSignal, ConclusionOfABeatWithFlatLimbLeads)
{
    LeadSystemAnalysis whole = Analyse({});
    std::vector<int16_t> beat = whole.averageBeat;
    for (size_t i = 0; i < static_cast<size_t>(CWaveDiagnose::kBeatSamples); ++i)
        for (int k : kLimbs)
            beat[i * kCh + static_cast<size_t>(k)] = analysis::kWilsonMidScale;
    CWaveDiagnose wd;
    wd.Init(0, kCh);
    GlobalMeasure g = whole.global;
    wd.CalcIntervals(beat.data(), g, whole.meanRR_ms);
    std::vector<LeadMeasure> m(kCh);
    QrsShapes shapes;
    std::string text;
    StatementFlags flags {};
    wd.MakeConclusion(beat.data(), whole.leadPoints.data(), m.data(), g, shapes, text, &flags);
    for (int k : kLimbs)
        EXPECT_TRUE(Empty(m[static_cast<size_t>(k)])) << k;
    for (int k : kChest)
        EXPECT_FALSE(Empty(m[static_cast<size_t>(k)])) << k;
    EXPECT_EQ(g.m_nQRSAxis, 0);
    for (int code = kFirstStatementCode; code <= kLastRuleCode; ++code) {
        if (flags[static_cast<size_t>(code)] == 0)
            continue;
        const std::set<int> read = LeadsRead(code);
        bool chestOnly = true;
        for (int k : kLimbs)
            chestOnly = chestOnly && read.count(k) == 0;
        EXPECT_TRUE(chestOnly) << "code " << code << " reads a limb lead";
    }
}
