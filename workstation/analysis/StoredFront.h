// The stages before the detector of a stored recording, on a thread of
// their own: the caller hands over runs of samples in order; the thread
// takes each through the input, pace interpolation, baseline corrector and
// filters while the caller takes the runs before it through the detector,
// segments and output. At most kRunsInFlight runs are handed over and not
// yet through the detector: the rings before the detector hold them and
// everything the later stages read back. Each half keeps its own state and
// order of steps, so the results are those of the chain fed one sample at
// a time.
//
// The thread also appends the blocks of the analysis copy, in order, each
// with the file opened and closed around it; a block that could not be
// appended is logged by the caller when it next hands one over or
// finishes.
//
// Without a thread (a short recording, or none could be started) each run
// goes through both halves on the caller's thread as it is handed over.
#pragma once

#include "workstation/analysis/CWaveAnalyze.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

class CWaveAnalyze::StoredFront {
public:
    // `threaded`: the rings before the detector hold the runs in flight.
    StoredFront(CWaveAnalyze& chain, const Switches& on, bool threaded);
    // Stops and joins the thread; runs and blocks not finished are dropped.
    ~StoredFront();
    StoredFront(const StoredFront&) = delete;
    StoredFront& operator=(const StoredFront&) = delete;

    // The run to fill next (count and its samples and pace marks); the run
    // that had its place has been taken through the detector first.
    StoredRun& NextRun();
    // Hands the run NextRun returned to the front.
    void Submit();
    // Takes every run handed over through the detector and the stages
    // after it, and waits until every block is appended.
    void Finish();

    // Hands over a block of the analysis copy (`values` samples of all
    // channels, little-endian once encoded) to be appended.
    void AppendToCopy(const int16_t* block, size_t values);

private:
    static constexpr int kCopyBlocksInFlight = 4;
    struct CopyBlock {
        std::vector<uint8_t> bytes;
        size_t size = 0;
        int error = 0; // errno of a failed append
    };

    void Work();
    void BackOldest();
    void AppendBlock(CopyBlock& block);
    // Waits for the oldest block handed over and logs it if it failed.
    void CheckOldestBlock();

    CWaveAnalyze& m_chain;
    const Switches m_on;
    // The back waits until every run handed over is through the front.
    const bool m_backWaits;
    StoredRun m_runs[kRunsInFlight];
    CopyBlock m_blocks[kCopyBlocksInFlight];
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Written under the lock; the caller writes the first two, the thread
    // the next two.
    int64_t m_submitted = 0; // runs handed over
    int64_t m_blocksQueued = 0;
    int64_t m_fronted = 0; // runs through the front
    int64_t m_blocksAppended = 0;
    bool m_stop = false;
    // The caller's alone.
    int64_t m_backed = 0; // runs through the back
    int64_t m_blocksChecked = 0;
    std::thread m_thread; // started last, once the rest is there
};
