// The notify thread's queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "casefetch/Notifier.h"

namespace {

std::atomic<int> g_calls {0};
std::atomic<bool> g_letGo {false};
std::mutex g_heardMutex;
std::vector<int> g_heard;

// The first call takes until the test lets it go.
void Callback(int code, int)
{
    {
        std::lock_guard<std::mutex> lock(g_heardMutex);
        g_heard.push_back(code);
    }
    if (g_calls.fetch_add(1) == 0) {
        while (!g_letGo.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

struct NotifierTest : ::testing::Test {
    void SetUp() override
    {
        g_calls.store(0);
        g_letGo.store(false);
        std::lock_guard<std::mutex> lock(g_heardMutex);
        g_heard.clear();
    }
    // Starts the notifier and waits until its first call holds it.
    void StartHeld(casefetch::CNotifier& notifier)
    {
        notifier.SetCallback(Callback);
        notifier.Start();
        ASSERT_TRUE(notifier.Post(16, 0));
        while (g_calls.load() == 0)
            std::this_thread::yield();
    }
    static std::vector<int> Heard()
    {
        std::lock_guard<std::mutex> lock(g_heardMutex);
        return g_heard;
    }
};

} // namespace

// A worker that posts faster than the host takes its calls filled the queue
// without end; it holds kMostQueued notices, and the notices queued before
// a stop are dropped, not delivered.
TEST_F(NotifierTest, TheQueueIsBoundedAndAStopDropsWhatWasQueued)
{
    casefetch::CNotifier notifier;
    StartHeld(notifier);
    for (size_t i = 0; i < casefetch::CNotifier::kMostQueued; ++i)
        ASSERT_TRUE(notifier.PostNotice(5, 0)) << i;
    EXPECT_FALSE(notifier.PostNotice(5, 0));
    notifier.DropNotices();
    EXPECT_TRUE(notifier.Post(10, 0));
    g_letGo.store(true);
    notifier.Stop();
    EXPECT_EQ(g_calls.load(), 2);
}

// A case stored just before a stop: its 0 and the run's 15 queued behind
// the progress notices, and the stop dropped them all, so the host heard
// nothing of a case it then had. Outcomes are queued past a full queue of
// notices, survive the stop's drop and come in the order posted.
TEST_F(NotifierTest, OutcomesAreNeitherBoundedNorDroppedByAStop)
{
    casefetch::CNotifier notifier;
    StartHeld(notifier);
    for (size_t i = 0; i < casefetch::CNotifier::kMostQueued / 2; ++i)
        ASSERT_TRUE(notifier.PostNotice(11, 50));
    ASSERT_TRUE(notifier.Post(0, 0));
    for (size_t i = 0; i < casefetch::CNotifier::kMostQueued / 2; ++i)
        ASSERT_TRUE(notifier.PostNotice(11, 100));
    EXPECT_FALSE(notifier.PostNotice(11, 100));
    EXPECT_TRUE(notifier.Post(8, 0));
    EXPECT_TRUE(notifier.Post(15, 0));
    notifier.DropNotices();
    // Room for notices again once the queued ones went.
    EXPECT_TRUE(notifier.PostNotice(11, 0));
    notifier.DropNotices();
    EXPECT_TRUE(notifier.Post(10, 0));
    g_letGo.store(true);
    notifier.Stop();
    EXPECT_EQ(Heard(), (std::vector<int> {16, 0, 8, 15, 10}));
}

// A listing and a download share the delivery. The download's worker,
// ending first (a port that would not open), ended the delivery, and the
// listing's later codes, its end among them, were never heard. The
// delivery lasts while any worker holds it.
TEST_F(NotifierTest, TheDeliveryLastsWhileAWorkerHoldsIt)
{
    g_letGo.store(true);
    casefetch::CNotifier notifier;
    notifier.SetCallback(Callback);
    const uint64_t listing = notifier.Start();
    const uint64_t download = notifier.Start();
    ASSERT_NE(listing, 0u);
    ASSERT_NE(download, 0u);
    ASSERT_NE(listing, download);
    EXPECT_TRUE(notifier.Post(1, 0));
    notifier.Release(download);
    notifier.Release(download); // a second release of one hold counts for nothing
    EXPECT_TRUE(notifier.Post(16, 0));
    notifier.Release(listing);
    EXPECT_FALSE(notifier.Post(5, 0));
    notifier.Stop();
    EXPECT_EQ(Heard(), (std::vector<int> {1, 16}));
}

namespace {

casefetch::CNotifier* g_notifier = nullptr;
std::atomic<int> g_startInCallback {-1};

// The first call waits until the test lets it go, then asks for a start.
void StartingCallback(int code, int value)
{
    Callback(code, value);
    if (g_startInCallback.load() == -1)
        g_startInCallback.store(static_cast<int>(g_notifier->Start()));
}

} // namespace

// A host thread's stop let the delivery go before it ended it; a start asked
// in the callback in between took a hold the stop then dropped, and its
// worker ran unheard. Once a stop is decided, a start in the callback is
// refused, and the delivery ends.
TEST_F(NotifierTest, AStartInTheCallbackAfterAStopWasDecidedIsRefused)
{
    casefetch::CNotifier notifier;
    g_notifier = &notifier;
    g_startInCallback.store(-1);
    notifier.SetCallback(StartingCallback);
    ASSERT_NE(notifier.Start(), 0u);
    ASSERT_TRUE(notifier.Post(16, 0));
    while (g_calls.load() == 0)
        std::this_thread::yield();
    std::thread ending = notifier.BeginStop();
    g_letGo.store(true);
    notifier.FinishStop(std::move(ending));
    EXPECT_EQ(g_startInCallback.load(), 0);
    EXPECT_FALSE(notifier.Post(0, 0));
    EXPECT_FALSE(notifier.Running());
    g_notifier = nullptr;
}

// The library's end on the notify thread waited for a start that waited
// for a stop that waited for that thread; a second stop waiting for the
// first kept the end from destroying the condition it waited on. Closed, a
// start or a second stop waiting for a stop gives up at once.
TEST_F(NotifierTest, AStartOrASecondStopWaitingForAStopGivesUpWhenClosed)
{
    casefetch::CNotifier notifier;
    StartHeld(notifier);
    std::thread stopping([&] { notifier.Stop(); }); // waits for the held call
    const auto afterTheStop = [&](auto then) {
        return std::async(std::launch::async, [&notifier, then] {
            // Asked once the stop waits, so it waits for the stop.
            while (notifier.Running())
                std::this_thread::yield();
            return then();
        });
    };
    auto started = afterTheStop([&] { return notifier.Start(); });
    auto stoppedToo = afterTheStop([&] {
        notifier.Stop();
        return true;
    });
    notifier.Close();
    // Generous for a loaded machine; without Close each waits as long as
    // the held call.
    const bool startReturned = started.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    const bool stopReturned = stoppedToo.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    g_letGo.store(true);
    stopping.join();
    EXPECT_TRUE(startReturned);
    EXPECT_TRUE(stopReturned);
    EXPECT_EQ(started.get(), 0u);
}

// The library's end while another thread's stop ends the delivery: closed,
// that stop no longer holds anyone up, but the end itself waits until the
// thread has ended, since the delivery goes with the library.
TEST_F(NotifierTest, TheEndWaitsForTheThreadAnotherStopEnds)
{
    casefetch::CNotifier notifier;
    StartHeld(notifier);
    std::thread stopping([&] { notifier.Stop(); }); // waits for the held call
    while (notifier.Running())
        std::this_thread::yield();
    notifier.Close();
    auto ended = std::async(std::launch::async, [&] { notifier.End(); });
    // An end that does not wait returns at once; one that waits cannot
    // return before the held call does.
    const bool endedEarly = ended.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready;
    g_letGo.store(true);
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    stopping.join();
    EXPECT_FALSE(endedEarly);
    EXPECT_EQ(g_calls.load(), 1);
}
