// Heart-rate turbulence after isolated ventricular premature beats, from
// the Wilson beat records (qrs.kdx) of a case.
//
// An event is a ventricular beat (kind 2) at record v with normal beats
// (kind 1) at v-3 .. v-1 and v+1 .. v+20. Its window is the 23 records
// v-2 .. v+20 and their RR fields (record byte 448, ms): RR[0], RR[1] sinus,
// RR[2] the coupling interval, RR[3] the compensatory pause, RR[4 .. 22]
// sinus. The premature beat is at window position 2 (kHrtPrematurePos).
// An event is stored as the record index of its window's first record.
//
// Rules:
// 1. Events are found once, at construction (or Init); the search resumes
//    after the 20 normal beats of a found event, so they may be the three
//    normal beats before the next.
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

constexpr int kHrtWindowLength = 23; // RR values of an event window
constexpr int kHrtPrematurePos = 2;  // window position of the premature beat
constexpr int kHrtNormalAfter = 20;  // normal beats required after it

// The result of one window, 40 bytes little-endian in hrt.kdx:
//   0 int32 slopeStart  4 int32 heartRate  8 double TS  16 double TO
//  24 double intercept 32 double deviation
struct HrtResult {
    static constexpr size_t kSize = 40;

    int32_t slopeStart = 0; // first window position of the steepest run; 0 when none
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
    explicit CCalcHRT(int leadCount, const CasePaths& paths = g_casePaths);
    virtual ~CCalcHRT();

    // Does on this object what the second constructor does.
    void Init(int leadCount, const CasePaths& paths = g_casePaths);

    // Empties events and fills it with the first-record index of every
    // event window of the beat file at path, in file order.
    static void FindEvents(const std::string& path, std::vector<uint32_t>& events, int normalBeats);

    int GetEventCount() const { return static_cast<int>(m_events.size()); }
    int GetCurrentEvent() const { return m_currentEvent; }
    void SetCurrentEvent(int index) { m_currentEvent = index; } // not checked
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

    // TO = ((RR[p+2] + RR[p+3]) - (RR[p-1] + RR[p-2])) / (RR[p-1] + RR[p-2]).
    // Results: false, with to = 0, when rr is too short for p or the
    // denominator is 0.
    bool CalcOnset(const std::vector<uint32_t>& rr, double& to, int prematurePos);

    // TS: the greatest positive slope of a line through five consecutive RR
    // values starting at p + 2 or later (the last value never starts or ends
    // a run); ties keep the earlier run.
    // Results: true when a positive slope was found; otherwise false with
    // ts, intercept and slopeStart 0.
    bool CalcSlope(const std::vector<uint32_t>& rr, double& ts, double& intercept, int& slopeStart, int prematurePos);

    // Least-squares line through count points; slope or intercept may be
    // null. With fewer than two distinct x values the slope is 0 and the
    // intercept the mean y.
    static void FitLine(const double* x, const double* y, int count, double* slope, double* intercept);

    // Heart rate of the window starting at record firstRecord (from the beat
    // positions of records firstRecord and firstRecord + 23) and its RR
    // deviation, added onto the deviation passed in (callers pass 0).
    // The heart rate is 0 when record firstRecord + 23 is not in the file.
    // Results: false, outputs untouched, when rr holds fewer than 23 values.
    bool CalcMeanInterval(const std::vector<uint32_t>& rr, int firstRecord, int& heartRate, double& deviation);

    const std::string& BeatFile() const { return m_beatFile; }

private:
    bool ReadWindow(uint32_t firstRecord, std::vector<uint32_t>& rr) const;

    int m_currentEvent = 0;
    int m_normalAfter = kHrtNormalAfter;
    std::string m_beatFile;
    std::vector<uint32_t> m_events;
    int m_leadCount = 0;
};
