// The shell's drawing helpers, the "Choose Language" dialog and the input
// engine driving the toolkit, on the toolkit's memory screen.
#include "cart/base/tests/CartFolder.h"
#include "cart/desktop/KeyBoardSimulator.h"

#include "cart/base/LanguageTexts.h"
#include "cart/base/ScreenDrawing.h"
#include "cart/base/Settings.h"
#include "cart/base/UiTextTable.h"
#include "cart/gui/PngFile.h"
#include "cart/gui/tests/GuiFixture.h"
#include "cart/shell/ChooseLanguageDialog.h"
#include "cart/shell/InputEngine.h"
#include "cart/shell/ToolkitInput.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

class ShellScreenTest : public GuiFixture {
protected:
    // The settings are global and would leak into the next test.
    void TearDown() override
    {
        g_Settings = DeviceSettings();
        GuiFixture::TearDown();
    }
    // Rows lie one after another without padding, so the width is also the row length to give
    // WritePng.
    static std::vector<uint32_t> Pixels(HDC hdc, int w, int h)
    {
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[static_cast<size_t>(y) * w + x] = GetPixel(hdc, x, y);
        return pixels;
    }
    CartFolder folder;
};

// The shade falls from 230 to 128 at index 17 and rises again to 188 at 27, six steps of blue per
// line on average. The index is the line's y minus 1, so y = 16 uses TitleBarBlue(15).
TEST_F(ShellScreenTest, TitleBarShadesFromLightToDarkBlue)
{
    EXPECT_EQ(TitleBarBlue(0), 230);
    EXPECT_EQ(TitleBarBlue(17), 128);
    EXPECT_EQ(TitleBarBlue(27), 188);
    HDC mem = CreateMemDC(300, 40);
    ASSERT_NE(mem, HDC_INVALID);
    DrawTitleBar(mem, 0, 0, 300, 31);
    EXPECT_EQ(GetPixel(mem, 1, 1), RGB2Pixel(mem, 0, 0, 230));
    EXPECT_EQ(GetPixel(mem, 298, 16), RGB2Pixel(mem, 0, 0, TitleBarBlue(15)));
    EXPECT_EQ(GetPixel(mem, 1 + 26, 28), PIXEL_black) << "lower lines are shortened at both ends";
    EXPECT_EQ(GetPixel(mem, 1 + 27, 28), RGB2Pixel(mem, 0, 0, 188));
    EXPECT_EQ(GetPixel(mem, 150, 30), PIXEL_darkgray);
    WritePng(SnapshotPath("titlebar.png"), 300, 40, Pixels(mem, 300, 40).data(), 300);
    DeleteMemDC(mem);
}

// A total of 0 leaves the bar at its start and is not low. Half used from start 18 ends 97 pixels
// on, at 115; a full disk would reach 212 at that rate but stops at 194. Low is set at 10 % free
// and not at 15 %.
TEST_F(ShellScreenTest, StorageGaugeNeverDividesByZero)
{
    const struct {
        unsigned total, free;
        int start, endX;
        bool low;
    } cases[] = {
        {0, 0, 10, 10, false},   {100, 10, 10, 184, true},  {100, 50, 18, 115, false},
        {100, 0, 18, 194, true}, {100, 100, 10, 10, false}, {100, 15, 10, 174, false},
    };
    for (const auto& c : cases) {
        const StorageGauge gauge = MeasureStorageGauge(c.total, c.free, c.start);
        EXPECT_EQ(gauge.endX, c.endX) << c.total << "/" << c.free;
        EXPECT_EQ(gauge.low, c.low) << c.total << "/" << c.free;
    }
    // A missing USB disk: the gauge shows its frame and nothing used.
    g_Settings.storagedevice = 1;
    SetCartPath(CartPathId::UsbMountPoint, folder.File("no-disk"));
    HDC mem = CreateMemDC(220, 70);
    DrawStorageBar(mem);
    EXPECT_EQ(GetPixel(mem, 12, 40), PIXEL_lightwhite);
    EXPECT_EQ(GetPixel(mem, 9, 36), PIXEL_black);
    EXPECT_EQ(GetPixel(mem, 6, 31), RGB2Pixel(mem, 0, 0, 160));
    DeleteMemDC(mem);
}

TEST_F(ShellScreenTest, GridOnlyWhenTheSettingAsksForIt)
{
    HDC mem = CreateMemDC(100, 100);
    SetBrushColor(mem, PIXEL_black);
    FillBox(mem, 0, 0, 100, 100);
    // The setting works backwards from its name: 1 leaves the grid out and 0 draws it.
    g_Settings.backgroudsquare = 1;
    DrawGrid(mem, 0, 99, 0, 99);
    EXPECT_EQ(GetPixel(mem, 40, 50), PIXEL_black);
    g_Settings.backgroudsquare = 0;
    DrawGrid(mem, 0, 99, 0, 99);
    EXPECT_EQ(GetPixel(mem, 40, 50), RGB2Pixel(mem, 60, 60, 60));
    EXPECT_EQ(GetPixel(mem, 55, 26), RGB2Pixel(mem, 60, 60, 60));
    EXPECT_EQ(GetPixel(mem, 55, 25), PIXEL_black);
    DeleteMemDC(mem);
}

TEST_F(ShellScreenTest, BatteryIconAndSyncLabels)
{
    SetCartPath(CartPathId::ProgramDir, SOURCE_ROOT_DIR "/resources/cart");
    HDC mem = CreateMemDC(1024, 260);
    SetBrushColor(mem, PIXEL_black);
    FillBox(mem, 0, 0, 1024, 260);
    DrawBatteryIcon(mem, 4);
    EXPECT_EQ(GetPixel(mem, 969, 37), PIXEL_lightwhite) << "the picture's outline";
    EXPECT_EQ(GetPixel(mem, 1008, 58), RGB2Pixel(mem, 0, 0, 160));
    // Drawn over the picture of state 4, so this also proves that the old picture is wiped.
    DrawBatteryIcon(mem, 5);
    EXPECT_EQ(GetPixel(mem, 969, 37), RGB2Pixel(mem, 0, 0, 160)) << "charging shows no picture";

    ASSERT_EQ(LoadLanguage("English"), 1);
    // Red marks what the labels leave untouched: a pixel that is no longer red was painted. It
    // also serves as the brush colour that must be back afterwards.
    SetBrushColor(mem, PIXEL_red);
    FillBox(mem, 0, 0, 300, 260);
    DrawDavaLabels(mem, PIXEL_lightgray, 0);
    int labelPixels = 0;
    for (int y = 31; y < 83; ++y)
        for (int x = 4; x < 188; ++x)
            labelPixels += GetPixel(mem, x, y) != PIXEL_red;
    EXPECT_GT(labelPixels, 50) << "the first label is drawn";
    // Rows are 52 pixels high from y = 31, so these two points lie in rows 1 and 3, below the only
    // label shown.
    EXPECT_EQ(GetPixel(mem, 10, 31 + 52 + 5), PIXEL_black) << "hidden rows are blanked";
    EXPECT_EQ(GetPixel(mem, 10, 31 + 52 * 3 + 50), PIXEL_black);
    EXPECT_EQ(GetBrushColor(mem), PIXEL_red) << "the brush is restored";
    WritePng(SnapshotPath("synclabels.png"), 1024, 260, Pixels(mem, 1024, 260).data(), 1024);
    DeleteMemDC(mem);
    // The loaded texts are global and are dropped for the next test.
    ClearUiTexts();
}

class ChooseLanguageTest : public ShellScreenTest {
protected:
    void SetUp() override
    {
        ShellScreenTest::SetUp();
        folder.WriteProgram("language/English.ini", "");
        folder.WriteProgram("language/Chinese.ini", "");
        // The _bk ending makes German a language that is present but switched off, so a test can
        // see a box being turned on.
        folder.WriteProgram("language/German.ini_bk", "");
    }
    // Screen point inside check box k (three languages listed).
    static void BoxPoint(int k, int& x, int& y)
    {
        // The position is relative to the dialog, whose corner is at 513, 85 on the screen. Ten
        // more pixels each way land inside the box.
        ChooseLanguageBoxPosition(k, 3, x, y);
        x += 513 + 10;
        y += 85 + 10;
    }
};

// Neighbouring boxes share a row, with the columns 245 pixels apart at 18 and 263. The row spacing
// depends on how many languages there are, so the count has to be the real one.
TEST_F(ChooseLanguageTest, BoxesStandInTwoColumns)
{
    int x = 0, y = 0;
    ChooseLanguageBoxPosition(0, 3, x, y);
    EXPECT_EQ(x, 18);
    EXPECT_EQ(y, 215);
    ChooseLanguageBoxPosition(1, 3, x, y);
    EXPECT_EQ(x, 263);
    EXPECT_EQ(y, 215);
    ChooseLanguageBoxPosition(3, 6, x, y);
    EXPECT_EQ(x, 263);
    EXPECT_EQ(y, 88);
    ChooseLanguageBoxPosition(0, 1, x, y);
    EXPECT_EQ(y, 25) << "a division by zero counts as 0";
}

TEST_F(ChooseLanguageTest, TapsChangeWhichLanguagesAreOffered)
{
    int x = 0, y = 0;
    BoxPoint(0, x, y);
    // The dialog call blocks until it is closed, so all the taps are queued before it opens. The
    // last one hits OK.
    m_input.Tap(x, y);
    BoxPoint(1, x, y);
    m_input.Tap(x, y);
    m_input.Tap(513 + 203 + 20, 85 + 425 + 20);
    EXPECT_EQ(ChooseLanguageDialog(HWND_DESKTOP), kChooseLanguageOk);
    EXPECT_FALSE(IsLanguageEnabled("Chinese"));
    EXPECT_TRUE(IsLanguageEnabled("German"));
    EXPECT_TRUE(IsLanguageEnabled("English"));
}

TEST_F(ChooseLanguageTest, ArrowKeysWalkTheBoxesAndCancelChangesNothing)
{
    m_input.KeyPress(SCANCODE_CURSORBLOCKDOWN); // Cancel -> Chinese
    m_input.KeyPress(SCANCODE_ENTER);           // Chinese off
    m_input.KeyPress(SCANCODE_CURSORBLOCKDOWN); // -> German
    m_input.KeyPress(SCANCODE_CURSORBLOCKDOWN); // -> OK
    m_input.KeyPress(SCANCODE_ENTER);
    EXPECT_EQ(ChooseLanguageDialog(HWND_DESKTOP), kChooseLanguageOk);
    EXPECT_FALSE(IsLanguageEnabled("Chinese"));
    EXPECT_FALSE(IsLanguageEnabled("German"));

    // The second dialog starts from what the first one saved, with Chinese off, and its focus is
    // on Cancel again. Ticking a box changes nothing until OK, so Chinese is still off after
    // Cancel.
    m_input.KeyPress(SCANCODE_CURSORBLOCKDOWN); // Cancel -> Chinese
    m_input.KeyPress(SCANCODE_ENTER);           // Chinese on
    m_input.KeyPress(SCANCODE_CURSORBLOCKUP);   // -> Cancel
    m_input.KeyPress(SCANCODE_ENTER);
    EXPECT_EQ(ChooseLanguageDialog(HWND_DESKTOP), kChooseLanguageCancel);
    EXPECT_FALSE(IsLanguageEnabled("Chinese"));
}

// The cart's own input engine feeding the toolkit from the simulated board.
class BoardInputTest : public ::testing::Test {
protected:
    // The order matters: the terminals must be open before their names go into the paths, the
    // paths must be set before the engine starts, and the toolkit comes last because it takes its
    // input from the engine.
    void SetUp() override
    {
        ASSERT_TRUE(board.IsOpen());
        board.UseInCartPaths();
        SetCartPath(CartPathId::CpuInfo, folder.Write("cpuinfo", "Hardware : SmartARM3250\n"));
        SetCartPath(CartPathId::InputDevices, folder.File("none"));
        SetCartPath(CartPathId::InputEventPrefix, folder.File("event"));
        InputEngineConfig config;
        config.sink = &sink;
        config.openTslib = false;
        config.startTimerThread = false;
        engine.Init(std::move(config));
        GuiOptions options;
        options.skipConfigSearch = true;
        options.useFramebufferDevice = false;
        options.input = &toolkitInput;
        options.programDir = SOURCE_ROOT_DIR "/resources/cart";
        ASSERT_EQ(InitGUIWithOptions(options), 0);
    }
    void TearDown() override
    {
        // The toolkit reads from the engine, so it is shut down first.
        TerminateGUI(0);
        engine.Term();
    }

    CartFolder folder;
    CKeyBoardSimulator board;
    CInputEngine engine;
    CToolkitInputSink sink;
    // Holds a reference to engine, so it has to be declared after it; members are built in this
    // order and destroyed in reverse.
    CMpc823Input toolkitInput {engine};
};

std::vector<std::pair<UINT, WPARAM>> g_keys;
// Atomic because the dialog sets it while the driver thread polls it.
std::atomic<bool> g_recorderUp {false};

// Records key messages and returns without the default handling, so the dialog itself does not act
// on them. The key-up of Q ends the dialog with result 1, which the test expects back.
LRESULT KeyRecorderProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MSG_INITDIALOG)
        g_recorderUp = true;
    if (message == MSG_KEYDOWN || message == MSG_KEYUP) {
        g_keys.emplace_back(message, wParam);
        if (message == MSG_KEYUP && wParam == static_cast<WPARAM>(kScanQ))
            EndDialog(hDlg, 1);
        return 0;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

// The dialog blocks the test's thread, so a second thread plays the board. Key 5 arrives as cursor
// up, pressed and released, while status 10 arrives as a lone key-up of Q that closes the dialog.
TEST_F(BoardInputTest, BoardKeyAndStatusReachTheActiveDialog)
{
    g_keys.clear();
    g_recorderUp = false;
    std::atomic<bool> done {false};
    std::thread driver([&] {
        // Waits up to two seconds for the dialog to be set up; keys sent earlier would have no
        // dialog to reach.
        for (int i = 0; i < 100 && !g_recorderUp; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        board.PressKey(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        board.ReportStatus(10);
        for (int i = 0; i < 100 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // If the status has not closed the dialog within five seconds, this posts the closing key
        // so that the test does not hang.
        if (!done)
            PostMessage(HWND_DESKTOP, MSG_KEYUP, kScanQ, 0);
    });
    DLGTEMPLATE dialog {WS_VISIBLE, 0, 0, 0, 200, 100, "keys", nullptr, nullptr, 0, nullptr, 0};
    EXPECT_EQ(DialogBoxIndirectParam(&dialog, HWND_DESKTOP, KeyRecorderProc, 0), 1);
    // Ends the driver's wait early. The thread uses locals by reference, so it is joined before
    // they go away.
    done = true;
    driver.join();
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {MSG_KEYDOWN, SCANCODE_CURSORBLOCKUP}, {MSG_KEYUP, SCANCODE_CURSORBLOCKUP}, {MSG_KEYUP, kScanQ}};
    EXPECT_EQ(g_keys, expected);
}

} // namespace
