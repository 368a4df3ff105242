/*
 * Decides when a low-battery report sounds the alarm, and steps the battery icon while charging.
 * Both parts share one static state but use separate locks, so the alarm check never waits for the
 * animation. The animation runs on its own thread from StartChargeAnimation until
 * StopChargeAnimation clears the running flag and wakes it.
 */
#include "cart/shell/BatteryAlarm.h"

#include "cart/base/InputCodes.h"
#include "cart/base/Settings.h"
#include "cart/shell/InputEngine.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct AlarmState {
    std::mutex lock;
    time_t lastAlarm = 0;
    bool alarmStarted = false;
    std::function<void()> starter;

    std::mutex animationLock;
    std::condition_variable wake;
    bool animationRunning = false;
    int step = 0;
    int periodMs = 2000;
    std::thread animation;
};

AlarmState& State()
{
    static AlarmState state;
    return state;
}

void ChargeAnimationThread()
{
    AlarmState& state = State();
    std::unique_lock<std::mutex> lock(state.animationLock);
    while (state.animationRunning) {
        const int step = state.step;
        // The key-up is posted without the lock, so a stop or a period change need not wait for
        // the input sink.
        lock.unlock();
        if (CInputSink* sink = TheInputEngine().Sink())
            sink->PostKeyUpToDesktop(step + 3, kChargeAnimationMark);
        lock.lock();
        // The predicate lets a stop end the wait at once instead of after the full period.
        state.wake.wait_for(lock, std::chrono::milliseconds(state.periodMs), [&] { return !state.animationRunning; });
        // From step 0 the posted codes run 3, 4, 5, 6 and then 3 again.
        state.step = (state.step + 1) % 4;
    }
}

} // namespace

int CheckLowBatteryAlarmAt(int code, time_t now)
{
    if (code != 0 || g_Settings.battery == 0)
        return 0;
    AlarmState& state = State();
    std::function<void()> start;
    {
        std::lock_guard<std::mutex> lock(state.lock);
        // After the clock is set back, the minute counts from the new time: with a last alarm at
        // 1000 and now 400, the next is due at 460, not 1060.
        if (now < state.lastAlarm)
            state.lastAlarm = now;
        bool due = false;
        if (g_Settings.battery == 1)
            due = !state.alarmStarted;
        else if (g_Settings.battery == 2)
            due = now - state.lastAlarm > 59;
        if (!due)
            return 0;
        // Set under setting 2 as well, so a later change to setting 1 stays silent until
        // ResetBatteryAlarm.
        state.alarmStarted = true;
        state.lastAlarm = now;
        // Copied so that it runs after the lock is released; a starter may then call the setters
        // here without deadlock.
        start = state.starter;
    }
    if (start)
        start();
    else
        std::thread(BatteryAlarmThread).detach();
    return 1;
}

void CheckLowBatteryAlarm(InputWindow, int code)
{
    CheckLowBatteryAlarmAt(code, time(nullptr));
}

void BatteryAlarmThread()
{
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
        SendToKeyBoard(kBoardAlarmOn);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    SendToKeyBoard(kBoardAlarmOff);
}

void StartChargeAnimation(InputWindow, int previousState)
{
    AlarmState& state = State();
    std::lock_guard<std::mutex> lock(state.animationLock);
    if (state.animationRunning)
        return;
    if (state.animation.joinable())
        state.animation.detach(); // an ended thread left by a stop from another thread
    state.step = previousState - 1;
    state.animationRunning = true;
    state.animation = std::thread(ChargeAnimationThread);
}

void StopChargeAnimation()
{
    AlarmState& state = State();
    std::thread finished;
    {
        std::lock_guard<std::mutex> lock(state.animationLock);
        state.animationRunning = false;
        // The thread is taken out under the lock but joined outside it, because it needs this lock
        // to leave its loop.
        finished.swap(state.animation);
    }
    state.wake.notify_all();
    if (finished.joinable()) {
        // A thread cannot join itself, so a stop from the animation thread detaches it.
        if (finished.get_id() == std::this_thread::get_id())
            finished.detach();
        else
            finished.join();
    }
}

bool IsChargeAnimationRunning()
{
    AlarmState& state = State();
    std::lock_guard<std::mutex> lock(state.animationLock);
    return state.animationRunning;
}

void SetBatteryAlarmStarter(std::function<void()> starter)
{
    AlarmState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    state.starter = std::move(starter);
}

void SetChargeAnimationPeriodMs(int milliseconds)
{
    AlarmState& state = State();
    std::lock_guard<std::mutex> lock(state.animationLock);
    // A wait already under way keeps the old period.
    state.periodMs = milliseconds;
}

void ResetBatteryAlarm()
{
    AlarmState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    state.lastAlarm = 0;
    state.alarmStarted = false;
}
