#pragma once
// The engine half of the live-acquisition view: the fields the acquisition
// thread shares with the window, the start and stop of the thread, the raw
// files of the part and the sync-stream cart's rate conversion. The view
// owns one for the life of its window and moves the user's commands into it;
// the link it is given must outlive it.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/SyncEvent.h"
#include "workstation/cartlink/RateConverter.h"
#include "workstation/cartlink/RawPartFiles.h"
#include "workstation/cartlink/SampleSink.h"
#include "workstation/cartlink/WaveAnalysis.h"

class CCartLinkHost;
class CUsbCom;

// Settings the thread reads (registry subkey "Setting\Signal").
struct CollectSettings {
    int FilterType = 0;
    int FilterMethod = 0;
    int EmgType = 0;
};

class CCollectSession {
public:
    CCollectSession(CCartLinkHost& host, CUsbCom& link, ISampleSink& sink, WaveAnalyzeFactory analysis);
    // Ends a running thread.
    ~CCollectSession();
    CCollectSession(const CCollectSession&) = delete;
    CCollectSession& operator=(const CCollectSession&) = delete;

    // --- Fields shared with the window (set before the thread starts, or
    // --- changed by the window while it runs where atomic).
    int m_nPart = 0;   // 0 Wilson, 1 Frank
    int m_nLeads = 12; // 12, 15, 18; 3 for Frank
    int m_nFilterType = 0;
    int m_nFilterMethod = 0;
    CollectSettings settings;
    std::atomic<int> m_nSpeed {1}; // 0, 1, 2: 12.5, 25, 50 mm/s
    std::atomic<int> m_bRecording {0};
    std::atomic<int> m_bBaseFilter {1};
    std::atomic<int> m_bPfFilter {1};
    std::atomic<int> m_bEmgFilter {1};
    std::atomic<int> m_nHrChannel {10};
    std::atomic<int64_t> m_nDisplayed {0};
    std::atomic<int> m_bDataArrived {0};
    std::atomic<int> m_nLeadOffFlags {0};
    std::atomic<int> m_bStopRequest {0};

    // Sets the part's files (from the case's member-file table).
    void SetPaths(const RawPartPaths& paths) { m_files.SetPaths(paths); }
    // Empties the four files and deletes the analysis copy; only while no
    // thread runs. Results: true when the files are ready.
    bool CreateSampleFiles();
    // Starts the link if needed, the cart's stream and the acquisition thread.
    // Results: 1 when the thread runs; 0 when the link or the cart did not
    // start (the link has shown why), or no thread serves the model.
    int StartSampling();
    // Ends the thread (the link and the stream stay as they are).
    void StopSampling();
    // Results: true while the thread runs (it may end by itself on a failure).
    bool Running() const { return m_threadActive.load(); }

    // Appends one second to the four files; clears the mark buffers.
    // Results: false when the files could not all be appended.
    bool WriteSecond(const int16_t* second, int channels);
    int64_t SampleFileLength() const { return m_files.RawLength(); }
    // The sync-stream cart's conversion (see RateConverter.h).
    int ResampleFrame(const int16_t samples[18]) { return m_resampler.ResampleFrame(samples); }
    // The real rate of a sync-stream cart, accepted within 100 to 2000 Hz.
    int RealRate() const { return m_resampler.Rate(); }

    uint8_t m_paceSecond[1000] = {};
    uint16_t m_lostSecond[1000] = {};
    uint16_t m_overSecond[1000] = {};

private:
    friend int SampleThreadProc(CCollectSession* view);
    friend int SampleThreadProcEx(CCollectSession* view);
    friend class CFrameStep;

    CCartLinkHost& m_host;
    CUsbCom& m_link;
    ISampleSink& m_sink;
    WaveAnalyzeFactory m_analysis;
    CRawPartFiles m_files;
    CRateConverter m_resampler;
    CSyncEvent m_stop {true}; // "stop"
    std::thread m_thread;
    std::atomic<bool> m_threadActive {false};
};

// The acquisition threads: SampleThreadProc for the legacy recorder, the
// sync-stream cart and the demo playback (one packet at a time),
// SampleThreadProcEx for the packet carts (batches from the ring).
// Both return 0.
int SampleThreadProc(CCollectSession* view);
int SampleThreadProcEx(CCollectSession* view);
