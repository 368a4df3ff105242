// The display engine: a memory framebuffer (the shadow screen) that the
// toolkit draws into, flushed to a display driver (the framebuffer device
// when there is one) by a flusher thread, and saved as PNG on request.
#pragma once

#include "cart/gui/DisplayDriver.h"
#include "cart/gui/Surface.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CDisplay {
public:
    // driver: borrowed (may be null); owned: a driver the display releases.
    CDisplay(int width, int height, IDisplayDriver* driver, std::unique_ptr<IDisplayDriver> owned);
    ~CDisplay();
    CDisplay(const CDisplay&) = delete;
    CDisplay& operator=(const CDisplay&) = delete;

    CSurface& Shadow() { return m_shadow; }
    bool HasDriver() const { return m_driver != nullptr; }
    // Writes what changed since the last flush to the driver.
    void Flush();
    // Flushes every periodMs on a thread of its own (only with a driver).
    void StartFlusher(int periodMs);
    void StopFlusher();
    // Results: true when the whole screen was saved as PNG.
    bool SavePng(const std::string& path);
    // Results: true with the pixel's 0xRRGGBB colour; false off the screen.
    bool PixelAt(int x, int y, uint32_t& rgb);

private:
    CSurface m_shadow;
    IDisplayDriver* m_driver;
    std::unique_ptr<IDisplayDriver> m_owned;
    std::thread m_flusher;
    std::mutex m_flushLock;
    std::condition_variable m_stop;
    bool m_stopping = false;
};
