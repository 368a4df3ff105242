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

int64_t QrsSum(const LeadMeasure& m)
{
    return int64_t {m.m_nRAmp} + m.m_nR2Amp - m.m_nQAmp - m.m_nSAmp - m.m_nS2Amp;
}

bool SlowOnset(const LeadMeasure& m)
{
    const bool slowR = m.m_nR16ms != 0 && m.m_nR28ms != 0 && m.m_nR16ms <= m.m_nRAmp / 8 && m.m_nR28ms <= m.m_nRAmp / 4;
    const bool slowQ = m.m_nQ16ms != 0 && m.m_nQ28ms != 0 && m.m_nQ16ms >= m.m_nQAmp / 8 && m.m_nQ28ms >= m.m_nQAmp / 4;
    return slowR || slowQ;
}

bool PBig(const LeadMeasure& m)
{
    return MaxP(m) > 250 || (QrsSum(m) < 500 && MaxP(m) > m.m_nRAmp / 2);
}

bool WideR(const LeadMeasure& m)
{
    const int64_t dur = int64_t {m.m_nRDur} + m.m_nR2Dur;
    const int64_t halfWidth = int64_t {m.m_nRHalfWidth} + m.m_nR2HalfWidth;
    return m.m_nR2Dur > 0 || (dur > 80 && halfWidth > dur / 2) || dur > 120;
}

void EvaluateRhythmRules(const LeadMeasure* m, const GlobalMeasure& g, const RateLimits& limits,
                         const QrsShapes& shapes, int male, StatementFlags& f)
{
    using namespace lead;
    const auto pUp = [m](int k) { return PUp(m[k]); };
    const auto slow = [m](int k) { return SlowOnset(m[k]); };
    const auto shape = [&shapes](int k) { return shapes.Of(k); };
    const double axisP = Degrees(g.m_nPAxis);
    const double axisQrs = Degrees(g.m_nQRSAxis);
    const int32_t hr = g.m_nHR;
    const int32_t pr = g.m_nPR;
    const bool prNormal = 120 <= pr && pr <= 200;

    // Working flags.
    f[0] = PUp(m[II]) && PDown(m[aVR]) && Count(pUp, {I, aVF, V5, V6}) >= 2;
    f[1] = All([m](int k) { return QrsSum(m[k]) < 500; }, {I, II, III, aVR, aVL, aVF});
    f[2] = All([m](int k) { return QrsSum(m[k]) < 800; }, {V1, V2, V3, V4, V5, V6});
    f[3] = f[1] && f[2];
    f[4] = 0;
    f[5] = Count(slow, {I, II, III, aVR, aVL, aVF, V1, V2, V3, V4, V5, V6}) >= 3;
    for (int i = 6; i <= 10; ++i)
        f[i] = 0;

    // Sinus rhythm and its rate.
    f[11] = f[0] && limits.m_nBradycardia_bpm <= hr && hr <= limits.m_nTachycardia_bpm && prNormal;
    f[12] = f[0] && hr < limits.m_nBradycardia_bpm && prNormal;
    f[13] = f[0] && hr > limits.m_nTachycardia_bpm && prNormal;

    // Pre-excitation: slow onset in three leads with a short PR.
    const int32_t areaV1 = m[V1].m_nQRSArea;
    const int32_t areaV2 = m[V2].m_nQRSArea;
    f[14] = f[5] && Between(axisP, -30, 120) && MaxP(m[aVF]) + MinP(m[aVF]) > -50 &&
            ((areaV1 > 0 && pr <= 180) || (areaV2 > 0 && pr <= 160) || (areaV1 < 0 && pr <= 140));
    f[15] = f[14] && areaV1 > 0;
    f[16] = f[14] && areaV1 < 0;

    // Atrial enlargement.
    f[17] = PDurSum(m[II]) > 110 && pr * 1.6 < g.m_nPDur;
    f[18] = PBig(m[II]) && PDurSum(m[II]) < 110 && PBig(m[III]) && PDurSum(m[III]) < 110;
    f[19] = PBig(m[II]) && PDurSum(m[II]) > 110;

    // Low voltage.
    f[20] = f[3];
    f[21] = 0;

    // Frontal QRS axis bands; neighbouring bands share their bounds.
    f[22] = Between(axisQrs, 30, 90);
    f[23] = Between(axisQrs, 0, 30);
    f[24] = Between(axisQrs, -30, 0);
    f[25] = Between(axisQrs, -90, -30);
    f[26] = Between(axisQrs, 90, 120);
    f[27] = Between(axisQrs, 120, 180);
    f[28] = Between(axisQrs, -180, -90);

    // Bundle-branch conduction.
    const bool wideRight = WideR(m[V1]) || WideR(m[aVR]);
    const bool wideLeft = WideR(m[V5]) || WideR(m[V6]);
    const bool wideQrs = g.m_nQRSDur >= 120;
    f[29] = wideQrs && wideRight && Between(axisQrs, 30, 180);
    f[30] = wideQrs && wideLeft && Between(axisQrs, -90, 90);
    f[31] = !wideQrs && wideRight && Between(axisQrs, 30, 180);
    f[32] = !wideQrs && wideLeft && Between(axisQrs, -90, 90);
    f[33] = shape(V1) == "RSR'";

    // Fascicular blocks.
    f[34] = axisQrs < -30 && ((shape(I) == "qR" && m[I].m_nQDur < 20) || (shape(aVL) == "qR" && m[aVL].m_nQDur < 20)) &&
            shape(II) == "rS" && shape(III) == "rS" && shape(aVF) == "rS" && m[III].m_nSAmp < m[II].m_nSAmp &&
            m[aVL].m_nRAmp > m[aVF].m_nRAmp && m[aVL].m_nRAmp > m[I].m_nRAmp;
    f[35] = axisQrs > 90 && shape(I) == "rS" && shape(aVL) == "rS" && shape(II) == "qR" && shape(III) == "qR" &&
            shape(aVF) == "qR" && m[II].m_nQDur <= 20 && m[III].m_nQDur <= 20 && m[aVF].m_nQDur <= 20 &&
            m[I].m_nRDur < 20 && m[aVL].m_nRDur < 20 && m[III].m_nRDur > m[II].m_nRDur;

    // Ventricular hypertrophy by voltage.
    const int64_t rv5Sv1 = int64_t {m[V5].m_nRAmp} - m[V1].m_nSAmp;
    f[36] = m[V5].m_nRAmp > 2500 && m[I].m_nRAmp > 1500 && rv5Sv1 > (male == 1 ? 4000 : 3500) &&
            m[aVL].m_nRAmp > 1200 && m[aVF].m_nRAmp > 2000;
    const int64_t rV1 = m[V1].m_nRAmp;
    f[37] = m[aVR].m_nRAmp >= 500 && rV1 > 1000 && rV1 - m[V5].m_nSAmp > 1200 &&
            (rV1 > -int64_t {m[V1].m_nSAmp} || rV1 > -int64_t {m[V1].m_nQAmp}) &&
            m[V5].m_nRAmp < -int64_t {m[V5].m_nSAmp} && St60(m[V1]) < -50 && St60(m[III]) < -50;

    // First-degree AV block.
    f[38] = pr > 200;
    f[39] = 0;
    f[40] = 0;
    f[41] = 0;
}

} // namespace rules
