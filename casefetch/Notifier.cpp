#include "casefetch/Notifier.h"

#include <chrono>

namespace casefetch {

uint64_t CNotifier::Start()
{
    std::lock_guard<std::mutex> control(m_control);
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
    m_quit = false;
    m_running = true;
    m_thread = std::thread(&CNotifier::Run, this);
    return ++m_generation;
}

void CNotifier::Stop()
{
    std::lock_guard<std::mutex> control(m_control);
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id()) {
        // The host stopped us from inside its callback: end after this call.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        m_running = false;
        m_thread.detach();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        m_running = false;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CNotifier::StopGeneration(uint64_t generation)
{
    {
        std::lock_guard<std::mutex> control(m_control);
        if (generation != m_generation)
            return;
    }
    Stop();
}

bool CNotifier::Running()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

bool CNotifier::Post(int code, int value)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running || m_queue.size() >= kMostQueued)
            return false;
        m_queue.emplace_back(code, value);
    }
    m_changed.notify_all();
    return true;
}

void CNotifier::DropQueued()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
}

void CNotifier::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (m_queue.empty())
            return; // quit with nothing left to deliver
        auto [code, value] = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        if (DownloadNotifyProc callback = m_callback.load())
            callback(code, value);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
    }
}

} // namespace casefetch
