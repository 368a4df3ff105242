/*
 * Turns a stored recording into a beat file, an averaged beat and its measurements. CaseRun::Run
 * drives the stages in a fixed order: it checks the span, detects beats into .tmp, builds records
 * with RR intervals, delineates and labels each one, clusters the normal beats and averages the
 * dominant cluster. DelineateWindow serves twice, first on single beats and then on the average,
 * whose slope and deviation signals DelineateAverage searches for the P and T limits. Later stages
 * use the records vector by index, so it must not be reordered after labelling. Run also sets the
 * globals for rhythm irregularity, which outlive the run, and failures after .tmp exists leave
 * through Fail.
 */
#include "cart/analysis/CaseAnalysis.h"

#include "cart/analysis/BeatClusters.h"
#include "cart/analysis/BeatDetector.h"
#include "cart/analysis/GlobalIntervals.h"
#include "cart/analysis/LeadMeasure.h"
#include "cart/analysis/SearchPrimitives.h"
#include "cart/analysis/WaveDelineation.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Run writes 0 here for a span without signal or with pace marks, and otherwise the result of
// IrregularRR over the kept beats.
int32_t g_bIrregularRR = 0;

namespace {

// A frame is 24 bytes: 12 leads of 2 bytes each. The window holds 400 frames before the fiducial
// and 800 from it on, the fiducial's own frame included.
constexpr int kWindowBytes = kBeatWindowFrames * kFrameBytes;                      // 28800
constexpr int kBeforeBytes = kFiducialInWindow * kFrameBytes;                      // 9600
constexpr int kAfterBytes = (kBeatWindowFrames - kFiducialInWindow) * kFrameBytes; // 19200

// Owns one file descriptor and closes it on destruction, so an early return in Run leaks nothing.
// Copying is deleted because two owners would close the same number twice, and by then the number
// may belong to another file.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Closes the descriptor held so far before taking the new one, so it must not be given the
    // number it already holds.
    void Reset(int fd)
    {
        Close();
        m_fd = fd;
    }
    int Get() const { return m_fd; }
    bool Ok() const { return m_fd >= 0; }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Marks the object empty, so the destructor does nothing after an explicit Close such as
        // the ones in Fail.
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

int CreateFile(const std::string& path)
{
    // Opened for reading as well as writing because the beat positions in .tmp are read back
    // through the same descriptor. O_TRUNC discards what an earlier run left.
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// Reads count bytes at offset; results: bytes read (short at the end).
ssize_t ReadAt(int fd, void* buffer, size_t count, off_t offset)
{
    size_t got = 0;
    while (got < count) {
        // pread takes its own offset and leaves the file position alone, so reads of one
        // descriptor do not disturb each other. The loop goes on after a partial read. An error
        // ends it just like the end of the file, so callers compare the count with what they asked
        // for.
        const ssize_t r = ::pread(fd, static_cast<char*>(buffer) + got, count - got, offset + static_cast<off_t>(got));
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

// A 1200-frame window of the recording as host-order samples. Results:
// true when the whole window was read.
bool ReadWindow(int fd, int64_t offset, int16_t* window)
{
    // A fiducial less than 400 frames into the recording gives a negative window start.
    if (offset < 0)
        return false;
    uint8_t raw[kWindowBytes];
    if (ReadAt(fd, raw, sizeof(raw), static_cast<off_t>(offset)) != kWindowBytes)
        return false;
    // Samples are stored low byte first. Putting them together from bytes gives the same value on
    // any host, and the cast restores the sign: bytes FF FF become -1.
    for (int i = 0; i < kBeatWindowFrames * kLeadCount; ++i)
        window[i] = static_cast<int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
    return true;
}

// Per-frame signals summed over the leads, and the QRS limits found in them. The limits are frame
// indexes in the window, not positions in the recording.
struct WindowSignals {
    int32_t slope[kBeatWindowFrames];
    int32_t deviation[kBeatWindowFrames];
    int onset;  // refined QRS onset
    int offset; // refined QRS offset
};

// QRS boundaries of a beat window (fiducial at frame 400) from the slope
// and the deviation from the pre-QRS baseline.
void DelineateWindow(const int16_t* x, int leadCount, WindowSignals& s)
{
    // Builds the slope, walks outwards from the fiducial to a coarse onset and offset, takes a
    // baseline before the onset, and refines both limits on the deviation from it. The deviation
    // needs the coarse onset first, so the two signals cannot be built in one pass.
    auto at = [&](int frame, int lead) { return static_cast<int32_t>(x[frame * kLeadCount + lead]); };
    std::fill(std::begin(s.slope), std::end(s.slope), 0);
    // The slope is scaled to 12 leads by the leads that carry a signal, as
    // a 7-lead recording's is: leads without one (flat, or blanked for an
    // electrode off) once halved it, which moved the QRS onset into the QRS
    // and made Q waves and ST levels of the leads that were there.
    int carrying = 0;
    for (int l = 0; l < kLeadCount; ++l) {
        int32_t low = at(0, l), high = at(0, l);
        for (int n = 1; n < kBeatWindowFrames; ++n) {
            low = std::min(low, at(n, l));
            high = std::max(high, at(n, l));
        }
        carrying += high - low > kNoSignalRange ? 1 : 0;
    }
    // The lower limit of 1 prevents a division by zero when no lead carries a signal. With 7
    // carrying leads and a summed change of 700, the slope is 12 * 700 / 7 = 1200.
    const int scale = std::clamp(carrying, 1, leadCount > 0 ? leadCount : 12);
    // The change over 20 frames is stored at the middle frame. n ends at 1179 so that n + 20 stays
    // within the window; the first and last 10 frames keep the 0 filled in above.
    for (int n = 0; n <= 1179; ++n) {
        int32_t sum = 0;
        for (int l = 0; l < kLeadCount; ++l)
            sum += std::abs(at(n + 20, l) - at(n, l));
        // The cap keeps the slope within 16 bits, the size it is stored in for the .app signals.
        s.slope[n + 10] = std::min(32000, 12 * sum / scale);
    }
    // Counts the steep frames among the 20 around i. The walks below keep i between 200 and 600,
    // so the index needs no check.
    auto countAbove = [&](int i, int32_t level) {
        int count = 0;
        for (int j = i - 10; j <= i + 9; ++j)
            if (s.slope[j] > level)
                ++count;
        return count;
    };
    // Steps left from the fiducial while more than half of the 20 frames are steep, so a short
    // flat spot inside the QRS does not end the walk. It gives up at frame 200, which also keeps
    // the baseline frames o - 30 to o - 11 inside the window.
    int o = 400;
    while (countAbove(o, 200) > 10) {
        --o;
        if (o == 200)
            break;
    }
    // The same walk to the right, with a higher level of 240 and a stop at frame 600.
    int f = 400;
    while (countAbove(f, 240) > 10) {
        ++f;
        if (f == 600)
            break;
    }
    // Each lead's baseline is the mean of 20 frames that end 11 frames before the coarse onset.
    // The deviation sums the distance from it over all leads, so deflections of opposite sign do
    // not cancel.
    int32_t base[kLeadCount];
    for (int l = 0; l < kLeadCount; ++l) {
        int32_t sum = 0;
        for (int n = o - 30; n <= o - 11; ++n)
            sum += at(n, l);
        base[l] = sum / 20;
    }
    for (int n = 0; n < kBeatWindowFrames; ++n) {
        int32_t sum = 0;
        for (int l = 0; l < kLeadCount; ++l)
            sum += std::abs(at(n, l) - base[l]);
        s.deviation[n] = sum;
    }
    auto spread = [&](int from, int to) { // frames [from, to]
        int32_t mx = INT32_MIN, mn = INT32_MAX;
        for (int j = std::max(0, from); j <= std::min(kBeatWindowFrames - 1, to); ++j) {
            mx = std::max(mx, s.deviation[j]);
            mn = std::min(mn, s.deviation[j]);
        }
        return mx - mn;
    };
    // Takes the first of seven frames whose preceding 20 frames already vary by more than 20. With
    // o = 360, frame 360 is tested on 340 to 359, then 361 on 341 to 360, and so on; if none
    // passes, the onset is 367.
    s.onset = o + 7;
    for (int j = o; j <= o + 6; ++j)
        if (spread(j - 20, j - 1) > 20) {
            s.onset = j;
            break;
        }
    // Mirror image of the onset: candidates run from f down to f - 6, each tested on the 20 frames
    // starting at it, with f - 7 as the fallback.
    s.offset = f - 7;
    for (int j = f; j >= f - 6; --j)
        if (spread(j, j + 19) > 20) {
            s.offset = j;
            break;
        }
}

// Extremes of a 1200-frame int32 signal with the semantics of
// FindRingExtremes (ring indexes, `to` never visited, first tie kept).
Extremes SignalExtremes(const int32_t* signal, int from, int to)
{
    // The second modulo brings negative indexes back into range: -5 becomes 1195.
    auto idx = [](int i) { return ((i % kBeatWindowFrames) + kBeatWindowFrames) % kBeatWindowFrames; };
    Extremes r {signal[idx(from)], idx(from), signal[idx(from)], idx(from)};
    auto visit = [&](int i) {
        const int32_t v = signal[idx(i)];
        if (v > r.max) {
            r.max = v;
            r.maxIndex = idx(i);
        }
        if (v < r.min) {
            r.min = v;
            r.minIndex = idx(i);
        }
    };
    // The search runs in either direction. The strict comparisons in visit keep the tie met first,
    // so for a backward search that is the later frame. With from equal to to, the result is the
    // start frame alone.
    if (from < to)
        for (int i = from + 1; i < to; ++i)
            visit(i);
    else if (from > to)
        for (int i = from; i > to; --i)
            visit(i);
    return r;
}

int16_t Saturate16(int32_t v)
{
    // Clamps instead of letting the cast wrap: 40000 becomes 32767, not a negative sample.
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// Finds the P wave on the deviation, before the QRS, and the T wave's peak on the deviation and
// its limits on the slope. meanRR is in frames. Points that are not found stay 0.
EcgWavePoints DelineateAverage(const WindowSignals& s, int meanRR)
{
    const int32_t* D = s.deviation;
    const int32_t* S = s.slope;
    auto d = [&](int i) { return D[std::clamp(i, 0, kBeatWindowFrames - 1)]; };
    EcgWavePoints w {};
    w.qrsOnset = s.onset;
    w.qrsOffset = s.offset;
    // The P peak is sought from a quarter of the mean RR before the QRS onset, but not before
    // frame 100, up to 50 frames before it. With onset 370 and meanRR 800, frames 170 to 319 are
    // searched.
    const int pPeak = SignalExtremes(D, std::max(100, w.qrsOnset - meanRR / 4), w.qrsOnset - 50).maxIndex;

    // Searches backwards from the peak for the lowest deviation within 100 frames. If the peak is
    // itself the lowest frame, there is no rise to follow and the onset stays 0.
    const Extremes before = SignalExtremes(D, pPeak, pPeak - 100);
    if (pPeak > before.minIndex) {
        int sum = 0;
        // Averages the crossings of five levels, 8 to 40 above the minimum, so one noisy frame
        // does not decide the onset. A minimum of 10 gives the levels 18, 26, 34, 42 and 50. Each
        // search starts at the peak and stops at the first crossing, the one nearest the peak.
        for (int step = 1; step <= 5; ++step) {
            const int32_t level = before.min + 8 * step;
            for (int j = pPeak; j >= before.minIndex + 1; --j)
                if (d(j) >= level && d(j - 1) <= level) {
                    sum += j;
                    break;
                }
        }
        w.pOnset = sum / 5;
    }
    // The search for the end of the P wave is cut at the QRS onset, so it does not run into the
    // QRS.
    const Extremes after = SignalExtremes(D, pPeak, std::min(pPeak + 100, w.qrsOnset));
    int32_t mx = INT32_MIN, mn = INT32_MAX;
    for (int j = after.minIndex; j <= after.minIndex + 19; ++j) {
        mx = std::max(mx, d(j));
        mn = std::min(mn, d(j));
    }
    // If the 20 frames from the minimum on vary by no more than 4, the signal has settled there
    // and the minimum itself is the P end. Otherwise the five-level average is used, as for the
    // onset.
    if (mx - mn <= 4) {
        w.pOffset = after.minIndex;
    } else if (after.minIndex > pPeak) {
        int sum = 0;
        for (int step = 1; step <= 5; ++step) {
            const int32_t level = after.min + 8 * step;
            for (int j = pPeak; j <= after.minIndex - 1; ++j)
                if (d(j) >= level && d(j + 1) <= level) {
                    sum += j;
                    break;
                }
        }
        w.pOffset = sum / 5;
    }

    // The T peak is the largest deviation from 50 to 299 frames after the QRS offset; the gap of
    // 50 keeps the end of the QRS out.
    const int tPeak = SignalExtremes(D, w.qrsOffset + 50, w.qrsOffset + 300).maxIndex;
    // Walks from start towards bound until fewer than 31 of the 60 frames around it are steeper
    // than the threshold, a fifth of the way from the lowest to the highest slope in the range.
    // Slopes of 50 to 550 give a threshold of 150.
    auto edge = [&](int rangeFrom, int rangeTo, int start, int bound) {
        const Extremes e = SignalExtremes(S, rangeFrom, rangeTo);
        const int32_t threshold = e.min + (e.max - e.min) / 5;
        // Keeping j within 30 to 1170 keeps the 60 counted frames within 0 to 1199.
        int j = std::clamp(start, 30, 1170);
        const int b = std::clamp(bound, 30, 1170);
        auto count = [&](int at) {
            int c = 0;
            for (int k = at - 30; k <= at + 29; ++k)
                if (S[k] > threshold)
                    ++c;
            return c;
        };
        while (j != b && count(j) >= 31)
            j += b > j ? 1 : -1;
        return j;
    };
    w.tOnset = edge(w.qrsOffset + 50, tPeak, tPeak - 30, w.qrsOffset + 50);
    w.tOffset = edge(tPeak, tPeak + 200, tPeak + 30, tPeak + 200);
    const int tLength = w.tOffset - w.tOnset;
    // An implausible length replaces both limits by fixed distances from the peak, never starting
    // before 50 frames after the QRS. With the QRS offset at 450 and the peak at 700, a T wave
    // under 50 frames becomes 600 to 750, and one over 300 frames or with its ends reversed
    // becomes 500 to 800.
    if (tLength >= 0 && tLength <= 49) {
        w.tOnset = std::max(w.qrsOffset + 50, tPeak - 100);
        w.tOffset = tPeak + 50;
    } else if (tLength > 300 || tLength < 0) {
        w.tOnset = std::max(tPeak - 200, w.qrsOffset + 50);
        w.tOffset = tPeak + 100;
    }
    return w;
}

EcgWaveMarks MarksOf(const EcgWavePoints& w)
{
    // Marks that are not assigned below stay 0.
    EcgWaveMarks m {};
    m.mark[kMarkFiducial] = kFiducialInWindow;
    m.mark[kMarkQrsOn] = Saturate16(w.qrsOnset);
    m.mark[kMarkQrsOff] = Saturate16(w.qrsOffset);
    m.mark[kMarkPOn] = Saturate16(w.pOnset);
    m.mark[kMarkPOff] = Saturate16(w.pOffset);
    m.mark[kMarkTOn] = Saturate16(w.tOnset);
    m.mark[kMarkTOff] = Saturate16(w.tOffset);
    return m;
}

bool IsPremature(uint8_t label)
{
    return label == kLabelPrematureWide || label == kLabelPrematureNarrow;
}

float Ratio(float a, float b)
{
    // A zero divisor gives a huge ratio, which reads as a long interval: it fails the tests for
    // less than 0.78 and so does not make a beat premature.
    return b != 0.0f ? a / b : 1e9f;
}

// Labels beats in one forward pass. Each decision reads the labels just given to the two beats
// before, so the order matters. The first two beats and the last keep the normal label set by Run,
// and with three beats or fewer nothing is changed.
void LabelBeats(std::vector<QrsBeatRecord>& r)
{
    const int n = static_cast<int>(r.size());
    if (n <= 3)
        return;
    // Rings of the RR and width of the last 20 beats that closed a pair of normal beats. Their
    // means follow slow changes of rate and leave premature beats out.
    int32_t ringRR[20] = {};
    int32_t ringWidth[20] = {};
    int pairs = 0;
    int32_t normalRR = 0;
    int32_t wideLimit = 0;
    // Ends at n - 2 because the rules read the interval of beat m + 1.
    for (int m = 2; m <= n - 2; ++m) {
        if (r[m - 2].label == kLabelNormal && r[m - 1].label == kLabelNormal) {
            ringRR[pairs % 20] = r[m - 1].rrBefore;
            ringWidth[pairs % 20] = r[m - 1].width;
            ++pairs;
            const int filled = std::min(pairs, 20);
            int64_t sumRR = 0, sumWidth = 0;
            for (int k = 0; k < filled; ++k) {
                sumRR += ringRR[k];
                sumWidth += ringWidth[k];
            }
            normalRR = static_cast<int32_t>(sumRR / filled);
            // A beat is wide when it exceeds the mean normal width by more than 10 frames: with a
            // mean of 90, a width of 101 is wide and 100 is not.
            wideLimit = static_cast<int32_t>(sumWidth / filled) + 10;
        }
        const int32_t rr = r[m].rrBefore;
        const double ratio = r[m].rrRatio;
        const BeatLabel widthTest = r[m].width > wideLimit ? kLabelPrematureWide : kLabelPrematureNarrow;
        BeatLabel label = kLabelNormal;
        const uint8_t l1 = r[m - 1].label;
        const uint8_t l2 = r[m - 2].label;
        // Tested first, so a long pause is not judged by the ratio rules below.
        if (rr > 2000) {
            label = rr > 30000 ? kLabelVeryLongRR : kLabelLongRR;
        } else if (l2 == kLabelNormal && l1 == kLabelNormal) {
            // A beat is premature when its interval is under 0.78 of the one before, unless that
            // one was itself 1.8 times its predecessor or more. For intervals 800, 1600, 800 the
            // last ratio is 0.5, yet the beat stays normal because the preceding ratio is 2.0.
            label = (ratio >= 0.78 || r[m - 1].rrRatio >= 1.8) ? kLabelNormal : widthTest;
        } else if (IsPremature(l1) && pairs > 20 && Ratio(rr, normalRR) < 0.78f) {
            // After a premature beat the preceding interval is short, so the mean normal RR is the
            // measure, once more than 20 pairs have been seen. If the next interval is short too,
            // the run continues. Otherwise the beat is normal when the two intervals together make
            // about one normal RR: with a mean of 1000, 450 + 560 = 1010 is within 20 percent.
            if (l2 == kLabelNormal) {
                if (Ratio(r[m + 1].rrBefore, normalRR) < 0.78f)
                    label = widthTest;
                else
                    label = std::fabs(Ratio(r[m - 1].rrBefore + rr, normalRR) - 1.0f) < 0.2f ? kLabelNormal : widthTest;
            } else {
                label = widthTest;
            }
        } else if (IsPremature(l2) && l1 == kLabelNormal) {
            // The interval before may be the pause after a premature beat, so a low ratio alone
            // does not decide. The next interval and the mean of the two before are tried as well:
            // after 600 and 1400, an interval of 1000 has ratio 0.71, but followed by 1000 it
            // passes both and is normal.
            if (ratio >= 0.78)
                label = kLabelNormal;
            else if (Ratio(rr, r[m + 1].rrBefore) < 0.78f)
                label = widthTest;
            else
                label = Ratio(2.0f * rr, static_cast<float>(r[m - 1].rrBefore + r[m - 2].rrBefore)) >= 0.78f
                            ? kLabelNormal
                            : widthTest;
        }
        r[m].label = label;
    }
}

int32_t IrregularRR(const std::vector<QrsBeatRecord>& r)
{
    const size_t n = r.size();
    if (n < 3)
        return 0;
    // Compares the mean change between neighbouring intervals with a fifth of the mean interval.
    // The first record's interval is left out, giving n - 1 intervals and n - 2 changes. Intervals
    // of 800, 1000, 800, 1000 have mean 900 and mean change 200, above the limit of 180, so the
    // result is 1.
    double sumRR = 0.0;
    for (size_t k = 1; k < n; ++k)
        sumRR += r[k].rrBefore;
    double sumDiff = 0.0;
    for (size_t k = 2; k < n; ++k)
        sumDiff += std::abs(r[k].rrBefore - r[k - 1].rrBefore);
    const double meanRR = sumRR / static_cast<double>(n - 1);
    const double meanDiff = sumDiff / static_cast<double>(n - 2);
    return meanDiff > 0.2 * meanRR ? 1 : 0;
}

std::string EncodeRecords(const std::vector<QrsBeatRecord>& records)
{
    std::string out;
    out.reserve(records.size() * 32);
    // Writes low byte first, field by field, so the file does not depend on the host's byte order
    // or struct padding. The fields add up to 32 bytes per record, the last 3 being zero filler.
    auto put = [&](uint64_t v, int bytes) {
        for (int b = 0; b < bytes; ++b)
            out.push_back(static_cast<char>(v >> (8 * b)));
    };
    for (const QrsBeatRecord& r : records) {
        put(r.fiducial, 4);
        put(r.onset, 4);
        put(static_cast<uint32_t>(r.rrBefore), 4);
        put(static_cast<uint32_t>(r.rrAfter), 4);
        uint64_t bits = 0;
        // Copies the bit pattern of the double; a cast would convert the value to an integer.
        std::memcpy(&bits, &r.rrRatio, 8);
        put(bits, 8);
        put(static_cast<uint32_t>(r.width), 4);
        put(r.label, 1);
        put(0, 3);
    }
    return out;
}

bool WriteAll(int fd, const std::string& data)
{
    // Starts from an empty file, so a shorter set of records leaves no tail of older ones. The
    // loop below carries on after partial writes.
    if (::lseek(fd, 0, SEEK_SET) < 0 || ::ftruncate(fd, 0) != 0)
        return false;
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w <= 0)
            return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

// Electrodes that every lead is taken from (RA, LL, LA): lead-off word
// bits 9, 8 and 7 of the case's .lost file.
constexpr uint16_t kLimbElectrodesOff = 0x380;
// A lead whose samples move by no more than this (0.1 mV) carries no beat:
// the detector places a fiducial only on a lead that moves by more.
constexpr int32_t kFlatRange = 40;
// The frames the detector sets its energy scale from.
constexpr int64_t kScaleFrames = 3000;

// Whether the first `span` frames of the recording carry a signal whose
// beats can be measured: no limb electrode off in any of them (when the
// case has its .lost file) and some lead moving within the frames the
// detector scales by. Without one, the detector would count the noise or
// the edges of a blanked stretch as beats.
bool SpanCarriesSignal(int ecgFd, const std::string& lostPath, int64_t span)
{
    constexpr int kBlock = 1000;
    const Fd lost(::open(lostPath.c_str(), O_RDONLY | O_CLOEXEC));
    // The .lost file holds one 2-byte word per frame, low byte first. A missing file skips this
    // check, and frames past its end do not count as lost.
    if (lost.Ok()) {
        uint8_t words[2 * kBlock];
        for (int64_t first = 0; first < span; first += kBlock) {
            const size_t want = static_cast<size_t>(2 * std::min<int64_t>(kBlock, span - first));
            const ssize_t got = ReadAt(lost.Get(), words, want, static_cast<off_t>(2 * first));
            for (ssize_t i = 0; i + 1 < got; i += 2)
                if ((words[i] | words[i + 1] << 8) & kLimbElectrodesOff)
                    return false;
            if (got < static_cast<ssize_t>(want))
                break;
        }
    }
    std::vector<uint8_t> raw(static_cast<size_t>(kBlock) * kFrameBytes);
    int32_t low[kLeadCount], high[kLeadCount];
    // Inverted limits mean that no frame was read. The final test asks for high above low first,
    // because subtracting the untouched limits would overflow.
    std::fill(std::begin(low), std::end(low), INT32_MAX);
    std::fill(std::begin(high), std::end(high), INT32_MIN);
    const int64_t frames = std::min(span, kScaleFrames);
    for (int64_t first = 0; first < frames; first += kBlock) {
        const int64_t want = std::min<int64_t>(kBlock, frames - first);
        const ssize_t got =
            ReadAt(ecgFd, raw.data(), static_cast<size_t>(want * kFrameBytes), static_cast<off_t>(first * kFrameBytes));
        // Only whole frames are looked at; a partial frame at the end of the file is dropped.
        const int whole = got > 0 ? static_cast<int>(got / kFrameBytes) : 0;
        for (int f = 0; f < whole; ++f)
            for (int l = 0; l < kLeadCount; ++l) {
                const uint8_t* b = &raw[static_cast<size_t>(f * kFrameBytes + 2 * l)];
                const int32_t v = static_cast<int16_t>(b[0] | b[1] << 8);
                low[l] = std::min(low[l], v);
                high[l] = std::max(high[l], v);
            }
        if (whole < want)
            break;
    }
    for (int l = 0; l < kLeadCount; ++l)
        if (high[l] > low[l] && high[l] - low[l] > kFlatRange)
            return true;
    return false;
}

// Whether the first `span` frames carry a pace mark. The complexes of a
// paced recording begin with the pacemaker's spikes, which the detector
// and the measurement would take for the QRS: such a recording is not
// measured, whether or not the patient record says paced.
bool SpanHoldsPaceMarks(const std::string& pacePath, int64_t span)
{
    // The .pace file holds one byte per frame, and any non-zero byte counts as a mark. A missing
    // file means no marks.
    constexpr int kBlock = 4096;
    const Fd pace(::open(pacePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!pace.Ok())
        return false;
    uint8_t marks[kBlock];
    for (int64_t first = 0; first < span; first += kBlock) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(kBlock, span - first));
        const ssize_t got = ReadAt(pace.Get(), marks, want, static_cast<off_t>(first));
        for (ssize_t i = 0; i < got; ++i)
            if (marks[i] != 0)
                return true;
        if (got < static_cast<ssize_t>(want))
            break;
    }
    return false;
}

// One analysis of one case. It holds the file names and the descriptors, which close when the
// object goes.
class CaseRun {
public:
    CaseRun(const std::string& base, bool makeApp, AnalysisSpan span)
        : m_ecg(base + ".ecg"), m_lost(base + ".lost"), m_pace(base + ".pace"), m_tmp(base + ".tmp"),
          m_qrs(base + ".qrs"), m_app(base + ".app"), m_all(base + ".all"), m_makeApp(makeApp), m_span(span)
    {}

    int Run(int firstLead, int leadCount, AppFileContents& app, CaseAnalysisDetails& details);

private:
    // The common way out once .tmp exists. Removing .tmp a second time after Run has already done
    // so is harmless, as the result of unlink is ignored.
    int Fail(int code)
    {
        m_tmpFd.Close();
        ::unlink(m_tmp.c_str());
        m_qrsFd.Close();
        if (code == kAnalysisNoOutputFile || code == kAnalysisNoBeats || code == kAnalysisNoWholeBeat ||
            code == kAnalysisNoRecords || code == kAnalysisNoAverage)
            ::unlink(m_qrs.c_str());
        // A case without results keeps an empty .app, as before, so that
        // no reader finds the results of an earlier run.
        if (m_makeApp && code != kAnalysisNoOutputFile)
            WriteFileAtomically(m_app, std::string(), nullptr, 0600);
        return code;
    }

    std::string m_ecg, m_lost, m_pace, m_tmp, m_qrs, m_app, m_all;
    bool m_makeApp;
    AnalysisSpan m_span;
    Fd m_ecgFd, m_tmpFd, m_qrsFd;
};

int CaseRun::Run(int firstLead, int leadCount, AppFileContents& app, CaseAnalysisDetails& details)
{
    struct stat st {};
    const int64_t ecgSize = ::stat(m_ecg.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    m_ecgFd.Reset(::open(m_ecg.c_str(), O_RDONLY | O_CLOEXEC));
    if (!m_ecgFd.Ok())
        return kAnalysisNoRecording;
    // Nothing has been created yet if this fails, so it returns without Fail; from here on every
    // failure has files to clear up.
    m_tmpFd.Reset(CreateFile(m_tmp));
    if (!m_tmpFd.Ok())
        return kAnalysisNoBeatFile;
    m_qrsFd.Reset(CreateFile(m_qrs));
    if (!m_qrsFd.Ok())
        return Fail(kAnalysisNoOutputFile);
    if (m_makeApp) {
        Fd all(CreateFile(m_all));
        if (!all.Ok())
            return Fail(kAnalysisNoOutputFile);
    }

    // Stage 1 and 2: beat positions, then the records of the beats that
    // have a whole window in the recording. A span without a signal, or a
    // paced one, has none: no finding of an earlier case stays either.
    const int64_t span = AnalysedFrames(ecgSize / kFrameBytes, m_span);
    if (!SpanCarriesSignal(m_ecgFd.Get(), m_lost, span) || SpanHoldsPaceMarks(m_pace, span)) {
        g_nRhythmCode = 22;
        g_bIrregularRR = 0;
        return Fail(kAnalysisNoBeats);
    }
    // The detector leaves the beat positions in .tmp as 4-byte frame numbers, low byte first,
    // which are read back below.
    details.detectedBeats = DetectBeats(m_ecgFd.Get(), m_tmpFd.Get(), firstLead, m_span);
    if (details.detectedBeats < 1)
        return Fail(kAnalysisNoBeats);
    std::vector<QrsBeatRecord> records;
    int64_t sumDiff = 0;
    int intervals = 0;
    {
        std::vector<uint8_t> raw(static_cast<size_t>(details.detectedBeats) * 4);
        const ssize_t got = ReadAt(m_tmpFd.Get(), raw.data(), raw.size(), 0);
        const size_t positions = got > 0 ? static_cast<size_t>(got) / 4 : 0;
        QrsBeatRecord previous {};
        bool havePrevious = false;
        // Keeps a beat only if its whole window lies in the recording. A fiducial at frame 400 is
        // at byte 9600 and passes; at frame 399 it does not.
        auto keep = [&](const QrsBeatRecord& r) {
            if (r.fiducial >= static_cast<uint32_t>(kBeforeBytes) && ecgSize - r.fiducial >= kAfterBytes)
                records.push_back(r);
        };
        for (size_t i = 0; i < positions; ++i) {
            const uint32_t p = raw[4 * i] | (raw[4 * i + 1] << 8) | (raw[4 * i + 2] << 16) |
                               (static_cast<uint32_t>(raw[4 * i + 3]) << 24);
            QrsBeatRecord current {};
            // Positions become byte offsets into the recording here; intervals stay in frames.
            current.fiducial = p * kFrameBytes;
            current.label = kLabelNormal;
            // A beat is stored only when the next one is known, since its rrAfter comes from
            // there. Intervals are taken between all detected beats, including those without a
            // whole window.
            if (havePrevious) {
                const int32_t rr =
                    static_cast<int32_t>((static_cast<int64_t>(current.fiducial) - previous.fiducial) / kFrameBytes);
                current.rrBefore = rr;
                previous.rrAfter = rr;
                // The first beat has no predecessor and borrows the interval that follows it. This
                // must come before the ratio is formed, so the second beat gets a ratio of 1.0
                // instead of the 0.0 for a missing interval.
                if (i == 1)
                    previous.rrBefore = rr;
                current.rrRatio =
                    previous.rrBefore != 0
                        ? static_cast<double>(static_cast<float>(rr) / static_cast<float>(previous.rrBefore))
                        : 0.0;
                // Sums the distance from 1000 and adds 1000 back later: intervals of 800 and 900
                // give -300, and 1000 - 150 = 850.
                sumDiff += rr - 1000;
                ++intervals;
                keep(previous);
            }
            previous = current;
            havePrevious = true;
        }
        if (havePrevious) {
            previous.rrAfter = 0;
            keep(previous);
        }
    }
    // A single beat has no interval, so 3000 frames stand in for the mean; the same holds for a
    // mean that is not positive.
    details.meanRR = intervals > 0 ? static_cast<int32_t>(1000 + sumDiff / intervals) : 3000;
    if (details.meanRR <= 0)
        details.meanRR = 3000;
    if (records.empty())
        return Fail(kAnalysisNoWholeBeat);
    m_tmpFd.Close();
    ::unlink(m_tmp.c_str());
    details.keptBeats = static_cast<int32_t>(records.size());

    // Stage 4: QRS onset and width of every kept beat.
    auto window = std::make_unique<int16_t[]>(kBeatWindowFrames * kLeadCount);
    auto signals = std::make_unique<WindowSignals>();
    for (QrsBeatRecord& r : records) {
        if (!ReadWindow(m_ecgFd.Get(), static_cast<int64_t>(r.fiducial) - kBeforeBytes, window.get()))
            continue;
        DelineateWindow(window.get(), leadCount, *signals);
        // Turns the frame in the window back into a byte offset in the recording. An onset at
        // frame 370 lies 30 frames, or 720 bytes, before the fiducial.
        r.onset = r.fiducial - kBeforeBytes + kFrameBytes * signals->onset;
        r.width = signals->offset - signals->onset;
        r.label = kLabelNormal;
    }
    // Stage 5 and 6: rhythm irregularity and beat labels.
    g_bIrregularRR = IrregularRR(records);
    // Needs the widths from stage 4, and must come before the records are encoded because .qrs
    // stores the labels.
    LabelBeats(records);
    if (!WriteAll(m_qrsFd.Get(), EncodeRecords(records)))
        return Fail(kAnalysisNoRecords);

    // Stage 7: the dominant shape among the normal beats, averaged.
    auto clusters = std::make_unique<BeatClusters>();
    InitBeatClusters(clusters.get());
    int dominant = -1;
    {
        std::vector<uint8_t> raw(kClusterInputFrames * kFrameBytes);
        int32_t values[kClusterInputFrames];
        for (size_t i = 0; i < records.size() && dominant < 0; ++i) {
            const QrsBeatRecord& r = records[i];
            if (r.label != kLabelNormal || r.fiducial < static_cast<uint32_t>(kBeforeBytes) ||
                static_cast<int64_t>(r.fiducial) > ecgSize - kAfterBytes)
                continue;
            // Clearing the buffer for each beat makes frames that a short read does not deliver
            // count as 0, not as those of the beat before.
            std::fill(raw.begin(), raw.end(), 0);
            ReadAt(m_ecgFd.Get(), raw.data(), raw.size(), static_cast<off_t>(r.fiducial) - 200 * kFrameBytes);
            for (int f = 0; f < kClusterInputFrames; ++f) {
                const uint8_t* fr = &raw[static_cast<size_t>(f) * kFrameBytes];
                // The shape compared is the sum of the second and third samples of the frame, from
                // 200 frames before the fiducial on.
                values[f] = static_cast<int16_t>(fr[2] | (fr[3] << 8)) + static_cast<int16_t>(fr[4] | (fr[5] << 8));
            }
            ClusterBeat(clusters.get(), static_cast<int32_t>(i), values);
            for (int c = 0; c < clusters->nClusters; ++c)
                if (clusters->clusters[c].count > 19) {
                    dominant = c;
                    break;
                }
        }
    }
    // With no cluster of 20, the largest wins, and the first of equals.
    if (dominant < 0) {
        for (int c = 0; c < clusters->nClusters; ++c)
            if (dominant < 0 || clusters->clusters[c].count > clusters->clusters[dominant].count)
                dominant = c;
    }
    if (dominant < 0 || clusters->clusters[dominant].count == 0)
        return Fail(kAnalysisNoAverage);
    const BeatCluster& chosen = clusters->clusters[dominant];
    std::vector<int32_t> accumulator(kBeatWindowFrames * kLeadCount, 0);
    int added = 0;
    // Members are used as indexes into records, the same index that was passed to ClusterBeat. At
    // most 20 beats enter the average.
    for (int k = 0; k < std::min(chosen.count, 20); ++k) {
        const QrsBeatRecord& r = records[static_cast<size_t>(chosen.members[k])];
        if (!ReadWindow(m_ecgFd.Get(), static_cast<int64_t>(r.fiducial) - kBeforeBytes, window.get()))
            break;
        const int q = kFiducialInWindow + (static_cast<int64_t>(r.onset) - r.fiducial) / kFrameBytes;
        // The lower limit of 20 keeps the baseline sample at qc - 20 inside the window.
        const int qc = std::clamp(q, 20, kBeatWindowFrames - 1);
        for (int l = 0; l < kLeadCount; ++l) {
            auto x = [&](int f) { return static_cast<int32_t>(window[f * kLeadCount + l]); };
            // Each lead of each beat is brought to zero by three samples just before its own QRS
            // onset, so a wandering baseline does not enter the average. The beats themselves stay
            // aligned on the fiducial.
            const int32_t base = (x(qc - 16) + x(qc - 18) + x(qc - 20)) / 3;
            for (int f = 0; f < kBeatWindowFrames; ++f)
                accumulator[f * kLeadCount + l] += x(f) - base;
        }
        ++added;
    }
    if (added == 0)
        return Fail(kAnalysisNoAverage);
    details.averagedBeats = added;
    for (int i = 0; i < kBeatWindowFrames * kLeadCount; ++i)
        app.beat[i] = Saturate16(accumulator[i] / added);

    // Stage 8: wave points of the average beat.
    DelineateWindow(app.beat, leadCount, *signals);
    // Slope and deviation take the first two of the 12 channels. The others keep the zeros the
    // caller filled in.
    for (int f = 0; f < kBeatWindowFrames; ++f) {
        app.signals[f * kLeadCount + 0] = Saturate16(signals->slope[f]);
        app.signals[f * kLeadCount + 1] = Saturate16(signals->deviation[f]);
    }
    const EcgWavePoints points = DelineateAverage(*signals, details.meanRR);
    details.beatPoints = points;

    // Stage 9: measurements.
    DelineateLeads(app.beat, kBeatWindowFrames, kLeadCount, kCountsPerMv, points, details.leadPoints, leadCount);
    MeasureGlobalIntervals(app.beat, kBeatWindowFrames, kLeadCount, details.meanRR, points, &app.global);
    MeasureLeadWaves(app.beat, kBeatWindowFrames, kLeadCount, kCountsPerMv, details.leadPoints, app.lead);
    ClearMissingWaves(details.leadPoints, &app.global);
    // A lead without signal gives no amplitude, as a lead-off span gives
    // no result: its zeros would read as a low voltage.
    WithholdUnmeasured(app);

    // Stage 10: marks and the results file.
    for (int l = 0; l < kLeadCount; ++l)
        app.leadMarks[l] = MarksOf(details.leadPoints[l]);
    app.beatMarks = MarksOf(points);
    if (m_makeApp) {
        if (!WriteFileAtomically(m_app, EncodeAppFile(app), nullptr, 0600))
            return Fail(kAnalysisNoOutputFile);
    } else {
        ::unlink(m_app.c_str());
    }
    return kAnalysisOk;
}

} // namespace

// Runs on a private, zeroed image, so fields that no stage writes are 0 in the file. app receives
// it only on success, whereas details are handed back after a failed run too, holding what was
// found up to then. A refused path touches neither.
int AnalyzeCaseDetailed(const char* basePath, int makeAppFile, int firstLead, int leadCount, AppFileContents* app,
                        CaseAnalysisDetails* details, AnalysisSpan span)
{
    if (basePath == nullptr || std::strlen(basePath) > kMaxBasePathLength)
        return kAnalysisNoRecording;
    auto contents = std::make_unique<AppFileContents>();
    std::memset(contents.get(), 0, sizeof(AppFileContents));
    CaseAnalysisDetails localDetails;
    CaseRun run(basePath, makeAppFile != 0, span);
    const int code = run.Run(firstLead, leadCount, *contents, localDetails);
    if (code == kAnalysisOk && app != nullptr)
        *app = *contents;
    if (details != nullptr)
        *details = localDetails;
    return code;
}

// Uses the default span. leadResult must have room for the whole lead array, and on failure both
// outputs are left as they were.
int AnalyzeCase(const char* basePath, int makeAppFile, EcgLeadMeasure* leadResult, EcgGlobalMeasure* globalResult,
                int firstLead, int leadCount)
{
    auto app = std::make_unique<AppFileContents>();
    const int code = AnalyzeCaseDetailed(basePath, makeAppFile, firstLead, leadCount, app.get(), nullptr);
    if (code == kAnalysisOk) {
        if (leadResult != nullptr)
            std::memcpy(leadResult, app->lead, sizeof(app->lead));
        if (globalResult != nullptr)
            *globalResult = app->global;
    }
    return code;
}
