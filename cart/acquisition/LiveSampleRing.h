// The ring of live frames that the sampling thread fills for the sync
// senders, and the decimators that bring 1000 frames a second to the
// link's 400.
//
// Rules:
// 1. One writer (the sampling thread) and one reader (the sync sender);
//    a slot and its index move together under the lock, so a reader never
//    sees half a frame.
// 2. The writer never waits for the reader: when the ring is full the
//    oldest unread frame is dropped, counted in nDropped, and the next frame
//    the reader gets carries the gap mark, so the far side can show the
//    break instead of joining two stretches of signal.
#pragma once

#include "cart/acquisition/SignalStages.h"

#include <cstdint>
#include <mutex>

inline constexpr int kLiveRingFrames = 512;

struct LiveSampleRing {
    LiveFrame frames[kLiveRingFrames];
    uint8_t pace[kLiveRingFrames] = {};
    uint16_t leadOff[kLiveRingFrames] = {};
    uint16_t overload[kLiveRingFrames] = {};
    uint8_t gap[kLiveRingFrames] = {}; // 1: frames were dropped before this one
    int32_t nWrite = 0;
    int32_t nRead = 0;
    int32_t bStreaming = 0;
    int32_t bFullRate = 0;
    int64_t nDropped = 0;
    bool pendingGap = false;
    std::mutex lock;

    void Start();
    void Write(const LiveFrame& frame, uint8_t paceByte, uint16_t leadOffWord, uint16_t overloadWord);
    // Results: true with one frame copied out; false when empty.
    bool Read(LiveFrame& frame, uint8_t& paceByte, uint16_t& leadOffWord, uint16_t& overloadWord, bool& gapMark);
};

extern LiveSampleRing g_LiveSampleRing;

// 2 of 5 frames: 0, avg(2, 3), 5, avg(7, 8), ... Results: 1 keep, 0 drop.
int DecimateLiveFrame(LiveFrame& frame, int32_t n);
// 2 of 5 frames keeping the larger magnitude of the neighbours.
int DecimateLiveFramePeak(LiveFrame& frame, int32_t n);
// Forgets the frames both decimators remember, so that a recording reduced
// from its start gives the same frames whatever was reduced before it.
void ResetLiveDecimators();

// The thermal printer's 5-to-4 resampler: keeps four of every five frames,
// interpolated, unless a neighbouring real sample has the larger magnitude,
// so narrow peaks survive. n: the frame's index in the print job; pace,
// when given, is carried from a skipped frame to the next printed one.
// Results: 1 print the frame; 0 skip it.
int GetPrintLeadSample(LiveFrame& frame, int32_t n, uint8_t* pace = nullptr);
