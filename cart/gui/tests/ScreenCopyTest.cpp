// A frame drawn aside and copied to the screen reaches the display whole:
// whoever reads the screen meanwhile (the display's flush, on threads of
// its own) finds the old frame or the new one, never the top of the new
// one over the rest of the old.
#include "cart/gui/DisplayDriver.h"
#include "cart/gui/Gui.h"
#include "cart/gui/Surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A large screen, so a copy takes long enough for a reader to meet one
// under way whenever the two are not kept apart.
constexpr int kWidth = 2048;
constexpr int kHeight = 1536;
constexpr gal_pixel kRed = 0xC00000;
constexpr gal_pixel kBlue = 0x0000C0;

// The display's driver: checks every area it is given to write out.
class FrameChecker : public IDisplayDriver {
public:
    void Update(const CSurface& shadow, const RECT& r) override
    {
        // Read bottom up, against the copy's way down, so a copy under way
        // is met whichever of the two started first.
        const uint32_t bottom = shadow.Get(r.right - 1, r.bottom - 1);
        bool whole = true;
        for (int y = r.bottom - 1; y >= r.top && whole; --y) {
            const uint32_t* row = shadow.Line(y);
            whole = std::all_of(row + r.left, row + r.right, [bottom](uint32_t p) { return p == bottom; });
        }
        if (!whole)
            ++torn;
        else if (bottom == kRed)
            ++red;
        else if (bottom == kBlue)
            ++blue;
    }

    std::atomic<int> torn {0};
    std::atomic<int> red {0};
    std::atomic<int> blue {0};
};

class ScreenCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.skipConfigSearch = true;
        options.useFramebufferDevice = false;
        options.display = &checker;
        options.programDir = SOURCE_ROOT_DIR "/resources/cart";
        ASSERT_EQ(InitGUIWithOptions(options), 0);
    }
    void TearDown() override { TerminateGUI(0); }

    FrameChecker checker;
};

TEST_F(ScreenCopyTest, ReadersFindTheOldFrameOrTheNewNeverAMix)
{
    HDC frame = CreateCompatibleDCEx(HDC_SCREEN, kWidth, kHeight);
    ASSERT_NE(frame, HDC_INVALID);
    // The display's own flusher reads every 20 ms; this one reads on and on.
    std::atomic<bool> stop {false};
    std::thread reader([&] {
        while (!stop) {
            FlushScreen();
            std::this_thread::yield();
        }
    });
    // Whole frames of two colours in turn, until a reader found a mix or
    // watched enough frames of each colour go by.
    const auto deadline = Clock::now() + 60s;
    int frames = 0;
    while (checker.torn == 0 && Clock::now() < deadline && (frames < 200 || checker.red < 50 || checker.blue < 50)) {
        SetBrushColor(frame, frames % 2 ? kBlue : kRed);
        FillBox(frame, 0, 0, kWidth, kHeight);
        BitBlt(frame, 0, 0, 0, 0, HDC_SCREEN, 0, 0, 0);
        ++frames;
    }
    stop = true;
    reader.join();
    DeleteMemDC(frame);

    EXPECT_EQ(checker.torn.load(), 0) << "a reader found part of a new frame over the old one (frame " << frames << ")";
    EXPECT_GE(checker.red.load(), 50) << "the readers watched the frames change";
    EXPECT_GE(checker.blue.load(), 50) << "the readers watched the frames change";
}

} // namespace
