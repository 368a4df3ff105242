#pragma once
// Converts the sync-stream cart's frames, at the rate it reports, into the
// 1000 frames per second of the raw files.
//
// Frame j of the output lies at j ms; cart packet k at k / R s. On a common
// grid of R × 1000 / g slots per second (g = gcd(R, 1000)), packet k sits at
// slot k × F (F = 1000 / g) and frame j at slot j × R / g; a slot between two
// packets takes previous + trunc(m × (current − previous) / F) for its offset m.
// After packet k the frames before floor(k × 1000 / R) are due. Only the last
// three packets are needed, so memory stays constant however long the
// recording; counters are 64-bit. For R of 1000 and more a packet yields at
// most one frame, the packet itself.

#include <cstdint>

class CRateConverter {
public:
    static constexpr int kDefaultRate_Hz = 400;
    static constexpr int kMinRate_Hz = 100;
    static constexpr int kMaxRate_Hz = 2000;

    // Starts over at the rate. Results: the rate used; a rate outside 100 to
    // 2000 Hz is not trusted and 400 Hz is used instead.
    int Reset(int rate_Hz);
    int Rate() const { return m_rate; }
    // Feeds one cart packet (18 samples). Results: the 1000-Hz frames now due;
    // take them with TakeFrame, in order.
    int ResampleFrame(const int16_t samples[18]);
    // Results: false when no frame is due.
    bool TakeFrame(int16_t out[18]);

private:
    int m_rate = kDefaultRate_Hz;
    int64_t m_slotsPerPacket = 1;  // F
    int64_t m_slotsPerFrame = 1;   // R / g
    int64_t m_packets = 0;         // packets fed (m_nResampleIn)
    int64_t m_nextFrame = 0;       // the next output frame j
    int64_t m_dueEnd = 0;          // frames before this one are due
    int16_t m_history[3][18] = {}; // packets k-2, k-1, k at [k % 3]
};
