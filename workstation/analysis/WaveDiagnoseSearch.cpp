// CWaveDiagnose: the wave-point search on the averaged beat. A global
// search on two curves that combine all channels (a smoothed slope energy
// and a slope magnitude) finds one set of points for the whole beat; a
// per-lead search then refines them lead by lead. All positions are
// indexes 0 ... 999 of the 1000-sample beat; every search returns a
// position inside it.
#include "workstation/analysis/CWaveDiagnose.h"

#include "workstation/analysis/AnalysisUnits.h"
#include "workstation/analysis/LeadSignal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Turns a 1000-sample beat into onset and offset positions by walking outward from a peak until a
// curve falls to a level. BuildGlobalCurves makes the energy curve E and the slope curve A;
// GlobalSearch then places QRS, P and T in that order, because the P and T ranges are measured
// from the QRS limits. FindWavePoints runs it plainly, FindWavePointsEx with the variant rules and
// an optional refinement by MeasureLeads. A and the per-lead curve C carry m_nMidScale as an
// offset, which LevelEdgeSearch adds to its level, so callers pass levels without it.
constexpr int kN = CWaveDiagnose::kBeatSamples;

inline int Clamp(int i, int lo, int hi)
{
    return std::max(lo, std::min(i, hi));
}

inline int ClampIndex(int i)
{
    return Clamp(i, 0, kN - 1);
}

// Levels are worked out in 64 bits: an empty search range reports its
// extremes as INT_MIN / INT_MAX.
inline int64_t Wide(int v)
{
    return v;
}

inline int32_t ClampInt32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// Scans a to b inclusive, both clamped into the array, so a range wholly past the end shrinks to
// the last sample. Of equal values the first position wins. If a stays above b, nothing is read:
// the extremes stay INT_MIN and INT_MAX and both positions 0, which callers must expect. Stride
// and column pick one lead out of interleaved samples.
template <typename T>
void FindExtremes(const T* array, int n, int a, int b, int stride, int column, int& maxValue, int& maxPos,
                  int& minValue, int& minPos)
{
    maxValue = INT_MIN;
    minValue = INT_MAX;
    maxPos = minPos = 0;
    if (array == nullptr || n <= 0)
        return;
    a = Clamp(a, 0, n - 1);
    b = Clamp(b, 0, n - 1);
    for (int i = a; i <= b; ++i) {
        const int v = array[static_cast<size_t>(i) * stride + column];
        if (v > maxValue) {
            maxValue = v;
            maxPos = i;
        }
        if (v < minValue) {
            minValue = v;
            minPos = i;
        }
    }
}

// The template body is in this source file, so other sources can link only against the element
// types instantiated here: int16_t for beat samples, int32_t for curves.
template void FindExtremes<int16_t>(const int16_t*, int, int, int, int, int, int&, int&, int&, int&);
template void FindExtremes<int32_t>(const int32_t*, int, int, int, int, int, int&, int&, int&, int&);

// Walks from one position towards another, in either direction, and returns the first i where at
// most half of the 2 * half samples around it exceed the level. Counting a window instead of
// testing one sample keeps a single spike or dip from ending the walk. With half = 10, the walk
// stops once 10 or fewer of the 20 samples are above. If no position qualifies, the end position
// is returned untested.
int CWaveDiagnose::LevelEdgeSearch(const int32_t* array, int n, int from, int to, int stride, int column, int half,
                                   int64_t level) const
{
    if (array == nullptr || n <= 0)
        return -1;
    // Keeps whole windows inside the array: with n = 1000 and half = 30, positions run from 30 to
    // 970, so a result can differ from the limit the caller passed.
    from = Clamp(from, half, n - half);
    to = Clamp(to, half, n - half);
    const int dir = from < to ? 1 : -1;
    const int64_t limit = level + m_nMidScale;
    for (int i = from; i != to; i += dir) {
        int count = 0;
        for (int j = std::max(i - half, 0); j < std::min(i + half, n); ++j) {
            if (array[static_cast<size_t>(j) * stride + column] > limit)
                ++count;
        }
        if (count <= half)
            return i;
    }
    return to;
}

// Looks for a stretch of samples over which A climbs in the walking direction, so with direction
// -1 it finds a slope that rises backwards in time. The result lies step samples beyond the point
// where the walk stopped, also when no run was found.
int CWaveDiagnose::SlopeRunSearch(const int32_t* A, int n, int from, int to, int direction, double angle_deg, int step,
                                  int run) const
{
    if (direction != 1 && direction != -1)
        return direction * step;
    if (A == nullptr || n <= 0 || step <= 0)
        return from + direction * step;
    // The least climb per sample: at 45 degrees the tangent is 1, which gives 0.0025 mV.
    const int e = MvToAdcCount(std::tan(angle_deg * M_PI / 180.0) * 125.0 / 1000.0 / 50.0);
    const auto at = [A, n](int i) { return i >= 0 && i < n; };
    int counter = 0;
    int i = from;
    for (; direction == 1 ? i < to : i > to; i += direction) {
        const int far = i + direction * step;
        const int n1 = i + direction;
        const int n2 = i + 2 * direction;
        bool rising = false;
        if (at(i) && at(far) && at(n1) && at(n2)) {
            rising = (A[far] - A[i]) / step >= e && A[i] <= A[n1] && A[n1] <= A[n2];
        }
        if (rising) {
            ++counter;
        } else {
            // A run broken after more than half its length counts as complete. With run = 16, nine
            // rising samples and then a flat one end the search, while eight start the count
            // again.
            counter = counter > run / 2 ? run : 0;
        }
        if (counter >= run)
            break;
    }
    return i + direction * step;
}

// Fills E and A for samples 10 to 989 from the difference between the samples 10 after and 10
// before, summed over the channels. The outer ten samples at each end stay 0, below the mid-scale,
// so searches see them as quiet.
void CWaveDiagnose::BuildGlobalCurves(const int16_t* v, int32_t* E, int32_t* A) const
{
    const int ch = m_nChannels;
    std::memset(E, 0, sizeof(int32_t) * kN);
    std::memset(A, 0, sizeof(int32_t) * kN);
    // The slope is that of the leads that carry a signal, scaled to all
    // channels: leads without one (flat, held at mid-scale) once thinned
    // it, which moved the QRS and P limits into the waves.
    int carrying = 0;
    for (int c = 0; c < ch; ++c)
        carrying += LeadHoldsSignal(v, ch, c) ? 1 : 0;
    // Without any carrying lead the scale becomes 1, which also avoids a division by zero.
    if (carrying == 0)
        carrying = ch;
    // The slope sum, its square and the 30-sample sums are taken wide: a
    // large QRS passes 16 and 32 bits.
    for (int i = 10; i <= 989; ++i) {
        int64_t sum = 0;
        for (int c = 0; c < ch; ++c) {
            sum += std::abs(static_cast<int32_t>(v[static_cast<size_t>(i + 10) * ch + c]) -
                            v[static_cast<size_t>(i - 10) * ch + c]);
        }
        sum = sum * ch / carrying;
        E[i] = ClampInt32(sum * sum / (ch < 4 ? 30 : 50000));
        // Twelve times the mean difference per carrying lead. For 12 channels, 9 of them carrying,
        // a raw sum of 900 is scaled to 1200 and A becomes 1200 above mid-scale, that is 12 * 100.
        A[i] = ClampInt32(sum * 12 / ch + m_nMidScale);
        if (i > 40) {
            int64_t window = 0;
            for (int j = i - 30; j <= i - 1; ++j)
                window += E[j];
            // Smooths in place with a forward mean: E[i - 30] takes the mean of E[i - 30] to E[i -
            // 1]. The next window starts one sample later, so it never reads a value already
            // smoothed. E[960] to E[989] keep their unsmoothed values.
            E[i - 30] = ClampInt32(window / 30);
        }
    }
}

void CWaveDiagnose::GlobalSearch(const int16_t* beat, int RR, WavePoints& w, bool variant)
{
    int32_t E[kN];
    int32_t A[kN];
    BuildGlobalCurves(beat, E, A);
    const int mid = m_nMidScale;
    const int quiet = MvToAdcCount(0.02);   // 8
    const int qrsLevel = MvToAdcCount(0.5); // 222
    int mx = 0, mxPos = 0, mn = 0, mnPos = 0;

    // Quiet limits before and after the QRS on the energy curve.
    int L1 = 2;
    // Walking back from the QRS, this takes the first quiet point where the energy no longer
    // falls, so a low spot on a still falling flank is passed over. L1 stays 2 if there is none.
    for (int g = 385; g >= 3; --g) {
        if (E[g] <= E[g - 1] && E[g - 1] <= E[g - 2] && E[g] <= quiet) {
            L1 = g;
            break;
        }
    }
    int L2 = 998;
    for (int f = 415; f <= 997; ++f) {
        if ((E[f] < E[f + 1] || E[f + 1] < E[f + 2]) && E[f] <= quiet) {
            L2 = f;
            break;
        }
    }

    // QRS.
    w.m_nQrsOn = LevelEdgeSearch(A, kN, kFiducial, 200, 1, 0, 10, qrsLevel);
    w.m_nQrsOff = LevelEdgeSearch(A, kN, kFiducial, 600, 1, 0, 10, qrsLevel);
    w.m_nRPos = kFiducial;
    // A quiet point later than the onset means the level search went too far out. With L1 = 370
    // and an onset of 350, the plain search settles on 360 and the variant on 384.
    if (L1 > w.m_nQrsOn)
        w.m_nQrsOn = variant ? L1 + 14 : (L1 + w.m_nQrsOn) / 2;
    if (L2 + 40 < w.m_nQrsOff && RR < 300)
        w.m_nQrsOff = L2 + 7;

    // P by slope runs, else by level.
    const int start = std::max(0, static_cast<int>(400 - 0.4 * RR));
    const int span = std::max(0, w.m_nQrsOn - start);
    const int pMid = start + span * 2 / 3;
    const int run = RR < 400 ? 8 : 16;
    w.m_nPOn = SlopeRunSearch(A, kN, start, pMid, 1, 45.0, variant ? 2 : 3, run);
    w.m_nPOff = SlopeRunSearch(A, kN, w.m_nQrsOn, w.m_nPOn, -1, 45.0, 3, run);
    // The plain search falls back to levels when the P wave is shorter than 30 samples or
    // reversed. The variant does so only when the offset equals the onset or lies one before it;
    // an offset after the onset wraps to a huge unsigned value and keeps the slope result.
    const bool levelSearch = variant ? static_cast<uint32_t>(w.m_nPOn - w.m_nPOff) <= 1u : w.m_nPOff < w.m_nPOn + 30;
    if (levelSearch) {
        const int half = 14;
        FindExtremes(A, kN, w.m_nQrsOn - (variant ? 100 : 150), w.m_nQrsOn - 30, 1, 0, mx, mxPos, mn, mnPos);
        const int pPeak = mxPos;
        FindExtremes(A, kN, pPeak, w.m_nQrsOn - 14, 1, 0, mx, mxPos, mn, mnPos);
        const int m1 = mn;
        // Subtracting mid cancels the offset LevelEdgeSearch adds, so the limit is the minimum m1
        // plus 0.05 mV. Stopping 14 samples before the QRS onset keeps the 28-sample window clear
        // of the QRS.
        w.m_nPOff = LevelEdgeSearch(A, kN, pPeak, w.m_nQrsOn - 14, 1, 0, half, Wide(m1) - mid + MvToAdcCount(0.05));
        FindExtremes(A, kN, pPeak - 150, pPeak, 1, 0, mx, mxPos, mn, mnPos);
        const int m2 = mn;
        const int lower = std::max(pPeak - 200, w.m_nQrsOn - RR / 3);
        w.m_nPOn = LevelEdgeSearch(A, kN, pPeak, lower, 1, 0, half, Wide(m2) - mid + MvToAdcCount(0.07));
    }
    if (!variant && static_cast<uint32_t>(w.m_nPOff) < static_cast<uint32_t>(w.m_nPOn))
        w.m_nPOff = w.m_nPOn;

    // T.
    const int tHalf = 30;
    FindExtremes(A, kN, w.m_nQrsOff + 30, w.m_nQrsOff + 300, 1, 0, mx, mxPos, mn, mnPos);
    const int tPeak = mxPos;
    // This is the steepest point of the slope curve. FinishWavePoints replaces it with the
    // midpoint in the global measure, but lead points copied by FindWavePointsEx keep it.
    w.m_nTMid = tPeak;
    FindExtremes(A, kN, w.m_nQrsOff, w.m_nQrsOff + 100, 1, 0, mx, mxPos, mn, mnPos);
    const int m3 = mn;
    const int p3 = mnPos;
    w.m_nTOn = LevelEdgeSearch(A, kN, tPeak, p3, 1, 0, tHalf,
                               (Wide(A[ClampIndex(tPeak)]) - m3) / (variant ? 5 : 7) + MvToAdcCount(0.05));
    FindExtremes(A, kN, tPeak, tPeak + 200, 1, 0, mx, mxPos, mn, mnPos);
    const int64_t k = std::min<int64_t>((Wide(mx) - mn) / 7, MvToAdcCount(0.07));
    // At a short RR this limit can lie before tPeak; the edge search then walks backwards and the
    // offset may land before the onset, which the plain search evens out below.
    const int limit = std::min(w.m_nQrsOff + RR * 3 / 5, kN);
    w.m_nTOff = LevelEdgeSearch(A, kN, tPeak, limit, 1, 0, tHalf, Wide(mn) - mid + k);
    if (!variant && static_cast<uint32_t>(w.m_nTOff) < static_cast<uint32_t>(w.m_nTOn))
        w.m_nTOff = w.m_nTOn;
}

void CWaveDiagnose::FindWavePoints(const int16_t* beat, int meanRR_ms, GlobalMeasure& global)
{
    if (beat == nullptr)
        return;
    WavePoints w;
    GlobalSearch(beat, meanRR_ms, w, false);
    global.Points() = w;
    FinishWavePoints(beat, kBeatSamples, m_nChannels, global, meanRR_ms);
}

// The lead points, one per channel, are taken before FinishWavePoints runs, so its RR limit on the
// T wave applies to the global measure alone.
void CWaveDiagnose::FindWavePointsEx(const int16_t* beat, int meanRR_ms, GlobalMeasure* global, WavePoints* leadPoints,
                                     int perLead)
{
    if (beat == nullptr)
        return;
    WavePoints w;
    GlobalSearch(beat, meanRR_ms, w, true);
    if (leadPoints != nullptr) {
        if (perLead) {
            MeasureLeads(beat, w, leadPoints);
        } else {
            for (int k = 0; k < m_nChannels; ++k)
                leadPoints[k] = w;
        }
    }
    if (global != nullptr) {
        global->Points() = w;
        FinishWavePoints(beat, kBeatSamples, m_nChannels, *global, meanRR_ms);
    }
}

// Starts each lead from the global points G and searches inward from their limits, so G also
// bounds the result. Each wave gets its own curve C of distances from a reference, cleared first
// because values of the previous wave would otherwise enter the windows.
void CWaveDiagnose::MeasureLeads(const int16_t* beat, const WavePoints& G, WavePoints* W)
{
    if (beat == nullptr || W == nullptr)
        return;
    const int ch = m_nChannels;
    const int mid = m_nMidScale;
    int32_t C[kN];
    int mx = 0, mxPos = 0, mn = 0, mnPos = 0;
    for (int k = 0; k < ch; ++k) {
        const auto x = [beat, ch, k](int i) {
            return static_cast<int32_t>(beat[static_cast<size_t>(ClampIndex(i)) * ch + k]);
        };
        // The lead's summed distance from a reference over the 20 samples
        // around i, plus the mid-scale (kept in 32 bits: 20 full-scale
        // deviations pass 16).
        const auto deviation = [&x, mid](int i, int32_t reference) {
            int32_t sum = 0;
            for (int j = -10; j <= 9; ++j)
                sum += std::abs(x(i + j) - reference);
            return sum + mid;
        };
        WavePoints w = G;

        // P: deviation from the straight line through the lead's values at
        // the two global P points.
        std::memset(C, 0, sizeof C);
        const int pOn = ClampIndex(G.m_nPOn);
        const int pOff = ClampIndex(G.m_nPOff);
        const int32_t rise = x(pOff) - x(pOn);
        for (int i = 10; i <= pOff - 1; ++i) {
            // Height still to go to the P offset along the line. With values 100 at sample 200 and
            // 140 at sample 300, the ramp at 250 is 20 and the reference 120.
            const int32_t ramp =
                pOff != pOn ? static_cast<int32_t>(static_cast<double>(pOff - i) * rise / (pOff - pOn)) : 0;
            C[i] = deviation(i, x(pOff) - ramp);
        }
        FindExtremes(C, kN, G.m_nPOn, G.m_nPOff, 1, 0, mx, mxPos, mn, mnPos);
        // A mean deviation under 0.035 mV over the 20 samples is taken as no P wave, and both
        // points collapse onto the maximum. An empty P range, with its INT_MIN, also ends here and
        // gives position 0.
        if (Wide(mx) - mid < MvToAdcCount(0.035) * 10 * 2) {
            w.m_nPOn = w.m_nPOff = mxPos;
        } else {
            const int middle = (G.m_nPOn + G.m_nPOff) / 2;
            const int64_t level = (Wide(mx) - mid) / 6;
            w.m_nPOn = LevelEdgeSearch(C, kN, middle, G.m_nPOn, 1, 0, 10, level);
            w.m_nPOff = LevelEdgeSearch(C, kN, middle, G.m_nPOff, 1, 0, 10, level);
        }

        // T: deviation from the lower (upright T) or upper end value.
        std::memset(C, 0, sizeof C);
        FindExtremes(beat, kN, G.m_nTOn, G.m_nTOff, ch, k, mx, mxPos, mn, mnPos);
        const int32_t xOn = x(G.m_nTOn);
        const int32_t xEnd = x(G.m_nTOff);
        const int32_t tRef = (static_cast<int64_t>(mx) + mn > static_cast<int64_t>(xOn) + xEnd) ? std::min(xOn, xEnd)
                                                                                                : std::max(xOn, xEnd);
        for (int i = std::max(G.m_nQrsOff, 0); i < kN; ++i)
            C[i] = deviation(i, tRef);
        FindExtremes(C, kN, G.m_nTOn, G.m_nTOff, 1, 0, mx, mxPos, mn, mnPos);
        const int cp = mx;
        const int tp = mxPos;
        w.m_nTOn = w.m_nTMid = w.m_nTOff = tp;
        FindExtremes(C, kN, G.m_nTOn, tp, 1, 0, mx, mxPos, mn, mnPos);
        const int m4 = mn;
        FindExtremes(C, kN, tp, G.m_nTOff, 1, 0, mx, mxPos, mn, mnPos);
        const int m5 = mn;
        if (Wide(cp) - mid > MvToAdcCount(0.04) * 10 * 2) {
            // The rise above the minimum is a tenth of the height but at most 0.05 mV. That cap is
            // compared with a 20-sample sum, so it takes over for all but small waves.
            const int64_t level1 = Wide(m4) - mid + std::min<int64_t>((Wide(cp) - m4) / 10, MvToAdcCount(0.05));
            const int64_t level2 = Wide(m5) - mid + std::min<int64_t>((Wide(cp) - m5) / 7, MvToAdcCount(0.08));
            w.m_nTOn = LevelEdgeSearch(C, kN, tp, G.m_nTOn, 1, 0, 26, level1);
            w.m_nTOff = LevelEdgeSearch(C, kN, tp, G.m_nTOff, 1, 0, 20, level2);
        }

        // QRS: deviation from the onset value before the peak and from the
        // offset value after it.
        std::memset(C, 0, sizeof C);
        FindExtremes(beat, kN, G.m_nQrsOn - 5, G.m_nQrsOff + 5, ch, k, mx, mxPos, mn, mnPos);
        const int qp = mxPos;
        const int32_t refOn = x(G.m_nQrsOn);
        const int32_t refOff = x(G.m_nQrsOff);
        for (int i = std::max(0, G.m_nQrsOn - 10); i <= std::min(G.m_nQrsOff + 4, kN - 1); ++i)
            C[i] = deviation(i, i < qp ? refOn : refOff);
        FindExtremes(C, kN, G.m_nQrsOn, G.m_nQrsOff, 1, 0, mx, mxPos, mn, mnPos);
        const int sx = mx;
        const int sp = mxPos;
        FindExtremes(C, kN, G.m_nQrsOn, sp, 1, 0, mx, mxPos, mn, mnPos);
        const int m6 = mn;
        FindExtremes(C, kN, sp, G.m_nQrsOff, 1, 0, mx, mxPos, mn, mnPos);
        const int m7 = mn;
        // One twentieth of the height, capped at 22 counts: the cap holds from a height of 440
        // upwards, so a tall QRS is followed almost down to its minimum.
        const int64_t levelOn = Wide(m6) - mid + std::min<int64_t>((Wide(sx) - m6) / 20, 22);
        const int64_t levelOff = Wide(m7) - mid + std::min<int64_t>((Wide(sx) - m7) / 20, 22);
        w.m_nQrsOn = LevelEdgeSearch(C, kN, sp, G.m_nQrsOn, 1, 0, 10, levelOn);
        w.m_nQrsOff = LevelEdgeSearch(C, kN, sp, G.m_nQrsOff, 1, 0, 10, levelOff);
        w.m_nRPos = sp;

        W[k] = w;
    }
}

// Corrects the T limits against the RR interval before the midpoints and intervals are derived
// from them. With RR = 800 and R at 400, an offset at or past 880 is pulled back to 720; an onset
// left behind it moves to two samples before the offset.
void CWaveDiagnose::FinishWavePoints(const int16_t* beat, int samples, int /*channels*/, GlobalMeasure& M, int RR)
{
    const int c = static_cast<int>(0.6 * RR) + M.m_nRPos;
    if (M.m_nTOff >= c)
        M.m_nTOff = std::min(samples - 1, c - RR / 5);
    if (M.m_nTOn > M.m_nTOff)
        M.m_nTOn = M.m_nTOff - 2;
    M.m_nTMid = static_cast<int32_t>((static_cast<uint32_t>(M.m_nTOn) + static_cast<uint32_t>(M.m_nTOff)) / 2u);
    M.m_nPMid = static_cast<int32_t>((static_cast<uint32_t>(M.m_nPOn) + static_cast<uint32_t>(M.m_nPOff)) / 2u);
    CalcIntervals(beat, M, RR);
}
