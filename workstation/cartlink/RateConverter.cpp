/*
 * Turns cart packets into 1000-Hz frames using integer positions, so no timing error builds up.
 * ResampleFrame stores a packet and moves the due mark; the caller must then empty TakeFrame
 * before feeding the next packet, because the history holds just three packets.
 */
#include "workstation/cartlink/RateConverter.h"

#include <cmath>
#include <cstring>
#include <numeric>

int CRateConverter::Reset(int rate_Hz)
{
    m_rate = (rate_Hz >= kMinRate_Hz && rate_Hz <= kMaxRate_Hz) ? rate_Hz : kDefaultRate_Hz;
    const int g = std::gcd(m_rate, 1000);
    m_slotsPerPacket = 1000 / g;
    m_slotsPerFrame = m_rate / g;
    m_packets = 0;
    m_nextFrame = 0;
    m_dueEnd = 0;
    std::memset(m_history, 0, sizeof m_history);
    return m_rate;
}

int CRateConverter::ResampleFrame(const int16_t samples[18])
{
    const int64_t k = m_packets++;
    std::memcpy(m_history[k % 3], samples, sizeof m_history[0]);
    const int64_t before = m_dueEnd;
    // At 400 Hz packet 0 makes no frame due, packet 1 makes two and packet 2 three, as the mark
    // goes 0, 2, 5.
    m_dueEnd = k * 1000 / m_rate;
    return static_cast<int>(m_dueEnd - before);
}

bool CRateConverter::TakeFrame(int16_t out[18])
{
    if (m_nextFrame >= m_dueEnd)
        return false;
    const int64_t j = m_nextFrame++;
    const int64_t newest = m_packets - 1;
    if (m_rate >= 1000) {
        std::memcpy(out, m_history[newest % 3], sizeof m_history[0]);
        return true;
    }
    // Frame 4 at 400 Hz: slot 8 is packet 1 plus 3 of 5 slots, so samples 100 and 200 give 100 +
    // 60 = 160.
    const int64_t slot = j * m_slotsPerFrame;
    const int64_t k0 = slot / m_slotsPerPacket;
    const int64_t m = slot % m_slotsPerPacket;
    const int16_t* previous = m_history[k0 % 3];
    if (m == 0 || k0 + 1 > newest) {
        std::memcpy(out, previous, sizeof m_history[0]);
        return true;
    }
    const int16_t* current = m_history[(k0 + 1) % 3];
    for (int c = 0; c < 18; ++c) {
        const double step = static_cast<double>(current[c] - previous[c]) / static_cast<double>(m_slotsPerPacket);
        out[c] = static_cast<int16_t>(previous[c] + static_cast<int>(std::trunc(static_cast<double>(m) * step)));
    }
    return true;
}
