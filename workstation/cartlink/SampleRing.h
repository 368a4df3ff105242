#pragma once
// The ring of decoded packets between the link's read thread (the only
// producer) and the acquisition thread (the only consumer).
//
// Rules of the ring:
// 1. Both indexes count slots from the start and never go back; a slot lives
//    at count modulo capacity.
// 2. The producer writes a slot, then publishes the save index (release);
//    the consumer loads it (acquire) before it reads slots, so it never sees
//    an index ahead of its data.
// 3. The read index moves under a small lock: the consumer's advance, the
//    producer dropping the oldest slot of a full ring and the resync's skip
//    can never undo each other.
// 4. A full ring drops its oldest unread slot; frames always leave the ring
//    in the order they entered it.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// One decoded packet of a packet cart; fields the packet kind does not set are 0.
struct SAMPLE_SLOT {
    int16_t samples[18];
    int32_t fill;     // 1 for test-signal slots handed out in place of missing data
    uint8_t pace;     // B1
    uint8_t sequence; // not set on this path
    uint8_t status;   // B2: the cart's power index
    int32_t leadOff;  // B0, B3
    int32_t overload; // B4
};

class CSampleRing {
public:
    explicit CSampleRing(int capacity);
    CSampleRing(const CSampleRing&) = delete;
    CSampleRing& operator=(const CSampleRing&) = delete;

    // Empties the ring and zeroes every slot; no thread may use it meanwhile.
    void Reset();
    int Capacity() const { return m_capacity; }
    int64_t Saved() const { return m_saved.load(std::memory_order_acquire); }
    int64_t Taken() const { return m_taken.load(std::memory_order_acquire); }
    bool Full() const { return Saved() - Taken() >= m_capacity; }

    // Producer: stores a slot with its packet kind; a full ring first loses its
    // oldest unread slot.
    void Push(const SAMPLE_SLOT& slot, int kind);
    // Consumer: copies `count` slots in ring order and takes them.
    // Results: count, or 0 when fewer are unread (nothing is taken then).
    int Take(SAMPLE_SLOT* slots, int* kinds, int count);
    // Moves the read index to `behind` slots before the newest one; it never
    // moves backwards, so no frame is delivered twice.
    void SkipToNewest(int behind);

private:
    const int m_capacity;
    std::vector<SAMPLE_SLOT> m_slots;
    std::vector<int32_t> m_kinds;
    std::atomic<int64_t> m_saved {0};
    std::atomic<int64_t> m_taken {0};
    std::mutex m_readLock;
};
