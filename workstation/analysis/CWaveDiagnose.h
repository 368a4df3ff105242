// The measurement engine of a lead system: the averaged beat and the
// beat-record file of a recording, the wave points of the averaged beat,
// and the per-lead and global measurements.
//
// Every operation works on caller-owned arrays: an averaged beat (or beat
// window) is 1000 samples per channel, channel-interleaved (sample i of
// channel c at i x channels + c), mid-scale included, with the beat's
// fiducial point at sample 400. Wave points and measurements use the
// records of MeasureRecords.h. Init must be called first.
#pragma once

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/analysis/BeatIndexEntry.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/InterpretationRecords.h"
#include "workstation/analysis/InterpretationSettings.h"
#include "workstation/analysis/MeasureRecords.h"
#include "platform/AtomicFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CAnalysisReporter;

class CWaveDiagnose {
public:
    static constexpr int kBeatSamples = 1000;
    static constexpr int kFiducial = 400;

    // paths: the case whose beat and diagnosis files it writes; none by
    // default (the measurement and the rules alone).
    explicit CWaveDiagnose(const CasePaths& paths = CasePaths {}, CAnalysisReporter* reporter = nullptr);
    virtual ~CWaveDiagnose();

    // Lead system 0 Wilson (mid-scale 2048) or 1 Frank (mid-scale 0) and the
    // channel count (1 ... 18).
    void Init(int leadSystem, int channels);

    // --- Averaged beat and beat-record file ---

    // Writes the averaged beat (1000 x channels) into out. Without a
    // selection the beats of the dominant shape are averaged; with one,
    // every selected beat (selection[i] non-zero for beat-index entry i,
    // selectionCount flags; entries beyond count are not selected).
    // includeAll 0 takes class-1 beats only. With a missing input file the
    // output is left untouched; with no usable beat it is the flat
    // mid-scale line.
    void BuildAverageBeat(int16_t* out, const int* selection = nullptr, int selectionCount = 0, int includeAll = 0);

    // Rebuilds the beat-record file from the beat index and the analysis
    // copy with the per-lead wave points (one per channel). Results: 1 on
    // success; 0 when an input cannot be opened (the old beat-record file is
    // kept) or the file cannot be written; failure, when given, then names
    // the file and why.
    int BuildBeatFile(const WavePoints* leadPoints, FileWriteFailure* failure = nullptr);

    // Fills one beat record from the 1000-sample window of a beat.
    void FillBeatRecord(const int16_t* window, BeatRecord& record, const BeatIndexEntry& entry,
                        const WavePoints* leadPoints) const;
    // Makes the record's wave points relative to each lead's R position and
    // the R positions absolute in the analysis copy.
    void MakeBeatRelative(BeatRecord& record, const BeatIndexEntry& entry) const;

    // --- Wave points ---

    // Global search on the averaged beat; fills the points and the ten
    // values of the global measurement.
    void FindWavePoints(const int16_t* beat, int meanRR_ms, GlobalMeasure& global);
    // The variant search of the report pages: fills global when given, and
    // leadPoints (one per channel) with the per-lead search when perLead is
    // non-zero, else with copies of the global points.
    void FindWavePointsEx(const int16_t* beat, int meanRR_ms, GlobalMeasure* global, WavePoints* leadPoints,
                          int perLead);
    // Per-lead search inside the global points.
    void MeasureLeads(const int16_t* beat, const WavePoints& global, WavePoints* leadPoints);
    // Final limits and midpoints, then CalcIntervals.
    void FinishWavePoints(const int16_t* beat, int samples, int channels, GlobalMeasure& global, int meanRR_ms);

    // Helpers on one column of a channel-interleaved array.
    // Results: the first position from `from` toward `to` whose window
    // i - half ... i + half - 1 holds at most half values above level +
    // mid-scale; `to` when none; -1 for a null array or n <= 0.
    int LevelEdgeSearch(const int32_t* array, int n, int from, int to, int stride, int column, int half,
                        int64_t level) const;
    // Slope-run search on column 0 of a curve. Results: the stopping
    // position plus direction x step.
    int SlopeRunSearch(const int32_t* array, int n, int from, int to, int direction, double angle_deg, int step,
                       int run) const;

    // --- Measurement ---

    // Fills one LeadMeasure per channel (caller zeroes them first); the
    // record of a lead without signal (LeadSignal.h) stays empty.
    void MeasureWaves(const int16_t* beat, const WavePoints* leadPoints, LeadMeasure* measures) const;
    // Intervals, heart rate, QTc (Bazett) and frontal axes from the global
    // points and the mean RR. An axis is 0 (none) when a lead of the plane
    // (I or III, Frank X or Y) holds no signal.
    void CalcIntervals(const int16_t* beat, GlobalMeasure& global, int meanRR_ms) const;

    // Results: the mean RR of the run's beat index in ms, over classes 1 to
    // 3 and skipping the first beat of each run of classified beats; 0 when
    // it cannot be computed.
    int GetMeanRR() const;

    int m_nLeadSystem = -1;
    int m_nChannels = 12;
    int m_nMidScale = 2048;

private:
    struct Lead;
    struct Wave {
        int start;
        int end;
        int sign; // QRS waves: +1 / -1
        int area; // P and T deflections: signed area, uV x ms
    };

    static void CloseGaps(std::vector<Wave>& waves);
    void GlobalSearch(const int16_t* beat, int meanRR_ms, WavePoints& points, bool variant);
    void BuildGlobalCurves(const int16_t* beat, int32_t* energy, int32_t* slope) const;
    void MeasureQrsWaves(const Lead& lead, int on, int off, LeadMeasure& m) const;
    void MeasurePWaves(const Lead& lead, int on, int off, LeadMeasure& m) const;
    void MeasureTWaves(const Lead& lead, int on, int off, LeadMeasure& m) const;
    int FindCrossings(const Lead& lead, int from, int to, int* crossings) const;
    int WaveArea(const Lead& lead, int from, int to, int* signedArea) const;
    int SustainedPeak(const Lead& lead, int from, int to, int threshold, int run) const;
    int HalfLevelCrossing(const Lead& lead, int start, int peak) const;
    int AmplitudeAfterOnset(const Lead& lead, int start, int peak, int offset) const;
    int CalcAxis(const int16_t* beat, int from, int to, int base0, int base1) const;
    const std::string& CopyPath() const;
    const std::string& IndexPath() const;

    CasePaths m_paths;
    CAnalysisReporter* m_reporter;

    // ---- Conclusion, statements and diagnosis file ----
    // (WaveDiagnoseConclusion.cpp, Rules*.cpp, DiagnosisFile.cpp)
public:
    // The rate limits, the SetConclusion switch and the patient's sex code
    // that MakeConclusion works with.
    void SetInterpretationSettings(const InterpretationSettings& settings) { m_interpretation = settings; }
    const InterpretationSettings& GetInterpretationSettings() const { return m_interpretation; }

    // Builds the conclusion of the case: the first sentence with the beat
    // counts of the lead system's beat-record file, then (more than 3
    // channels only) the statements of the rules. Measures every lead into
    // `measures` (one per channel, zeroed here first), clears the P or T
    // values of `global` when no lead has that wave, fills `shapes` and
    // rebuilds `conclusion`. Every array holds m_nChannels entries. When
    // `flags` is given it receives the statement flags of the run (all 0
    // for 3 channels or fewer).
    void MakeConclusion(const int16_t* beat, const WavePoints* leadPoints, LeadMeasure* measures, GlobalMeasure& global,
                        QrsShapes& shapes, std::string& conclusion, StatementFlags* flags = nullptr);
    // Fills the QRS shape string of every channel from its amplitudes.
    void BuildQrsShapes(const LeadMeasure* measures, QrsShapes& shapes) const;
    // The interpretation rules over the first 12 records: writes entries
    // 0 to 126 of `flags` (zeroed by the caller) in increasing order.
    static void EvaluateRules(const LeadMeasure* measures, GlobalMeasure global, const RateLimits& limits,
                              const QrsShapes& shapes, int male, StatementFlags& flags);
    // The same with the leads that hold no signal (bit k for lead k): a
    // rule that reads one of them is unknown and makes no statement; one
    // that holds whatever they would show still does.
    static void EvaluateRules(const LeadMeasure* measures, GlobalMeasure global, const RateLimits& limits,
                              const QrsShapes& shapes, int male, StatementFlags& flags, uint32_t withoutSignal);
    // Appends the text of every set statement (codes 11 to 199, ascending)
    // from the conclusion file of the interface language to `buffer`.
    static void LoadStatementTexts(const StatementFlags& flags, std::string& buffer);

    // Reads a diagnosis file (DiagnosisFile.h). Output arrays must hold 18
    // channels; on success the object's channel count is the file's.
    // Results: 1 when the file was read; 0 when it is missing or refused
    // (channel count outside 1 ... 18, samples per channel not 1000, shorter
    // than its sections or longer than its largest size), outputs untouched.
    int LoadDiagnosisFile(const std::string& path, int16_t* beat, int& meanRR_ms, LeadMeasure* measures,
                          GlobalMeasure& global, WavePoints* leadPoints, QrsShapes& shapes, std::string& conclusion);

private:
    InterpretationSettings m_interpretation;
};

// The conclusion's first sentence for a beat-record file: the total and the
// numbers of normal, premature and wide beats in the interface language,
// ended by CR LF. Results: empty when the file cannot be read.
std::string BeatCountSentence(const std::string& beatPath);
// Reads `bytes` bytes from `offset` of a file. Results: the bytes read.
using BeatFileRead = std::function<int64_t(int64_t offset, void* buffer, size_t bytes)>;
// The same for a beat-record file of `length` bytes read through `read`.
std::string BeatCountSentence(int64_t length, const BeatFileRead& read);

// FindExtremes over positions a ... b (clamped into 0 ... n - 1) of one
// column: maximum and minimum with their first positions. An empty range
// gives INT_MIN / INT_MAX at position 0.
template <typename T>
void FindExtremes(const T* array, int n, int a, int b, int stride, int column, int& maxValue, int& maxPos,
                  int& minValue, int& minPos);
