// Setting the cart's clock: the system time with settimeofday and, on the
// RK3308 board, the hardware clock through the command helper's fixed
// "hwclock -w -u". A desktop run or a test puts a setter of its own in
// place of settimeofday (the process may not set this machine's clock).
#pragma once

#include <ctime>
#include <functional>

// Sets the system time to t (seconds since the epoch). Results: 0; -1 on
// failure.
using ClockSetter = std::function<int(time_t t)>;
// Null restores settimeofday.
void SetClockSetter(ClockSetter setter);

// Sets the system clock and, on the RK3308, the hardware clock. Results: 0
// when the system time was set (a failed hardware-clock write is logged);
// -1 when it was not.
int SetSystemClock(time_t t);
