/*
 * Passes frames from a writer to a reader through a locked ring, and thins 1000 frames a second to
 * 400. One ring slot stays empty, so equal indices mean there is nothing to read. Both decimators
 * pick the same frame numbers; one averages two frames, the other keeps the larger magnitude. Each
 * holds its memory in a single state for all callers, so it can follow one stream at a time,
 * counted up from n = 0.
 */
#include "cart/acquisition/LiveSampleRing.h"

#include "cart/printer/PrintResampler.h"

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
    // With nWrite 5 and nRead 6 the ring is full at 511 frames: nRead moves to 7, gap[7] is set,
    // and slot 6 becomes the empty one.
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

int DecimateLiveFrame(LiveFrame& frame, int32_t n)
{
    DecimateState& s = Decimate();
    if (n == 0) {
        s.prev = frame;
        s.nOut = 1;
        return 1;
    }
    const int32_t c = s.nOut;
    // After c outputs the next is due at 2.5 * c rounded down: c = 0, 1, 2, 3 give 0, 2, 5, 7, and
    // an odd one waits for t + 1 to have both frames. The match is exact, so n must not skip a
    // value.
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
            // nPos has moved past the newest frame, so it points at the oldest of the three, frame
            // n - 2.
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

int GetPrintLeadSample(LiveFrame& frame, int32_t n, uint8_t* pace)
{
    return GetPrintLeadSample(frame.samples, n, pace);
}
