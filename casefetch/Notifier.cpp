#include "casefetch/Notifier.h"

#include <chrono>
#include <system_error>

namespace casefetch {

CNotifier::~CNotifier()
{
    Stop();
    // A host that ends its program in the callback unloads us on this very
    // thread, which cannot wait for itself.
    if (m_thread.joinable())
        m_thread.detach();
}

uint64_t CNotifier::Start()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_closed)
        return 0;
    if (OnTheThread()) {
        // A start asked in the callback: this thread goes on delivering,
        // unless another caller's stop is ending it.
        if (m_stopping)
            return 0;
        return Hold();
    }
    m_ended.wait(lock, [this] { return !m_stopping || m_closed; });
    if (m_closed)
        return 0;
    if (m_thread.joinable() && !m_exited) {
        // Still delivering (maybe the end of an earlier run): it goes on.
        return Hold();
    }
    if (m_thread.joinable())
        m_thread.join(); // ended by itself: Run has returned
    m_queue.clear();
    m_notices = 0;
    m_exited = false;
    try {
        m_thread = std::thread(&CNotifier::Run, this);
    } catch (const std::system_error&) {
        m_exited = true;
        m_deliverer = {};
        return 0;
    }
    m_deliverer = m_thread.get_id();
    return Hold();
}

uint64_t CNotifier::Hold()
{
    m_quit = false;
    m_running = true;
    m_holds.insert(++m_lastHold);
    return m_lastHold;
}

std::thread CNotifier::BeginStop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_quit = true;
    m_running = false;
    m_holds.clear();
    m_changed.notify_all();
    // None to wait for here: the callback's own thread ends once the call
    // in progress has returned, and another stop waits for it already.
    if (OnTheThread() || m_stopping || !m_thread.joinable())
        return {};
    // Joined without the lock: the callback may post, stop or start meanwhile.
    m_stopping = true;
    return std::move(m_thread);
}

void CNotifier::FinishStop(std::thread ending)
{
    if (ending.joinable()) {
        ending.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = false;
        m_exited = true;
        m_deliverer = {};
        m_ended.notify_all();
        return;
    }
    // Once closed, a second stop waits no more: the program is ending, and
    // the condition may go with the library while the thread never ends
    // (the callback ending the program).
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!OnTheThread())
        m_ended.wait(lock, [this] { return !m_stopping || m_closed; });
}

void CNotifier::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_ended.notify_all();
}

void CNotifier::End()
{
    if (std::thread ending = BeginStop(); ending.joinable()) {
        FinishStop(std::move(ending));
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!OnTheThread())
        m_ended.wait(lock, [this] { return !m_stopping; });
}

void CNotifier::Release(uint64_t hold)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_holds.erase(hold) == 0 || !m_holds.empty())
            return;
        m_quit = true;
        m_running = false;
    }
    m_changed.notify_all();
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
        if (m_queue.empty()) {
            m_exited = true; // quit with nothing left to deliver
            return;
        }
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
