// The interpretation rules, stretch by stretch, and the per-lead sub-tests
// they share. CWaveDiagnose::EvaluateRules runs the stretches in this order,
// so every flag a rule reads has been written before it:
//   rhythm, conduction, axis and voltage   entries   0 ...  41
//   chest-lead Q waves                     entries  42 ...  65
//   Q-wave localisation                    entries  66 ...  83
//   ST depression                          entries  84 ... 113
//   T waves and their summary              entries 114 ... 126
// Every stretch writes each of its entries once, with 0 or 1 (entry 126
// only with 1). Inputs are the first 12 LeadMeasure records in the standard
// lead order (InterpretationRecords.h); a finding read from a lead without
// signal is unknown, and so is every rule it decides. Integer fields are
// compared as integers; sums and negations are taken in 64 bits so that
// stored values of any size compare as the arithmetic says.
#pragma once

#include "workstation/analysis/InterpretationRecords.h"
#include "workstation/analysis/MeasureRecords.h"
#include "platform/Truth.h"

#include <array>
#include <cstdint>
#include <initializer_list>

namespace rules {

// --- Sub-tests of the first stretch ---

// Results: the largest / smallest of the four P deflections.
int64_t MaxP(const LeadMeasure& m);
int64_t MinP(const LeadMeasure& m);
// Results: only positive / only negative P deflections.
bool PUp(const LeadMeasure& m);
bool PDown(const LeadMeasure& m);
// Results: the summed duration of the P deflections, ms.
int64_t PDurSum(const LeadMeasure& m);
// Results: the summed size of all QRS waves, uV.
int64_t QrsSum(const LeadMeasure& m);
// Results: the QRS starts slowly (a delta wave): 16 and 28 ms into its
// first wave it has reached at most 1/8 and 1/4 of that wave's amplitude.
bool SlowOnset(const LeadMeasure& m);
// Results: a tall P wave (above 250 uV, or above half the R wave in a lead
// of small QRS).
bool PBig(const LeadMeasure& m);
// Results: a wide or notched R wave.
bool WideR(const LeadMeasure& m);

// --- Q-wave sub-tests (per lead, by lead index 0 ... 11) ---

// Results: the ST-elevation limit of the lead, uV (300 in V1 to V3).
int StElevationLimit_uV(int k);
// Results: a pathological Q wave; in V1 and V2 any negative Q counts.
bool QWave(const LeadMeasure* m, int k);
// Results: ST 60 ms after J above the lead's limit.
bool StUp(const LeadMeasure* m, int k);
bool QStUp(const LeadMeasure* m, int k);
bool QStNone(const LeadMeasure* m, int k);

// --- ST-depression bands on ST 60 ms after J ---

// Results: -100 < ST < -50 uV.
bool StDepA(const LeadMeasure* m, int k);
// Results: ST < -100 uV.
bool StDepB(const LeadMeasure* m, int k);

// --- T waves ---

// Results: the expected T polarity of lead k: +1 upright, 0 judged only
// with an upright QRS, -1 inverted (aVR).
int ExpectedTPolarity(int k);
// Results: the dominant QRS deflection: R + R' when larger than the deepest
// of Q, S and S', else that (negative or zero) value.
int64_t QrsDom(const LeadMeasure& m);
// Results: the T wave of lead k does not fit its QRS.
bool TAbn(const LeadMeasure* m, int k);

// --- Three-valued findings (platform/Truth.h) ---

// One evaluation of the rules: the 12 records, the leads without signal
// (bit k for lead k) and the truth of every entry written so far. Set
// writes an entry's flag: 1 only when its rule is true.
class RuleRun {
public:
    RuleRun(const LeadMeasure* measures, uint32_t withoutSignal, StatementFlags& flags)
        : m(measures), m_withoutSignal(withoutSignal), m_flags(flags)
    {}

    const LeadMeasure* const m;

    bool Known(int k) const { return (m_withoutSignal >> k & 1u) == 0; }
    // A finding of lead k; unknown when the lead holds no signal.
    Truth On(int k, bool holds) const { return Known(k) ? Truth(holds) : Truth::Unknown(); }
    // A finding that reads every lead of the list.
    Truth On(std::initializer_list<int> leads, bool holds) const
    {
        for (int k : leads)
            if (!Known(k))
                return Truth::Unknown();
        return holds;
    }
    void Set(int entry, Truth value)
    {
        m_truth[static_cast<size_t>(entry)] = value;
        m_flags[static_cast<size_t>(entry)] = value.IsTrue() ? 1 : 0;
    }
    // Results: the truth of an entry written before.
    Truth F(int entry) const { return m_truth[static_cast<size_t>(entry)]; }

    // test(k) tells whether lead k shows the finding.
    template <typename Test>
    Tally Count(Test test, std::initializer_list<int> leads) const
    {
        Tally t;
        for (int k : leads)
            t.Add(On(k, test(k)));
        return t;
    }
    template <typename Test>
    Truth All(Test test, std::initializer_list<int> leads) const
    {
        return Count(test, leads) == static_cast<int>(leads.size());
    }
    template <typename Test>
    Truth None(Test test, std::initializer_list<int> leads) const
    {
        return Count(test, leads) == 0;
    }

private:
    uint32_t m_withoutSignal;
    StatementFlags& m_flags;
    std::array<Truth, kStatementCount> m_truth {};
};

// --- The stretches ---

void EvaluateRhythmRules(RuleRun& r, const GlobalMeasure& global, const RateLimits& limits, const QrsShapes& shapes,
                         int male);
void EvaluateChestQWaveRules(RuleRun& r);
void EvaluateQWaveLocalisationRules(RuleRun& r);
void EvaluateStDepressionRules(RuleRun& r);
void EvaluateTWaveRules(RuleRun& r);

} // namespace rules
