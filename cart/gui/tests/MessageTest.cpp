/*
 * Tests how messages, timers and paint requests reach window procedures, and in what order they
 * take turns. Each test creates windows on its own thread, runs a loop there and lets the
 * procedures note what they saw in one shared record, which the test checks after the loop has
 * ended. A loop ends only when a procedure calls PostQuitMessage, so the procedures that wait for
 * a certain paint or tick also carry a limit that turns a starved window into a failure instead of
 * an endless run.
 */
#include "cart/gui/tests/GuiFixture.h"
#include "cart/gui/WindowManager.h"

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr UINT kCount = MSG_USER + 10;
constexpr UINT kAdd = MSG_USER + 11;
constexpr UINT kWhere = MSG_USER + 12;
constexpr UINT kBlock = MSG_USER + 13;

// What the procedures note down during one test. The key of byThread varies: a poster's number in
// MainProc, a fixed number in the paint and timer tests, a scan code in the key test.
struct Received {
    std::map<WPARAM, std::vector<LPARAM>> byThread;
    std::thread::id procThread;
    // Also used as the count of the lower window's paints in the test with two windows.
    int timerTicks = 0;
    int paints = 0;
    // Has to be set before the loop runs: the default is the clock's epoch, which would count as
    // already past.
    std::chrono::steady_clock::time_point giveUp;
};
// Window procedures are plain functions without access to the fixture, so they reach the record
// through this pointer. SetUp aims it at the running test's member, and it is valid only during
// that test.
Received* g_received = nullptr;

LRESULT MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kCount:
        g_received->byThread[wParam].push_back(lParam);
        g_received->procThread = std::this_thread::get_id();
        return 0;
    case kAdd:
        g_received->procThread = std::this_thread::get_id();
        return static_cast<LRESULT>(wParam) + lParam;
    case MSG_TIMER:
        // wParam carries the timer's id. The third tick stops the timer and ends the loop but
        // leaves the window in place, so the test itself destroys it.
        if (++g_received->timerTicks == 3) {
            KillTimer(hwnd, static_cast<int>(wParam));
            PostQuitMessage(hwnd);
        }
        return 0;
    case MSG_CLOSE:
        DestroyMainWindow(hwnd);
        PostQuitMessage(hwnd);
        return 0;
    default:
        return DefaultMainWinProc(hwnd, message, wParam, lParam);
    }
}

// Runs the main window's own loop until it quits.
void RunLoop(HWND hwnd)
{
    MSG msg;
    // GetMessage returns zero once the window's quit request is seen. This must run on the thread
    // that created the window.
    while (GetMessage(&msg, hwnd)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

class MessageTest : public GuiFixture {
protected:
    void SetUp() override
    {
        // The base starts the toolkit; the override would otherwise replace that step and no
        // window could be made.
        GuiFixture::SetUp();
        g_received = &m_received;
    }
    // The test framework builds a new fixture for each test, so counts start from zero.
    Received m_received;
};

TEST_F(MessageTest, PostsFromManyThreadsArriveInOrderOnTheWindowsThread)
{
    HWND main = MakeMainWindow(0, 0, 200, 100, PIXEL_black, MainProc);
    ASSERT_NE(main, HWND_INVALID);
    constexpr int kThreads = 6, kEach = 200;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([main, t] {
            for (int i = 0; i < kEach; ++i)
                ASSERT_EQ(PostMessage(main, kCount, static_cast<WPARAM>(t), i), 0);
        });
    // This thread is busy in RunLoop, so another one waits for the posters. MSG_CLOSE is posted
    // only after they have finished and thus stands behind their 6 * 200 = 1200 messages.
    std::thread closer([&] {
        for (auto& p : posters)
            p.join();
        PostMessage(main, MSG_CLOSE, 0, 0);
    });
    RunLoop(main);
    closer.join();
    EXPECT_EQ(m_received.procThread, std::this_thread::get_id());
    ASSERT_EQ(m_received.byThread.size(), static_cast<size_t>(kThreads));
    for (auto& [thread, values] : m_received.byThread) {
        ASSERT_EQ(values.size(), static_cast<size_t>(kEach)) << thread;
        // Only the order within one poster is fixed; messages of different posters may interleave
        // freely.
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(values[static_cast<size_t>(i)], i);
    }
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(PostMessage(main, kCount, 0, 0), -1) << "a gone window takes no messages";
}

TEST_F(MessageTest, SendFromAnotherThreadRunsOnTheWindowsThreadAndWaits)
{
    HWND main = MakeMainWindow(0, 0, 200, 100, PIXEL_black, MainProc);
    std::atomic<LRESULT> sum {0};
    std::thread sender([&] {
        // MainProc returns 40 + 2 = 42 on the main thread, and the send hands it back here. The
        // close is posted only after that.
        sum = SendMessage(main, kAdd, 40, 2);
        PostMessage(main, MSG_CLOSE, 0, 0);
    });
    // The loop must run before the join: the sender waits for this thread to handle its message,
    // so joining first would block both.
    RunLoop(main);
    sender.join();
    EXPECT_EQ(sum.load(), 42);
    EXPECT_EQ(m_received.procThread, std::this_thread::get_id());
}

TEST_F(MessageTest, SendToAWindowDestroyedMeanwhileReturns)
{
    HWND main = MakeMainWindow(0, 0, 200, 100, PIXEL_black, MainProc);
    std::atomic<bool> returned {false};
    std::thread sender([&] {
        SendMessage(main, kAdd, 1, 1); // never handled: the window goes first
        returned = true;
    });
    // Give the send time to queue, then destroy without running the loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    DestroyMainWindow(main);
    // If the send kept waiting, the test would hang here rather than fail at the next line.
    sender.join();
    EXPECT_TRUE(returned);
}

TEST_F(MessageTest, TimerTicksUntilKilled)
{
    HWND main = MakeMainWindow(0, 0, 200, 100, PIXEL_black, MainProc);
    ASSERT_TRUE(SetTimer(main, 5, 1));
    EXPECT_FALSE(SetTimer(main, 5, 1)) << "an id is set once";
    RunLoop(main);
    EXPECT_EQ(m_received.timerTicks, 3);
    // MainProc already stopped the timer at its third tick, so there is nothing left to kill.
    EXPECT_FALSE(KillTimer(main, 5));
    DestroyMainWindow(main);
}

// A slow machine: each tick's work outlasts the timer's interval, so a tick
// is always waiting. The window must still paint.
TEST_F(MessageTest, ATimerSlowerThanItsIntervalLeavesRoomToPaint)
{
    struct Slow {
        static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l)
        {
            if (m == MSG_TIMER) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                const int ticks = ++g_received->timerTicks;
                // Asks for a paint at tick 2, while the next tick falls due during this very
                // handler. The paint should come first and note 2; if a tick went ahead of it, it
                // would note 3 or more.
                if (ticks == 2)
                    InvalidateRect(h, nullptr, FALSE);
                if (ticks == 40) { // no paint came: end the loop to fail
                    KillTimer(h, static_cast<int>(w));
                    PostQuitMessage(h);
                }
                return 0;
            }
            if (m == MSG_PAINT) {
                HDC dc = BeginPaint(h);
                EndPaint(h, dc);
                // A paint before tick 2 is not the requested one and is not recorded.
                if (g_received->timerTicks >= 2) {
                    g_received->byThread[0].push_back(g_received->timerTicks);
                    KillTimer(h, 7);
                    PostQuitMessage(h);
                }
                return 0;
            }
            return DefaultMainWinProc(h, m, w, l);
        }
    };
    HWND main = MakeMainWindow(0, 0, 100, 100, PIXEL_black, Slow::Proc);
    ProcessPendingMessages(); // the first paint
    ASSERT_TRUE(SetTimer(main, 7, 1));
    RunLoop(main);
    ASSERT_EQ(m_received.byThread[0].size(), 1u) << "never painted while the timer ran";
    EXPECT_EQ(m_received.byThread[0][0], 2) << "painted only after more ticks";
    DestroyMainWindow(main);
}

// Live waves under a dialog: the lower window asks for paint again as soon
// as it has painted. The dialog above must still paint.
TEST_F(MessageTest, AWindowInvalidatedAsFastAsItPaintsLeavesTheOthersRoomToPaint)
{
    struct Windows {
        static LRESULT Lower(HWND h, UINT m, WPARAM w, LPARAM l)
        {
            if (m == MSG_PAINT) {
                HDC dc = BeginPaint(h);
                EndPaint(h, dc);
                // Counts this window's paints. Each one but the 40th immediately requests another,
                // so there is always a competitor for the upper window.
                if (++g_received->timerTicks == 40) // the upper one never painted: end to fail
                    PostQuitMessage(h);
                else
                    InvalidateRect(h, nullptr, FALSE);
                return 0;
            }
            return DefaultMainWinProc(h, m, w, l);
        }
        static LRESULT Upper(HWND h, UINT m, WPARAM w, LPARAM l)
        {
            if (m == MSG_PAINT) {
                HDC dc = BeginPaint(h);
                EndPaint(h, dc);
                // Notes how many times the lower window painted first: 0, 1 or 2 is accepted.
                g_received->byThread[1].push_back(g_received->timerTicks);
                PostQuitMessage(h);
                return 0;
            }
            return DefaultMainWinProc(h, m, w, l);
        }
    };
    // Pending messages are not processed here, unlike in other tests, so that both windows still
    // await their first paint when the loop starts.
    HWND lower = MakeMainWindow(0, 0, 200, 100, PIXEL_black, Windows::Lower);
    HWND upper = MakeMainWindow(20, 20, 100, 50, PIXEL_black, Windows::Upper);
    RunLoop(upper);
    ASSERT_EQ(m_received.byThread[1].size(), 1u) << "the upper window never painted";
    EXPECT_LE(m_received.byThread[1][0], 2) << "painted only after the lower one painted again and again";
    DestroyMainWindow(upper);
    DestroyMainWindow(lower);
}

// Live waves: the window asks to paint again from its own paint (as the
// acquisition screen does on every frame), each paint taking 2 ms. Its
// 10-ms timer must still tick, and painting must go on between the ticks.
// What went wrong: timers came only when no window waited to paint, so the
// ticks stopped for good.
TEST_F(MessageTest, AWindowThatPaintsAgainFromItsPaintStillGetsItsTimerTicks)
{
    struct Busy {
        static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l)
        {
            if (m == MSG_PAINT) {
                HDC dc = BeginPaint(h);
                EndPaint(h, dc);
                ++g_received->paints;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                InvalidateRect(h, nullptr, FALSE);
                // A deadline rather than a paint count, because the number of paints before a tick
                // depends on the machine's speed.
                if (std::chrono::steady_clock::now() > g_received->giveUp) { // no tick came: end to fail
                    KillTimer(h, 9);
                    PostQuitMessage(h);
                }
                return 0;
            }
            if (m == MSG_TIMER) {
                // Stores the paint total at each tick. Totals such as 3, 8, 12 pass; 3, 3, 8 would
                // mean that two ticks came with no paint between them.
                g_received->byThread[9].push_back(g_received->paints);
                if (++g_received->timerTicks == 3) {
                    KillTimer(h, static_cast<int>(w));
                    PostQuitMessage(h);
                }
                return 0;
            }
            return DefaultMainWinProc(h, m, w, l);
        }
    };
    HWND main = MakeMainWindow(0, 0, 100, 100, PIXEL_black, Busy::Proc);
    m_received.giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    ASSERT_TRUE(SetTimer(main, 9, 1));
    RunLoop(main);
    EXPECT_EQ(m_received.timerTicks, 3) << "the timer stopped after " << m_received.paints << " paints";
    const std::vector<LPARAM>& paintsAtTick = m_received.byThread[9];
    for (size_t t = 1; t < paintsAtTick.size(); ++t)
        EXPECT_GT(paintsAtTick[t], paintsAtTick[t - 1]) << "no paint between ticks " << t << " and " << t + 1;
    DestroyMainWindow(main);
}

// A parent's paint covers its children's places: asked to paint after its
// child, the parent still paints first, and the child once after it.
TEST_F(MessageTest, AParentAskedToPaintAfterItsChildPaintsBeforeIt)
{
    HWND main = MakeMainWindow(0, 0, 200, 100);
    HWND child = CreateWindow(CTRL_STATIC, "x", WS_VISIBLE, 1, 10, 10, 50, 20, main, 0);
    // Clears the first paints, so that only the two requests below are waiting.
    ProcessPendingMessages();
    InvalidateRect(child, nullptr, FALSE);
    InvalidateRect(main, nullptr, FALSE);
    CWindowManager& wm = CWindowManager::Instance();
    std::vector<HWND> order;
    // Two paints are expected; the extra rounds let a repeated paint show up in the order, while
    // the limit keeps endless repaints from hanging the test.
    for (int i = 0; i < 4; ++i) {
        HWND next;
        {
            // Held only while asking for the next window. It is released before the dispatch, so
            // the window procedure runs without it.
            std::lock_guard<std::recursive_mutex> lock(wm.Lock());
            next = wm.NextToPaint(wm.QueueOfThisThread().get());
        }
        if (!next)
            break;
        order.push_back(next);
        // Dispatches the paint by hand in place of a message loop, so the test sees each choice of
        // window.
        MSG paint {next, MSG_PAINT, 0, 0};
        DispatchMessage(&paint);
    }
    EXPECT_EQ(order, (std::vector<HWND> {main, child}));
    DestroyMainWindow(main);
}

TEST_F(MessageTest, KeysPostedToTheDesktopReachTheActiveWindowsFocus)
{
    struct Seen {
        static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l)
        {
            if (m == MSG_KEYUP) {
                // Keyed by scan code, with lParam stored whole so the test can check that it
                // arrives unchanged.
                g_received->byThread[w].push_back(l);
                if (w == SCANCODE_ESCAPE)
                    PostQuitMessage(h);
                return 0;
            }
            return DefaultMainWinProc(h, m, w, l);
        }
    };
    // Both windows cover the same area, and the one created last is expected to be active.
    HWND lower = MakeMainWindow(0, 0, 100, 100, PIXEL_black, Seen::Proc);
    HWND upper = MakeMainWindow(0, 0, 100, 100, PIXEL_black, Seen::Proc);
    EXPECT_EQ(GetActiveWindow(), upper);
    PostMessage(HWND_DESKTOP, MSG_KEYUP, SCANCODE_1, static_cast<LPARAM>(0x88000000));
    // Posted last: its handler ends the loop, so the first key must have been delivered by then.
    PostMessage(HWND_DESKTOP, MSG_KEYUP, SCANCODE_ESCAPE, 0);
    RunLoop(upper);
    ASSERT_EQ(m_received.byThread[SCANCODE_1].size(), 1u);
    EXPECT_EQ(m_received.byThread[SCANCODE_1][0], static_cast<LPARAM>(0x88000000));
    // A disabled window (the owner of a modal dialog) is not active.
    EnableWindow(upper, FALSE);
    EXPECT_EQ(GetActiveWindow(), lower);
    DestroyMainWindow(upper);
    DestroyMainWindow(lower);
}

} // namespace
