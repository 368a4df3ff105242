/*
 * Finds heartbeats in twelve-lead frames, works out a heart rate, and screens the beat sequence
 * for patterns of wide beats. Push drives the detector: a frame enters a 1000-frame ring, its
 * change over a few frames is smoothed into an energy curve, and a step running behind opens a
 * candidate on a threshold crossing and finishes it when the curve falls. Of the 40 beat records
 * one belongs to the beat being looked for, so 39 finished ones can be read. The arrhythmia watch
 * classifies a copy of them and leaves the detector untouched.
 */
#include "cart/acquisition/LiveBeats.h"

#include <cstdlib>
#include <cstring>

// The sets express the same times in frames: a distance of 150, 72 or 60 is 150 ms each. A rate
// other than 480 or 400 gets the 1000 set.
const DetectorRate& DetectorRate::For(int framesPerSecond)
{
    static const DetectorRate k1000 {10, 5, 6, 36, 10, 400, 100, 150, 249, 20, 100, 1000, 3000, 1.0, 5000};
    static const DetectorRate k480 {4, 2, 3, 33, 4, 192, 48, 72, 118, 9, 48, 479, 1440, 2.0833333333333335, 2400};
    static const DetectorRate k400 {4, 2, 3, 33, 4, 160, 40, 60, 99, 8, 40, 400, 1200, 2.5, 2000};
    if (framesPerSecond == 480)
        return k480;
    if (framesPerSecond == 400)
        return k400;
    return k1000;
}

void CLiveBeatDetector::Reset(int framesPerSecond)
{
    m_set = &DetectorRate::For(framesPerSecond);
    for (auto& f : m_frame)
        f = LiveFrame();
    std::memset(m_energy, 0, sizeof m_energy);
    std::memset(m_smooth, 0, sizeof m_smooth);
    std::memset(m_peak, 0, sizeof m_peak);
    for (auto& r : m_ring)
        r = BeatRecord();
    m_frames = m_e = m_p = 0;
    m_threshold = 100;
    m_lastOnset = 0;
    m_open = false;
    m_beats = 0;
    m_slot = 0;
    m_rate = -100;
}

void CLiveBeatDetector::Push(const LiveFrame& frame, int s, bool llOff)
{
    m_frame[m_frames % 1000] = frame;
    ++m_frames;
    Energy(s < 1 ? 1 : s);
    // At 1000 frames a second the step index ends 46 frames behind the newest frame: 36 for
    // smoothing and 10 for stepGap.
    while (m_p + m_set->stepGap < m_e)
        Step();
    Rate(llOff);
}

void CLiveBeatDetector::Energy(int s)
{
    const int newest = m_frames - 1;
    if (newest >= m_set->lag) {
        const LiveFrame& now = m_frame[newest % 1000];
        const LiveFrame& then = m_frame[(newest - m_set->lag) % 1000];
        int64_t a = 0;
        for (int lead = 0; lead < kLeads; ++lead)
            a += std::abs(now.samples[lead] - then.samples[lead]);
        const int pos = newest - m_set->energyBack;
        if (pos >= 0) {
            // Twelve 16-bit differences can add up to 786420, whose square needs 64 bits; the
            // result is capped for the 32-bit ring. A smaller s raises the energy.
            const int64_t e = a * a / s;
            m_energy[pos % 1000] = int32_t(e > INT32_MAX ? INT32_MAX : e);
        }
    }
    if (m_e < newest - m_set->smoothAllow) {
        int64_t sum = 0;
        for (int i = 0; i < 30; ++i) {
            const int pos = newest - m_set->smoothBack - i;
            sum += pos >= 0 ? m_energy[pos % 1000] : 0;
        }
        m_smooth[m_e % 1000] = int32_t(sum / 30);
        ++m_e;
    }
}

void CLiveBeatDetector::Step()
{
    const int p = m_p;
    const BeatRecord& newest = Beat(m_beats > 0 ? m_beats - 1 : 0);
    // Every decay frames after the last fiducial the threshold falls to four fifths, say 1000 to
    // 800, within 120 and 2000, so a weak beat can be found after a strong one.
    if ((p - newest.fiducial) % m_set->decay == 0) {
        const int32_t t4 = 4 * m_threshold;
        m_threshold = t4 < 600 ? 120 : t4 < 10000 ? t4 / 5 : 2000;
    }
    if (m_open) {
        if (M(p) > m_peak[m_slot])
            m_peak[m_slot] = M(p);
        if (M(p - 1) <= m_threshold / 4) {
            // At 1000 frames a second a candidate must last 21 to 249 frames. A dropped one leaves
            // its onset in the record, where the next candidate finds it.
            const int w = p - m_ring[m_beats % kBeatRing].onset;
            if (w < -m_set->widthMax || w > m_set->widthMax || std::abs(w) <= m_set->widthMin)
                m_open = false;
            else
                Finish();
        }
    } else if (M(p - 1) > m_threshold) {
        int j = p;
        int steps = 0;
        while (steps < m_set->walkBack && j > 0 && M(j - 1) >= m_threshold / 4) {
            --j;
            ++steps;
        }
        const int onset = p - steps;
        const int d = p - m_lastOnset;
        bool open = false;
        bool newCandidate = false;
        if (m_beats == 0) {
            if (d > m_set->distance - 1)
                newCandidate = true;
            else
                open = true; // merge into record 0
            m_slot = 0;
        } else if (std::abs(d) == m_set->distance) {
            BeatRecord& r = m_ring[m_beats % kBeatRing];
            r.noise = uint8_t(r.noise < 255 ? r.noise + 1 : 255);
            m_lastOnset = onset;
        } else if (d > m_set->distance) {
            newCandidate = true;
        } else {
            // A crossing this soon is taken as part of the last finished beat. Its record reopens
            // with onset, noise and peak kept, and Finish writes the other fields again.
            --m_beats;
            m_slot = m_beats % 3;
            open = true;
        }
        if (newCandidate) {
            BeatRecord& r = m_ring[m_beats % kBeatRing];
            // Finish clears the following record, so an onset here comes from a candidate that was
            // dropped. Two points push noise past the 1 that Rate and Classify accept.
            if (r.onset != 0)
                r.noise = uint8_t(r.noise + 2 > 255 ? 255 : r.noise + 2);
            r.onset = onset;
            m_lastOnset = onset;
            m_slot = m_beats % 3;
            open = true;
        }
        if (open) {
            if (M(p) > m_peak[m_slot])
                m_peak[m_slot] = M(p);
            m_open = true;
        }
    }
    m_p = p + 1;
}

void CLiveBeatDetector::Finish()
{
    const int p = m_p;
    BeatRecord& r = m_ring[m_beats % kBeatRing];
    r.end = p;
    static const int order[kLeads] = {10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    int fiducial = (p + r.onset) / 2;
    // The first lead in this order that swings by more than 40 sets the fiducial; if none does,
    // the midpoint stands. Frames already overwritten are passed over.
    for (int lead : order) {
        int lo = 0, hi = 0, loAt = r.onset, hiAt = r.onset;
        bool first = true;
        for (int f = r.onset; f < p; ++f) {
            if (f < 0 || f <= m_frames - 1000 - 1)
                continue;
            const int v = m_frame[f % 1000].samples[lead];
            if (first || v > hi)
                hi = v, hiAt = f;
            if (first || v < lo)
                lo = v, loAt = f;
            first = false;
        }
        if (!first && hi - lo > 40) {
            const int refAt = r.onset - 20;
            const int ref = refAt >= 0 && refAt > m_frames - 1000 ? m_frame[refAt % 1000].samples[lead] : 0;
            // The extreme farther from the level before the onset wins: with ref 10, lo -50 and hi
            // 200, hiAt is taken.
            fiducial = std::abs(lo - ref) < std::abs(hi - ref) ? hiAt : loAt;
            break;
        }
    }
    const BeatRecord& prev = Beat(m_beats > 0 ? m_beats - 1 : 0);
    const int prevFiducial = m_beats > 0 ? prev.fiducial : r.fiducial;
    const int prevInterval = m_beats > 0 ? prev.interval : r.interval;
    r.fiducial = fiducial;
    const int interval = fiducial - prevFiducial;
    r.interval = interval > 32767 ? 32767 : interval;
    r.width = p - r.onset < 0 ? 0 : p - r.onset;
    const int64_t ratio = int64_t(r.interval) * 100 / (prevInterval < 1 ? 1 : prevInterval);
    r.intervalRatio = int32_t(ratio < 1 ? 1 : ratio > 32767 ? 32767 : ratio);
    // A fifth of the mean of three peaks, within 120 and 2000: three peaks of 3000 add up to 9000
    // and give 600.
    if (m_peak[2] > 0) {
        const int64_t s = int64_t(m_peak[0]) + m_peak[1] + m_peak[2];
        m_threshold = s < 1800 ? 120 : s < 30000 ? int32_t(s / 15) : 2000;
    }
    ++m_beats;
    m_open = false;
    m_peak[m_beats % 3] = 0;
    m_ring[m_beats % kBeatRing] = BeatRecord();
}

void CLiveBeatDetector::Rate(bool llOff)
{
    const int p = m_p;
    if (p != 0 && (p - m_set->rateOffset) % m_set->ratePeriod == 0) {
        double sum = 0;
        int count = 0;
        bool reached = false;
        // Adds intervals back from the newest until they pass three seconds. If a noisy beat or
        // the start comes first, the old rate stays. Intervals of 800 ms pass at the fourth: 4 *
        // 60000 / 3200 = 75.
        for (int j = m_beats - 2, pairs = 0; pairs < 39; --j, ++pairs) {
            if (j <= 0 || Beat(j + 1).noise > 1 || Beat(j).noise > 1)
                break;
            sum += Beat(j + 1).interval;
            ++count;
            if (sum > m_set->rrLimit) {
                reached = true;
                break;
            }
        }
        if (reached) {
            int ms = int(sum * m_set->msFactor);
            m_rate = int(count * 60000.0 / (ms < 1 ? 1 : ms) + 0.5);
        }
    }
    const int sinceBeat = m_frames - 1 - Beat(m_beats > 0 ? m_beats - 1 : 0).fiducial;
    // Tested on every Push; once cleared, the rate stays -100 until a periodic pass above sets it.
    if (m_rate < 5 || m_rate > 399 || sinceBeat > m_set->unknownAfter || llOff)
        m_rate = -100;
}

// The detector leaves beatClass at 0, and the oldest beat visited refers to a record not
// classified here, so that beat cannot become 3, 5 or 6.
void CArrhythmiaWatch::Classify(BeatRecord ring[kBeatRing], int b, int h, int m)
{
    if (b < 3)
        return;
    const int first = b - 39 > 2 ? b - 39 : 2;
    for (int j = first; j <= b - 1; ++j) {
        BeatRecord& beat = ring[j % kBeatRing];
        const BeatRecord& ref = ring[(j - 1) % kBeatRing];
        const int w = beat.width;
        const int i = beat.interval;
        // With m = 400 the ratio test passes intervals up to 311, as 311 * 100 / 400 is 77 and 312
        // gives 78.
        const bool premature = i * 100 / (m < 1 ? 1 : m) <= 77 && i <= 500;
        int c;
        if (beat.noise > 1) {
            beat.beatClass = 0;
            continue;
        }
        if (w <= 99) {
            if (i > 1500)
                c = 4;
            else if (premature)
                c = (ref.beatClass == 1 || ref.beatClass == 3) && ref.noise <= 1 ? 3 : 1;
            else
                c = 1;
        } else {
            c = ref.noise <= 1 ? 2 : i > 1500 ? 4 : 1;
        }
        // Up to a rate of 100 a pause exceeds 1.75 mean intervals: 1750 ms at 60. An unknown rate,
        // -100, meets neither condition.
        const bool pause = (i > (7 * (60000 / (h > 1 ? h : 1))) / 4 && h >= 10 && h <= 100) || (h > 100 && i > 1000);
        if (pause) {
            if (ref.beatClass == 1)
                c = 5;
        } else if (c == 2 && i >= 250 && i <= 400 && ref.beatClass == 1) {
            c = 6;
        }
        beat.beatClass = c;
    }
}

bool CArrhythmiaWatch::Screen(const BeatRecord ring[kBeatRing], int b)
{
    if (b < 3)
        return false;
    static const char* const patterns[] = {"1221", "12221", "122221", "2121", "1212", "211211", "121121", "112112"};
    const int visitedFrom = b - 39 > 2 ? b - 39 : 2;
    char classes[41];
    const int count = b < 40 ? b : 40;
    for (int i = 0; i < count; ++i) {
        // From 40 beats on, the oldest index shares its slot with the record being filled, so it
        // is shown as 0.
        const int j = b - count + i;
        const int c = j >= visitedFrom ? ring[j % kBeatRing].beatClass : 0;
        classes[i] = char('0' + c);
    }
    classes[count] = 0;
    for (const char* pattern : patterns) {
        const int len = int(std::strlen(pattern));
        if (len <= count && std::memcmp(classes + count - len, pattern, size_t(len)) == 0)
            return true;
    }
    return false;
}

void CArrhythmiaWatch::Frame(const CLiveBeatDetector& detector, int meanRR, bool enabled, bool printBusy,
                             int freezeDots)
{
    if (!enabled)
        return;
    if (printBusy) {
        m_event = false;
        return;
    }
    const int p = detector.Position();
    // These are the positions at which Rate does its periodic pass at 1000 frames a second, so
    // Classify reads the rate right after it.
    if ((p - 100) % 1000 != 0 || freezeDots <= 9999)
        return;
    m_event = false;
    BeatRecord copy[kBeatRing];
    std::memcpy(copy, detector.Ring(), sizeof copy);
    const int b = detector.BeatCount();
    Classify(copy, b, detector.HeartRate(), meanRR);
    m_event = Screen(copy, b);
}
