/*
 * Checks the two reset modes of CSyncEvent and a wake-up across threads, then uses an event to
 * wait for CPeriodicTimer's ticks.
 */
#include "platform/SyncEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/PeriodicTimer.h"

TEST(SyncEvent, ManualResetStaysSetAutoResetServesOneWait)
{
    CSyncEvent manual(true);
    EXPECT_FALSE(manual.Wait(1));
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.IsSet());
    manual.Reset();
    EXPECT_FALSE(manual.IsSet());

    CSyncEvent automatic(false);
    automatic.Set();
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.Wait(0));
}

TEST(SyncEvent, WakesAWaiterOnAnotherThread)
{
    CSyncEvent ev(false);
    std::thread t([&] { ev.Set(); });
    // Passes in either order: a Set that comes before the Wait is kept for it.
    EXPECT_TRUE(ev.Wait(5000));
    t.join();
}

TEST(PeriodicTimer, TicksUntilStopped)
{
    CPeriodicTimer timer;
    EXPECT_FALSE(timer.Start(0, [] {}));
    std::atomic<int> ticks {0};
    CSyncEvent tenth(true);
    ASSERT_TRUE(timer.Start(1, [&] {
        if (++ticks == 10)
            tenth.Set();
    }));
    EXPECT_TRUE(tenth.Wait(5000));
    // The callback refers to ticks and tenth, which are destroyed before timer, so ticking must
    // end here.
    timer.Stop();
    int after = ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks, after);
    EXPECT_FALSE(timer.IsRunning());
}
