// The real-time and re-analysis driver: every recording is filtered and
// beat-detected through one of these.
//
// Rules for the two files it writes (the analysis copy tmpecg.kdx /
// tmpvcg.kdx and the beat index tmpqrs.kdx / tmpvrs.kdx):
// 1. The analysis copy grows by whole blocks of 1000 samples, starting with
//    the output sample produced when the 3000th input sample arrives; a
//    last partial block is never written.
// 2. The beat index grows by one 28-byte entry per beat, 100 ms after the
//    beat's end; its positions index the analysis copy: they are shifted by
//    the copy's first stream sample whenever the filter chain made the copy
//    and left as detected when the copy is a byte copy of the raw file.
// 3. Both files are opened and closed around every write, so a run that
//    ends early leaves complete files up to its last block and beat.
// 4. Nothing is allocated per sample: all per-sample work runs in fixed
//    rings of 3000 samples allocated by BeginAnalysis (those before the
//    detector grow to 8192 once a re-analysis runs them on a thread).
// A re-analysis of a minute or more runs the stages before the detector on
// a thread of its own, some runs of samples ahead of the detector and the
// stages after it; every sample goes through the same steps in the same
// order as in the live chain, so the files are the same to the last bit.
//
// All state of a run lives in the object (rings, filters, baseline
// corrector, detector, switches), so a live recording and a re-analysis
// can run at the same time on different threads. The switches may be
// changed from the user-interface thread while a live run is fed; a change
// takes effect at the next sample.
#pragma once

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/analysis/AnalysisSettings.h"
#include "workstation/analysis/CAnalyze.h"
#include "workstation/analysis/CBaselineCorrector.h"
#include "workstation/analysis/CDynFilter.h"
#include "workstation/analysis/FilterCoefficients.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CAnalysisReporter;

// The longest raw recording the analysis takes, in bytes. The readers of a
// recording and of its analysis copy (report pages, caliper, beat windows)
// address them by 32-bit signed byte offsets, so nothing from 2 GiB on can
// be used; such a recording is refused before any copy of it is written.
inline constexpr int64_t kMaxRecordingBytes = INT32_MAX;
// The language key of the refusal's message.
inline constexpr const char* kRecordingTooLongText = "IDS_TXT_RECORDING_TOO_LONG";

// Set by the live acquisition: 1 when the connected cart does not correct
// the baseline itself, so the live step corrects it. Read by every live
// analysis once per sample.
extern std::atomic<int> g_bNeedBaseline;

class CWaveAnalyze {
public:
    static constexpr int kRing = 3000; // samples in the detector's ring
    // Rows of the rings before the detector while a re-analysis runs them on
    // a thread of their own, several runs ahead (kRing otherwise).
    static constexpr int kThreadedFrontRing = 8192;
    static constexpr int kPaceWindow = 8; // samples on each side of a pace mark
    static constexpr int kBaselineWarmUp = 1030;
    static constexpr int kOutputWarmUp = 840;
    static constexpr int kSegment = 840;        // backward-filtered beat segment
    static constexpr int kSegmentCopy = 540;    // samples of a segment used
    static constexpr int kSegmentTrigger = 40;  // segment built this long before R
    static constexpr int kSegmentSwitchIn = 10; // and used from this long after R
    static constexpr int kCopyStartInput = 3000;
    static constexpr int kBlock = 1000;
    static constexpr int kEmgPriming = 5;
    static constexpr int kSegmentEmgPriming = 4;
    static constexpr int kPowerPriming = 21;
    // Filter feeds per live frame while a segment is built: its three
    // passes (about 2560 feeds) finish within the 50 frames between the
    // segment's trigger and its first use.
    static constexpr int kSegmentFeedsPerFrame = 64;

    explicit CWaveAnalyze(const CasePaths& paths, const AnalysisSettings& settings = AnalysisSettings {},
                          CAnalysisReporter* reporter = nullptr);
    virtual ~CWaveAnalyze();
    CWaveAnalyze(const CWaveAnalyze&) = delete;
    CWaveAnalyze& operator=(const CWaveAnalyze&) = delete;

    // Prepares a run: lead system (0 Wilson, 1 Frank), channel count (12, 15,
    // 18 or 3), mains type (FilterType), filter method (FilterMethod), the
    // baseline, power-frequency and EMG switches, the detection lead, a
    // reserved value, and whether to create both output files empty.
    void BeginAnalysis(int leadSystem, int channels, int mainsType, int filterMethod, int baseFilterOn,
                       int powerFilterOn, int emgFilterOn, int detectLead, int reserved, int writeFiles);

    // Live step: one multichannel sample and its pace mark (1 = pace pulse).
    // The sample is replaced by the output sample once the chain produces
    // one. Results: 1 when the output sample went into the analysis copy
    // (from the 3000th input sample on), else 0.
    int AnalyseSample(int16_t* sample, uint8_t paceMark);

    // The detector's heart rate in bpm (0 while none is determined).
    void GetHeartRate(int* rate) const;

    // Re-analyses the stored raw recording of the run's lead system; past
    // the end of a short pace-mark file no sample is marked.
    void Reanalyse(int unused = 1);
    // Cuts the beat index at the end of the analysis copy and reclassifies it.
    void ResetDetector();
    // Results: beats in the beat index of the run's lead system; 0 when it
    // is missing.
    int GetBeatCount() const;
    // Results: true when a write of the run's analysis copy or beat index
    // failed (a full disk, a file that cannot be made): the files do not
    // hold the whole run.
    bool WriteFailed() const { return m_copyWriteFailed || m_createFailed || m_analyze.WriteFailed(); }
    // The first failed write of the run.
    const FileWriteFailure& WriteFailure() const
    {
        return m_writeFailure.Failed() ? m_writeFailure : m_analyze.WriteFailure();
    }

    // Re-analysis steps: the whole chain (the copy is being rebuilt) or the
    // detector alone (the copy exists). Results as AnalyseSample; the
    // detector step returns 1 once the sample reached the detector.
    int AnalyseStoredSample(int16_t* sample, uint8_t paceMark);
    int DetectStoredSample(const int16_t* sample, uint8_t paceMark);

    void ConfigureFilters();
    // reset non-zero clears the corrector; otherwise corrects one sample.
    void BaselineCorrect(const int16_t* in, int16_t* out, int mode, int reset, int channels);

    // Switches of the live view, safe to call from another thread.
    void SetBaseFilterOn(int on) { m_baseFilterOn.store(on, std::memory_order_relaxed); }
    void SetPowerFilterOn(int on) { m_powerFilterOn.store(on, std::memory_order_relaxed); }
    void SetEmgFilterOn(int on) { m_emgFilterOn.store(on, std::memory_order_relaxed); }
    void SetDetectLead(int lead) { m_analyze.SetDetectLead(lead); }
    // Builds each live segment at once instead of spreading it over frames
    // (for comparison in tests).
    void SetSegmentsAtOnce(bool atOnce) { m_segmentsAtOnce = atOnce; }
    // Makes a threaded re-analysis hold the detector's side, at every run,
    // until the stages before it have taken every run handed over: the front
    // is then as far ahead as it can ever be, on every run and however the
    // threads are scheduled, so a test finds rings too small for that. The
    // files are the same either way. Set before Reanalyse.
    void SetBackWaitsForFront(bool wait) { m_backWaitsForFront = wait; }

    // The stream sample at which the chain's analysis copy begins: 1105 with
    // the 25 Hz EMG filter, 1109 with the 36 Hz one.
    int ChainCopyStart() const;
    // The shift the current run applies to beat positions.
    int PositionShift() const { return m_analyze.m_nShiftSamples; }

    int Channels() const { return m_nChannels; }
    int LeadSystem() const { return m_nLeadSystem; }
    const CasePaths& Paths() const { return m_paths; }

    // The members are grouped by the half of the chain that writes them,
    // each group on cache lines of its own: a re-analysis runs the halves
    // on two threads.
    CAnalyze m_analyze;
    // Read by the live acquisition; written only by the run.
    alignas(64) int m_nFrames = 0; // input samples received in this run
    alignas(64) int m_nOutput = 0; // output samples produced, the index of the next one

private:
    enum class Chain { Live, Stored };
    // The switches as one sample sees them (a stored run reads them once).
    struct Switches {
        bool baseOn = true;
        bool powerOn = true; // and the power-frequency stage present
        bool emgOn = true;
        bool needBaseline = true;
    };
    // How far the stages before the detector had come when a sample left
    // them: what the stages from the detector on read of their counters.
    struct FrontMarks {
        int frames = 0;
        int emgInd = 0;
        int detInd = 0;
    };
    // Stored runs of up to kBlock samples the stages before the detector
    // may be ahead of the later ones.
    static constexpr int kRunsInFlight = 4;
    struct StoredRun {
        std::vector<int16_t> samples; // up to kBlock samples of the recording
        uint8_t pace[kBlock] = {};
        FrontMarks marks[kBlock];
        bool reached[kBlock] = {};
        int count = 0;
    };
    class StoredFront;

    Switches ReadSwitches(Chain chain) const;
    int RunChain(int16_t* sample, uint8_t paceMark, Chain chain);
    // Input, pace interpolation, baseline corrector, EMG and power-frequency
    // filters into the detector ring. Results: true when the sample reached
    // the detector ring.
    bool RunFront(const int16_t* sample, uint8_t paceMark, const Switches& on, Chain chain);
    // The detector, segments, pace hold, output and analysis copy of the
    // sample the front left at `at`. Results as AnalyseSample.
    int RunBack(int16_t* sample, const Switches& on, Chain chain, const FrontMarks& at);
    FrontMarks Marks() const { return FrontMarks {m_nFrames, m_nEmgInd, m_nDetInd}; }
    // The front or the back of the stored chain over a run of samples.
    void FrontOfRun(StoredRun& run, const Switches& on);
    void BackOfRun(StoredRun& run, const Switches& on);
    // Stores the input and interpolates over a pace pulse once the look-ahead
    // is there, in m_repaired, or in the detector's ring when only the
    // detector runs. Results: false while the look-ahead is still filling.
    template <bool kIntoDetectorRing>
    bool TakeInput(const int16_t* sample, uint8_t paceMark);
    // Makes the rings before the detector large enough for the runs in
    // flight of a threaded re-analysis. Results: false (nothing changed)
    // once samples went in.
    bool UseThreadedRings();
    // Runs up to `feeds` filter feeds of the live segment build (all that
    // remain when feeds < 0).
    void AdvanceSegmentsLive(int feeds);
    void StartSegmentsLive(int detInd);
    void BuildSegmentsStored(bool emgOn, bool powerOn, int detInd);
    // Copies the 840 corrected samples from the output on, up to the sample
    // before `detInd`, the newest first.
    void FillSegmentInput(int detInd);
    static void FeedRepeated(CDynFilter& filter, const int16_t* sample, int times);
    // Loads a coefficient set (which resets the filter) and feeds it the
    // first sample `feeds` times.
    static void LoadAndPrime(CDynFilter& filter, const FilterCoefficientSet& set, const int16_t* first, int feeds);
    void WriteBlock();
    // Logs the first block that could not be appended to the analysis copy.
    // err: the errno of a failed append, 0 for a block appended.
    void NoteCopyAppend(int err);
    void NoteWriteFailure(const std::string& path, int err);
    int DelayEmg() const;
    int DelayPower() const;
    // Rows of the rings before the detector, of the detector's ring.
    size_t FrontRow(int64_t index) const;
    int16_t* Slot(std::vector<int16_t>& ring, int64_t index);
    const int16_t* Slot(const std::vector<int16_t>& ring, int64_t index) const;
    int16_t* DetSlot(int64_t index);
    uint8_t& PaceSlot(int64_t index);
    void Log(const std::string& text) const;

    // Set by BeginAnalysis, read by both halves.
    alignas(64) CasePaths m_paths;
    AnalysisSettings m_settings;
    CAnalysisReporter* m_reporter;
    int m_nChannels = 12;
    int m_nLeadSystem = 0;
    int16_t m_nMidScale = 2048;
    int m_nMainsType = 0;
    int m_nFilterMethod = 0;
    int m_writeFiles = 0;
    bool m_segmentsAtOnce = false;
    bool m_backWaitsForFront = false;
    std::atomic<int> m_baseFilterOn {1};
    std::atomic<int> m_powerFilterOn {1};
    std::atomic<int> m_emgFilterOn {1};
    bool m_threadedRings = false;     // the rings before the detector have kThreadedFrontRing rows
    std::vector<int16_t> m_raw;       // input samples, slot = input index mod the rows
    std::vector<uint8_t> m_paceMarks; // pace marks of the input samples
    std::vector<int16_t> m_repaired;  // after pace interpolation (and baseline)
    std::vector<int16_t> m_emgRing;
    std::vector<int16_t> m_detInput; // the power-frequency filter's output
    std::vector<int16_t> m_detRing;  // detector input and output source

    // The stages before the detector.
    alignas(64) int m_nAnaInd = 0;
    int m_nEmgInd = 0;
    int m_nBaseInd = 0;
    int m_nDetInd = 0;
    CDynFilter m_filterPower;
    CDynFilter m_filterEmg;
    CBaselineCorrector m_baseline;

    // The detector and the stages after it.
    alignas(64) int m_nCurR = 0;
    int m_nPrevR = 0;
    int m_nBeatSlot = -1;
    bool m_useSegment = false;
    bool m_segmentReady = false;
    std::vector<int16_t> m_segPower;
    std::vector<int16_t> m_segEmg;
    std::vector<int16_t> m_segBoth;
    std::vector<int16_t> m_segOutA; // filter outputs while building segments
    std::vector<int16_t> m_segOutB;
    std::vector<int16_t> m_segOutC;
    int m_nSegStart = 0;
    int m_nSegStage = -1; // step of the live segment build, -1 idle
    int m_nSegPos = 0;    // samples of the current pass filtered
    bool m_paceHold = false;
    int m_nBlockFill = 0;
    std::vector<int16_t> m_block;
    std::vector<uint8_t> m_blockBytes;
    bool m_copyWriteFailed = false;
    bool m_createFailed = false; // a file of the re-analysis could not be made
    FileWriteFailure m_writeFailure;
    StoredFront* m_storedFront = nullptr; // the re-analysis' thread, which appends the blocks
    CDynFilter m_filterPowerSeg;
    CDynFilter m_filterEmgSeg;
};
