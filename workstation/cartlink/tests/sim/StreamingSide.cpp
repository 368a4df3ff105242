/*
 * Sends frames at the planned rate by working out on each tick how many are due since m_base and
 * not yet sent. StartStreaming only resets the counts and the clock; the first tick after it sets
 * m_base.
 */
#include "workstation/cartlink/tests/sim/StreamingSide.h"

namespace cartsim {

void RampSignal(int64_t frame, int* values)
{
    // Frame 1, channel 2 gives 37 + 1034 + 100 = 1171.
    for (int c = 0; c < 14; ++c)
        values[c] = static_cast<int>((frame * 37 + c * 517 + 100) % 4096);
}

void CStreamingSide::StartStreaming()
{
    m_streaming = true;
    m_clockSet = false;
    m_sent = 0;
    m_frames.clear();
}

void CStreamingSide::OnTick(Clock::time_point now, CLineOut& out)
{
    if (!m_inject.empty()) {
        out.Send(m_inject);
        m_inject.clear();
    }
    if (!m_streaming)
        return;
    const auto sentTime =
        std::chrono::microseconds(m_plan.framesPerSecond > 0 ? m_sent * 1000000 / m_plan.framesPerSecond : 0);
    if (!m_clockSet) {
        m_base = now + std::chrono::milliseconds(m_plan.startDelay_ms);
        m_clockSet = true;
    } else if (m_paused) {
        m_base = now - sentTime; // a pause is not made up with a burst
    }
    if (m_paused || now < m_base)
        return;
    int64_t due;
    if (m_plan.framesPerSecond > 0) {
        const int64_t elapsed_us = std::chrono::duration_cast<std::chrono::microseconds>(now - m_base).count();
        // At 1000 frames a second, 250 ms after m_base with 240 sent, 10 are due.
        due = elapsed_us * m_plan.framesPerSecond / 1000000 - m_sent;
    } else {
        due = 250;
    }
    // A late tick sends at most 500; at a set rate the rest stays due, as m_sent counts sent
    // frames only.
    if (due > 500)
        due = 500;
    for (int64_t i = 0; i < due; ++i) {
        if (m_plan.frameLimit >= 0 && m_sent >= m_plan.frameLimit)
            break;
        RawFrame values {};
        if (m_plan.signal)
            m_plan.signal(m_sent, values.data());
        else
            RampSignal(m_sent, values.data());
        auto extra = m_injectAt.find(m_sent);
        if (extra != m_injectAt.end()) {
            out.Send(extra->second);
            // Erased once sent, so a restarted stream does not repeat it.
            m_injectAt.erase(extra);
        }
        out.Send(EncodeFrame(m_sent, values.data()));
        m_frames.push_back(values);
        ++m_sent;
    }
}

} // namespace cartsim
