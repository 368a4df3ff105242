// The main screen's rules that need no screen: menu moves and taps, the
// connection icon, the sync link switch and the battery states.
#include "cart/base/InputCodes.h"
#include "cart/base/UiTextTable.h"
#include "cart/shell/BatteryAlarm.h"
#include "cart/shell/MainScreen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The nine items form three rows of three. Left and right step by one and up and down by three,
// both wrapping at nine: 7 + 3 = 10 becomes 1, and 0 - 3 becomes 6. A key that moves nothing, such
// as Enter, gives -1.
TEST(MainScreenLogicTest, ArrowKeysWalkTheGridAndWrap)
{
    EXPECT_EQ(MenuIndexAfterKey(8, kScanCursorRight), 0) << "right on About wraps to New";
    EXPECT_EQ(MenuIndexAfterKey(7, kScanCursorDown), 1) << "down from Print Setup goes to Archive";
    EXPECT_EQ(MenuIndexAfterKey(0, kScanCursorUp), 6);
    EXPECT_EQ(MenuIndexAfterKey(0, kScanCursorLeft), 8);
    EXPECT_EQ(MenuIndexAfterKey(4, kScanCursorDown), 7);
    EXPECT_EQ(MenuIndexAfterKey(4, kScanEnter), -1);
}

TEST(MainScreenLogicTest, TapsHitAnItemWithItsMargins)
{
    MainMenu menu {};
    FillMainMenu(menu);
    EXPECT_EQ(menu.selected, 0);
    EXPECT_EQ(MenuItemAt(menu, 5, 100), 0) << "left of New but within 15 pixels";
    EXPECT_EQ(MenuItemAt(menu, 160 + 14, 236 + 29), 0);
    EXPECT_EQ(MenuItemAt(menu, 250, 150), 1);
    // x = 514 still hits and 515 misses, so the margin's outer edge is exclusive.
    EXPECT_EQ(MenuItemAt(menu, 514, 500), 8);
    EXPECT_EQ(MenuItemAt(menu, 515, 500), -1);
    EXPECT_EQ(MenuItemAt(menu, 100, 95), -1);
    EXPECT_EQ(MenuItemAt(menu, 700, 300), -1);
    EXPECT_STREQ(menu.iconSelected[8], "res-color/c8_jj.bmp");
}

// Signals come on two scales. Negative values change picture at -70, -75, -80 and -85 or between
// the tested neighbours, while positive ones need 41 for the full picture and 40 is already one
// step lower. With syncindex 0 the signal plays no part.
TEST(MainScreenLogicTest, ConnectionIconByLinkAndSignal)
{
    const struct {
        int connected, syncindex, signal;
        const char* picture;
    } cases[] = {
        {0, 1, 0, "res-color/wifi0.bmp"},
        {0, 0, 0, "res-color/blank.bmp"},
        {1, 0, -90, "res-color/cp2102.bmp"},
        {1, 1, -69, "res-color/wifi5.bmp"},
        {1, 1, -70, "res-color/wifi4.bmp"},
        {1, 1, -74, "res-color/wifi4.bmp"},
        {1, 1, -79, "res-color/wifi3.bmp"},
        {1, 1, -84, "res-color/wifi2.bmp"},
        {1, 1, -85, "res-color/wifi1.bmp"},
        {1, 1, 41, "res-color/wifi5.bmp"},
        {1, 1, 40, "res-color/wifi4.bmp"},
        {1, 1, 21, "res-color/wifi3.bmp"},
        {1, 1, 11, "res-color/wifi2.bmp"},
        {1, 1, 8, "res-color/wifi1.bmp"},
        {1, 1, 0, "res-color/wifi1.bmp"},
        {2, 0, 0, nullptr},
        {0, 2, 0, nullptr},
    };
    for (const auto& c : cases) {
        const char* picture = ConnectionIconFor(c.connected, c.syncindex, c.signal);
        // A null picture is compared as "none", because a std::string must not be built from a
        // null pointer.
        EXPECT_EQ(std::string(picture ? picture : "none"), std::string(c.picture ? c.picture : "none"))
            << c.connected << "/" << c.syncindex << "/" << c.signal;
    }
}

// Parameter 0 shuts both links and starts the one that syncindex selects. Parameters 1 and 2 act
// only when syncindex is 1: 1 swaps WiFi for the USB bridge and 2 swaps USB for WiFi. Parameter 3
// changes nothing.
TEST(MainScreenLogicTest, SyncLinkSwitchByParameterAndSetting)
{
    const struct {
        int parameter, syncindex;
        bool closeUsb, stopWifi, startWifi, startUsbBridge;
    } cases[] = {
        {0, 1, true, true, true, false},    {0, 0, true, true, false, true},  {1, 1, false, true, false, true},
        {1, 0, false, false, false, false}, {2, 1, true, false, true, false}, {2, 0, false, false, false, false},
        {3, 1, false, false, false, false},
    };
    for (const auto& c : cases) {
        const SyncSwitch s = SyncSwitchFor(c.parameter, c.syncindex);
        EXPECT_EQ(s.closeUsb, c.closeUsb) << c.parameter << "/" << c.syncindex;
        EXPECT_EQ(s.stopWifi, c.stopWifi) << c.parameter << "/" << c.syncindex;
        EXPECT_EQ(s.startWifi, c.startWifi) << c.parameter << "/" << c.syncindex;
        EXPECT_EQ(s.startUsbBridge, c.startUsbBridge) << c.parameter << "/" << c.syncindex;
    }
}

TEST(MainScreenLogicTest, ChargedTwiceInARowShowsTheChargedPicture)
{
    BatteryIcon battery;
    BatteryStep step = battery.Report(kScan1 + 3, 0);
    EXPECT_TRUE(step.redraw && step.stopAnimation && step.lowAlarm);
    EXPECT_EQ(step.iconState, 3);
    EXPECT_EQ(battery.PreviousState(), 3);

    step = battery.Report(kScan1 + 6, 0);
    EXPECT_FALSE(step.redraw || step.stopAnimation || step.startAnimation) << "one charged report changes nothing";
    // A charging report between two charged ones breaks the run, so the next charged report counts
    // as the first again and only the one after it redraws.
    step = battery.Report(kScan1 + 5, 0);
    EXPECT_TRUE(step.startAnimation) << "charging starts over";
    EXPECT_FALSE(step.redraw);
    step = battery.Report(kScan1 + 6, 0);
    EXPECT_FALSE(step.redraw);
    step = battery.Report(kScan1 + 6, 0);
    EXPECT_TRUE(step.redraw && step.stopAnimation);
    EXPECT_EQ(step.iconState, 6);
    // The picture is 6 here, yet the remembered state is 4, so the two must not be taken for the
    // same value.
    EXPECT_EQ(battery.PreviousState(), 4);

    // The animation's own reports only redraw.
    step = battery.Report(kScan1 + 2, kChargeAnimationMark);
    EXPECT_TRUE(step.redraw);
    EXPECT_FALSE(step.stopAnimation || step.lowAlarm);
    // The animation's mark moves State to 2 but leaves PreviousState at 4, so animation frames do
    // not overwrite what the board last reported.
    EXPECT_EQ(battery.State(), 2);
    EXPECT_EQ(battery.PreviousState(), 4);
}

} // namespace
