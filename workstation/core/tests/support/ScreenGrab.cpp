/*
 * Lets window tests wait for real drawing and then read the result from the X server. Waiting is
 * built from short runs of an event loop ended by a timer. A saved picture is drawn first, given
 * time to reach the screen, grabbed and written as PNG.
 */
#include "workstation/core/tests/support/ScreenGrab.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <filesystem>

// A real event loop for ms milliseconds: the toolkit draws on its frame
// clock, which a yield alone does not run.
void RunEventLoopFor(int ms)
{
    wxEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
    timer.StartOnce(ms);
    loop.Run();
    // Handles what was queued while the loop was ending, so the caller sees its effects.
    wxTheApp->ProcessPendingEvents();
}

bool RunEventLoopUntil(const std::function<bool()>& done, int deadline_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
    while (!done()) {
        // The condition gets one last look after the deadline, since it may have come true during
        // the final 20 ms slice.
        if (std::chrono::steady_clock::now() > end)
            return done();
        RunEventLoopFor(20);
    }
    return true;
}

// The screen's pixels in rect.
wxImage GrabScreenRect(const wxRect& rect)
{
    // Starts out black, and stays so at the requested size when the display or the grab is not to
    // be had.
    wxImage image(rect.width, rect.height);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return image;
    XImage* shot = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y, static_cast<unsigned>(rect.width),
                             static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
    if (shot != nullptr) {
        for (int y = 0; y < rect.height; ++y)
            for (int x = 0; x < rect.width; ++x) {
                const unsigned long pixel = XGetPixel(shot, x, y);
                // Takes red from the highest of three bytes: 0x3366CC gives 0x33, 0x66, 0xCC.
                image.SetRGB(x, y, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
            }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return image;
}

// Draws the window, lets it settle and saves it as build/test-artifacts/name.
void SaveWindowPicture(wxWindow* window, const std::string& name)
{
    // Refresh only marks the window as needing a repaint; Update asks for it at once.
    window->Refresh();
    window->Update();
    RunEventLoopFor(200);
    const std::string artifacts = std::string(PROGRAM_DIR) + "/../test-artifacts";
    std::filesystem::create_directories(artifacts);
    EXPECT_TRUE(GrabScreenRect(window->GetScreenRect())
                    .SaveFile(wxString::FromUTF8(artifacts + "/" + name), wxBITMAP_TYPE_PNG));
}
