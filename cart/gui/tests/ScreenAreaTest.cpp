// A main window as tall as the display is a screen: it stands for the whole
// display, the strips beside it included (the cart's screens are 1009 or
// 1006 pixels wide, at x 0 or x 8), and what a closing window uncovers is
// painted again by the windows shown there. A closed dialog left its black
// beside the screens, and the screen under a screen painted its own picture
// beside it.
#include "cart/gui/tests/GuiFixture.h"
#include "cart/gui/tests/ScreenChecks.h"

#include <functional>
#include <sstream>
#include <string>

namespace {

constexpr gal_pixel kMenuPaint = MakePixel(0, 0, 160);
constexpr gal_pixel kMenuBack = PIXEL_black;
constexpr gal_pixel kScreenPaint = MakePixel(0, 160, 0);
constexpr gal_pixel kScreenBack = MakePixel(0, 0, 64);
constexpr gal_pixel kDialogPaint = MakePixel(200, 200, 0);

// Paints its client area in the colour of its additional data and leaves
// the background alone, as the cart's screens do.
LRESULT PaintProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MSG_ERASEBKGND)
        return 1;
    if (message == MSG_PAINT) {
        HDC hdc = BeginPaint(hwnd);
        SetBrushColor(hdc, static_cast<gal_pixel>(GetWindowAdditionalData(hwnd)));
        FillBox(hdc, -2000, -2000, 6000, 6000);
        EndPaint(hwnd, hdc);
        return 0;
    }
    return DefaultMainWinProc(hwnd, message, wParam, lParam);
}

class ScreenAreaTest : public GuiFixture {
protected:
    static HWND Make(int x, int y, int w, int h, gal_pixel back, gal_pixel paint)
    {
        HWND hwnd = MakeMainWindow(x, y, w, h, back, PaintProc);
        SetWindowAdditionalData(hwnd, static_cast<DWORD>(paint));
        InvalidateRect(hwnd, nullptr, TRUE);
        ProcessPendingMessages();
        return hwnd;
    }

    // Where the display does not show the colour inside the area: the count
    // and the first place; empty when it does everywhere.
    static std::string NotShowing(const RECT& area, gal_pixel colour)
    {
        int count = 0;
        POINT first {0, 0};
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (GetPixel(HDC_SCREEN, x, y) != colour && count++ == 0)
                    first = POINT {x, y};
        if (count == 0)
            return "";
        std::ostringstream out;
        out << count << " pixels, the first at (" << first.x << ", " << first.y << ") showing " << std::hex
            << GetPixel(HDC_SCREEN, first.x, first.y);
        return out.str();
    }
};

TEST_F(ScreenAreaTest, WhatAClosingWindowUncoversTheShownScreenPaints)
{
    const HWND menu = Make(0, 0, 1009, 600, kMenuBack, kMenuPaint);
    HWND screen = HWND_NULL;
    HWND dialog = HWND_NULL;
    // A step opens what closes, paints the sentinel where that stood (a
    // full-screen dialog: the whole display, as the power menu fills it),
    // and closes it.
    const RECT all {0, 0, 1024, 600};
    const struct {
        const char* what;
        std::function<void()> open;
        RECT covered;
        std::function<void()> close;
        bool screenShown; // else the menu
    } steps[] = {
        {"a screen at x 8 opens over the menu", [] {}, all,
         [&] { screen = Make(8, 0, 1009, 600, kScreenBack, kScreenPaint); }, true},
        {"a full-screen dialog closes over it", [&] { dialog = Make(0, 0, 1009, 600, kMenuBack, kDialogPaint); }, all,
         [&] { DestroyMainWindow(dialog); }, true},
        {"a small window hides over it", [&] { dialog = Make(900, 200, 124, 100, kMenuBack, kDialogPaint); },
         RECT {900, 200, 1024, 300},
         [&] {
             ShowWindow(dialog, SW_HIDE);
             DestroyMainWindow(dialog);
         },
         true},
        {"the screen closes", [] {}, all, [&] { DestroyMainWindow(screen); }, false},
        {"a full-screen dialog closes over the menu", [&] { dialog = Make(0, 0, 1009, 600, kMenuBack, kDialogPaint); },
         all, [&] { DestroyMainWindow(dialog); }, false},
    };
    for (const auto& s : steps) {
        s.open();
        screenchecks::PaintSentinel(s.covered);
        s.close();
        ProcessPendingMessages();
        if (s.screenShown) {
            EXPECT_EQ(NotShowing(RECT {0, 0, 8, 600}, kScreenBack), "") << s.what << ": left of the screen";
            EXPECT_EQ(NotShowing(RECT {8, 0, 1017, 600}, kScreenPaint), "") << s.what << ": the screen";
            EXPECT_EQ(NotShowing(RECT {1017, 0, 1024, 600}, kScreenBack), "") << s.what << ": right of the screen";
        } else {
            EXPECT_EQ(NotShowing(RECT {0, 0, 1009, 600}, kMenuPaint), "") << s.what << ": the menu";
            EXPECT_EQ(NotShowing(RECT {1009, 0, 1024, 600}, kMenuBack), "") << s.what << ": right of the menu";
        }
    }
    EXPECT_TRUE(SaveScreenPng(SnapshotPath("cart-toolkit-screen-area.png").c_str()));
    DestroyMainWindow(menu);
}

// Only a window as tall as the display stands for more than its rectangle.
TEST_F(ScreenAreaTest, AWindowShorterThanTheDisplayCoversItsRectangleOnly)
{
    const HWND menu = Make(0, 0, 1009, 600, kMenuBack, kMenuPaint);
    const HWND panel = Make(513, 65, 491, 530, kScreenBack, kScreenPaint);
    EXPECT_EQ(NotShowing(RECT {513, 65, 1004, 595}, kScreenPaint), "");
    EXPECT_EQ(NotShowing(RECT {0, 0, 513, 600}, kMenuPaint), "") << "the menu beside the panel";
    EXPECT_EQ(NotShowing(RECT {1009, 0, 1024, 600}, kMenuBack), "") << "right of the menu";
    DestroyMainWindow(panel);
    DestroyMainWindow(menu);
}

} // namespace
