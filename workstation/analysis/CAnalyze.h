// The QRS detector of the analysis chain, fed one multichannel sample at a
// time through Process.
//
// What it does: every channel is smoothed by a 20-sample moving average;
// the absolute 10-sample slopes of all channels are summed, squared and
// smoothed over 30 samples into one energy curve; a QRS is the stretch
// where that curve exceeds an adaptive threshold (a fraction of the recent
// QRS peak energies, bounded by a floor and a cap that depend on the lead
// system). The fiducial point is the larger of the maximum and the minimum
// of the first channel, starting at the detection lead, that carries a
// deflection of more than 0.4 mV. Detections closer than 150 ms, or closer
// than 350 ms with less than half the previous energy, are rejected. Each
// beat is classified 100 ms after its end and appended to the beat index.
//
// Limits: the detection lags the input by 58 samples; only the last 40
// beats stay in memory; positions are sample indices of the input stream,
// shifted by the analysis copy's start when written.
//
// Evaluation: the tests run it on synthetic 12-lead and Frank recordings
// with known R positions (normal, fast, slow, pauses, premature and paced
// beats, baseline wander, mains noise, flat and disconnected leads); a beat
// within 50 ms of its true position counts as found.
#pragma once

#include "workstation/analysis/AnalysisUnits.h"
#include "workstation/analysis/BeatIndexEntry.h"
#include "platform/AtomicFile.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CAnalysisReporter;

class CAnalyze {
public:
    static constexpr int kRing = 3000;   // samples in every ring
    static constexpr int kBeatRing = 40; // beats kept in memory

    CAnalyze();
    virtual ~CAnalyze();
    CAnalyze(const CAnalyze&) = delete;
    CAnalyze& operator=(const CAnalyze&) = delete;

    // Files and limits of the owner: the beat index and the analysis copy of
    // both lead systems, the reclassification limits (FilterPerRate in %,
    // FilterLongRR in ms) and where problems are reported.
    void SetFiles(const std::string beatIndex[2], const std::string analysisCopy[2]);
    void SetReclassifyLimits(int perRate_pct, int longRR_ms);
    void SetReporter(CAnalysisReporter* reporter);

    // Starts a run. shiftSamples is subtracted from every position written
    // to the beat index (beats whose QRS begins earlier are not written);
    // 0 writes the positions as detected.
    void Init(int channels, int detectLead, int writeFlag, int shiftSamples);
    // Results: true when a write of the beat index failed since Init (an
    // entry not appended, the index not cut or not rewritten): the index
    // does not hold the run's beats.
    bool WriteFailed() const { return m_reportedWriteFailure; }
    // The first failed write since Init.
    const FileWriteFailure& WriteFailure() const { return m_writeFailure; }

    // Processes the newest sample of the caller's ring (kRing samples x
    // channels); the caller has written it at ring index m_nRecvInd.
    void Process(const int16_t* ring);

    // Feeds the detection stage directly: one smoothed-energy value and the
    // moving-average sample (channels values) at the same index, bypassing
    // the two front stages. Lets the detection, heart-rate and class rules
    // be driven to exact sample positions; a run uses Process.
    void ProcessSmoothed(int32_t smoothedEnergy, const int16_t* averaged);

    // The first channel searched for the R peak; may be changed from
    // another thread during a run and takes effect at the next QRS end.
    void SetDetectLead(int lead) { m_nDetectLead.store(lead, std::memory_order_relaxed); }
    int DetectLead() const { return m_nDetectLead.load(std::memory_order_relaxed); }

    // Reworks the beat index of the run's lead system after a re-analysis:
    // cuts it at the first beat beyond the analysis copy, then reclassifies
    // every beat with the limits of SetReclassifyLimits.
    void TrimBeatIndex();
    void ReclassifyBeats();

    // The divisor of the threshold while inside a QRS (4, or 3 after an
    // over-long QRS).
    int ThresholdDivisor() const { return m_nThrDivisor; }
    int Threshold() const { return m_nThreshold; }

    // Read directly by the live acquisition thread.
    BeatIndexEntry m_beats[kBeatRing];
    int m_nHeartRate = 0;    // bpm, 0 while none is determined
    int m_nShiftSamples = 0; // subtracted from written positions
    int16_t m_nMeanRR = 0;
    int m_nHrBeat = 0; // next beat to enter the RR history
    int16_t m_nHr10 = 0;
    int16_t m_nRRHistory[6] = {};
    int m_nLastReportedR = 0; // owned by the live acquisition thread
    int m_nDetectInd = 0;
    int m_nBeats = 0; // accepted beats; slot m_nBeats mod 40 is the beat being detected
    int m_writeIndex = 0;
    int m_nRecvInd = 0;

private:
    void MovingAverage(const int16_t* ring);
    void QrsEnergy();
    void Detect();
    void UpdateHeartRate();
    int SmoothHeartRate(int beats, int mean, int count);
    void ClassifyAndStore();
    void FindMinMax(int channel, int begin, int end, int& maxValue, int& maxPos, int& minValue, int& minPos) const;
    BeatIndexEntry& Entry(int beat) { return m_beats[((beat % kBeatRing) + kBeatRing) % kBeatRing]; }
    int16_t Ma(int index, int channel) const;
    // The moving-average sample (all channels) at a stream index.
    const int16_t* MaRow(int index) const;
    void ReportOnce(const char* text);

    int m_nMaInd = 0;
    int m_nEnergyInd = 0;
    int32_t m_nMaSum[analysis::kMaxChannels] = {};
    int64_t m_nEnergySum = 0;
    int m_nChannels = 12;
    int m_nLeadSystem = 0;
    int m_nMidScale = analysis::kWilsonMidScale;
    std::vector<int16_t> m_ma;
    std::vector<int32_t> m_energy;
    std::vector<int32_t> m_smoothEnergy;
    int m_nThrCap = 0;
    int m_nThrFloor = 0;
    int m_nThreshold = 60;
    bool m_inQrs = false;
    int m_nLastOnset = 0;
    int32_t m_nPeakEnergy[3] = {};
    int m_nThrDivisor = 4;
    std::atomic<int> m_nDetectLead {10};

    std::string m_beatIndexPath[2];
    std::string m_copyPath[2];
    int m_nPerRate = 78;
    int m_nLongRR = 2000;
    CAnalysisReporter* m_reporter = nullptr;
    bool m_reportedWriteFailure = false;
    FileWriteFailure m_writeFailure;
};
