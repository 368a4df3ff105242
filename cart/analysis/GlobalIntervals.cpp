#include "cart/analysis/GlobalIntervals.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr double kPiAsStored = 3.1415925025939941; // single-precision pi, as the stored axes were computed
constexpr double kSqrt3 = 1.7320508075688772;
} // namespace

int32_t FrontalAxis(const int16_t* beat, int L, int a, int b, int b0, int b2)
{
    // An empty or reversed range is no wave: no axis rather than 0 degrees,
    // which is a direction.
    if (a >= b)
        return -3600;
    // Leads I and III without a signal over the wave (flat limb leads)
    // give no direction: no axis rather than 0 degrees.
    bool moves = false;
    for (int i = a; i < b && !moves; ++i)
        moves = std::abs(beat[i * L + 0] - b0) > kNoSignalRange || std::abs(beat[i * L + 2] - b2) > kNoSignalRange;
    if (!moves)
        return -3600;
    float si = 0.0f;
    float siii = 0.0f;
    for (int i = a; i < b; ++i) {
        si += static_cast<float>(beat[i * L + 0] - b0);
        siii += static_cast<float>(beat[i * L + 2] - b2);
    }
    const double angle = std::atan2(static_cast<double>(si) + 2.0 * siii, kSqrt3 * si);
    return static_cast<int32_t>(angle * 180.0 / kPiAsStored * 10.0);
}

// Bazett: QT / sqrt(RR in s).
int32_t QtcBazett(int qt, double rr_s)
{
    return static_cast<int32_t>(qt / std::sqrt(rr_s));
}

// Hodges: QT + 1.75 (HR - 60).
int32_t QtcHodges(int qt, int hr_bpm)
{
    return static_cast<int32_t>(qt + 1.75 * (hr_bpm - 60));
}

// Fridericia: QT / cbrt(RR in s) = QT * (HR / 60)^(1/3).
int32_t QtcFridericia(int qt, int hr_bpm)
{
    if (hr_bpm <= 0)
        return 0;
    return static_cast<int32_t>(qt * std::exp(std::log(hr_bpm / 60.0) / 3.0));
}

// Framingham: QT + 154 (1 - RR in s) = QT + 154 (1 - 60 / HR).
int32_t QtcFramingham(int qt, int hr_bpm)
{
    if (hr_bpm <= 0)
        return 0;
    return static_cast<int32_t>(qt + 154.0 * (1.0 - 60.0 / hr_bpm));
}

void MeasureGlobalIntervals(const int16_t* beat, int n, int L, int meanRR, const EcgWavePoints& g, EcgGlobalMeasure* r)
{
    const int baseFrame = std::clamp(g.qrsOnset - 10, 0, n - 1);
    const int b0 = beat[baseFrame * L + 0];
    const int b2 = beat[baseFrame * L + 2];
    r->pDuration = g.pOffset - g.pOnset;
    // The measured PR is kept as it is: a PR of 200 ms or more is what
    // first-degree AV block is recognised by.
    r->prInterval = r->pDuration == 0 ? 0 : g.qrsOnset - g.pOnset;
    r->qrsDuration = g.qrsOffset - g.qrsOnset;
    r->tDuration = g.tOffset - g.tOnset;
    r->qtInterval = g.tOffset - g.qrsOnset;
    r->pAxis = FrontalAxis(beat, L, g.pOnset, g.pOffset, b0, b2);
    r->qrsAxis = FrontalAxis(beat, L, g.qrsOnset, g.qrsOffset, b0, b2);
    r->tAxis = FrontalAxis(beat, L, g.tOnset, g.tOffset, b0, b2);
    const double s = std::max(1, meanRR) / 1000.0;
    r->hr = static_cast<int32_t>(60.0 / s + 0.5);
    const int qt = r->qtInterval;
    r->qtc = QtcBazett(qt, s);
    r->qtcHodges = QtcHodges(qt, r->hr);
    r->qtcFridericia = QtcFridericia(qt, r->hr);
    r->qtcFramingham = QtcFramingham(qt, r->hr);
}

void ClearMissingWaves(const EcgWavePoints* leadPoints, EcgGlobalMeasure* r)
{
    bool anyP = false;
    bool anyT = false;
    for (int l = 0; l < kLeadCount; ++l) {
        anyP = anyP || leadPoints[l].pOnset != leadPoints[l].pOffset;
        anyT = anyT || leadPoints[l].tOnset != leadPoints[l].tOffset;
    }
    // A wave found in no lead has no axis; 0 would print as 0.0 degrees.
    if (!anyP) {
        r->pDuration = 0;
        r->prInterval = 0;
        r->pAxis = -3600;
    }
    if (!anyT) {
        r->tDuration = 0;
        r->qtInterval = 0;
        r->qtc = 0;
        r->tAxis = -3600;
        r->qtcHodges = 0;
        r->qtcFridericia = 0;
        r->qtcFramingham = 0;
    }
}
