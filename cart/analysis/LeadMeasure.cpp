/*
 * Measures the P, QRS and T waves, the ST levels and the QRS area of each lead in one average beat
 * of interleaved samples. MeasureLeadWaves clears the records, picks one baseline per lead and
 * hands it to the three wave functions, which fill different fields of the same record. Each of
 * them cuts its window where the lead crosses the baseline, drops pieces that are too small,
 * closes the gaps this leaves and takes the extreme of each remaining part. They clear nothing
 * themselves, so a wave that is absent reads as zero only because of the clearing at the start.
 */
#include "cart/analysis/LeadMeasure.h"

#include "cart/analysis/SearchPrimitives.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Half-open frame range: end is the first frame of the next segment, so no frame is counted twice.
struct Segment {
    int start;
    int end;
};

// Segments of [onset, offset) split where the lead crosses its baseline.
std::vector<Segment> Segments(const int16_t* beat, int L, int lead, int base, int onset, int offset)
{
    std::vector<Segment> segments;
    auto x = [&](int i) { return static_cast<int32_t>(beat[i * L + lead]); };
    // A window of two frames or fewer has no inner frame to test and comes back whole, even when
    // it is empty.
    if (offset - 1 <= onset + 1) {
        segments.push_back({onset, offset});
        return segments;
    }
    std::vector<int> crossings;
    // After 17 crossings the search stops, so the last segment takes the whole rest of a noisy
    // window.
    for (int i = onset + 1; i <= offset - 2 && crossings.size() < 17; ++i) {
        const int32_t prev = x(i - 1) - base;
        // A sample on the baseline splits only once: deviations 5, 0, -4 give one crossing, at the
        // 0, because the next step sees prev == 0.
        if (prev != 0 && static_cast<int64_t>(prev) * (x(i) - base) <= 0)
            crossings.push_back(i);
    }
    int start = onset;
    for (int c : crossings) {
        segments.push_back({start, c});
        start = c;
    }
    segments.push_back({start, offset});
    return segments;
}

// The sign of area is the polarity and decides whether the maximum or the minimum becomes the
// amplitude.
struct Part {
    int start;
    int end;
    int64_t area; // signed area (QRS: the sustained peak)
};

// Dropped segments leave holes between parts. Each hole is split in the middle, so the durations
// cover it: parts ending at 40 and starting at 47 both meet at 43.
void CloseGaps(std::vector<Part>& parts)
{
    for (size_t k = 1; k < parts.size(); ++k) {
        if (parts[k - 1].end != parts[k].start) {
            const int meet = (parts[k - 1].end + parts[k].start) / 2;
            parts[k - 1].end = meet;
            parts[k].start = meet;
        }
    }
}

// Opposite lobes cancel in signedArea, which gives the polarity, but not in absArea, which is
// tested against the size limits.
struct Areas {
    int64_t signedArea = 0;
    int64_t absArea = 0;
};

Areas SegmentAreas(const int16_t* beat, int n, int L, int lead, int base, int a, int b)
{
    Areas r;
    const int from = std::clamp(a, 0, n);
    const int to = std::clamp(b, 0, n);
    for (int i = from; i < to; ++i) {
        const int32_t d = beat[i * L + lead] - base;
        r.signedArea += CountsToMicrovolts(d);
        r.absArea += CountsToMicrovolts(std::abs(d));
    }
    return r;
}

} // namespace

// Collects waves of strictly alternating polarity first and names them afterwards by position and
// sign, because a name depends on the waves before it.
void MeasureQrsWaves(const int16_t* beat, int n, int qrsOnset, int qrsOffset, int L, int lead, int base,
                     EcgLeadMeasure* records)
{
    EcgLeadMeasure& r = records[lead];
    auto x = [&](int i) { return static_cast<int32_t>(beat[i * L + lead]); };
    const std::vector<Segment> segments = Segments(beat, L, lead, base, qrsOnset, qrsOffset);
    std::vector<Part> waves;
    for (size_t s = 0; s < segments.size(); ++s) {
        const Segment seg = segments[s];
        if (seg.start >= seg.end)
            continue;
        int32_t peak = 0;
        int run = 0;
        for (int i = seg.start; i < seg.end; ++i) {
            const int32_t d = x(i) - base;
            if (std::abs(d) >= 15) {
                ++run;
                // Samples compete for the peak only from the sixth frame in a row at 15 counts or
                // more. A spike of five frames leaves peak at 0 and makes no wave.
                if (run >= 6 && std::abs(d) > std::abs(peak))
                    peak = d;
            } else {
                run = 0;
            }
        }
        const bool last = s + 1 == segments.size();
        if (last) {
            Extremes e;
            FindRingLeadExtremes(&e, beat, n, seg.start, seg.end, L, lead);
            const int32_t v = x(std::clamp(qrsOffset, 0, n - 1));
            // The tail counts as a wave only if it stands more than 39 counts beyond the level at
            // the QRS end. With v = 100 a maximum of 139 is dropped and 140 is kept; a dropped
            // tail lengthens the wave before it.
            const bool dropped = (peak > 0 && e.max <= v + 39) || (peak < 0 && e.min >= v - 39);
            if (dropped || peak == 0) {
                if (!waves.empty())
                    waves.back().end = qrsOffset;
                break;
            }
        }
        if (peak == 0)
            continue;
        // Equal signs meet here when the opposite segment between them was too small. Peaks of 120
        // and 80 around a short dip become one positive wave, which keeps the polarity
        // alternating.
        if (!waves.empty() && (waves.back().area > 0) == (peak > 0)) {
            waves.back().area += peak;
            waves.back().end = seg.end;
        } else {
            waves.push_back({seg.start, seg.end, peak});
        }
    }
    CloseGaps(waves);
    for (size_t k = 0; k < waves.size() && k < 5; ++k) {
        const Part& w = waves[k];
        Extremes e;
        FindRingLeadExtremes(&e, beat, n, w.start, w.end, L, lead);
        const bool positive = w.area > 0;
        const int peakAt = positive ? e.maxIndex : e.minIndex;
        const int32_t amplitude = CountsToMicrovolts((positive ? e.max : e.min) - base);
        const int32_t duration = w.end - w.start;
        // Width in frames between the two flanks, each taken halfway between its own edge sample
        // and the peak.
        const int32_t width =
            FindMidCrossing(beat, w.end, peakAt, L, lead) - FindMidCrossing(beat, w.start, peakAt, L, lead);
        // The offset counts from the first frame that clearly leaves the baseline towards the
        // peak, not from w.start.
        auto deflection = [&](int offset) {
            return DeflectionAmplitude(beat, n, w.start, peakAt, L, lead, base, offset);
        };
        // Since polarity alternates, a negative first wave gives Q, R, S, R' and a positive one R,
        // S, R', S'. The third wave is therefore S after a Q, but R' after an R.
        switch (k) {
        case 0:
            if (positive) {
                r.rAmp = amplitude;
                r.rDur = duration;
                r.rWidth = width;
                r.rAmp16 = deflection(16);
                r.rAmp28 = deflection(28);
            } else {
                r.qAmp = amplitude;
                r.qDur = duration;
                r.qAmp16 = deflection(16);
                r.qAmp28 = deflection(28);
            }
            break;
        case 1:
            if (positive) {
                r.rAmp = amplitude;
                r.rDur = duration;
                r.rWidth = width;
            } else {
                r.sAmp = amplitude;
                r.sDur = duration;
                r.sWidth = width;
            }
            break;
        case 2:
            if (positive) {
                r.r2Amp = amplitude;
                r.r2Dur = duration;
                r.r2Width = width;
            } else {
                r.sAmp = amplitude;
                r.sDur = duration;
                r.sWidth = width;
            }
            break;
        case 3:
            if (positive) {
                r.r2Amp = amplitude;
                r.r2Dur = duration;
                r.r2Width = width;
            } else {
                r.s2Amp = amplitude;
                r.s2Dur = duration;
                r.s2Width = width;
            }
            break;
        default:
            r.s2Amp = CountsToMicrovolts(e.min - base);
            r.s2Dur = duration;
            r.s2Width = width;
            break;
        }
    }
}

void MeasurePWave(const int16_t* beat, int n, int pOnset, int pOffset, int L, int lead, int base,
                  EcgLeadMeasure* records)
{
    EcgLeadMeasure& r = records[lead];
    std::vector<Part> parts;
    for (const Segment& seg : Segments(beat, L, lead, base, pOnset, pOffset)) {
        if (seg.start == seg.end)
            continue;
        const Areas areas = SegmentAreas(beat, n, L, lead, base, seg.start, seg.end);
        // Smaller pieces are treated as noise around the baseline; CloseGaps then shares their
        // frames between the neighbours.
        if (areas.absArea > 200)
            parts.push_back({seg.start, seg.end, areas.signedArea});
    }
    CloseGaps(parts);
    for (size_t k = 0; k < parts.size() && k < 4; ++k) {
        Extremes e;
        FindRingLeadExtremes(&e, beat, n, parts[k].start, parts[k].end, L, lead);
        r.pAmp[k] = CountsToMicrovolts((parts[k].area > 0 ? e.max : e.min) - base);
        r.pDur[k] = parts[k].end - parts[k].start;
    }
}

void MeasureTWave(const int16_t* beat, int n, int tOnset, int tOffset, int L, int lead, int base,
                  EcgLeadMeasure* records)
{
    EcgLeadMeasure& r = records[lead];
    // Works on a copy, because the levelling below must not change the beat that the ST levels and
    // the QRS area are read from afterwards.
    std::vector<int16_t> copy(beat, beat + static_cast<size_t>(n) * L);
    auto at = [&](int i) -> int16_t& { return copy[static_cast<size_t>(i) * L + lead]; };
    if (tOnset < tOffset) {
        const double endValue = at(tOffset);
        // Adds a ramp that is zero at tOnset and brings the sample at tOffset onto the baseline.
        // With base 0 and an end value of 40, the middle frame drops by 20 and the last by 40.
        for (int i = tOnset; i <= tOffset; ++i)
            at(i) = static_cast<int16_t>(
                at(i) + static_cast<int32_t>((base - endValue) * (i - tOnset) / static_cast<double>(tOffset - tOnset)));
    }
    const std::vector<Segment> segments = Segments(copy.data(), L, lead, base, tOnset, tOffset);
    std::vector<Part> parts;
    for (size_t s = 0; s < segments.size(); ++s) {
        const Segment seg = segments[s];
        const Areas areas = SegmentAreas(copy.data(), n, L, lead, base, seg.start, seg.end);
        const bool kept = seg.start != seg.end && areas.absArea > 1000;
        if (kept) {
            // The first kept part reaches back to tOnset, so small segments before it count
            // towards its duration.
            parts.push_back({parts.empty() ? tOnset : seg.start, seg.end, areas.signedArea});
        } else if (s + 1 == segments.size() && !parts.empty()) {
            // Without a kept part the T wave is flat: no part is counted,
            // so no duration or amplitude is reported for it.
            parts.back().end = tOffset;
        }
    }
    CloseGaps(parts);
    if (parts.size() >= 2) {
        const int32_t t0 = at(tOnset);
        // A part is flat when it rises or dips no more than 7 counts from the onset level, which
        // the ramp left unchanged.
        auto flat = [&](const Part& p) {
            Extremes e;
            FindRingLeadExtremes(&e, copy.data(), n, p.start, p.end, L, lead);
            return (p.area > 0 && e.max <= t0 + 7) || (p.area < 0 && e.min >= t0 - 7);
        };
        // The neighbour takes over frames and area, so the merged sign may change and with it the
        // choice of maximum or minimum.
        if (flat(parts[0])) {
            parts[1].start = parts[0].start;
            parts[1].area += parts[0].area;
            parts.erase(parts.begin());
        }
        // The size is tested again because the merge above may have left a single part, which must
        // stay.
        if (parts.size() >= 2 && flat(parts.back())) {
            parts[parts.size() - 2].end = parts.back().end;
            parts[parts.size() - 2].area += parts.back().area;
            parts.pop_back();
        }
    }
    for (size_t k = 0; k < parts.size() && k < 4; ++k) {
        Extremes e;
        FindRingLeadExtremes(&e, copy.data(), n, parts[k].start, parts[k].end, L, lead);
        r.tAmp[k] = CountsToMicrovolts((parts[k].area > 0 ? e.max : e.min) - base);
        r.tDur[k] = parts[k].end - parts[k].start;
    }
}

void MeasureLeadWaves(const int16_t* beat, int n, int L, int /*gain*/, const EcgWavePoints* leadPoints,
                      EcgLeadMeasure* records)
{
    std::memset(records, 0, sizeof(EcgLeadMeasure) * kLeadCount);
    for (int l = 0; l < L && l < kLeadCount; ++l) {
        const EcgWavePoints& w = leadPoints[l];
        // The level 20 frames before the QRS onset serves as zero for all waves and ST levels of
        // this lead.
        const int base = beat[std::clamp(w.qrsOnset - 20, 0, n - 1) * L + l];
        MeasureQrsWaves(beat, n, w.qrsOnset, w.qrsOffset, L, l, base, records);
        MeasurePWave(beat, n, w.pOnset, w.pOffset, L, l, base, records);
        MeasureTWave(beat, n, w.tOnset, w.tOffset, L, l, base, records);
        EcgLeadMeasure& r = records[l];
        // Frames past the end read the last sample: with n = 1200 and a QRS end at 1150, st60 and
        // st80 both use frame 1199.
        auto level = [&](int frame) { return CountsToMicrovolts(beat[std::clamp(frame, 0, n - 1) * L + l] - base); };
        r.stJ = level(w.qrsOffset);
        r.st20 = level(w.qrsOffset + 20);
        r.st40 = level(w.qrsOffset + 40);
        r.st60 = level(w.qrsOffset + 60);
        r.st80 = level(w.qrsOffset + 80);
        int64_t area = 0;
        if (w.qrsOnset != w.qrsOffset) {
            for (int i = std::clamp(w.qrsOnset, 0, n); i < std::clamp(w.qrsOffset, 0, n); ++i)
                area += CountsToMicrovolts(beat[i * L + l] - base);
        }
        r.qrsArea = static_cast<int32_t>(std::clamp<int64_t>(area, INT32_MIN, INT32_MAX));
    }
}
