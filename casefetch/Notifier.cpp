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
    m_notices = 0;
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
    return Queue({code, value, false});
}

bool CNotifier::PostNotice(int code, int value)
{
    return Queue({code, value, true});
}

bool CNotifier::Queue(const Queued& entry)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running || (entry.notice && m_notices >= kMostQueued))
            return false;
        m_queue.push_back(entry);
        if (entry.notice)
            ++m_notices;
    }
    m_changed.notify_all();
    return true;
}

void CNotifier::DropNotices()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::erase_if(m_queue, [](const Queued& entry) { return entry.notice; });
    m_notices = 0;
}

void CNotifier::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (m_queue.empty())
            return; // quit with nothing left to deliver
        const Queued entry = m_queue.front();
        m_queue.pop_front();
        if (entry.notice)
            --m_notices;
        lock.unlock();
        if (DownloadNotifyProc callback = m_callback.load())
            callback(entry.code, entry.value);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
    }
}

} // namespace casefetch
