/*
 * Keeps a memory screen and hands its changed area to a driver, on request or from a timed thread.
 * Flushes, pixel reads and the copy for saving take the shadow's own mutex; a second one guards
 * the thread's stop flag, and the destructor joins that thread.
 */
#include "cart/gui/Display.h"

#include "cart/gui/PngFile.h"
#include "cart/gui/Region.h"

#include <chrono>
#include <vector>

CDisplay::CDisplay(int width, int height, IDisplayDriver* driver, std::unique_ptr<IDisplayDriver> owned)
    : m_shadow(width, height), m_driver(driver ? driver : owned.get()), m_owned(std::move(owned))
{}

CDisplay::~CDisplay()
{
    // The thread goes first; the last Flush then writes whatever was drawn after its final round.
    StopFlusher();
    Flush();
}

void CDisplay::Flush()
{
    std::lock_guard<std::recursive_mutex> lock(m_shadow.Mutex());
    RECT dirty = m_shadow.TakeDirty();
    if (m_driver && !IsRectEmpty(dirty))
        m_driver->Update(m_shadow, dirty);
}

void CDisplay::StartFlusher(int periodMs)
{
    if (!m_driver || m_flusher.joinable())
        return;
    m_stopping = false;
    m_flusher = std::thread([this, periodMs] {
        std::unique_lock<std::mutex> lock(m_flushLock);
        while (!m_stopping) {
            m_stop.wait_for(lock, std::chrono::milliseconds(periodMs));
            Flush();
        }
    });
}

void CDisplay::StopFlusher()
{
    {
        // Holding the lock keeps the flag from changing between the thread's test and its wait,
        // where the notify would be lost.
        std::lock_guard<std::mutex> lock(m_flushLock);
        m_stopping = true;
    }
    m_stop.notify_all();
    if (m_flusher.joinable())
        m_flusher.join();
}

bool CDisplay::PixelAt(int x, int y, uint32_t& rgb)
{
    std::lock_guard<std::recursive_mutex> lock(m_shadow.Mutex());
    if (x < 0 || y < 0 || x >= m_shadow.Width() || y >= m_shadow.Height())
        return false;
    rgb = m_shadow.Get(x, y) & 0xFFFFFF;
    return true;
}

bool CDisplay::SavePng(const std::string& path)
{
    std::vector<uint32_t> copy;
    {
        // Only the copy is made under the lock, so writing the file does not hold up drawing.
        std::lock_guard<std::recursive_mutex> lock(m_shadow.Mutex());
        copy.assign(m_shadow.Line(0), m_shadow.Line(0) + static_cast<size_t>(m_shadow.Width()) * m_shadow.Height());
    }
    return WritePng(path, m_shadow.Width(), m_shadow.Height(), copy.data(), m_shadow.Width());
}
