/*
 * Runs the two halves of the stored chain as a pipeline between the caller and one worker thread,
 * over fixed arrays of runs and copy blocks reused in turn. Counters that only rise choose the
 * place by remainder, and the gap between the first and last counter is what is in flight. The
 * caller repeats NextRun, fill and Submit, then calls Finish; the back half and the logging of
 * failed appends stay on its thread. The mutex guards the shared counters, not the contents: a
 * place passes to the other side when its counter moves.
 */
#include "workstation/analysis/StoredFront.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/LittleEndian.h"

#include <cerrno>
#include <system_error>

namespace {

// How far behind the newest input the detector's side reads the rings
// before it: the pace look-ahead, the baseline warm-up, the longer EMG
// delay, the output warm-up and the pace hold's look-back.
constexpr int kReadBack = CWaveAnalyze::kPaceWindow + CWaveAnalyze::kBaselineWarmUp + 16 + CWaveAnalyze::kOutputWarmUp +
                          1 + CWaveAnalyze::kPaceWindow;

} // namespace

CWaveAnalyze::StoredFront::StoredFront(CWaveAnalyze& chain, const Switches& on, bool threaded)
    : m_chain(chain), m_on(on), m_backWaits(chain.m_backWaitsForFront)
{
    static_assert(kRunsInFlight * kBlock + kReadBack < kThreadedFrontRing,
                  "the front's runs in flight never overwrite what the detector's side still reads");
    static_assert(kBlock + kReadBack < kRing, "nor does a run taken through both halves at once");
    const size_t values = static_cast<size_t>(kBlock) * m_chain.m_nChannels;
    // Without the thread one run and one block at a time.
    for (int i = 0; i < (threaded ? kRunsInFlight : 1); ++i)
        m_runs[i].samples.assign(values, 0);
    for (int i = 0; i < (threaded ? kCopyBlocksInFlight : 1); ++i)
        m_blocks[i].bytes.assign(values * 2, 0);
    // If the start fails, m_thread stays unjoinable, which is what the other methods test to do
    // the work directly.
    try {
        if (threaded)
            m_thread = std::thread(&StoredFront::Work, this);
    } catch (const std::system_error&) {
        // Everything on the caller's thread.
    }
    // From here on the chain's WriteBlock hands its blocks to AppendToCopy.
    m_chain.m_storedFront = this;
}

CWaveAnalyze::StoredFront::~StoredFront()
{
    m_chain.m_storedFront = nullptr;
    if (!m_thread.joinable())
        return;
    {
        // Set under the lock so that the worker cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

CWaveAnalyze::StoredRun& CWaveAnalyze::StoredFront::NextRun()
{
    if (!m_thread.joinable())
        return m_runs[0];
    // All places are taken, so the oldest run goes through the back half to free one. m_submitted
    // is read without the lock because only this thread writes it.
    if (m_submitted - m_backed == kRunsInFlight)
        BackOldest();
    return m_runs[m_submitted % kRunsInFlight];
}

void CWaveAnalyze::StoredFront::Submit()
{
    if (!m_thread.joinable()) {
        StoredRun& run = m_runs[0];
        m_chain.FrontOfRun(run, m_on);
        m_chain.BackOfRun(run, m_on);
        ++m_submitted;
        ++m_fronted;
        ++m_backed;
        return;
    }
    {
        // The run is filled before the count rises, so a worker that sees the new count under the
        // lock also sees the samples.
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_submitted;
    }
    m_changed.notify_all();
}

void CWaveAnalyze::StoredFront::Finish()
{
    // Runs come before blocks, since taking a run through the back half can queue further blocks.
    while (m_backed < m_submitted)
        BackOldest();
    while (m_blocksChecked < m_blocksQueued)
        CheckOldestBlock();
}

void CWaveAnalyze::StoredFront::AppendToCopy(const int16_t* block, size_t values)
{
    if (!m_thread.joinable()) {
        CopyBlock& only = m_blocks[0];
        only.size = values * 2;
        le::EncodeSamples(block, only.bytes.data(), values);
        AppendBlock(only);
        m_chain.NoteCopyAppend(only.error);
        return;
    }
    if (m_blocksQueued - m_blocksChecked == kCopyBlocksInFlight)
        CheckOldestBlock();
    CopyBlock& next = m_blocks[m_blocksQueued % kCopyBlocksInFlight];
    next.size = values * 2;
    // The samples are encoded into the block's own bytes, so the caller may refill its buffer as
    // soon as this returns.
    le::EncodeSamples(block, next.bytes.data(), values);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_blocksQueued;
    }
    m_changed.notify_all();
}

void CWaveAnalyze::StoredFront::AppendBlock(CopyBlock& block)
{
    const bool appended =
        analysis::AppendToFile(m_chain.m_paths.filtered[m_chain.m_nLeadSystem], block.bytes.data(), block.size);
    // errno belongs to the thread that made the call, so it is kept in the block for the caller to
    // log.
    block.error = appended ? 0 : errno;
}

void CWaveAnalyze::StoredFront::CheckOldestBlock()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Needs a block queued and not yet checked; otherwise this would wait forever.
        m_changed.wait(lock, [this] { return m_blocksAppended > m_blocksChecked; });
    }
    m_chain.NoteCopyAppend(m_blocks[m_blocksChecked % kCopyBlocksInFlight].error);
    ++m_blocksChecked;
}

void CWaveAnalyze::StoredFront::BackOldest()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_fronted > m_backed && (!m_backWaits || m_fronted == m_submitted); });
    }
    // Runs without the lock: the back half can reach AppendToCopy, which takes the same mutex and
    // would deadlock.
    m_chain.BackOfRun(m_runs[m_backed % kRunsInFlight], m_on);
    ++m_backed;
}

void CWaveAnalyze::StoredFront::Work()
{
    for (;;) {
        bool front = false;
        int64_t next = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock,
                           [this] { return m_stop || m_fronted < m_submitted || m_blocksAppended < m_blocksQueued; });
            // Tested before any pending work, which is how unfinished runs and blocks are dropped.
            if (m_stop)
                return;
            // Blocks first: they are few and the caller may wait for a place.
            front = m_blocksAppended == m_blocksQueued;
            next = front ? m_fronted : m_blocksAppended;
        }
        if (front) {
            m_chain.FrontOfRun(m_runs[next % kRunsInFlight], m_on);
        } else {
            AppendBlock(m_blocks[next % kCopyBlocksInFlight]);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Raised only after the work is done, because the caller then reads the run or the
            // block's error without the lock.
            ++(front ? m_fronted : m_blocksAppended);
        }
        m_changed.notify_all();
    }
}
