#include "cart/acquisition/LiveSampleRing.h"

#include <cstdlib>

LiveSampleRing g_LiveSampleRing;

void LiveSampleRing::Start()
{
    std::lock_guard<std::mutex> guard(lock);
    nWrite = 0;
    nRead = 0;
    nDropped = 0;
    pendingGap = false;
    bStreaming = 1;
}

void LiveSampleRing::Write(const LiveFrame& frame, uint8_t paceByte, uint16_t leadOffWord, uint16_t overloadWord)
{
    std::lock_guard<std::mutex> guard(lock);
    const int32_t next = (nWrite + 1) % kLiveRingFrames;
    if (next == nRead) {
        nRead = (nRead + 1) % kLiveRingFrames;
        ++nDropped;
        gap[nRead] = 1;
    }
    frames[nWrite] = frame;
    pace[nWrite] = paceByte;
    leadOff[nWrite] = leadOffWord;
    overload[nWrite] = overloadWord;
    gap[nWrite] = 0;
    nWrite = next;
}

bool LiveSampleRing::Read(LiveFrame& frame, uint8_t& paceByte, uint16_t& leadOffWord, uint16_t& overloadWord,
                          bool& gapMark)
{
    std::lock_guard<std::mutex> guard(lock);
    if (nRead == nWrite)
        return false;
    frame = frames[nRead];
    paceByte = pace[nRead];
    leadOffWord = leadOff[nRead];
    overloadWord = overload[nRead];
    gapMark = gap[nRead] != 0;
    gap[nRead] = 0;
    nRead = (nRead + 1) % kLiveRingFrames;
    return true;
}

namespace {

struct DecimateState {
    int32_t nOut = 0;
    LiveFrame prev;
};

struct PeakState {
    LiveFrame history[3];
    int32_t nPos = 0;
    int32_t nOut = 0;
};

DecimateState& Decimate()
{
    static DecimateState state;
    return state;
}

PeakState& Peak()
{
    static PeakState state;
    return state;
}

} // namespace

void ResetLiveDecimators()
{
    Decimate() = DecimateState();
    Peak() = PeakState();
}

int DecimateLiveFrame(LiveFrame& frame, int32_t n)
{
    DecimateState& s = Decimate();
    if (n == 0) {
        s.prev = frame;
        s.nOut = 1;
        return 1;
    }
    const int32_t c = s.nOut;
    const int32_t t = c / 2 + 2 * c;
    if (c % 2 == 0 && n == t) {
        s.prev = frame;
        s.nOut = c + 1;
        return 1;
    }
    if (c % 2 == 1 && n == t + 1) {
        const LiveFrame in = frame;
        for (int lead = 0; lead < kLeads; ++lead)
            frame.samples[lead] = int16_t((frame.samples[lead] + s.prev.samples[lead]) / 2);
        s.prev = in;
        s.nOut = c + 1;
        return 1;
    }
    s.prev = frame;
    return 0;
}

int DecimateLiveFramePeak(LiveFrame& frame, int32_t n)
{
    PeakState& s = Peak();
    s.history[s.nPos] = frame;
    s.nPos = (s.nPos + 1) % 3;
    bool odd = false;
    if (n == 0) {
        s.nOut = 0;
    } else {
        const int32_t c = s.nOut;
        const int32_t t = c / 2 + 2 * c;
        if (c % 2 == 0 && n == t)
            odd = false;
        else if (c % 2 == 1 && n == t + 1)
            odd = true;
        else
            return 0;
    }
    for (int lead = 0; lead < kLeads; ++lead) {
        int16_t& v = frame.samples[lead];
        if (!odd) {
            const int16_t older = s.history[s.nPos].samples[lead];
            if (std::abs(older) > std::abs(v))
                v = older;
        } else {
            for (int slot = 0; slot < 3; ++slot) {
                const int16_t candidate = s.history[slot].samples[lead];
                if (std::abs(candidate) > std::abs(v))
                    v = candidate;
            }
        }
    }
    s.nOut = n == 0 ? 1 : s.nOut + 1;
    return 1;
}

namespace {

struct PrintResampleState {
    uint8_t latchedPace = 0;
    LiveFrame P;
    LiveFrame X;
    LiveFrame H;
};

PrintResampleState& PrintResample()
{
    static PrintResampleState state;
    return state;
}

int Quarter(int a, int b, int f)
{
    if (f == 1)
        return a + (b - a) / 4;
    if (f == 2)
        return a + (b - a) / 2;
    return a + (3 * (b - a)) / 4;
}

} // namespace

int GetPrintLeadSample(LiveFrame& frame, int32_t n, uint8_t* pace)
{
    PrintResampleState& s = PrintResample();
    const int m = n % 5;
    if (pace) {
        if (n == 0 || m == 2)
            s.latchedPace = *pace;
        if (m == 3 || n == 1)
            *pace |= s.latchedPace;
    }
    if (n == 0) {
        s.P = frame;
        s.X = LiveFrame();
        s.H = LiveFrame();
        return 0;
    }
    int result = 1;
    for (int lead = 0; lead < kLeads; ++lead) {
        const int p = s.P.samples[lead];
        const int f = frame.samples[lead];
        const bool rising = std::abs(f) >= std::abs(p);
        int16_t& h = s.H.samples[lead];
        int16_t& x = s.X.samples[lead];
        switch (m) {
        case 1: {
            const int out = rising ? f : p;
            frame.samples[lead] = int16_t(out);
            s.P.samples[lead] = int16_t(out);
            break;
        }
        case 2:
            h = int16_t(rising ? f : Quarter(p, f, 1));
            s.P.samples[lead] = int16_t(f);
            result = 0;
            break;
        default: {
            const int step = m == 3 ? 1 : m == 4 ? 2 : 3;
            x = int16_t(rising ? Quarter(p, f, step) : p);
            frame.samples[lead] = std::abs(x) > std::abs(h) ? x : h;
            if (m != 0)
                h = int16_t(std::abs(p) > std::abs(f) ? Quarter(p, f, step + 1) : f);
            s.P.samples[lead] = int16_t(f);
            break;
        }
        }
    }
    return result;
}
