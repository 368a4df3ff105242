/*
 * Runs twelve-lead frames one at a time through rate conversion, pace-mark checking, mains, drift,
 * muscle-noise and low-pass filtering, and amplitude grading. The filters keep their history in
 * fixed rings indexed by a running count, so a call generally hands back a frame that arrived some
 * calls earlier, and a stage that carries the pace byte delays it too. Stages share no mutable
 * state: the mains bypass owns its two AC filters, and the drift and EMG stages each own a
 * triangular sum. The recursive sums need their ring and accumulators cleared together before a
 * run, with frames then fed without gaps.
 */
#include "cart/acquisition/SignalStages.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Saturates, because a plain cast would wrap a large positive peak into a negative one.
int16_t Clamp16(int64_t v)
{
    if (v > 32767)
        return 32767;
    if (v < -32768)
        return -32768;
    return int16_t(v);
}

// The remainder takes the sign of the dividend, so positions before the start need the correction:
// -4 in a ring of 16 gives slot 12.
int Ring(int position, int size)
{
    const int r = position % size;
    return r < 0 ? r + size : r;
}

} // namespace

// Interpolates at steps of 0.4 input frame. With inputs 0, 100, 200 the outputs after the first
// frame are 40 and 80 from the second input, then 120, 160 and 200 from the third. The caller's
// frame is overwritten by the output, so m_cur keeps the input while the same one is still in use.
int CUpsample400::Step(LiveFrame& frame, int u)
{
    if (!m_held)
        m_cur = frame;
    if (u == 0) {
        m_prev = frame;
        m_phase = 1;
        m_held = false;
        return 0;
    }
    const int phase = m_phase % 5;
    int m = 5;
    switch (phase) {
    case 1:
        m = 2;
        break;
    case 2:
        m = 4;
        break;
    case 3:
        m = 1;
        break;
    case 4:
        m = 3;
        break;
    default:
        m = 5;
        break;
    }
    for (int i = 0; i < kLeads; ++i) {
        const int p = m_prev.samples[i];
        frame.samples[i] = int16_t(p + ((m_cur.samples[i] - p) * m) / 5);
    }
    ++m_phase;
    // Phases 2 and 0 are the last outputs that fit before the current input, which now becomes the
    // left end of the next interval.
    if (phase == 2 || phase == 0) {
        m_prev = m_cur;
        m_held = false;
        return 0;
    }
    m_held = true;
    return 1;
}

// Looks at a window of 20 frames: the one returned, 9 older and 10 newer. The first 20 calls
// refill the whole window, so resetting the count alone is enough to forget old frames.
int CPaceMarkCheck::Step(LiveFrame& frame, uint8_t& pace)
{
    const int slot = int(m_count % 20);
    m_frames[slot] = frame;
    m_pace[slot] = pace;
    if (m_count < 20) {
        ++m_count;
        return 0;
    }
    const int d = int((m_count + 10) % 20);
    const int oldest = int((m_count + 1) % 20);
    LiveFrame out = m_frames[d];
    uint8_t mark = m_pace[d];
    if (mark) {
        int steep = 0;
        for (int lead = 0; lead < kLeads; ++lead) {
            int lo = m_frames[0].samples[lead];
            int hi = lo;
            for (int s = 1; s < 20; ++s) {
                const int v = m_frames[s].samples[lead];
                lo = v < lo ? v : lo;
                hi = v > hi ? v : hi;
            }
            const int step = std::abs(out.samples[lead] - m_frames[oldest].samples[lead]);
            // Counts a lead when the returned frame differs from the oldest by less than 40% of
            // the lead's range in the window: with a range of 100, a step of 39 counts and 40 does
            // not. A flat lead never counts. The mark survives with at least four such leads.
            if (5 * step < 2 * (hi - lo))
                ++steep;
        }
        if (steep < 4)
            mark = 0;
    }
    ++m_count;
    frame = out;
    pace = mark;
    return 1;
}

// A 20-frame average spans one full 50 Hz period and cancels it. Each pass averages what the
// previous pass left over, and the sum of the four averages gives back the slower signal that a
// single average would flatten. The count is tested only for zero; the position comes from m_n.
void CAcFilter50::Apply(const LiveFrame& in, LiveFrame& out, int count)
{
    if (count == 0) {
        std::memset(m_x, 0, sizeof m_x);
        std::memset(m_m, 0, sizeof m_m);
        std::memset(m_r, 0, sizeof m_r);
        m_n = 0;
    } else {
        ++m_n;
    }
    const int n = m_n;
    std::memcpy(m_x[n % 100], in.samples, sizeof in.samples);
    // Inputs are stored but zeros go out until the ring has filled. The residual rings are still
    // zero then, so the output needs some further frames to settle.
    if (n <= 100) {
        out = LiveFrame();
        return;
    }
    auto average = [](const int16_t(*v)[kLeads], int m, int lead) {
        double sum = 0;
        for (int i = 0; i < 20; ++i)
            sum += v[Ring(m - i, 100)][lead];
        return int16_t(sum / 20.0 + 0.5);
    };
    // The passes must run in this order: each average ends at the residual that the pass before it
    // has just written, 10 frames further back each time.
    for (int lead = 0; lead < kLeads; ++lead) {
        const int p1 = Ring(n - 10, 100);
        m_m[0][p1][lead] = average(m_x, n, lead);
        m_r[0][p1][lead] = int16_t(m_x[p1][lead] - m_m[0][p1][lead]);
        const int p2 = Ring(n - 20, 100);
        m_m[1][p2][lead] = average(m_r[0], n - 10, lead);
        m_r[1][p2][lead] = int16_t(m_r[0][p2][lead] - m_m[1][p2][lead]);
        const int p3 = Ring(n - 30, 100);
        m_m[2][p3][lead] = average(m_r[1], n - 20, lead);
        m_r[2][p3][lead] = int16_t(m_r[1][p3][lead] - m_m[2][p3][lead]);
        const int p4 = Ring(n - 40, 100);
        m_m[3][p4][lead] = average(m_r[2], n - 30, lead);
        out.samples[lead] = int16_t(m_m[0][p4][lead] + m_m[1][p4][lead] + m_m[2][p4][lead] + m_m[3][p4][lead]);
    }
}

const double CAcFilter60::kTaps[17] = {
    0.001045666868, -0.0002564599272, -0.008101010695, -0.01865199767, -0.01418287121, 0.01979846321,
    0.06373141706,  0.06298903376,    -0.01676460169,  -0.1258806735,  -0.1491589546,  -0.02253347263,
    0.1676689684,   0.2382084876,     0.0928991437,    -0.1551136822,  0.7233676314};

// Only every second input enters the ring, so the centre tap, 16 stored frames back, lies 32 input
// frames back. Count 0 clears the state and falls through to filter that first frame.
void CAcFilter60::Apply(const LiveFrame& in, LiveFrame& out, int count)
{
    if (count == 0) {
        std::memset(m_x, 0, sizeof m_x);
        std::memset(m_yNew, 0, sizeof m_yNew);
        std::memset(m_yPrev, 0, sizeof m_yPrev);
        m_count = -1;
        m_alternate = true;
    } else if (m_alternate) {
        m_alternate = false;
        for (int lead = 0; lead < kLeads; ++lead)
            out.samples[lead] = int16_t((m_yNew[lead] + m_yPrev[lead]) >> 1);
        return;
    }
    m_alternate = true;
    const int c = ++m_count;
    std::memcpy(m_x[c % 33], in.samples, sizeof in.samples);
    std::memcpy(m_yPrev, m_yNew, sizeof m_yNew);
    for (int lead = 0; lead < kLeads; ++lead) {
        // Symmetry lets 17 coefficients serve 33 taps: the centre once, then the frames k and 32-k
        // back share one coefficient.
        double y = kTaps[16] * m_x[Ring(c - 16, 33)][lead];
        for (int k = 0; k < 16; ++k)
            y += kTaps[k] * (m_x[Ring(c - k, 33)][lead] + m_x[Ring(c - 32 + k, 33)][lead]);
        m_yNew[lead] = Clamp16(int64_t(y));
        out.samples[lead] = m_yNew[lead];
    }
}

// In each mode the two coefficients add up to 1, so a steady level passes unchanged. Any other
// mode clears the history but leaves coefficients and delay as they were.
void CLowPassFilter::Init(int mode)
{
    std::memset(m_y, 0, sizeof m_y);
    m_t = 0;
    switch (mode) {
    case 1:
        m_a = 0.3707, m_b = 0.6293, m_delay = 2;
        std::fprintf(stderr, "75Hz\n");
        break;
    case 2:
        m_a = 0.4555, m_b = 0.5445, m_delay = 1;
        std::fprintf(stderr, "100Hz\n");
        break;
    case 3:
        m_a = 0.5856, m_b = 0.4144, m_delay = 1;
        std::fprintf(stderr, "150Hz\n");
        break;
    default:
        break;
    }
}

// The recursion starts from zero, ignoring the first sample, and the output is read m_delay frames
// behind it. In mode 1 a step to 1000 after the first frame gives 370.7, then about 604, each
// output two calls later.
void CLowPassFilter::Apply(LiveFrame& frame)
{
    const int t = m_t;
    if (t >= 1) {
        for (int lead = 0; lead < kLeads; ++lead)
            m_y[t % 32][lead] = float(m_a * frame.samples[lead] + m_b * double(m_y[(t - 1) % 32][lead]));
    } else {
        for (int lead = 0; lead < kLeads; ++lead)
            m_y[0][lead] = 0;
    }
    const int slot = Ring(t - m_delay, 32);
    for (int lead = 0; lead < kLeads; ++lead)
        frame.samples[lead] = t >= m_delay ? Clamp16(int64_t(m_y[slot][lead])) : 0;
    ++m_t;
}

// Lead 0's pair marks the range as empty for Track. Each pair is 400 apart, so grading before a
// frame is tracked gives grade 0 for every lead.
void CLeadGrades::ResetRange()
{
    m_range[0][0] = 32000;
    m_range[0][1] = 32400;
    for (int lead = 1; lead < kLeads; ++lead) {
        m_range[lead][0] = 2048;
        m_range[lead][1] = 2448;
    }
}

void CLeadGrades::Track(const LiveFrame& frame)
{
    // The first frame after a reset sets both ends, so the placeholder values never widen a
    // measured range.
    if (m_range[0][0] == 32000 && m_range[0][1] == 32400) {
        for (int lead = 0; lead < kLeads; ++lead)
            m_range[lead][0] = m_range[lead][1] = frame.samples[lead];
        return;
    }
    for (int lead = 0; lead < kLeads; ++lead) {
        const int16_t s = frame.samples[lead];
        if (s < m_range[lead][0])
            m_range[lead][0] = s;
        else if (s > m_range[lead][1])
            m_range[lead][1] = s;
    }
}

// Small ranges get 1 to 4 and anything from 280 up gets 0; a range of 150 gives 3. With another
// mode the caller's grades stay untouched.
void CLeadGrades::Grade(int mode, uint8_t grades[kLeads])
{
    if (mode == 0) {
        for (int lead = 0; lead < kLeads; ++lead) {
            const int g = std::abs(m_range[lead][1] - m_range[lead][0]);
            grades[lead] = g < 60 ? 1 : g < 120 ? 2 : g < 200 ? 3 : g < 280 ? 4 : 0;
        }
    }
    ResetRange();
}

void CTriangularSum::Reset()
{
    std::memset(m_y1, 0, sizeof m_y1);
    std::memset(m_y2, 0, sizeof m_y2);
}

// A single 1 at the input makes y climb 1, 2 up to n and fall back to 0. This cancels exactly only
// if xn and x2n repeat the very values once passed as x, with zeros before the start; an error
// would stay in the accumulators and grow.
void CTriangularSum::Step(const int16_t x[kLeads], const int16_t xn[kLeads], const int16_t x2n[kLeads],
                          int64_t y[kLeads])
{
    for (int lead = 0; lead < kLeads; ++lead) {
        y[lead] = int64_t(x[lead]) - 2 * int64_t(xn[lead]) + x2n[lead] + 2 * m_y1[lead] - m_y2[lead];
        m_y2[lead] = m_y1[lead];
        m_y1[lead] = y[lead];
    }
}

void CDriftStage::Reset(int n, int warmUp)
{
    m_n = n;
    m_warmUp = warmUp;
    m_count = 0;
    m_sum.Reset();
    for (auto& f : m_x)
        f = LiveFrame();
    std::memset(m_pace, 0, sizeof m_pace);
}

// The ring must hold more than 2n frames; 2 * 900 = 1800 fits in 2048. The sum keeps running and
// the delay stays n-1 when the stage is off, so switching it neither shifts time nor needs a new
// warm-up.
bool CDriftStage::Step(LiveFrame& frame, uint8_t& pace, bool on)
{
    static const LiveFrame zero;
    const int d = m_count;
    m_x[d % kRing] = frame;
    m_pace[d % kRing] = pace;
    const LiveFrame& xn = d >= m_n ? m_x[(d - m_n) % kRing] : zero;
    const LiveFrame& x2n = d >= 2 * m_n ? m_x[(d - 2 * m_n) % kRing] : zero;
    int64_t y[kLeads];
    m_sum.Step(frame.samples, xn.samples, x2n.samples, y);
    const int centre = d - (m_n - 1);
    const LiveFrame& c = centre >= 0 ? m_x[centre % kRing] : zero;
    // The weights 1..n..1 add up to n squared, which turns the sum into an average.
    const int64_t divisor = int64_t(m_n) * m_n;
    for (int lead = 0; lead < kLeads; ++lead)
        frame.samples[lead] = on ? Clamp16(c.samples[lead] - y[lead] / divisor) : c.samples[lead];
    pace = centre >= 0 ? m_pace[centre % kRing] : 0;
    ++m_count;
    return m_count >= m_warmUp;
}

void CEmgStage::Parameters(bool is1298, int ecgemg, int& n, int& delay)
{
    if (!is1298) {
        n = ecgemg == 3 ? 3 : 5;
        delay = ecgemg == 3 ? 3 : 4;
        return;
    }
    // Twice the largest window, 26, must stay below the 32-frame ring, since the sum reads 2n
    // frames back.
    static const int windows[6] = {10, 13, 11, 10, 8, 7};
    n = ecgemg >= 0 && ecgemg <= 5 ? windows[ecgemg] : 13;
    delay = n - 1;
}

void CEmgStage::Reset(bool is1298, int ecgemg)
{
    m_is1298 = is1298;
    Parameters(is1298, ecgemg, m_n, m_delay);
    m_saveCount = -1;
    m_bypass = -1;
    m_count = 0;
    m_sum.Reset();
    for (auto& f : m_x)
        f = LiveFrame();
    std::memset(m_pace, 0, sizeof m_pace);
}

bool CEmgStage::Step(LiveFrame& frame, uint8_t& pace, bool on)
{
    static const LiveFrame zero;
    const int e = m_count;
    m_x[e % 32] = frame;
    m_pace[e % 32] = pace;
    if (m_is1298) {
        // Saves the marked frame and the next 19. With a delay of 12 the countdown starts at 32
        // and reaches 19 twelve calls after the mark, just when the smoothed output would reach
        // it; the saved frames then replace 20 outputs. A new mark restarts both counters.
        if (pace) {
            m_save[0] = frame;
            m_saveCount = 1;
            m_bypass = m_delay + 20;
        } else if (m_saveCount != -1) {
            m_save[m_saveCount++] = frame;
            if (m_saveCount > 19)
                m_saveCount = -1;
        }
    }
    const LiveFrame& xn = e >= m_n ? m_x[(e - m_n) % 32] : zero;
    const LiveFrame& x2n = e >= 2 * m_n ? m_x[(e - 2 * m_n) % 32] : zero;
    int64_t y[kLeads];
    m_sum.Step(frame.samples, xn.samples, x2n.samples, y);
    const int back = e - m_delay;
    const uint8_t delayedPace = back >= 0 ? m_pace[back % 32] : 0;
    if (on) {
        bool saved = false;
        if (m_bypass != -1) {
            --m_bypass;
            if (m_bypass >= 0 && m_bypass <= 19) {
                frame = m_save[19 - m_bypass];
                saved = true;
            }
        }
        if (!saved) {
            const int64_t divisor = int64_t(m_n) * m_n;
            for (int lead = 0; lead < kLeads; ++lead)
                frame.samples[lead] = Clamp16(y[lead] / divisor);
        }
        // When off, the legacy path keeps its delay, while on the 1298 board frame and mark pass
        // through undelayed.
        pace = delayedPace;
    } else if (!m_is1298) {
        frame = back >= 0 ? m_x[back % 32] : zero;
        pace = delayedPace;
    }
    ++m_count;
    return m_count >= 10;
}

void CLegacyMainsComb::Reset()
{
    for (auto& f : m_x)
        f = LiveFrame();
    for (auto& f : m_f)
        f = LiveFrame();
    std::memset(m_pace, 0, sizeof m_pace);
    std::memset(m_y, 0, sizeof m_y);
}

// Expects n to rise by one from 0. The comb passes mains with a gain of 49 * 49 = 2401, at 50 Hz
// for 400 frames a second and 60 Hz for 480, so y / 2401 estimates the interference 192 frames
// back, and subtracting it leaves the filtered frame. Integer arithmetic matters: rounding errors
// in this recursion would not die out.
void CLegacyMainsComb::Input(const LiveFrame& frame, uint8_t pace, int n, LiveFrame& detectorFrame)
{
    static const LiveFrame zero;
    m_x[n % 1024] = frame;
    m_pace[n % 2048] = pace;
    const LiveFrame& x196 = n >= 196 ? m_x[(n - 196) % 1024] : zero;
    const LiveFrame& x392 = n >= 392 ? m_x[(n - 392) % 1024] : zero;
    int32_t* y = m_y[n % 16];
    const int32_t* y4 = m_y[Ring(n - 4, 16)];
    const int32_t* y8 = m_y[Ring(n - 8, 16)];
    int32_t next[kLeads];
    for (int lead = 0; lead < kLeads; ++lead) {
        next[lead] = frame.samples[lead] + 2 * x196.samples[lead] + x392.samples[lead] - 2 * (n >= 4 ? y4[lead] : 0) -
                     (n >= 8 ? y8[lead] : 0);
    }
    std::memcpy(y, next, sizeof next);
    if (n < 192) {
        detectorFrame = LiveFrame();
        return;
    }
    LiveFrame& f = m_f[(n - 192) % 1024];
    const LiveFrame& x = m_x[(n - 192) % 1024];
    for (int lead = 0; lead < kLeads; ++lead)
        f.samples[lead] = Clamp16(x.samples[lead] - y[lead] / 2401);
    detectorFrame = f;
}

// A mains period is 8 frames at either rate, so 16 or 24 frames back has the same phase and lies
// before the onset: for onset 1000, frame 1003 uses 987 and 1010 uses 986. Frames up to two past
// the last one treated must already be filtered.
void CLegacyMainsComb::RestoreQrs(int onset, int end)
{
    const int stop = end < onset + 16 ? end : onset + 16;
    for (int k = onset; k < stop; ++k) {
        const int m = k < onset + 8 ? k - 16 : k - 24;
        LiveFrame& fk = m_f[Ring(k, 1024)];
        const LiveFrame& fa = m_f[Ring(k - 2, 1024)];
        const LiveFrame& fb = m_f[Ring(k + 2, 1024)];
        for (int lead = 0; lead < kLeads; ++lead) {
            const int d1 = fk.samples[lead] - fa.samples[lead];
            const int d2 = fk.samples[lead] - fb.samples[lead];
            // True only where the frame lies above both or below both neighbours two frames away.
            // There the raw sample minus the earlier interference, x[m] - f[m], replaces the
            // comb's result.
            if (int64_t(d1) * d2 > 0) {
                fk.samples[lead] = int16_t(m_x[Ring(k, 1024)].samples[lead] + m_f[Ring(m, 1024)].samples[lead] -
                                           m_x[Ring(m, 1024)].samples[lead]);
            }
        }
    }
}

// Slot c % 1024 still holds the filtered frame of position c - 1024, written 832 calls before,
// which leaves time for RestoreQrs to change it.
void CLegacyMainsComb::Select(int c, bool on, LiveFrame& frame, uint8_t& pace) const
{
    if (on) {
        frame = m_f[c % 1024];
        pace = c >= 1024 ? m_pace[(c - 1024) % 2048] : 0;
    } else {
        frame = m_x[c % 1024];
        pace = m_pace[c % 2048];
    }
}

// Returns false at phase 4, when the frame is only held. Held -300 against a current 120 gives
// -300, so a narrow peak survives the merge.
bool CMerge480::Step(LiveFrame& frame, int c)
{
    const int phase = c % 6;
    if (phase == 4) {
        m_held = frame;
        return false;
    }
    if (phase == 5) {
        for (int lead = 0; lead < kLeads; ++lead) {
            if (std::abs(m_held.samples[lead]) > std::abs(frame.samples[lead]))
                frame.samples[lead] = m_held.samples[lead];
        }
    }
    return true;
}

void CMainsBypass::Reset(int acIndex)
{
    for (auto& e : m_r)
        e = Entry();
    for (auto& f : m_f)
        f = LiveFrame();
    m_acIndex = acIndex;
    m_delay = acIndex == 1 ? 32 : 40;
    // Far enough below zero that the comparisons with m_spike cannot match before a mark is seen.
    m_spike = -100000;
    m_w = m_read = m_c = m_filtered = 0;
}

// Reading trails writing by 19 frames, so the 9 frames after a mark are present when it is
// handled. The filter is fed 10 frames behind the read position, so it has not yet taken any of
// the 20 frames to be flattened.
bool CMainsBypass::Step(LiveFrame& frame, uint8_t& pace, bool on)
{
    R(m_w) = Entry {frame, pace};
    ++m_w;
    if (m_w < 20)
        return false;
    const int r = m_read;
    const int c = m_c;
    if (R(r).pace) {
        const LiveFrame hold = R(r - 11).frame;
        for (int j = 0; j < 20; ++j) {
            m_save[j] = R(r - 10 + j).frame;
            R(r - 10 + j).frame = hold;
        }
        m_spike = r;
    }
    if (m_acIndex == 1)
        m_ac60.Apply(R(r - 10).frame, F(c), m_filtered);
    else
        m_ac50.Apply(R(r - 10).frame, F(c), m_filtered);
    ++m_filtered;
    // By now the filter has consumed the flat stretch, so the ring gets its real frames back for
    // the unfiltered path, which reads them later.
    if (r == m_spike + 20) {
        for (int j = 0; j < 20; ++j)
            R(m_spike - 10 + j).frame = m_save[j];
    }
    if (r == m_spike + 20 + m_delay) {
        int off[kLeads];
        // Shifts the saved frames so the first equals the filtered output just before the splice,
        // avoiding a step there.
        for (int lead = 0; lead < kLeads; ++lead)
            off[lead] = m_save[0].samples[lead] - F(c - 20).samples[lead];
        for (int j = 0; j < 20; ++j) {
            LiveFrame& out = F(c - 19 + j);
            for (int lead = 0; lead < kLeads; ++lead)
                out.samples[lead] = int16_t(m_save[j].samples[lead] - off[lead]);
        }
    }
    // Output lags the filter by 20 frames, so the splice changes only frames not yet handed out.
    const int p = c - 20;
    if (on) {
        frame = F(p);
        pace = R(p - m_delay - 10).pace;
    } else {
        frame = R(p - m_delay).frame;
        pace = R(p - m_delay).pace;
    }
    ++m_read;
    ++m_c;
    return true;
}
