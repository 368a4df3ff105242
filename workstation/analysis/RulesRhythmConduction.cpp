// Interpretation rules of entries 0 to 41: sinus rhythm and rate, slow QRS
// onset with short PR, atrial enlargement, low voltage, the frontal QRS axis
// bands, bundle-branch and fascicular patterns, ventricular hypertrophy by
// voltage and first-degree AV block. Bounds are taken exactly as the
// statements were validated with: <= / >= include the bound, < / > do not.
#include "workstation/analysis/InterpretationRules.h"

#include <algorithm>

namespace rules {

namespace {

// Axes compare in degrees as real numbers: stored 299 is 29.9 degrees.
double Degrees(int32_t tenths)
{
    // Dividing by 10 in integers would turn -305 into -30 and let it into the band from -30 to 0
    // as well.
    return tenths / 10.0;
}

bool Between(double v, double low, double high)
{
    return low <= v && v <= high;
}

int32_t St60(const LeadMeasure& m)
{
    return m.m_nST[3];
}

} // namespace

int64_t MaxP(const LeadMeasure& m)
{
    return *std::max_element(std::begin(m.m_nPAmp), std::end(m.m_nPAmp));
}

int64_t MinP(const LeadMeasure& m)
{
    return *std::min_element(std::begin(m.m_nPAmp), std::end(m.m_nPAmp));
}

// The lowest entry must be exactly 0: amplitudes of 80 and 0 count as upright, while 80 and -20,
// or entries all above 0, do not.
bool PUp(const LeadMeasure& m)
{
    return MaxP(m) > 0 && MinP(m) == 0;
}

bool PDown(const LeadMeasure& m)
{
    return MaxP(m) == 0 && MinP(m) < 0;
}

int64_t PDurSum(const LeadMeasure& m)
{
    int64_t sum = 0;
    for (int32_t d : m.m_nPWaveDur)
        sum += d;
    return sum;
}

// Q and S amplitudes are negative, so subtracting them adds their depth: R 600 and S -300 give
// 900. Widening the first operand makes the whole sum 64-bit.
int64_t QrsSum(const LeadMeasure& m)
{
    return int64_t {m.m_nRAmp} + m.m_nR2Amp - m.m_nQAmp - m.m_nSAmp - m.m_nS2Amp;
}

bool SlowOnset(const LeadMeasure& m)
{
    // A stored 0 rules the wave out. An R of 1600 is slow when it has reached at most 200 at 16 ms
    // and at most 400 at 28 ms.
    const bool slowR = m.m_nR16ms != 0 && m.m_nR28ms != 0 && m.m_nR16ms <= m.m_nRAmp / 8 && m.m_nR28ms <= m.m_nRAmp / 4;
    // Q values are negative, hence the reversed comparison: a Q of -800 is slow at -100 or above,
    // then -200 or above.
    const bool slowQ = m.m_nQ16ms != 0 && m.m_nQ28ms != 0 && m.m_nQ16ms >= m.m_nQAmp / 8 && m.m_nQ28ms >= m.m_nQAmp / 4;
    return slowR || slowQ;
}

bool PBig(const LeadMeasure& m)
{
    // With a QrsSum of 400 and an R of 300, a P of 160 is already big, though far below 250.
    return MaxP(m) > 250 || (QrsSum(m) < 500 && MaxP(m) > m.m_nRAmp / 2);
}

bool WideR(const LeadMeasure& m)
{
    const int64_t dur = int64_t {m.m_nRDur} + m.m_nR2Dur;
    const int64_t halfWidth = int64_t {m.m_nRHalfWidth} + m.m_nR2HalfWidth;
    // A second R is enough by itself. Otherwise a duration of 100 needs a half-width of at least
    // 51, and beyond 120 the duration alone decides.
    return m.m_nR2Dur > 0 || (dur > 80 && halfWidth > dur / 2) || dur > 120;
}

// Sets each entry from 0 to 41, to false where no condition is given. The order matters because
// later rules read earlier entries through r.F: 3 needs 1 and 2, 11 to 13 need 0, 14 needs 5, 15
// and 16 need 14, and 20 needs 3.
void EvaluateRhythmRules(RuleRun& r, const GlobalMeasure& g, const RateLimits& limits, const QrsShapes& shapes,
                         int male)
{
    using namespace lead;
    const LeadMeasure* m = r.m;
    const auto pUp = [m](int k) { return PUp(m[k]); };
    const auto slow = [m](int k) { return SlowOnset(m[k]); };
    const auto shape = [&shapes](int k) { return shapes.Of(k); };
    // The frontal axes are drawn from leads I and III.
    const auto axisP = [&r, &g](double low, double high) {
        return r.On({I, III}, Between(Degrees(g.m_nPAxis), low, high));
    };
    const double qrsAxis = Degrees(g.m_nQRSAxis);
    const auto axisQrs = [&r, qrsAxis](double low, double high) { return r.On({I, III}, Between(qrsAxis, low, high)); };
    const int32_t hr = g.m_nHR;
    const int32_t pr = g.m_nPR;
    // Both bounds are normal, so a PR of 200 does not yet meet entry 38.
    const bool prNormal = 120 <= pr && pr <= 200;

    // Working flags.
    r.Set(0, r.On(II, PUp(m[II])) && r.On(aVR, PDown(m[aVR])) && r.Count(pUp, {I, aVF, V5, V6}) >= 2);
    r.Set(1, r.All([m](int k) { return QrsSum(m[k]) < 500; }, {I, II, III, aVR, aVL, aVF}));
    r.Set(2, r.All([m](int k) { return QrsSum(m[k]) < 800; }, {V1, V2, V3, V4, V5, V6}));
    r.Set(3, r.F(1) && r.F(2));
    r.Set(4, false);
    r.Set(5, r.Count(slow, {I, II, III, aVR, aVL, aVF, V1, V2, V3, V4, V5, V6}) >= 3);
    for (int i = 6; i <= 10; ++i)
        r.Set(i, false);

    // Sinus rhythm and its rate.
    r.Set(11, r.F(0) && limits.m_nBradycardia_bpm <= hr && hr <= limits.m_nTachycardia_bpm && prNormal);
    r.Set(12, r.F(0) && hr < limits.m_nBradycardia_bpm && prNormal);
    r.Set(13, r.F(0) && hr > limits.m_nTachycardia_bpm && prNormal);

    // Pre-excitation: slow onset in three leads with a short PR.
    const int32_t areaV1 = m[V1].m_nQRSArea;
    const int32_t areaV2 = m[V2].m_nQRSArea;
    // The longest PR accepted depends on the QRS area: 180 with V1 positive, 160 with V2 positive,
    // 140 with V1 negative. A PR of 170 therefore passes only with a positive area in V1.
    r.Set(14, r.F(5) && axisP(-30, 120) && r.On(aVF, MaxP(m[aVF]) + MinP(m[aVF]) > -50) &&
                  ((r.On(V1, areaV1 > 0) && pr <= 180) || (r.On(V2, areaV2 > 0) && pr <= 160) ||
                   (r.On(V1, areaV1 < 0) && pr <= 140)));
    r.Set(15, r.F(14) && r.On(V1, areaV1 > 0));
    // If the area in V1 is exactly 0, entry 14 can still hold through V2, but then neither 15 nor
    // 16 does.
    r.Set(16, r.F(14) && r.On(V1, areaV1 < 0));

    // Atrial enlargement.
    r.Set(17, r.On(II, PDurSum(m[II]) > 110) && pr * 1.6 < g.m_nPDur);
    r.Set(18, r.On(II, PBig(m[II]) && PDurSum(m[II]) < 110) && r.On(III, PBig(m[III]) && PDurSum(m[III]) < 110));
    // A P lasting exactly 110 in lead II meets neither this entry nor 18, as both compare
    // strictly.
    r.Set(19, r.On(II, PBig(m[II]) && PDurSum(m[II]) > 110));

    // Low voltage.
    r.Set(20, r.F(3));
    r.Set(21, false);

    // Frontal QRS axis bands; neighbouring bands share their bounds.
    r.Set(22, axisQrs(30, 90));
    // An axis of 30.0 meets both this entry and 22; 29.9 meets this one alone.
    r.Set(23, axisQrs(0, 30));
    r.Set(24, axisQrs(-30, 0));
    r.Set(25, axisQrs(-90, -30));
    r.Set(26, axisQrs(90, 120));
    r.Set(27, axisQrs(120, 180));
    r.Set(28, axisQrs(-180, -90));

    // Bundle-branch conduction.
    const Truth wideRight = r.On(V1, WideR(m[V1])) || r.On(aVR, WideR(m[aVR]));
    const Truth wideLeft = r.On(V5, WideR(m[V5])) || r.On(V6, WideR(m[V6]));
    const bool wideQrs = g.m_nQRSDur >= 120;
    // Entries 29 and 31 differ only in the QRS width, as do 30 and 32, so a pair is never set
    // together. Right and left can both hold for an axis from 30 to 90.
    r.Set(29, wideQrs && wideRight && axisQrs(30, 180));
    r.Set(30, wideQrs && wideLeft && axisQrs(-90, 90));
    r.Set(31, !wideQrs && wideRight && axisQrs(30, 180));
    r.Set(32, !wideQrs && wideLeft && axisQrs(-90, 90));
    r.Set(33, r.On(V1, shape(V1) == "RSR'"));

    // Fascicular blocks.
    const auto qR = [&](int k) { return r.On(k, shape(k) == "qR" && m[k].m_nQDur < 20); };
    // S amplitudes are negative, so the smaller value in III means the deeper S: -900 in III
    // against -600 in II passes.
    r.Set(34, r.On({I, III}, qrsAxis < -30) && (qR(I) || qR(aVL)) && r.On(II, shape(II) == "rS") &&
                  r.On(III, shape(III) == "rS") && r.On(aVF, shape(aVF) == "rS") &&
                  r.On({III, II}, m[III].m_nSAmp < m[II].m_nSAmp) &&
                  r.On({aVL, aVF}, m[aVL].m_nRAmp > m[aVF].m_nRAmp) && r.On({aVL, I}, m[aVL].m_nRAmp > m[I].m_nRAmp));
    // Here a Q of exactly 20 still passes, unlike in the qR test of entry 34.
    r.Set(35, r.On({I, III}, qrsAxis > 90) && r.On(I, shape(I) == "rS" && m[I].m_nRDur < 20) &&
                  r.On(aVL, shape(aVL) == "rS" && m[aVL].m_nRDur < 20) &&
                  r.On(II, shape(II) == "qR" && m[II].m_nQDur <= 20) &&
                  r.On(III, shape(III) == "qR" && m[III].m_nQDur <= 20) &&
                  r.On(aVF, shape(aVF) == "qR" && m[aVF].m_nQDur <= 20) &&
                  r.On({III, II}, m[III].m_nRDur > m[II].m_nRDur));

    // Ventricular hypertrophy by voltage.
    const int64_t rv5Sv1 = int64_t {m[V5].m_nRAmp} - m[V1].m_nSAmp;
    // An R of 2600 in V5 with an S of -1200 in V1 gives 3800, which passes the 3500 limit but not
    // the 4000 used when male is 1.
    r.Set(36, r.On(V5, m[V5].m_nRAmp > 2500) && r.On(I, m[I].m_nRAmp > 1500) &&
                  r.On({V5, V1}, rv5Sv1 > (male == 1 ? 4000 : 3500)) && r.On(aVL, m[aVL].m_nRAmp > 1200) &&
                  r.On(aVF, m[aVF].m_nRAmp > 2000));
    const int64_t rV1 = m[V1].m_nRAmp;
    // Amplitudes are widened before the minus sign, so negating the lowest 32-bit value cannot
    // overflow.
    r.Set(37, r.On(aVR, m[aVR].m_nRAmp >= 500) && r.On(V1, rV1 > 1000) && r.On({V1, V5}, rV1 - m[V5].m_nSAmp > 1200) &&
                  r.On(V1, rV1 > -int64_t {m[V1].m_nSAmp} || rV1 > -int64_t {m[V1].m_nQAmp}) &&
                  r.On(V5, m[V5].m_nRAmp < -int64_t {m[V5].m_nSAmp}) && r.On(V1, St60(m[V1]) < -50) &&
                  r.On(III, St60(m[III]) < -50));

    // First-degree AV block.
    r.Set(38, pr > 200);
    r.Set(39, false);
    r.Set(40, false);
    r.Set(41, false);
}

} // namespace rules
