// The stages before the detector of a stored recording, on a thread of
// their own: the caller hands over runs of samples in order; the thread
// takes each through the input, pace interpolation, baseline corrector and
// filters while the caller takes the runs before it through the detector,
// segments, output and analysis copy. Each half keeps its own state and
// order of steps, so the results are those of the chain fed one sample at
// a time. At most kRunsInFlight runs are handed over and not yet through
// the detector: the rings before the detector hold them and everything the
// later stages read back.
//
// Without a thread (none could be started) every run goes through both
// halves on the caller's thread.
#pragma once

#include "workstation/analysis/CWaveAnalyze.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CWaveAnalyze::StoredFront {
public:
    StoredFront(CWaveAnalyze& chain, const Switches& on);
    // Stops and joins the thread; runs not finished are dropped.
    ~StoredFront();
    StoredFront(const StoredFront&) = delete;
    StoredFront& operator=(const StoredFront&) = delete;

    // The run to fill next (count and its samples and pace marks); the run
    // that had its place has been taken through the detector first.
    StoredRun& NextRun();
    // Hands the run NextRun returned to the front.
    void Submit();
    // Takes every run handed over through the detector and the stages
    // after it.
    void Finish();

private:
    void Work();
    void BackOldest();

    CWaveAnalyze& m_chain;
    const Switches m_on;
    StoredRun m_runs[kRunsInFlight];
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int64_t m_submitted = 0; // runs handed over; written by the caller under the lock
    int64_t m_fronted = 0;   // runs through the front; under the lock
    bool m_stop = false;     // under the lock
    int64_t m_backed = 0;    // runs through the back; the caller's alone
    std::thread m_thread;    // started last, once the rest is there
};
