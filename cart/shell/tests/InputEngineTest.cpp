// The input engine against a simulated key and power board, a scripted
// touch screen and fake kernel files.
#include "cart/base/tests/CartFolder.h"
#include "cart/desktop/KeyBoardSimulator.h"
#include "cart/desktop/ScriptedTouch.h"

#include "cart/shell/InputEngine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives an input engine end to end: tests feed it bytes from a simulated board, scripted touch
// samples, a named pipe or hand-made timer ticks, then let it run through one wait at a time.
// Results come back by three routes: the event mask and keyboard or pointer state, the key-ups
// recorded by the sink, and the bytes or brightness text the engine writes out. The fixture
// redirects the kernel paths into a temporary folder before the engine starts, so a test must put
// extra files in place before calling Start. The last tests call the gesture and kernel-list
// functions directly, without an engine.
struct KeyUp {
    enum Kind { kPost, kPostDesktop, kSendDesktop } kind;
    // Stays 0 for both desktop kinds, which carry no window of their own.
    InputWindow window;
    int scanCode;
    uint32_t param;
    // Lets a whole list of calls be compared in one expectation, so order and count are checked
    // along with the values.
    bool operator==(const KeyUp&) const = default;
};

// All three callbacks append to one list, so the order between window and desktop calls is kept.
// The list grows until a test clears it, which is why tests clear it before each new stimulus.
class RecordingSink : public CInputSink {
public:
    void PostKeyUp(InputWindow window, int scanCode, uint32_t param) override
    {
        calls.push_back({KeyUp::kPost, window, scanCode, param});
    }
    void PostKeyUpToDesktop(int scanCode, uint32_t param) override
    {
        calls.push_back({KeyUp::kPostDesktop, 0, scanCode, param});
    }
    void SendKeyUpToDesktop(int scanCode, uint32_t param) override
    {
        calls.push_back({KeyUp::kSendDesktop, 0, scanCode, param});
    }
    std::vector<KeyUp> calls;
};

class InputEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(board.IsOpen());
        board.UseInCartPaths();
        // The hardware line names the same platform that Start selects by default.
        SetCartPath(CartPathId::CpuInfo, folder.Write("cpuinfo", "Processor : ARM\nHardware : SmartARM3250 board\n"));
        SetCartPath(CartPathId::InputDevices,
                    folder.Write("devices", "N: Name=\"Touchscreen\"\nH: Handlers=event1\n\n"));
        SetCartPath(CartPathId::InputEventPrefix, folder.File("event"));
        // Only names a path; no file is written there. Tests on this platform therefore check
        // LastBacklightValue instead of file contents.
        SetCartPath(CartPathId::BacklightDevice, folder.File("no-pwm"));
        SetCartPath(CartPathId::BacklightBrightness, folder.Write("brightness", ""));
    }

    // Builds the engine with the recording sink and the scripted touch screen. SetPlatform comes
    // after Init, so the platform argument has the last word; 0 stands for an unknown platform.
    void Start(int platform = kPlatformSmartArm3250)
    {
        InputEngineConfig config;
        config.sink = &sink;
        auto scripted = std::make_unique<ScriptedTouch>();
        // The raw pointer must be taken before the move, because the config takes over ownership.
        // Tests use it to push samples into an object they no longer own.
        touch = scripted.get();
        config.touch = std::move(scripted);
        // Without the timer thread, idle time advances only when a test calls TimerTick, so second
        // counts are exact.
        config.startTimerThread = false;
        engine.Init(std::move(config));
        engine.SetPlatform(platform);
    }

    // One wait of the toolkit's event loop with a short time-out.
    int Wait(int timeoutMs = 400)
    {
        // The time-out is doubled on the way in: 400 becomes 0 seconds and 800000 microseconds,
        // and 10 becomes 20000 microseconds.
        timeval timeout {timeoutMs / 1000 * 2, (timeoutMs % 1000) * 2000};
        return engine.WaitInputEvent(0, nullptr, nullptr, nullptr, &timeout);
    }

    CartFolder folder;
    CKeyBoardSimulator board;
    RecordingSink sink;
    ScriptedTouch* touch = nullptr;
    // Declared last, so it is destroyed first, while the sink, board and folder it works with
    // still exist.
    CInputEngine engine;
};

// A keypad press arrives as one report with no separate release, so the engine supplies the
// release itself. Each UpdateKeyboard call applies one step: down, then up, then 0 because nothing
// is pending.
TEST_F(InputEngineTest, KeypadKeyClicksThenGoesDownAndUpOverTwoUpdates)
{
    Start();
    engine.SetKeySound(1);
    ASSERT_TRUE(board.PressKey(5));
    EXPECT_EQ(Wait(), kInputKeyboardEvent);
    // The click uses the same bytes as the kBoardKeyClick command: two to the power board and one
    // to the printer port.
    EXPECT_EQ(board.Receive(CKeyBoardSimulator::kPower, 2, 1000), (std::vector<uint8_t> {0x84, 0x01}));
    EXPECT_EQ(board.Receive(CKeyBoardSimulator::kPrinter, 1, 1000), (std::vector<uint8_t> {0x22}));

    EXPECT_EQ(engine.UpdateKeyboard(), kScanCodeCount);
    EXPECT_EQ(engine.GetKeyboardState()[kScanCursorUp], 1);
    EXPECT_EQ(Wait(), kInputKeyboardEvent) << "the release is due at once";
    EXPECT_EQ(engine.UpdateKeyboard(), kScanCodeCount);
    EXPECT_EQ(engine.GetKeyboardState()[kScanCursorUp], 0);
    EXPECT_EQ(engine.UpdateKeyboard(), 0);
}

TEST_F(InputEngineTest, KeypadCodesMapToScanCodesAndSomeReportNothing)
{
    Start();
    const struct {
        uint8_t key;
        int scan;
    } cases[] = {
        {2, kScanP},
        {3, kScanEnter},
        {6, kScanCursorDown},
        {7, kScanCursorLeft},
        {8, kScanCursorRight},
        {11, kScanM},
        {13, kScanE},
        {1, 0},
        {4, 0},
        {9, 0},
        {10, 0},
        {12, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(board.PressKey(c.key));
        const int events = Wait();
        if (c.scan == 0) {
            EXPECT_EQ(events, 0) << int(c.key);
            EXPECT_EQ(engine.UpdateKeyboard(), 0);
            continue;
        }
        EXPECT_EQ(events, kInputKeyboardEvent) << int(c.key);
        engine.UpdateKeyboard();
        EXPECT_EQ(engine.GetKeyboardState()[c.scan], 1) << int(c.key);
        // Takes the pending release through before the next key, so its event is not mistaken for
        // the next row's result.
        Wait();
        engine.UpdateKeyboard();
    }
    EXPECT_TRUE(board.Receive(CKeyBoardSimulator::kPower, 1, 50).empty()) << "no click with key sound off";
}

TEST_F(InputEngineTest, SplitAndStrayBytesStillGiveWholePackets)
{
    Start();
    // 0x05 is the stray byte and 0x83 begins a packet whose second byte, 0x02, is sent later.
    // Together they must read as key 2, which maps to kScanP. The first two waits see no complete
    // packet.
    ASSERT_TRUE(board.Send(CKeyBoardSimulator::kKeys, {0x05, 0x83}));
    Wait();
    Wait(50);
    ASSERT_TRUE(board.Send(CKeyBoardSimulator::kKeys, {0x02}));
    EXPECT_EQ(Wait(), kInputKeyboardEvent);
    engine.UpdateKeyboard();
    EXPECT_EQ(engine.GetKeyboardState()[kScanP], 1);
}

TEST_F(InputEngineTest, StatusReportsGoToTheTargetWindowThenTheDesktop)
{
    Start();
    const InputWindow target = 0x1234;
    engine.SetKeyTargetWindow(target);
    const struct {
        uint8_t status;
        // Status 0 gives 2, 1 gives 3 and 6 gives 8, while 10 has its own code. Statuses 7 and 11
        // give 0 but are still posted.
        int scan;
    } cases[] = {{0, 2}, {6, 8}, {10, kScanQ}, {7, 0}, {11, 0}};
    for (const auto& c : cases) {
        sink.calls.clear();
        ASSERT_TRUE(board.ReportStatus(c.status));
        // Status reports travel through the sink only, so the toolkit's event mask stays empty.
        EXPECT_EQ(Wait(), 0);
        const std::vector<KeyUp> expected = {{KeyUp::kPost, target, c.scan, 0}, {KeyUp::kPostDesktop, 0, c.scan, 0}};
        EXPECT_EQ(sink.calls, expected) << int(c.status);
    }
    // With no target window, only the desktop call remains.
    engine.SetKeyTargetWindow(0);
    sink.calls.clear();
    board.ReportStatus(1);
    Wait();
    EXPECT_EQ(sink.calls, (std::vector<KeyUp> {{KeyUp::kPostDesktop, 0, 3, 0}}));
}

TEST_F(InputEngineTest, PowerKeyPostsItsKeyUnlessTheBacklightIsDimmed)
{
    Start();
    board.PowerKey();
    Wait();
    EXPECT_EQ(sink.calls, (std::vector<KeyUp> {{KeyUp::kPostDesktop, 0, kScanW, 0}}));

    sink.calls.clear();
    // While dimmed, the power key is used up by restoring the backlight and posts nothing.
    engine.SendToKeyBoard(kBoardBacklightDim);
    board.PowerKey();
    Wait();
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_FALSE(engine.IsDimmed());
}

TEST_F(InputEngineTest, BacklightDimsAfterIdleTimeAndTheNextKeyOnlyRestoresIt)
{
    Start();
    engine.SetBacklightSeconds(30);
    // With a limit of 30, 29 ticks leave the light on and the 30th dims it.
    for (int second = 0; second < 29; ++second)
        engine.TimerTick();
    EXPECT_FALSE(engine.IsDimmed());
    engine.TimerTick();
    EXPECT_TRUE(engine.IsDimmed());
    EXPECT_EQ(engine.LastBacklightValue(), 48);

    board.PressKey(5);
    // The waking key is swallowed whole: no event, no keyboard change, and idle time starts again
    // from 0.
    EXPECT_EQ(Wait(), 0);
    EXPECT_EQ(engine.UpdateKeyboard(), 0);
    EXPECT_FALSE(engine.IsDimmed());
    EXPECT_EQ(engine.LastBacklightValue(), 78);
    EXPECT_EQ(engine.IdleSeconds(), 0);
}

TEST_F(InputEngineTest, IdleRequestsBecomeKeyUpsAtTheNextWaitOncePerIdlePeriod)
{
    Start();
    engine.SetScreenSaverSeconds(2);
    engine.EnableAutoPowerOff(1);
    engine.SetAutoPowerOffSeconds(3);
    engine.TimerTick();
    engine.TimerTick();
    // Ticks only note that a request is due; the sink is called from inside the wait.
    Wait(10);
    EXPECT_EQ(sink.calls, (std::vector<KeyUp> {{KeyUp::kSendDesktop, 0, kScanV, 0}}));
    engine.TimerTick();
    engine.TimerTick();
    // Clearing after the ticks and before the waits shows that the power-off key comes from a
    // wait. Tick 4 and the second wait must not repeat it.
    sink.calls.clear();
    Wait(10);
    Wait(10);
    EXPECT_EQ(sink.calls, (std::vector<KeyUp> {{KeyUp::kSendDesktop, 0, kScanD, 0}}));
    EXPECT_EQ(engine.IdleSeconds(), 4) << "status reports and time-outs leave idle time alone";
}

TEST_F(InputEngineTest, TouchStrokeSwipesDuringTheMoveAndReleasesWhereItWasPressed)
{
    Start();
    touch->Push(300, 200, 1);
    EXPECT_EQ(Wait(), kInputPointerEvent);
    EXPECT_EQ(engine.GetPointerButton(), kButtonLeft);
    // The move covers 120 across and 10 down, enough for a right swipe, which sends kScanPause
    // while the finger is still down.
    touch->Push(420, 210, 1);
    EXPECT_EQ(Wait(), kInputPointerEvent);
    EXPECT_EQ(sink.calls, (std::vector<KeyUp> {{KeyUp::kSendDesktop, 0, kScanPause, 0}}));
    touch->Push(420, 210, 0);
    EXPECT_EQ(Wait(), kInputPointerEvent);
    int x = 0, y = 0;
    // The release reports the press position, not 420,210 where the finger lifted, and adds no
    // second swipe.
    engine.GetPointerXY(x, y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 200);
    EXPECT_EQ(engine.GetPointerButton(), kButtonNone);
    EXPECT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(engine.GetIalFlag(), 1);
}

TEST_F(InputEngineTest, TouchOutsideTheScreenOrUnchangedIsDropped)
{
    Start();
    // The limits are inclusive: 1024 is accepted and 1025 is not. A sample identical to the last
    // one produces no event.
    touch->Push(1025, 10, 1);
    EXPECT_EQ(Wait(), 0);
    touch->Push(1024, 600, 1);
    EXPECT_EQ(Wait(), kInputPointerEvent) << "the edges belong to the screen";
    touch->Push(1024, 600, 1);
    EXPECT_EQ(Wait(), 0);
}

TEST_F(InputEngineTest, TouchOnAnUnknownPlatformIsDropped)
{
    Start(0);
    touch->Push(100, 100, 1);
    EXPECT_EQ(Wait(), 0);
}

TEST_F(InputEngineTest, UsbKeypadLettersStandForTheBoardKeys)
{
    // The pipe must exist before Start so that the engine can open it as an event device.
    ASSERT_EQ(mkfifo(folder.File("event2").c_str(), 0600), 0);
    Start();
    // A non-blocking open for writing fails on a pipe with no reader, so success also proves the
    // engine has opened its end.
    const int writer = open(folder.File("event2").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    engine.SetKeySound(1);
    auto key = [&](int code, int value) {
        input_event event {};
        event.type = EV_KEY;
        event.code = static_cast<uint16_t>(code);
        event.value = value;
        ASSERT_EQ(write(writer, &event, sizeof event), static_cast<ssize_t>(sizeof event));
    };
    key(KEY_T, 1);
    EXPECT_EQ(Wait(), kInputKeyboardEvent);
    engine.UpdateKeyboard();
    // T stands for board key 5, but here the release comes from the device's own event instead of
    // being supplied by the engine.
    EXPECT_EQ(engine.GetKeyboardState()[kScanCursorUp], 1);
    key(KEY_T, 0);
    EXPECT_EQ(Wait(), kInputKeyboardEvent);
    engine.UpdateKeyboard();
    EXPECT_EQ(engine.GetKeyboardState()[kScanCursorUp], 0);
    EXPECT_EQ(board.Receive(CKeyBoardSimulator::kPower, 2, 1000), (std::vector<uint8_t> {0x84, 0x01}))
        << "click on release";
    key(KEY_A, 1);
    Wait();
    engine.UpdateKeyboard();
    EXPECT_EQ(engine.GetKeyboardState()[KEY_A], 1) << "other keys pass unchanged";
    close(writer);
}

TEST_F(InputEngineTest, BoardCommandsWriteTheirBytes)
{
    Start();
    const struct {
        int code;
        std::vector<uint8_t> power;
        std::vector<uint8_t> printer;
    } cases[] = {
        {kBoardPowerOn, {0x82, 0x01}, {}},      {kBoardSwitchOff, {0x82, 0x00}, {0x21}},
        {kBoardKeyClick, {0x84, 0x01}, {0x22}}, {kBoardCode3, {0x84, 0x00}, {0x23}},
        {kBoardSampling, {0x8C, 0x01}, {0x26}}, {kBoardCode5, {0x8C, 0x00}, {0x27}},
        {kBoardAlarmOn, {0x85, 0x01}, {0x24}},  {kBoardAlarmOff, {0x85, 0x00}, {0x25}},
    };
    for (const auto& c : cases) {
        engine.SendToKeyBoard(c.code);
        EXPECT_EQ(board.Receive(CKeyBoardSimulator::kPower, 2, 1000), c.power) << c.code;
        // The first row expects no printer byte, so it waits 20 instead of 1000. Reading both
        // ports for each row keeps one command's bytes out of the next comparison.
        EXPECT_EQ(board.Receive(CKeyBoardSimulator::kPrinter, c.printer.size(), c.printer.empty() ? 20 : 1000),
                  c.printer)
            << c.code;
    }
}

TEST_F(InputEngineTest, BacklightLevelsPerPlatform)
{
    Start(kPlatformRk3308);
    engine.SetBacklight(9);
    EXPECT_EQ(folder.Read("brightness"), "255\n");
    engine.SetBacklight(0);
    EXPECT_EQ(folder.Read("brightness"), "57\n");
    engine.SetBacklight(kBacklightDim);
    EXPECT_EQ(folder.Read("brightness"), "0\n");
    EXPECT_TRUE(engine.IsDimmed());
    engine.SetBacklight(kBacklightRestore);
    // Restore writes 200, not the 57 of the last level set before dimming.
    EXPECT_EQ(folder.Read("brightness"), "200\n");

    engine.SetPlatform(kPlatformSmartArm3250);
    engine.SetBacklight(9);
    EXPECT_EQ(engine.LastBacklightValue(), 0);
    engine.SetBacklight(3);
    EXPECT_EQ(engine.LastBacklightValue(), 60);
}

TEST_F(InputEngineTest, PrinterPortStatusActsLikeTheBoard)
{
    Start();
    // Needs no wait: the sink is called directly. Status 8 posts nothing here, 10 posts kScanQ as
    // it does from the board, and while dimmed a status only restores the light.
    engine.PostPrinterStatus(8);
    EXPECT_TRUE(sink.calls.empty());
    engine.PostPrinterStatus(10);
    EXPECT_EQ(sink.calls, (std::vector<KeyUp> {{KeyUp::kPostDesktop, 0, kScanQ, 0}}));
    sink.calls.clear();
    engine.SendToKeyBoard(kBoardBacklightDim);
    engine.PostPrinterStatus(11);
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_FALSE(engine.IsDimmed());
}

// A swipe needs at least 100 across or 50 down or up, with the button held at both ends. A move of
// 60,60 is therefore a down swipe: 60 is too short across but long enough down.
TEST(GestureTest, SwipeNeedsEnoughTravelWithTheButtonHeld)
{
    const struct {
        int dx, dy;
        uint16_t startButton, endButton;
        int expected;
    } cases[] = {
        {99, 49, 4, 4, kSwipeNone}, {100, 0, 4, 4, kSwipeRight},  {-100, 0, 4, 4, kSwipeLeft},
        {60, 60, 4, 4, kSwipeDown}, {0, -50, 4, 4, kSwipeUp},     {100, 0, 0, 4, kSwipeNone},
        {100, 0, 4, 0, kSwipeNone}, {-99, -49, 4, 4, kSwipeNone},
    };
    for (const auto& c : cases) {
        // Built afresh for each case, since the start point is passed as a changeable argument.
        // The 500,300 origin keeps negative moves within the unsigned coordinates, for example 500
        // - 100 = 400.
        StrokePoint start {c.startButton, 500, 300};
        const StrokePoint end {c.endButton, static_cast<uint16_t>(500 + c.dx), static_cast<uint16_t>(300 + c.dy)};
        int flag = 0;
        EXPECT_EQ(ClassifyGesture(start, end, flag), c.expected) << c.dx << "," << c.dy;
        EXPECT_EQ(flag, c.expected == kSwipeNone ? 0 : 1);
    }
}

TEST(GestureTest, LongStrokeSwipesAgainForEveryFurtherStretch)
{
    StrokePoint start {kButtonLeft, 0, 300};
    int flag = 0;
    int swipes = 0;
    // Start and flag carry over between calls. Swipes fall at 100, 200 and 300, and 350 is short
    // of the next. Measuring from 0 throughout would count all 26 points from 100 to 350.
    for (uint16_t x = 10; x <= 350; x += 10) {
        if (ClassifyGesture(start, StrokePoint {kButtonLeft, x, 300}, flag) == kSwipeRight)
            ++swipes;
    }
    EXPECT_EQ(swipes, 3);
}

TEST(InputFilesTest, PlatformAndTouchEventNumberFromKernelLists)
{
    CartFolder folder;
    const struct {
        const char* text;
        int platform;
    } cpus[] = {
        {"Hardware\t: SmartARM3250\n", 1},
        {"Hardware\t: Rockchip RK3308\n", 2},
        {"model name : x86\n", 0},
    };
    for (const auto& c : cpus) {
        SetCartPath(CartPathId::CpuInfo, folder.Write("cpuinfo", c.text));
        EXPECT_EQ(Checkcpuinfo(), c.platform) << c.text;
    }
    SetCartPath(CartPathId::CpuInfo, folder.File("missing"));
    // An unreadable list gives -1, distinct from 0 for a readable list with no known platform.
    EXPECT_EQ(Checkcpuinfo(), -1);

    SetCartPath(CartPathId::InputDevices, folder.Write("devices", "N: Name=\"Touchscreen\"\nH: Handlers=event0\n\n"
                                                                  "N: Name=\"Keys\"\nH: Handlers=kbd event1\n\n"
                                                                  "N: Name=\"Touchscreen\"\nH: Handlers=event2\n"));
    EXPECT_EQ(FindInputEventNumber("Handlers=event", "Touchscreen", 0), 0);
    // The answer skips event1, which belongs to the Keys block, and takes the number from the
    // later touch screen block.
    EXPECT_EQ(FindInputEventNumber("Handlers=event", "Touchscreen", 1), 2);
    EXPECT_EQ(FindInputEventNumber("Handlers=event", "Mouse", 1), -1);
    SetCartPath(CartPathId::InputDevices, folder.Write("devices", "N: Name=\"Touchscreen\"\nH: Handlers=event"));
    EXPECT_EQ(FindInputEventNumber("Handlers=event", "Touchscreen", 1), -1) << "no line end";
}

} // namespace
