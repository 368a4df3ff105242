// Start-up's own rules: the printer speed argument, the default clock and
// the platform detection.
#include "cart/base/tests/CartFolder.h"

#include "cart/base/Settings.h"
#include "cart/shell/StartUp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// A speed counts when it is the single argument after the program name and is a whole positive
// number in range; the other rows expect 115200.
TEST(StartUpTest, PrinterSpeedComesFromTheOneArgument)
{
    const struct {
        std::vector<const char*> args;
        int baud;
    } cases[] = {
        {{"tavroa", "57600"}, 57600},
        {{"tavroa"}, 115200},
        {{"tavroa", "57600", "9600"}, 115200},
        {{"tavroa", "9600"}, 9600},
        // Not a speed: the port keeps working at the default speed.
        {{"tavroa", "fast"}, 115200},
        {{"tavroa", "0"}, 115200},
        {{"tavroa", "-9600"}, 115200},
        {{"tavroa", "57600x"}, 115200},
        {{"tavroa", "99999999999999999999"}, 115200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrinterPortSpeed(static_cast<int>(c.args.size()), c.args.data()), c.baud)
            << c.args.size() << " " << c.args.back();
}

// The limit is one hour after the epoch: 3599 is replaced and 3600 is kept. The replacement is
// 01:00 local time on 31 December 2015.
TEST(StartUpTest, AnUnsetClockGetsTheLastEveningOf2015)
{
    const char* oldZone = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer from getenv; afterwards oldZone
    // serves just to tell whether TZ was set.
    const std::string saved = oldZone ? oldZone : "";
    setenv("TZ", "UTC", 1);
    tzset();
    time_t replacement = 0;
    ASSERT_TRUE(DefaultClockTime(3599, &replacement));
    EXPECT_EQ(replacement, 1451523600) << "2015-12-31 01:00:00 UTC";
    EXPECT_TRUE(DefaultClockTime(0, &replacement));
    EXPECT_FALSE(DefaultClockTime(3600, &replacement));
    EXPECT_FALSE(DefaultClockTime(1700000000, &replacement));

    // In POSIX notation CST-8 lies eight hours east of UTC. The instant expected above would read
    // 09:00 here, so hour 1 shows that the default is built in local time.
    setenv("TZ", "CST-8", 1);
    tzset();
    ASSERT_TRUE(DefaultClockTime(10, &replacement));
    tm local {};
    localtime_r(&replacement, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 115 and 11 mean December 2015.
    EXPECT_EQ(local.tm_year, 115);
    EXPECT_EQ(local.tm_mon, 11);
    EXPECT_EQ(local.tm_mday, 31);
    EXPECT_EQ(local.tm_hour, 1);
    EXPECT_EQ(local.tm_min, 0);

    if (oldZone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(StartUpTest, PlatformIsDetectedOnceFromTheHardwareLine)
{
    CartFolder folder;
    const struct {
        const char* cpuinfo;
        int platform;
    } cases[] = {
        {"Processor : ARM926EJ-S\nHardware : SmartARM3250 board\n", 1},
        {"processor : 0\nHardware\t: Rockchip RK3308 EVB\n", 2},
        {"Hardware : Raspberry\n", -1},
        {"Processor : ARM\n", -1},
    };
    for (const auto& c : cases) {
        // Detection keeps its first result, so without this reset the second row would still get
        // the first row's platform.
        ResetPlatformDetection();
        SetCartPath(CartPathId::CpuInfo, folder.Write("cpuinfo", c.cpuinfo));
        EXPECT_EQ(Checkplatformcpuinfo(), c.platform) << c.cpuinfo;
        // A failed detection returns -1 but leaves the global at 0.
        EXPECT_EQ(g_platform, c.platform > 0 ? c.platform : 0);
        // A second call does not read the file again.
        SetCartPath(CartPathId::CpuInfo, folder.Write("cpuinfo", "Hardware : RK3308\n"));
        // The rewritten file would now give 2. Getting the old answer proves that the result is
        // kept, a failed -1 included.
        EXPECT_EQ(Checkplatformcpuinfo(), c.platform) << c.cpuinfo;
    }
    ResetPlatformDetection();
    SetCartPath(CartPathId::CpuInfo, folder.File("missing"));
    EXPECT_EQ(Checkplatformcpuinfo(), -1);
    ResetPlatformDetection();
}

} // namespace
