// CWaveDiagnose: per-lead measurement of the averaged beat and the global
// intervals. Amplitudes are microvolts relative to the lead's baseline (its
// sample at its own QRS onset - 5), truncated toward zero; durations are
// samples, equal to ms at 1000 samples per second.
#include "workstation/analysis/CWaveDiagnose.h"

#include "workstation/analysis/AnalysisUnits.h"
#include "workstation/analysis/LeadSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Measures waves by cutting the stretch between two points into segments at the baseline
// crossings, keeping those that are strong enough and joining or stretching them into waves.
// MeasureWaves does this lead by lead: it sets the baseline first, since every amplitude depends
// on it, then measures QRS, P, T, ST levels and QRS area. It does not clear the records, so fields
// of waves that are not found keep what the caller put there. CalcIntervals works apart from this,
// on the global points, and gets its three axes from CalcAxis.
constexpr int kN = CWaveDiagnose::kBeatSamples;

// Positions off either end read the first or last sample instead: an onset of 2 has its baseline
// asked for at -3 and gets sample 0.
inline int ClampIndex(int i)
{
    return std::max(0, std::min(i, kN - 1));
}

inline int Sign(int64_t v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

} // namespace

// Consecutive waves whose end and start differ meet at the integer mean of
// the two positions.
void CWaveDiagnose::CloseGaps(std::vector<Wave>& waves)
{
    // Segments rejected between two waves leave such gaps. An end of 40 and a start of 51 both
    // become 45.
    for (size_t i = 0; i + 1 < waves.size(); ++i) {
        if (waves[i].end != waves[i + 1].start) {
            const int meet = (waves[i].end + waves[i + 1].start) / 2;
            waves[i].end = meet;
            waves[i + 1].start = meet;
        }
    }
}

// One lead of the averaged beat with its baseline.
struct CWaveDiagnose::Lead {
    const int16_t* beat;
    int channels;
    int channel;
    // A raw sample count, not microvolts; Uv converts after subtracting it.
    int base;

    // Samples are interleaved by channel: with 12 channels, sample 10 of channel 2 is at index
    // 122.
    int x(int i) const { return beat[static_cast<size_t>(ClampIndex(i)) * channels + channel]; }
    int Uv(int i) const { return CountDiffToUv(static_cast<int64_t>(x(i)) - base); }
    void Extremes(int a, int b, int& maxValue, int& maxPos, int& minValue, int& minPos) const
    {
        FindExtremes(beat, kN, a, b, channels, channel, maxValue, maxPos, minValue, minPos);
    }
};

// Fills c with from, the crossings in between and to, so neighbouring entries bound one segment
// and the result is at least 2. The caller provides the room; to - from + 2 entries are enough.
int CWaveDiagnose::FindCrossings(const Lead& lead, int from, int to, int* c) const
{
    int n = 0;
    c[n++] = from;
    for (int i = from + 1; i <= to - 2; ++i) {
        const int64_t prev = lead.x(i - 1) - lead.base;
        const int64_t cur = lead.x(i) - lead.base;
        // The test on prev counts a pass through exact zero once: for 5, 0, -3 the crossing is
        // noted at the 0 and not again at the -3. A mere touch such as 5, 0, 4 is noted as well,
        // and splits a wave into two segments of the same sign.
        if (prev * cur <= 0 && prev != 0)
            c[n++] = i;
    }
    c[n++] = to;
    return n;
}

// Sums the deviations from the baseline in microvolts times samples, with to excluded. The result
// ignores sign, so a segment with both directions does not cancel out; signedArea gets the net
// sum, which tells the direction.
int CWaveDiagnose::WaveArea(const Lead& lead, int from, int to, int* signedArea) const
{
    // Returns before signedArea is written, so the caller's variable keeps its value.
    if (from == to)
        return 0;
    from = std::clamp(from, 0, kN);
    to = std::clamp(to, 0, kN);
    int absolute = 0;
    int area = 0;
    for (int i = from; i < to; ++i) {
        const int64_t d = lead.x(i) - lead.base;
        absolute += CountDiffToUv(std::abs(d));
        area += CountDiffToUv(d);
    }
    if (signedArea)
        *signedArea = area;
    return absolute;
}

// Returns the largest signed deviation, in counts, seen once at least run samples in a row exceed
// the threshold, or 0 if that never happens. With threshold 10 and run 2, the deviations 5, 30,
// 12, 20, 3 give 20: the 30 comes before the run is long enough. The QRS search uses just the
// sign.
int CWaveDiagnose::SustainedPeak(const Lead& lead, int from, int to, int threshold, int run) const
{
    int counter = 0;
    int result = 0;
    for (int i = from; i < to; ++i) {
        const int d = lead.x(i) - lead.base;
        counter = std::abs(d) > threshold ? counter + 1 : 0;
        if (counter >= run && std::abs(d) > std::abs(result))
            result = d;
    }
    return result;
}

// Walks from start towards peak, in either direction, and returns the last sample before the level
// halfway between the two is passed. For 0, 20, 60, 100 the level is 50 and the result is the
// position of the 20. Without a crossing it returns start.
int CWaveDiagnose::HalfLevelCrossing(const Lead& lead, int start, int peak) const
{
    const int level = (lead.x(start) + lead.x(peak)) / 2;
    const int dir = peak >= start ? 1 : -1;
    for (int i = start; i != peak; i += dir) {
        const int64_t a = lead.x(i) - level;
        const int64_t b = lead.x(i + dir) - level;
        // A next sample exactly on the level is passed over, and the step after it reports that
        // sample, so one crossing is not taken too early.
        if (a * b <= 0 && b != 0)
            return i;
    }
    return start;
}

// Takes as onset the first sample that leaves the baseline by more than 0.02 mV on the peak's
// side, and returns the amplitude offset samples later. With the onset at 104 and the peak at 125,
// an offset of 16 reads sample 120, while 28 would lie past the peak and gives 0.
int CWaveDiagnose::AmplitudeAfterOnset(const Lead& lead, int start, int peak, int offset) const
{
    const int sign = Sign(lead.x(peak) - lead.base);
    const int minDeviation = MvToAdcCount(0.02);
    for (int i = start; i < peak; ++i) {
        const int d = lead.x(i) - lead.base;
        if (std::abs(d) > minDeviation && Sign(d) == sign) {
            if (peak - i < offset)
                return 0;
            return lead.Uv(i + offset);
        }
    }
    return 0;
}

void CWaveDiagnose::MeasureQrsWaves(const Lead& lead, int on, int off, LeadMeasure& m) const
{
    // Also stops crossed points, whose negative difference must not reach the vector size below.
    if (off - on <= 1)
        return;
    std::vector<int> c(static_cast<size_t>(off - on) + 2);
    const int n = FindCrossings(lead, on, off, c.data());
    std::vector<Wave> waves;
    waves.reserve(static_cast<size_t>(n));
    const int xOff = lead.x(off);
    int mx = 0, mxPos = 0, mn = 0, mnPos = 0;
    for (int j = 0; j <= n - 2; ++j) {
        const bool last = j == n - 2;
        const bool first = waves.empty();
        // Until a wave is found a low level of 0.035 mV will do, but it must hold for 6 samples;
        // later waves need 0.1 mV for 2 samples. A small first wave is thus caught without taking
        // short noise for one.
        const int threshold = first ? MvToAdcCount(0.035) : MvToAdcCount(0.1);
        const int s = Sign(SustainedPeak(lead, c[j], c[j + 1], threshold, first ? 6 : 2));
        if (s != 0) {
            if (last) {
                lead.Extremes(c[j], c[j + 1], mx, mxPos, mn, mnPos);
                const int margin = MvToAdcCount(0.1);
                // The last segment must also stand out from the level at the QRS end by 0.1 mV.
                // With that level at 0.3 mV, a positive segment peaking at 0.35 is the passage
                // into ST and no wave of its own, so the wave before it is stretched to the end.
                if ((s > 0 && mx < xOff + margin) || (s < 0 && mn > xOff - margin)) {
                    if (!waves.empty())
                        waves.back().end = off;
                    break;
                }
            }
            // Joining equal signs makes the waves alternate, which the slot tables below rely on.
            // Weak segments in between are absorbed.
            if (!waves.empty() && waves.back().sign == s) {
                waves.back().end = c[j + 1];
            } else {
                waves.push_back({c[j], c[j + 1], s, 0});
            }
        } else if (last && !waves.empty()) {
            // A weak tail belongs to the wave before it, so that the durations reach the QRS end.
            waves.back().end = off;
        }
    }
    CloseGaps(waves);
    // The slot tables have five entries; further waves are ignored.
    const int count = static_cast<int>(std::min<size_t>(waves.size(), 5));
    for (int j = 0; j < count; ++j) {
        const Wave& w = waves[j];
        lead.Extremes(w.start, w.end, mx, mxPos, mn, mnPos);
        const int peak = w.sign > 0 ? mxPos : mnPos;
        const int amplitude = lead.Uv(peak);
        const int duration = w.end - w.start;
        // One walk goes back from the end and one forward from the start, both towards the peak.
        const int halfWidth = HalfLevelCrossing(lead, w.end, peak) - HalfLevelCrossing(lead, w.start, peak);
        const bool positive = w.sign > 0;
        // Where a wave goes by its index and sign: R, S, R' or S'. A fifth
        // wave is stored only when it is negative: a positive one is no S'
        // and has no field of its own.
        enum Slot { None, R, S, R2, S2 };
        // As signs alternate, no slot is filled twice. A positive start gives R, S, R', S'; a
        // negative start gives Q, which is stored separately below, then R, S, R', S'.
        static constexpr Slot kPositive[5] = {R, R, R2, R2, None};
        static constexpr Slot kNegative[5] = {None, S, S, S2, S2};
        const Slot slot = positive ? kPositive[j] : kNegative[j];
        // Rows must follow the order of Slot, and columns are amplitude, duration and half width.
        int32_t* const fields[5][3] = {{nullptr, nullptr, nullptr},
                                       {&m.m_nRAmp, &m.m_nRDur, &m.m_nRHalfWidth},
                                       {&m.m_nSAmp, &m.m_nSDur, &m.m_nSHalfWidth},
                                       {&m.m_nR2Amp, &m.m_nR2Dur, &m.m_nR2HalfWidth},
                                       {&m.m_nS2Amp, &m.m_nS2Dur, &m.m_nS2HalfWidth}};
        if (slot != None) {
            *fields[slot][0] = amplitude;
            *fields[slot][1] = duration;
            *fields[slot][2] = halfWidth;
        }
        // The values 16 and 28 samples after onset are taken from the first wave alone, and its
        // sign decides whether they go to R or Q.
        if (j == 0 && positive) {
            m.m_nR16ms = AmplitudeAfterOnset(lead, w.start, peak, 16);
            m.m_nR28ms = AmplitudeAfterOnset(lead, w.start, peak, 28);
        } else if (j == 0) {
            m.m_nQAmp = amplitude;
            m.m_nQDur = duration;
            m.m_nQ16ms = AmplitudeAfterOnset(lead, w.start, peak, 16);
            m.m_nQ28ms = AmplitudeAfterOnset(lead, w.start, peak, 28);
            if (count == 1) {
                // A QS complex: one negative wave is Q and S at once.
                m.m_nSAmp = amplitude;
                // Replaces the full duration set above. A wave of 81 samples gives 40 and 40.
                m.m_nQDur = duration / 2;
                m.m_nSDur = duration / 2;
            }
        }
    }
}

// Accepts a segment by area instead of height: 20 samples at 15 uV make 300 and pass the limit of
// 200, 10 such samples make 150 and do not. Neighbours of equal sign are not joined, and the first
// three waves are stored.
void CWaveDiagnose::MeasurePWaves(const Lead& lead, int on, int off, LeadMeasure& m) const
{
    if (off - on <= 1)
        return;
    std::vector<int> c(static_cast<size_t>(off - on) + 2);
    const int n = FindCrossings(lead, on, off, c.data());
    std::vector<Wave> waves;
    for (int j = 0; j <= n - 2; ++j) {
        int area = 0;
        if (WaveArea(lead, c[j], c[j + 1], &area) > 200)
            waves.push_back({c[j], c[j + 1], 0, area});
    }
    CloseGaps(waves);
    int mx = 0, mxPos = 0, mn = 0, mnPos = 0;
    for (size_t d = 0; d < std::min<size_t>(waves.size(), 3); ++d) {
        lead.Extremes(waves[d].start, waves[d].end, mx, mxPos, mn, mnPos);
        // The net area decides whether the highest or the lowest point is the wave's peak.
        m.m_nPAmp[d] = lead.Uv(waves[d].area > 0 ? mxPos : mnPos);
        m.m_nPWaveDur[d] = waves[d].end - waves[d].start;
    }
}

void CWaveDiagnose::MeasureTWaves(const Lead& lead, int on, int off, LeadMeasure& m) const
{
    if (off - on <= 1)
        return;
    std::vector<int> c(static_cast<size_t>(off - on) + 2);
    const int n = FindCrossings(lead, on, off, c.data());
    std::vector<Wave> waves;
    for (int j = 0; j <= n - 2; ++j) {
        int area = 0;
        const bool accepted = WaveArea(lead, c[j], c[j + 1], &area) > 1000;
        // The first accepted wave starts at the T onset, so weak segments before it count towards
        // its duration.
        if (accepted)
            waves.push_back({waves.empty() ? on : c[j], c[j + 1], 0, area});
        if (j == n - 2 && !accepted && !waves.empty())
            waves.back().end = off;
    }
    CloseGaps(waves);
    int mx = 0, mxPos = 0, mn = 0, mnPos = 0;
    const int flat = MvToAdcCount(0.02);
    // True when a wave never moves more than about 0.02 mV beyond r in its own direction. It is
    // then a remnant of a sloping start or end, not a separate T wave.
    const auto nearStart = [&](const Wave& w, int r) {
        lead.Extremes(w.start, w.end, mx, mxPos, mn, mnPos);
        return (w.area > 0 && mx < r + flat) || (w.area < 0 && mn > r - flat);
    };
    if (!waves.empty()) {
        const int r = lead.x(waves[0].start);
        if (waves.size() > 1 && nearStart(waves[0], r)) {
            // The second wave takes over the start and the area of the first. Areas of -1200 and
            // 5000 give 3800, and the sign of that sum later picks the peak.
            waves[1].start = waves[0].start;
            waves[1].area += waves[0].area;
            waves.erase(waves.begin());
        }
        // The size is checked again because the step above may have left a single wave, which has
        // no neighbour to join. The level r is still that of the original start.
        if (waves.size() > 1 && nearStart(waves.back(), r)) {
            waves[waves.size() - 2].end = waves.back().end;
            waves[waves.size() - 2].area += waves.back().area;
            waves.pop_back();
        }
    }
    for (size_t d = 0; d < std::min<size_t>(waves.size(), 3); ++d) {
        lead.Extremes(waves[d].start, waves[d].end, mx, mxPos, mn, mnPos);
        m.m_nTAmp[d] = lead.Uv(waves[d].area < 1 ? mnPos : mxPos);
        m.m_nTWaveDur[d] = waves[d].end - waves[d].start;
    }
}

void CWaveDiagnose::MeasureWaves(const int16_t* beat, const WavePoints* W, LeadMeasure* measures) const
{
    if (beat == nullptr || W == nullptr || measures == nullptr)
        return;
    for (int k = 0; k < m_nChannels; ++k) {
        // A lead without signal gives no value: its record stays empty.
        if (!LeadHoldsSignal(beat, m_nChannels, k))
            continue;
        Lead lead {beat, m_nChannels, k, 0};
        // The baseline is read through lead itself, which is why base is 0 until here.
        lead.base = lead.x(W[k].m_nQrsOn - 5);
        LeadMeasure& m = measures[k];
        // Points moved by the user may lie outside the beat: each search
        // keeps to the window.
        const auto inside = [](int i) { return ClampIndex(i); };
        MeasureQrsWaves(lead, inside(W[k].m_nQrsOn), inside(W[k].m_nQrsOff), m);
        MeasurePWaves(lead, inside(W[k].m_nPOn), inside(W[k].m_nPOff), m);
        MeasureTWaves(lead, inside(W[k].m_nTOn), inside(W[k].m_nTOff), m);
        for (int i = 0; i < 5; ++i) {
            const int at = W[k].m_nQrsOff + 20 * i;
            // ST levels lie 0, 20, 40, 60 and 80 samples after the QRS end. One outside the beat
            // gives 0 and not the clamped last sample, which would pass for a measurement.
            m.m_nST[i] = (at >= 0 && at < kN) ? lead.Uv(at) : 0;
        }
        // Starts from the stored value because WaveArea writes nothing when the QRS points are
        // equal. The points go in unclamped, as WaveArea limits them itself.
        int area = m.m_nQRSArea;
        WaveArea(lead, W[k].m_nQrsOn, W[k].m_nQrsOff, &area);
        m.m_nQRSArea = area;
    }
}

int CWaveDiagnose::CalcAxis(const int16_t* beat, int from, int to, int base0, int base1) const
{
    if (from == to || m_nChannels < 2)
        return 0;
    from = std::clamp(from, 0, kN);
    to = std::clamp(to, 0, kN);
    const int ch = m_nChannels;
    const bool frank = m_nLeadSystem == 1;
    // Wilson: leads I (channel 0) and III (channel 2) give the frontal
    // plane through I + 2 III and sqrt(3) I. Frank: X (channel 0) and Y
    // (channel 1) span it directly.
    const int second = frank ? 1 : 2;
    // A Wilson recording of two channels has no lead III.
    if (second >= ch)
        return 0;
    // A lead of the plane without signal gives no direction: no axis (0,
    // which every road shows as none) rather than an angle of its zeros.
    if (!LeadHoldsSignal(beat, ch, 0) || !LeadHoldsSignal(beat, ch, second))
        return 0;
    float sum0 = 0.0f;
    float sum1 = 0.0f;
    for (int i = from; i < to; ++i) {
        sum0 += static_cast<float>(beat[static_cast<size_t>(i) * ch] - base0);
        sum1 += static_cast<float>(beat[static_cast<size_t>(i) * ch + second] - base1);
    }
    const double angle = frank ? std::atan2(static_cast<double>(sum1), static_cast<double>(sum0))
                               : std::atan2(static_cast<double>(sum0 + 2.0f * sum1), std::sqrt(3.0) * sum0);
    return static_cast<int>(angle * 180.0 / M_PI * 10.0);
}

void CWaveDiagnose::CalcIntervals(const int16_t* beat, GlobalMeasure& M, int RR) const
{
    if (beat == nullptr)
        return;
    const int ch = m_nChannels;
    // The global baseline lies 10 samples before the global QRS onset, unlike the per-lead one at
    // 5.
    const int baseAt = ClampIndex(M.m_nQrsOn - 10);
    const int base0 = beat[static_cast<size_t>(baseAt) * ch];
    // Must choose the same channel as CalcAxis, or base1 would belong to another lead. If the
    // channel does not exist, CalcAxis returns before using the base.
    const int secondChannel = m_nLeadSystem == 1 ? 1 : 2;
    const int base1 = secondChannel < ch ? beat[static_cast<size_t>(baseAt) * ch + secondChannel] : 0;

    // Crossed points give a duration of 0 instead of a negative one.
    M.m_nPDur = std::max(M.m_nPOff - M.m_nPOn, 0);
    // PR runs from P onset to QRS onset, and is 0 without a P wave.
    M.m_nPR = M.m_nPDur != 0 ? M.m_nQrsOn - M.m_nPOn : 0;
    M.m_nQRSDur = std::max(M.m_nQrsOff - M.m_nQrsOn, 0);
    M.m_nTDur = std::max(M.m_nTOff - M.m_nTOn, 0);
    M.m_nQTDur = std::max(M.m_nTOff - M.m_nQrsOn, 0);

    M.m_nPAxis = CalcAxis(beat, M.m_nPOn, M.m_nPOff, base0, base1);
    M.m_nQRSAxis = CalcAxis(beat, M.m_nQrsOn, M.m_nQrsOff, base0, base1);
    M.m_nTAxis = CalcAxis(beat, M.m_nTOn, M.m_nTOff, base0, base1);

    // Without a valid RR there is no rate and no corrected QT.
    if (RR > 0) {
        // RR is in milliseconds. An RR of 800 gives a rate of 75, and a QT of 400 is corrected to
        // 400 / sqrt(0.8), which is 447. The rate is rounded, the corrected QT truncated.
        const double rr_s = RR / 1000.0;
        M.m_nHR = static_cast<int>(60.0 / rr_s + 0.5);
        M.m_nQTCDur = static_cast<int>(M.m_nQTDur / std::sqrt(rr_s));
    } else {
        M.m_nHR = 0;
        M.m_nQTCDur = 0;
    }
}
