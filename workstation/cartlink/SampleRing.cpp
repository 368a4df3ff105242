/*
 * Passes slots from one writing thread to one reading thread through a fixed array and two growing
 * counts. Push takes the lock only when the ring looks full; Take and SkipToNewest hold it
 * throughout, so no slot is overwritten while it is being copied.
 */
#include "workstation/cartlink/SampleRing.h"

#include <cstring>

CSampleRing::CSampleRing(int capacity)
    : m_capacity(capacity > 0 ? capacity : 1), m_slots(static_cast<size_t>(m_capacity)),
      m_kinds(static_cast<size_t>(m_capacity))
{
    Reset();
}

void CSampleRing::Reset()
{
    std::lock_guard<std::mutex> lock(m_readLock);
    std::memset(m_slots.data(), 0, m_slots.size() * sizeof(SAMPLE_SLOT));
    std::fill(m_kinds.begin(), m_kinds.end(), 0);
    m_saved.store(0, std::memory_order_release);
    m_taken.store(0, std::memory_order_release);
}

void CSampleRing::Push(const SAMPLE_SLOT& slot, int kind)
{
    const int64_t saved = m_saved.load(std::memory_order_relaxed);
    // The read index only grows, so a stale look can only overstate fullness.
    if (saved - m_taken.load(std::memory_order_acquire) >= m_capacity) {
        std::lock_guard<std::mutex> lock(m_readLock);
        const int64_t taken = m_taken.load(std::memory_order_relaxed);
        // A Take may have made room while this thread waited for the lock, so fullness is tested
        // again. With capacity 4, saved 10 and taken 6, taken becomes 7 and slot 10 % 4 = 2, which
        // held count 6, can be overwritten.
        if (saved - taken >= m_capacity)
            m_taken.store(saved - m_capacity + 1, std::memory_order_release);
    }
    const size_t at = static_cast<size_t>(saved % m_capacity);
    m_slots[at] = slot;
    m_kinds[at] = kind;
    m_saved.store(saved + 1, std::memory_order_release);
}

int CSampleRing::Take(SAMPLE_SLOT* slots, int* kinds, int count)
{
    if (count <= 0 || count > m_capacity)
        return 0;
    std::lock_guard<std::mutex> lock(m_readLock);
    const int64_t taken = m_taken.load(std::memory_order_relaxed);
    const int64_t saved = m_saved.load(std::memory_order_acquire);
    if (saved - taken < count)
        return 0;
    for (int i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>((taken + i) % m_capacity);
        slots[i] = m_slots[at];
        kinds[i] = m_kinds[at];
    }
    m_taken.store(taken + count, std::memory_order_release);
    return count;
}

void CSampleRing::SkipToNewest(int behind)
{
    std::lock_guard<std::mutex> lock(m_readLock);
    // With 5000 saved, 3200 taken and behind 1000, the target is 4000 and 800 slots are skipped; a
    // negative target changes nothing.
    const int64_t target = m_saved.load(std::memory_order_acquire) - behind;
    if (target > m_taken.load(std::memory_order_relaxed))
        m_taken.store(target, std::memory_order_release);
}
