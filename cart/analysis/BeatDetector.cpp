/*
 * Turns a raw sample file into beat positions, beat classes and one rhythm code. A first read of
 * the file sets the amplitude scale; a second feeds a Detector frame by frame. There the slope
 * energy of all leads is smoothed, regions are opened and closed against an adaptive threshold,
 * each finished region gets a fiducial, and the beat is classified and then screened a few
 * positions later. Samples, energies and beats live in rings, so a stage can look back only as far
 * as its ring reaches. The rhythm code is a global reset by each run, so it must be read before
 * the next.
 */
#include "cart/analysis/BeatDetector.h"

#include "cart/analysis/AnalysisTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

int32_t g_nRhythmCode = 22;
std::atomic<int32_t> g_nLastPrintStyle {0};

namespace {

constexpr int kRing = 1000;
constexpr int kBeatRing = 40;
constexpr int kReadFrames = 256;

struct BeatSlot {
    int32_t onset;
    int32_t fiducial;
    int32_t end;
    int32_t interval;
    int32_t ratio;
    int32_t width;
    int32_t cls;
    uint8_t noise;
};

// Remainder that is never negative for a positive modulus, so positions before the start still
// index a ring: Mod(-1, 40) is 39. Before the first beat, Beat(m_b - 1) relies on this and reads a
// zeroed slot.
int Mod(int value, int modulus)
{
    const int r = value % modulus;
    return r < 0 ? r + modulus : r;
}

int32_t ClampInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Saturates at 255; a wrap to 0 would make a very noisy beat look quiet.
uint8_t AddNoise(uint8_t noise, int amount)
{
    return static_cast<uint8_t>(std::min(255, noise + amount));
}

// Reads whole frames; a short or failed read ends the data.
class FrameReader {
public:
    explicit FrameReader(int fd) : m_fd(fd) {}
    bool Next(int16_t* frame)
    {
        if (m_pos >= m_count) {
            if (m_done)
                return false;
            ssize_t got = 0;
            const size_t want = sizeof(m_buffer);
            // A read may return less than asked, so the buffer is filled in a loop. Zero or an
            // error ends the data for good, but whole frames already read are still handed out.
            while (got < static_cast<ssize_t>(want)) {
                const ssize_t r = ::read(m_fd, reinterpret_cast<char*>(m_buffer) + got, want - got);
                if (r <= 0) {
                    m_done = true;
                    break;
                }
                got += r;
            }
            // Integer division drops an incomplete frame at the end of the file.
            m_count = static_cast<int>(got / kFrameBytes);
            m_pos = 0;
            if (m_count == 0)
                return false;
        }
        for (int l = 0; l < kLeadCount; ++l) {
            const uint8_t* b = reinterpret_cast<const uint8_t*>(&m_buffer[m_pos * kLeadCount + l]);
            frame[l] = static_cast<int16_t>(b[0] | (b[1] << 8));
        }
        ++m_pos;
        return true;
    }

private:
    int m_fd;
    int16_t m_buffer[kReadFrames * kLeadCount];
    int m_count = 0;
    int m_pos = 0;
    bool m_done = false;
};

class Detector {
public:
    Detector(int beatFd, int firstLead, int32_t divisor, int32_t* classes, int32_t maxClasses)
        : m_beatFd(beatFd), m_firstLead(firstLead), m_divisor(divisor), m_classes(classes), m_maxClasses(maxClasses)
    {}

    // Takes one frame and advances the detector by at most one position. Position p is stepped
    // when frame p + 47 arrives, which leaves the samples around a region in the ring when
    // FinishBeat searches them.
    void AddFrame(const int16_t* frame)
    {
        std::memcpy(m_frames[Mod(m_n, kRing)], frame, sizeof(int16_t) * kLeadCount);
        if (m_n >= 37) {
            int64_t a = 0;
            const int16_t* old = m_frames[Mod(m_n - 10, kRing)];
            for (int l = 0; l < kLeadCount; ++l)
                a += std::abs(static_cast<int32_t>(frame[l]) - old[l]);
            // The slope is taken over 10 frames and credited to their middle. Its square needs 64
            // bits, and with a divisor as low as 2 the quotient can still pass 32 bits, hence the
            // clamp.
            m_energy[Mod(m_n - 5, kRing)] = ClampInt32(a * a / m_divisor);
            int64_t sum = 0;
            for (int j = m_n - 35; j <= m_n - 6; ++j)
                sum += m_energy[Mod(j, kRing)];
            // Smoothed position p is the mean of energies p + 2 to p + 31. It looks ahead, so a
            // region opens before the steep part of the wave and contains it.
            m_smoothed[Mod(m_n - 37, kRing)] = ClampInt32(sum / 30);
            m_smoothedCount = m_n - 36;
        }
        ++m_n;
        if (m_p + 10 < m_smoothedCount) {
            Step();
            ++m_p;
            AfterStep();
        }
        WritePending(false);
    }

    int32_t Finish()
    {
        WritePending(true);
        return m_written;
    }

private:
    int32_t M(int position) const { return m_smoothed[Mod(position, kRing)]; }
    BeatSlot& Beat(int number) { return m_beats[Mod(number, kBeatRing)]; }
    int32_t Sample(int frameNumber, int lead) const { return m_frames[Mod(frameNumber, kRing)][lead]; }

    void Step()
    {
        const int p = m_p;
        // Without a new beat the threshold drops by a fifth every 400 positions, so that smaller
        // beats are found again: 1000 becomes 800. It is kept within 120 and 2000, which also
        // lifts the starting 50 to 120 at position 0.
        if ((p - Beat(m_b - 1).fiducial) % 400 == 0) {
            const int32_t t4 = 4 * m_threshold;
            m_threshold = t4 < 600 ? 120 : t4 > 9999 ? 2000 : t4 / 5;
        }
        if (m_candidate) {
            int32_t& peak = m_peaks[Mod(m_b, 3)];
            peak = std::max(peak, M(p));
            // A region opens above the threshold but closes only at a quarter of it, so a dip
            // inside one complex does not split it.
            if (M(p - 1) > m_threshold / 4)
                return;
            const int w = p - Beat(m_b).onset;
            // Only regions 21 to 249 frames wide become beats. A rejected one leaves m_b and its
            // slot as they are, so the next candidate reuses the slot.
            if (w < -249 || w > 249 || std::abs(w) <= 20) {
                m_candidate = false;
                return;
            }
            FinishBeat(p);
            return;
        }
        if (M(p - 1) <= m_threshold)
            return;
        int onset = p - 100;
        // Walks back, at most 100 positions, to where the energy first rose above a quarter of the
        // threshold; that is the onset.
        for (int j = p, steps = 0; steps < 100; --j, ++steps) {
            if (j <= 0 || M(j - 1) < m_threshold / 4) {
                onset = j;
                break;
            }
        }
        int peakSlot = 0;
        if (m_b == 0) {
            if (onset - m_lastOnset > 149)
                peakSlot = StartCandidate(onset);
            else
                peakSlot = 0;
        } else if (std::abs(p - m_lastOnset) == 150) {
            BeatSlot& slot = Beat(m_b);
            slot.noise = AddNoise(slot.noise, 1);
            m_lastOnset = onset;
            return;
        } else if (onset - m_lastOnset > 149) {
            peakSlot = StartCandidate(onset);
        } else {
            // Energy that rises again within 149 frames of the last onset belongs to the same
            // beat, so the finished beat is reopened. It keeps its onset and peak, and FinishBeat
            // then measures it again with the later end.
            --m_b;
            peakSlot = Mod(m_b, 3);
        }
        m_peaks[peakSlot] = std::max(m_peaks[peakSlot], M(p));
        m_candidate = true;
    }

    int StartCandidate(int onset)
    {
        BeatSlot& slot = Beat(m_b);
        // An onset already in the slot comes from a rejected candidate. Adding 2 puts the noise
        // above the limit of 1 that the rate and the classes tolerate.
        if (slot.onset != 0)
            slot.noise = AddNoise(slot.noise, 2);
        slot.onset = onset;
        m_lastOnset = onset;
        return Mod(m_b, 3);
    }

    void FinishBeat(int p)
    {
        BeatSlot& beat = Beat(m_b);
        beat.end = p;
        const int onset = beat.onset;
        // The middle of the region stands when no lead moves by more than 40.
        int fiducial = (p + onset) / 2;
        // The first lead from m_firstLead on, wrapping round, that moves by more than 40 decides
        // the fiducial alone.
        for (int k = 0; k < kLeadCount; ++k) {
            const int lead = Mod(m_firstLead + k, kLeadCount);
            int32_t maxv = Sample(onset, lead), minv = maxv;
            int maxAt = onset, minAt = onset;
            for (int f = onset + 1; f < p; ++f) {
                const int32_t v = Sample(f, lead);
                if (v > maxv) {
                    maxv = v;
                    maxAt = f;
                }
                if (v < minv) {
                    minv = v;
                    minAt = f;
                }
            }
            if (maxv - minv <= 40)
                continue;
            // Frames before the recording do not exist; the first frame
            // stands in for them.
            const int32_t ref = Sample(std::max(0, onset - 20), lead);
            // A clear upward peak wins even over a deeper trough: with a reference of 0, a maximum
            // of 170 beats a minimum of -900. Below that limit the larger deviation is used, so
            // 100 against -300 gives the minimum.
            if (maxv - ref > 160)
                fiducial = maxAt;
            else if (std::abs(maxv - ref) >= std::abs(minv - ref))
                fiducial = maxAt;
            else
                fiducial = minAt;
            break;
        }
        beat.fiducial = fiducial;
        const BeatSlot& previous = Beat(m_b - 1);
        beat.interval = std::min(32767, fiducial - (m_b == 0 ? 0 : previous.fiducial));
        beat.width = beat.end - beat.onset;
        // The first beat is compared with its own interval, and the floor of 1 avoids a division
        // by zero. An interval of 800 after one of 1000 gives a ratio of 80.
        const int32_t previousInterval = std::max(1, m_b == 0 ? beat.interval : previous.interval);
        beat.ratio = std::clamp(beat.interval * 100 / previousInterval, 1, 32767);

        // The new threshold is a fifth of the mean of the last one to three peaks, within 120 and
        // 2000: 5000, 6000 and 4000 sum to 15000 and give 1000. This must precede the clearing of
        // the next peak slot below.
        const int32_t p0 = m_peaks[0], p1 = m_peaks[1], p2 = m_peaks[2];
        if (p2 > 0) {
            const int64_t s = static_cast<int64_t>(p0) + p1 + p2;
            m_threshold = s < 1800 ? 120 : s > 29999 ? 2000 : static_cast<int32_t>(s / 15);
        } else if (p1 != 0) {
            const int64_t s = static_cast<int64_t>(p0) + p1;
            m_threshold = s < 1200 ? 120 : s > 19999 ? 2000 : static_cast<int32_t>(s / 10);
        } else {
            m_threshold = p0 < 600 ? 120 : p0 > 9999 ? 2000 : p0 / 5;
        }
        ++m_b;
        m_candidate = false;
        m_peaks[Mod(m_b, 3)] = 0;
        // The slot may still hold the beat 40 places back, whose onset and noise would count
        // against the new candidate.
        Beat(m_b) = BeatSlot {};
    }

    void AfterStep()
    {
        const int p = m_p;
        if (p != 0 && (p - 100) % 1000 == 0) {
            UpdateRate(p);
            UpdateMeanInterval();
        }
        // A beat is classified 10 positions after its end and screened at 20, so the screen finds
        // its class set. The first beat has no predecessor and keeps class 0.
        if (m_b >= 2) {
            const int since = p - Beat(m_b - 1).end;
            if (since == 10)
                Classify();
            else if (since == 20)
                Screen();
        }
    }

    // Averages the newest regular intervals until they span more than 3000 frames: four of 800
    // give 4 * 60000 / 3200 = 75 beats a minute. A noisy beat ends the walk, an irregular one is
    // skipped. With too short a span the old rate stays, unless it is implausible or the last beat
    // is over 5000 frames old.
    void UpdateRate(int p)
    {
        double sum = 0.0;
        int count = 0;
        for (int j = m_b - 2, pairs = 0; pairs < 39; --j, ++pairs) {
            if (j <= 0 || Beat(j).noise > 1 || Beat(j + 1).noise > 1)
                break;
            const BeatSlot& next = Beat(j + 1);
            if (next.ratio < 78 || next.ratio > 128 || next.width < 20 || next.width > 200)
                continue;
            sum += next.interval;
            ++count;
            if (sum > 3000.0) {
                m_rate = static_cast<int32_t>(std::floor(count * 60000.0 / std::max(1, static_cast<int>(sum)) + 0.5));
                break;
            }
        }
        if (m_rate < 5 || m_rate > 399 || p - Beat(m_b - 1).fiducial > 5000)
            m_rate = -100;
    }

    void UpdateMeanInterval()
    {
        float sum = 0.0f;
        int count = 0;
        for (int j = m_b - 2; j > 0 && j >= m_b - 40 && count < 8; --j) {
            const BeatSlot& next = Beat(j + 1);
            if (Beat(j).cls == kClassWide && next.cls == kClassWide && next.interval >= 600 && next.interval <= 1500) {
                sum += static_cast<float>(next.interval);
                ++count;
            }
        }
        // Fewer than three matching intervals leave the previous mean, initially 1000, in place.
        if (count > 2)
            m_meanInterval = static_cast<int32_t>(sum / static_cast<float>(count));
    }

    void Classify()
    {
        BeatSlot& beat = Beat(m_b - 1);
        const BeatSlot& previous = Beat(m_b - 2);
        beat.cls =
            ClassifyBeat({beat.width, beat.interval, beat.noise, beat.cls},
                         {previous.width, previous.interval, previous.noise, previous.cls}, m_meanInterval, m_rate);
    }

    void Screen()
    {
        // Class sequences in time order, 1 normal and 2 wide; kLengths and kCodes run parallel to
        // the rows, so the three tables must change together.
        static constexpr int kPatterns[7][7] = {{1, 1, 1, 2, 1, 1, 1}, {1, 2, 2, 1},    {1, 2, 2, 2, 1},
                                                {1, 2, 2, 2, 2, 1},    {2, 2, 2, 2, 2}, {2, 1, 2, 1},
                                                {2, 1, 1, 2, 1, 1}};
        static constexpr int kLengths[7] = {7, 4, 5, 6, 5, 4, 6};
        static constexpr int kCodes[7] = {7, 6, 4, 4, 2, 8, 9};
        const int newest = m_b - 1;
        const BeatSlot& beat = Beat(newest);
        const BeatSlot& previous = Beat(newest - 1);
        // Set from the first such pair on, but never over another finding.
        if (beat.cls == kClassWide && previous.cls == kClassNormal && g_nRhythmCode == 22)
            g_nRhythmCode = 7;
        // A beat is screened once, even if m_b fell back because a beat was reopened.
        if (m_b < 9 || newest <= m_lastScreened)
            return;
        m_lastScreened = newest;
        auto matches = [&](int pattern, int phase) {
            const int length = kLengths[pattern];
            // Compares from the newest beat backwards. Phase 0 lines the pattern's last entry up
            // with the newest beat; each further phase rotates it by one.
            for (int i = 0; i < length; ++i)
                if (Beat(newest - i).cls != kPatterns[pattern][Mod(2 * length - 1 - phase - i, length)])
                    return false;
            return true;
        };
        for (int phase = 0; phase < 3; ++phase) {
            // Only the repeating patterns need rotations: row 5 repeats every two beats and is
            // tried in phases 0 and 1, row 6 every three and is tried in all three phases.
            for (int pattern = phase == 0 ? 0 : phase == 1 ? 5 : 6; pattern < 7; ++pattern) {
                if (!matches(pattern, phase))
                    continue;
                // Five wide beats count only when the newest four intervals are at most 462
                // frames; a slower run ends the screen with the code unchanged.
                if (pattern == 4) {
                    for (int i = 0; i < 4; ++i)
                        if (Beat(newest - i).interval > 462)
                            return;
                }
                g_nRhythmCode = kCodes[pattern];
                return;
            }
        }
        if (previous.cls == kClassEarlyWide && beat.interval > (5 * m_meanInterval) / 4)
            g_nRhythmCode = 3;
        else if (beat.cls == kClassPause)
            g_nRhythmCode = 16;
    }

    // Writes finished beats in order. During the run the newest one is held back, because Step may
    // still reopen and change it; Finish passes true to release it.
    void WritePending(bool all)
    {
        const int unwritten = m_b - m_written;
        if (!all && unwritten <= 2)
            return;
        const int upTo = all ? m_b : m_b - 1;
        uint8_t buffer[4 * kBeatRing];
        int used = 0;
        for (int k = m_written; k < upTo; ++k) {
            const BeatSlot& beat = Beat(k);
            const uint32_t v = static_cast<uint32_t>(beat.fiducial);
            for (int i = 0; i < 4; ++i)
                buffer[used++] = static_cast<uint8_t>(v >> (8 * i));
            // Beats past m_maxClasses lose only their class; they are still written and counted.
            if (m_classes != nullptr && k < m_maxClasses)
                m_classes[k] = beat.cls;
        }
        if (used > 0 && ::write(m_beatFd, buffer, used) != used) {
            // The caller finds a short beat file by its length.
        }
        m_written = upTo;
    }

    int m_beatFd;
    int m_firstLead;
    int32_t m_divisor;
    int32_t* m_classes;
    int32_t m_maxClasses;

    int16_t m_frames[kRing][kLeadCount] {};
    int32_t m_energy[kRing] {};
    int32_t m_smoothed[kRing] {};
    int32_t m_peaks[3] {};
    int32_t m_threshold = 50;
    BeatSlot m_beats[kBeatRing] {};
    int m_b = 0;
    int m_written = 0;
    int m_p = 0;
    int m_n = 0;
    int m_smoothedCount = 0;
    int m_lastOnset = 0;
    bool m_candidate = false;
    int32_t m_rate = -100;
    int32_t m_meanInterval = 1000;
    int m_lastScreened = -1;
};

} // namespace

int32_t AmplitudeDivisor(int fd)
{
    int16_t frame[kLeadCount];
    int32_t maxv[kLeadCount];
    int32_t minv[kLeadCount];
    FrameReader reader(fd);
    int frames = 0;
    while (frames < 3000 && reader.Next(frame)) {
        for (int l = 0; l < kLeadCount; ++l) {
            if (frames == 0 || frame[l] > maxv[l])
                maxv[l] = frame[l];
            if (frames == 0 || frame[l] < minv[l])
                minv[l] = frame[l];
        }
        ++frames;
    }
    // Without a frame the extremes were never set, so the ranges below cannot be used.
    if (frames == 0)
        return 2750;
    auto range = [&](int l) { return maxv[l] - minv[l]; };
    const int32_t r0 = range(0);
    // Quiet recordings get a smaller divisor and so more energy. Twelve flat leads give 2521 - 11
    // * 229 = 2, the lowest possible; twelve lively ones give 2750.
    int32_t s = r0 <= 39 ? 2521 : r0 <= 119 ? 2550 : r0 <= 199 ? 2600 : 2750;
    for (int l = 1; l < kLeadCount; ++l) {
        const int32_t r = range(l);
        s -= r <= 39 ? 229 : r <= 119 ? 200 : r <= 199 ? 150 : 0;
    }
    return s;
}

int64_t AnalysedFrames(int64_t frames)
{
    constexpr int64_t kShortSpan = 10000;
    return g_nLastPrintStyle.load() == kLastPrintRhythm ? frames : std::min(frames, kShortSpan);
}

int64_t AnalysedFrames(int64_t frames, AnalysisSpan span)
{
    return span == AnalysisSpan::WholeRecording ? frames : AnalysedFrames(frames);
}

int32_t ClassifyBeat(const BeatClassInput& beat, const BeatClassInput& previous, int32_t meanInterval,
                     int32_t heartRate)
{
    const int32_t rr = beat.interval;
    const int32_t pct = rr * 100 / std::max(1, meanInterval);
    const bool premature = pct <= 77 && rr <= 500;
    // Premature is given only on a first classification (class still 0) after a quiet normal or
    // premature beat.
    const bool previousTest = beat.cls == kClassNoisy &&
                              (previous.cls == kClassNormal || previous.cls == kClassPremature) && previous.noise <= 1;
    int32_t cls = beat.cls;
    if (beat.width <= 99) {
        if (rr > 1500)
            cls = kClassLongInterval;
        else if (premature)
            cls = previousTest ? kClassPremature : kClassNormal;
        else
            cls = kClassNormal;
    } else {
        if (previous.noise <= 1)
            cls = kClassWide;
        else
            cls = rr > 1500 ? kClassLongInterval : kClassNormal;
    }
    const int32_t h = heartRate;
    // A pause is an interval over 7/4 of the one the rate implies: at 75 a minute that is 800, so
    // over 1400 frames. An unknown rate of -100 fails both tests, and the inner max only keeps the
    // division valid.
    if ((rr > ((60000 / std::max(h, 1)) * 7) / 4 && h >= 10 && h <= 100) || (h > 100 && rr > 1000)) {
        if (previous.cls == kClassNormal)
            cls = kClassPause;
    } else if (cls == kClassWide && rr >= 250 && rr <= 400 && previous.cls == kClassNormal) {
        cls = kClassEarlyWide;
    }
    // Comes last so that noise overrides every class chosen above.
    if (beat.noise > 1)
        cls = kClassNoisy;
    return cls;
}

int32_t DetectBeatsWithClasses(int rawFd, int beatFd, int firstLead, int32_t* classes, int32_t maxClasses,
                               AnalysisSpan span)
{
    g_nRhythmCode = 22;
    if (::lseek(rawFd, 0, SEEK_SET) < 0 || ::lseek(beatFd, 0, SEEK_SET) < 0)
        return 0;
    const int32_t divisor = AmplitudeDivisor(rawFd);
    // The divisor pass has moved the offset, so the file is rewound for the detector.
    if (::lseek(rawFd, 0, SEEK_SET) < 0)
        return 0;
    // About 70 KB of rings: kept off the caller's stack.
    auto detector = std::make_unique<Detector>(beatFd, Mod(firstLead, kLeadCount), divisor, classes, maxClasses);
    FrameReader reader(rawFd);
    int16_t frame[kLeadCount];
    // The length is not known here, so the largest value is passed: it is cut to 10000 or left as
    // no limit, and then the reader ends the loop.
    const int64_t frames = AnalysedFrames(INT64_MAX, span);
    for (int64_t n = 0; n < frames && reader.Next(frame); ++n)
        detector->AddFrame(frame);
    return detector->Finish();
}

int32_t DetectBeats(int rawFd, int beatFd, int firstLead, AnalysisSpan span)
{
    return DetectBeatsWithClasses(rawFd, beatFd, firstLead, nullptr, 0, span);
}
