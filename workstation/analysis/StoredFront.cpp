#include "workstation/analysis/StoredFront.h"

#include <system_error>

namespace {

// How far behind the newest input the detector's side reads the rings
// before it: the pace look-ahead, the baseline warm-up, the longer EMG
// delay, the output warm-up and the pace hold's look-back.
constexpr int kReadBack = CWaveAnalyze::kPaceWindow + CWaveAnalyze::kBaselineWarmUp + 16 + CWaveAnalyze::kOutputWarmUp +
                          1 + CWaveAnalyze::kPaceWindow;

} // namespace

CWaveAnalyze::StoredFront::StoredFront(CWaveAnalyze& chain, const Switches& on) : m_chain(chain), m_on(on)
{
    static_assert(kRunsInFlight * kBlock + kReadBack < kFrontRing,
                  "the front's runs in flight never overwrite what the detector's side still reads");
    for (StoredRun& run : m_runs)
        run.samples.assign(static_cast<size_t>(kBlock) * m_chain.m_nChannels, 0);
    try {
        m_thread = std::thread(&StoredFront::Work, this);
    } catch (const std::system_error&) {
        // Both halves on the caller's thread.
    }
}

CWaveAnalyze::StoredFront::~StoredFront()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

CWaveAnalyze::StoredRun& CWaveAnalyze::StoredFront::NextRun()
{
    if (m_submitted - m_backed == kRunsInFlight)
        BackOldest();
    return m_runs[m_submitted % kRunsInFlight];
}

void CWaveAnalyze::StoredFront::Submit()
{
    if (!m_thread.joinable()) {
        m_chain.FrontOfRun(m_runs[m_submitted % kRunsInFlight], m_on);
        ++m_submitted;
        ++m_fronted;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_submitted;
    }
    m_changed.notify_all();
}

void CWaveAnalyze::StoredFront::Finish()
{
    while (m_backed < m_submitted)
        BackOldest();
}

void CWaveAnalyze::StoredFront::BackOldest()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_fronted > m_backed; });
    }
    m_chain.BackOfRun(m_runs[m_backed % kRunsInFlight], m_on);
    ++m_backed;
}

void CWaveAnalyze::StoredFront::Work()
{
    for (;;) {
        int64_t next = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || m_fronted < m_submitted; });
            if (m_stop)
                return;
            next = m_fronted;
        }
        m_chain.FrontOfRun(m_runs[next % kRunsInFlight], m_on);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_fronted;
        }
        m_changed.notify_all();
    }
}
