#include "cart/shell/SystemClock.h"

#include "cart/base/CartLog.h"
#include "cart/base/InputCodes.h"
#include "cart/base/Settings.h"
#include "cart/shell/CommandHelper.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/time.h>

namespace {

std::mutex g_setterLock;
ClockSetter g_setter;

int SetTimeOfDay(time_t t)
{
    // The kernel refuses a time zone passed along with the time (EINVAL);
    // the time zone is the C library's business, so only the time is set.
    const timeval set {t, 0};
    if (settimeofday(&set, nullptr) != 0) {
        CART_LOG("settimeofday: %s\n", std::strerror(errno));
        return -1;
    }
    return 0;
}

} // namespace

void SetClockSetter(ClockSetter setter)
{
    std::lock_guard<std::mutex> lock(g_setterLock);
    g_setter = std::move(setter);
}

int SetSystemClock(time_t t)
{
    ClockSetter setter;
    {
        std::lock_guard<std::mutex> lock(g_setterLock);
        setter = g_setter;
    }
    const int result = setter ? setter(t) : SetTimeOfDay(t);
    if (result != 0)
        return -1;
    if (g_platform == kPlatformRk3308 && mysystem("hwclock -w -u") != 0)
        CART_LOG("hwclock -w -u failed\n");
    return 0;
}
