// The sample ring on its own: a full ring loses its oldest slots, never the
// order; the resync's skip never goes back; one producer and one consumer
// on two threads see every slot once, in order.

#include "workstation/cartlink/SampleRing.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The number goes into two fields. The tests read back leadOff, which holds it whole; samples[0]
// keeps only its low 15 bits.
SAMPLE_SLOT Numbered(int64_t n)
{
    SAMPLE_SLOT slot {};
    // The mask keeps the value within int16_t and never negative: 40000 becomes 7232.
    slot.samples[0] = static_cast<int16_t>(n & 0x7FFF);
    slot.leadOff = static_cast<int32_t>(n);
    return slot;
}

TEST(SampleRing, AFullRingDropsItsOldestSlotsAndKeepsTheOrder)
{
    CSampleRing ring(100);
    for (int n = 0; n < 250; ++n)
        ring.Push(Numbered(n), 0xA0);
    // Saved counts dropped slots too, so 250 pushes into 100 places leave Taken at 150, the number
    // of the first slot read.
    EXPECT_EQ(ring.Saved(), 250);
    EXPECT_EQ(ring.Saved() - ring.Taken(), 100);
    std::vector<int32_t> got;
    SAMPLE_SLOT slots[10];
    int kinds[10];
    while (ring.Take(slots, kinds, 10) == 10)
        for (const SAMPLE_SLOT& s : slots)
            got.push_back(s.leadOff);
    ASSERT_EQ(got.size(), 100u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], static_cast<int32_t>(150 + i));
    EXPECT_EQ(ring.Take(slots, kinds, 10), 0);
}

TEST(SampleRing, SkippingToTheNewestNeverGoesBack)
{
    CSampleRing ring(2000);
    for (int n = 0; n < 1500; ++n)
        ring.Push(Numbered(n), 0xA0);
    // Leaves the newest 1000 of 1500 slots unread, so reading resumes at 500.
    ring.SkipToNewest(1000);
    EXPECT_EQ(ring.Taken(), 500);
    SAMPLE_SLOT slots[10];
    int kinds[10];
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(ring.Take(slots, kinds, 10), 10);
    EXPECT_EQ(ring.Taken(), 1500);
    ring.SkipToNewest(1000); // the consumer is ahead of that already
    EXPECT_EQ(ring.Taken(), 1500);
    ring.Reset();
    EXPECT_EQ(ring.Saved(), 0);
    EXPECT_EQ(ring.Taken(), 0);
}

TEST(SampleRing, ProducerAndConsumerOnTwoThreads)
{
    CSampleRing ring(512);
    constexpr int64_t kSlots = 300000;
    std::thread producer([&] {
        for (int64_t n = 0; n < kSlots; ++n) {
            // Waiting while the ring is full keeps Push from dropping slots, so the consumer can
            // expect each number exactly.
            while (ring.Full())
                std::this_thread::yield();
            ring.Push(Numbered(n), static_cast<int>(n % 7));
        }
    });
    int64_t expected = 0;
    SAMPLE_SLOT slots[10];
    int kinds[10];
    // Slots are taken ten at a time, so a remainder below ten would never be reached; 300000
    // leaves none.
    while (expected < kSlots - kSlots % 10) {
        if (ring.Take(slots, kinds, 10) != 10)
            continue;
        for (int i = 0; i < 10; ++i, ++expected) {
            ASSERT_EQ(slots[i].leadOff, static_cast<int32_t>(expected));
            ASSERT_EQ(kinds[i], static_cast<int>(expected % 7));
        }
    }
    producer.join();
}

TEST(SampleRing, AnOverrunningProducerNeverHandsOutOfOrderSlots)
{
    CSampleRing ring(64);
    constexpr int64_t kSlots = 200000;
    std::thread producer([&] {
        for (int64_t n = 0; n < kSlots; ++n)
            ring.Push(Numbered(n), 0xA0);
    });
    int64_t last = -1;
    SAMPLE_SLOT slots[10];
    int kinds[10];
    while (last < kSlots - 20) {
        if (ring.Take(slots, kinds, 10) != 10) {
            // Once all pushes are counted no new slot can come, so a short take ends the loop
            // instead of retrying forever.
            if (ring.Saved() == kSlots)
                break;
            continue;
        }
        for (const SAMPLE_SLOT& s : slots) {
            // Gaps are allowed because this producer never waits; a repeated or older slot fails.
            ASSERT_GT(s.leadOff, last);
            last = s.leadOff;
        }
    }
    producer.join();
}

} // namespace
