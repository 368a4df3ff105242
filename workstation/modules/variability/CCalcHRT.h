// Heart-rate turbulence after isolated ventricular premature beats, from
// the Wilson beat records (qrs.kdx) of a case, as Schmidt et al. (Lancet
// 1999) define turbulence onset and slope.
//
// An event is a ventricular beat (kind 2) at record v with normal beats
// (kind 1) at v-3 .. v-1 and v+1 .. v+20. Its window is the 23 records
// v-2 .. v+20 and their RR fields (record byte 448, ms): RR[0], RR[1] sinus,
// RR[2] the coupling interval, RR[3] the compensatory pause, RR[4 .. 22]
// sinus. The premature beat is at window position 2 (kHrtPrematurePos).
// An event is stored as the record index of its window's first record.
//
// An event is used only when its sinus intervals pass the publication's
// filters: the reference intervals (the last up to 5 sinus intervals before
// the coupling interval, at least RR[0] and RR[1]) and the first 15 sinus
// intervals after the premature beat (RR[4 .. 18]) all lie within
// 300 .. 2000 ms, none differs by more than 20 % from the mean of the
// reference intervals, and none by more than 200 ms from the sinus interval
// before it. Events that fail are counted as excluded.
//
// TO of an event = (RR[4] + RR[5] - RR[0] - RR[1]) / (RR[0] + RR[1]), a
// ratio (x 100 for percent); the case's TO is the mean over its events. TS
// is the steepest regression slope over 5 consecutive sinus intervals among
// RR[4 .. 18], ms per RR interval, negative when every run falls; the case's
// TS is taken on the averaged tachogram of its events.
//
// Rules:
// 1. Events are found once, at construction (or Init, which a re-analysis
//    calls again); the search resumes after the 20 normal beats of a found
//    event, so they may be the three normal beats before the next.
// 2. Every window read opens the beat file, reads its 23 records and closes
//    it; nothing is cached, nothing stays open.
// 3. A missing, short or unreadable beat file gives no events or a false
//    result; nothing throws.
#pragma once

#include "workstation/core/CaseMemberFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CCaseReadState;

constexpr int kHrtWindowLength = 23; // RR values of an event window
constexpr int kHrtPrematurePos = 2;  // window position of the premature beat
constexpr int kHrtNormalAfter = 20;  // normal beats required after it

// The publication's filters and slope runs.
constexpr int kHrtMinRR_ms = 300;
constexpr int kHrtMaxRR_ms = 2000;
constexpr int kHrtMaxChange_ms = 200;       // from the preceding sinus interval
constexpr int kHrtMaxReferencePercent = 20; // from the mean of the reference intervals
constexpr int kHrtReferenceIntervals = 5;   // at most, before the coupling interval
constexpr int kHrtSinusAfter = 15;          // sinus intervals after the premature beat searched for TS
constexpr int kHrtSlopeRun = 5;             // sinus intervals of one TS regression

// The result of one window, 40 bytes little-endian in hrt.kdx:
//   0 int32 slopeStart  4 int32 heartRate  8 double TS  16 double TO
//  24 double intercept 32 double deviation
struct HrtResult {
    static constexpr size_t kSize = 40;

    int32_t slopeStart = 0; // first window position of the steepest run; 0 when none was fitted
    int32_t heartRate = 0;  // bpm
    double ts = 0.0;        // turbulence slope, ms per RR interval
    double to = 0.0;        // turbulence onset, a ratio (not %)
    double intercept = 0.0; // of the steepest run's line, ms
    double deviation = 0.0; // RR deviation of the window, ms

    void Encode(uint8_t* out) const;
    static HrtResult Decode(const uint8_t* in);
};

class CCalcHRT {
public:
    // Leaves the object without events until Init.
    CCalcHRT();
    // Takes the case's Wilson beat file and finds its events.
    CCalcHRT(int leadCount, const CasePaths& paths);
    virtual ~CCalcHRT();

    // Does on this object what the second constructor does.
    void Init(int leadCount, const CasePaths& paths);
    // The same on the case a window read (casestore/CaseReadState.h): every
    // window it reads later is of that state.
    void Init(int leadCount, const CCaseReadState& state);

    // Empties events and fills it with the first-record index of every
    // event window of the beat file at path that passes the filters, in file
    // order; excluded (when given) receives the number of windows the filters
    // left out.
    static void FindEvents(const std::string& path, std::vector<uint32_t>& events, int normalBeats,
                           int* excluded = nullptr);

    // Events used (passing the filters) and events left out by them.
    int GetEventCount() const { return static_cast<int>(m_events.size()); }
    int GetExcludedEventCount() const { return m_excludedEvents; }
    int GetCurrentEvent() const { return m_currentEvent; }
    // Results: true with index current; false, the current event unchanged,
    // when index is not that of an event (a stored index from before a
    // re-analysis, for example).
    bool SetCurrentEvent(int index);
    // Results: the current event's first record index; 0 when there are no
    // events or the current index is out of range.
    int GetCurrentEventBeat() const;

    // Makes event 0 current and appends its 23 RR values to rr.
    // Results: false when there are no events or its window cannot be read
    // whole (rr then keeps what it held).
    bool ReadEventIntervals(std::vector<uint32_t>& rr);

    // Moves the current event by step (-1, 0, +1; never below 0 nor past the
    // last) and replaces rr with its window; step 0 empties rr only.
    // Results: false when there are no events, the current index is
    // negative, or the window cannot be read whole.
    bool StepEvent(std::vector<uint32_t>& rr, int step);

    // The averaged window of all events: per position the mean (integer,
    // truncated), the largest and the smallest RR (unsigned comparison).
    // Results: false when there are no events or a window cannot be read
    // whole; the arrays are then not a valid average.
    bool CollectAllIntervals(std::vector<uint32_t>& mean, std::vector<uint32_t>& maximum,
                             std::vector<uint32_t>& minimum);

    // The case's turbulence onset and the tachogram its slope is taken on:
    // onset the mean of the events' onsets (ratio), window the mean RR per
    // position in full precision.
    // Results: false when there are no events or a window cannot be read
    // whole (outputs untouched).
    bool AverageEvents(std::vector<double>& window, double& onset);

    // TO = ((RR[p+2] + RR[p+3]) - (RR[p-1] + RR[p-2])) / (RR[p-1] + RR[p-2]).
    // Results: false, with to = 0, when rr is too short for p or the
    // denominator is 0.
    bool CalcOnset(const std::vector<uint32_t>& rr, double& to, int prematurePos);

    // TS: the greatest slope of a line through five consecutive RR values
    // among the 15 sinus intervals RR[p+2 .. p+16], negative when every run
    // falls; ties keep the earlier run; slopeStart is the run's first
    // position.
    // Results: true when the runs were fitted; false, with ts, intercept and
    // slopeStart 0, when rr holds fewer than p + 17 values.
    bool CalcSlope(const std::vector<uint32_t>& rr, double& ts, double& intercept, int& slopeStart, int prematurePos);
    bool CalcSlope(const std::vector<double>& rr, double& ts, double& intercept, int& slopeStart, int prematurePos);

    // Least-squares line through count points; slope or intercept may be
    // null. With fewer than two distinct x values the slope is 0 and the
    // intercept the mean y.
    static void FitLine(const double* x, const double* y, int count, double* slope, double* intercept);

    // Heart rate of a window, 60000 / D rounded half up with D the mean of
    // RR[1 .. 22] in whole ms (the cycle from the window's first beat to its
    // last), and its RR deviation, added onto the deviation passed in
    // (callers pass 0). The rate comes from the window's values, so the
    // averaged window has its own and no record past the window is read;
    // firstRecord is kept for the callers and not used.
    // Results: false, outputs untouched, when rr holds fewer than 23 values.
    bool CalcMeanInterval(const std::vector<uint32_t>& rr, int firstRecord, int& heartRate, double& deviation);

    const std::string& BeatFile() const { return m_beatFile; }

private:
    bool ReadWindow(uint32_t firstRecord, std::vector<uint32_t>& rr) const;

    int m_currentEvent = 0;
    int m_normalAfter = kHrtNormalAfter;
    std::string m_beatFile;
    std::vector<uint32_t> m_events;
    int m_excludedEvents = 0;
    int m_leadCount = 0;
};
