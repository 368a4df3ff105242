// The low-battery alarm and the charging animation of the battery icon.
#pragma once

#include "cart/shell/InputSink.h"

#include <atomic>
#include <ctime>
#include <functional>

// A low-battery report (code 0; any other code is the animation's own
// message). With the battery setting 1 the alarm sounds once per run, with
// 2 at most once a minute, with 0 never. Results (of the At form): 1 when
// the alarm was started.
void CheckLowBatteryAlarm(InputWindow window, int code);
int CheckLowBatteryAlarmAt(int code, time_t now);

// Sounds the alarm signal three times 0.8 s apart, then switches it off.
void BatteryAlarmThread();

// Starts the animation from the state before charging began, unless it
// runs: every 2 s a key-up of battery state 1..4 (scan code step + 3,
// marked kChargeAnimationMark) goes to the desktop.
void StartChargeAnimation(InputWindow window, int previousState);
// Stops the animation and waits for its thread.
void StopChargeAnimation();
bool IsChargeAnimationRunning();

// Tests: how an alarm is started (default: BatteryAlarmThread detached),
// the animation's period, and forgetting past alarms.
void SetBatteryAlarmStarter(std::function<void()> starter);
void SetChargeAnimationPeriodMs(int milliseconds);
void ResetBatteryAlarm();
