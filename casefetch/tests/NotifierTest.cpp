// The notify thread's queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "casefetch/Notifier.h"

namespace {

std::atomic<int> g_calls {0};
std::atomic<bool> g_letGo {false};

// The first call takes until the test lets it go.
void Callback(int, int)
{
    if (g_calls.fetch_add(1) == 0) {
        while (!g_letGo.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

// A worker that posts faster than the host takes its calls filled the queue
// without end; it holds kMostQueued codes, and what was queued before a
// stop is dropped, not delivered.
TEST(Notifier, TheQueueIsBoundedAndAStopDropsWhatWasQueued)
{
    g_calls.store(0);
    g_letGo.store(false);
    casefetch::CNotifier notifier;
    notifier.SetCallback(Callback);
    notifier.Start();
    ASSERT_TRUE(notifier.Post(5, 0));
    while (g_calls.load() == 0)
        std::this_thread::yield();
    for (size_t i = 0; i < casefetch::CNotifier::kMostQueued; ++i)
        ASSERT_TRUE(notifier.Post(5, 0)) << i;
    EXPECT_FALSE(notifier.Post(5, 0));
    notifier.DropQueued();
    EXPECT_TRUE(notifier.Post(10, 0));
    g_letGo.store(true);
    notifier.Stop();
    EXPECT_EQ(g_calls.load(), 2);
}
