// The electrode placement screen on the toolkit's memory screen, with a
// snapshot in build/test-artifacts/cart-placement.png; its button closes it.
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/gui/PngFile.h"
#include "cart/gui/tests/GuiFixture.h"
#include "cart/printer/PrinterPort.h"

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Runs the dialog on the test's own thread, which stays inside ShowPlacementDialog until a command
// ends it, so a second thread plays the user. That driver waits for the window, reads the screen,
// saves the snapshot and posts the button's command. The same id must then come back as the
// dialog's result, and the join follows.
class PlacementScreenTest : public GuiFixture {
protected:
    CartFolder folder;
};

TEST_F(PlacementScreenTest, ShowsTheElectrodesAndClosesByItsButton)
{
    std::thread driver([] {
        // Gives up after 500 waits of 10 ms, about 5 s, and goes on with whatever window is
        // active.
        for (int i = 0; i < 500 && GetWindowTextString(GetActiveWindow()) != "Placement"; ++i)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(300ms);
        std::vector<uint32_t> pixels(1024 * 600);
        int coloured = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 1024; ++x) {
                const uint32_t p = GetPixel(HDC_SCREEN, x, y);
                pixels[static_cast<size_t>(y) * 1024 + x] = p;
                coloured += x > 513 && y > 100 && p == PIXEL_red;
            }
        std::filesystem::create_directories(ARTIFACT_DIR);
        EXPECT_TRUE(WritePng(std::string(ARTIFACT_DIR) + "/cart-placement.png", 1024, 600, pixels.data(), 1024));
        EXPECT_GT(coloured, 200) << "the red electrodes";
        PostMessage(GetActiveWindow(), MSG_COMMAND, 0x2100, 0);
    });
    EXPECT_EQ(ShowPlacementDialog(HWND_DESKTOP), 0x2100);
    driver.join();
}

} // namespace
