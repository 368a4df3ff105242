#pragma once
// Test support: the streaming half every simulated cart shares: frames made
// from a signal at a given rate, bytes injected between frames, a cut line.

#include <array>
#include <map>

#include "workstation/cartlink/tests/sim/CartSimulator.h"

namespace cartsim {

// The frames a cart streams.
struct StreamPlan {
    int framesPerSecond = 1000; // 0: as fast as the line takes them
    int64_t frameLimit = -1;    // frames to send before falling silent; -1 without end
    int startDelay_ms = 0;      // time from the start command to the first frame
    // Raw values of frame k (8 or 14 of them); empty: a ramp through every 12-bit value.
    std::function<void(int64_t frame, int* values)> signal;
};

using RawFrame = std::array<int, 14>;

class CStreamingSide : public ICartSide {
public:
    void SetPlan(const StreamPlan& plan) { m_plan = plan; }
    // Sends bytes before the next frame (or at once when not streaming).
    void Inject(const Bytes& bytes) { m_inject.insert(m_inject.end(), bytes.begin(), bytes.end()); }
    // Sends bytes right before frame k.
    void InjectAt(int64_t frame, const Bytes& bytes) { m_injectAt[frame] = bytes; }
    // A cut line: nothing goes out while paused, and the frames are not made up later.
    void Pause(bool paused) { m_paused = paused; }
    bool Streaming() const { return m_streaming; }
    int64_t FramesSent() const { return m_sent; }
    const std::vector<RawFrame>& SentFrames() const { return m_frames; }

    void OnTick(Clock::time_point now, CLineOut& out) override;

protected:
    void StartStreaming();
    void StopStreaming() { m_streaming = false; }
    virtual Bytes EncodeFrame(int64_t frame, const int* values) = 0;

private:
    StreamPlan m_plan;
    Bytes m_inject;
    std::map<int64_t, Bytes> m_injectAt;
    bool m_paused = false;
    bool m_streaming = false;
    bool m_clockSet = false;
    Clock::time_point m_base;
    int64_t m_sent = 0;
    std::vector<RawFrame> m_frames;
};

// The default signal: frame k, channel c runs through every 12-bit value.
void RampSignal(int64_t frame, int* values);

} // namespace cartsim
