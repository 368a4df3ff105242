// hrt.kdx: the HRT results of a case, 456 bytes, little-endian.
//
//   0    int32    index of the event whose values follow (0-based)
//   4    int32    number of events found
//   8    40       HrtResult of that event
//   48   40       HrtResult of the averaged window
//   88   23 x u32 RR[0 .. 22] of that event, ms
//   180  23 x u32 per position the largest RR of all events
//   272  23 x u32 per position the mean RR of all events
//   364  23 x u32 per position the smallest RR of all events
//
// Rules:
// 1. The file exists only while the case has at least one event.
// 2. A value no calculation step could fill is written as 0.
// 3. The file is replaced as a whole (platform/AtomicFile.h); a reader
//    takes only a file of exactly 456 bytes.
#pragma once

#include "workstation/casestore/CaseReadState.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/variability/CCalcHRT.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct HrtFileContents {
    static constexpr size_t kSize = 456;
    using Window = std::array<uint32_t, kHrtWindowLength>;

    int32_t eventIndex = 0;
    int32_t eventCount = 0;
    HrtResult event;
    HrtResult average;
    Window eventRR {};
    Window maxRR {};
    Window meanRR {};
    Window minRR {};

    void Encode(uint8_t* out) const;
    static HrtFileContents Decode(const uint8_t* in);
};

// The producers' steps on a constructed object: the averaged window and its
// result (TO the mean of the events' onsets, TS on the averaged tachogram,
// rate and deviation from the averaged window), then event 0 and its result
// (the object's current event becomes 0).
// Results: false, contents zeroed, when the object has no events.
bool ComputeHrtFile(CCalcHRT& calc, HrtFileContents& contents);

// The graph view's stepping: moves calc's current event by step (-1, 0,
// +1, never past either end) and puts that event's index, 23 RR values and
// result (TO, TS with its run, rate and deviation) into contents; the
// averaged part is left as it was.
// Results: false, contents unchanged, when there are no events or the
// window cannot be read whole.
bool StepHrtFile(CCalcHRT& calc, int step, HrtFileContents& contents);

// Results: true when the 456 bytes are in place at path; false (error,
// when given, says why) with the file as it was.
bool WriteHrtFile(const std::string& path, const HrtFileContents& contents, std::string* error = nullptr);

// What the HRT window saves: hrt.kdx onto the case it read
// (casestore/CaseReadState.h), put in place through a stage of its folder
// once the folder's readers are done, and only while the case holds the
// analysis the window read. This thread must hold no read of the folder.
// Results: Saved when the file is in place; otherwise why not (error says
// it in words), the case as it was.
CaseSaveOutcome SaveHrtFile(CCaseReadState& state, const HrtFileContents& contents, std::string* error = nullptr);

// Results: true when path is a 456-byte file, decoded into contents.
bool ReadHrtFile(const std::string& path, HrtFileContents& contents);

enum class HrtFileOutcome {
    Written, // events found, file written
    Removed, // no events: no file is left
    Failed,  // the file could not be written or removed
    Read,    // a stored file that belongs to the events was taken
};

// What the batch reanalysis does: a new calculation for leadCount on the
// case of paths; writes path (empty: the case's hrt.kdx) or deletes it when
// there are no events.
HrtFileOutcome MakeHrtFile(int leadCount, const std::string& path, const CasePaths& paths);

// What the HRT graph view does when it opens, and again after a re-analysis
// with calc's events found afresh (CCalcHRT::Init): takes the file at path
// when it belongs to calc's events (the same event count, an event index
// among them), making that event current; otherwise computes it from calc
// (event 0 current) and writes it; with no events it removes the file.
// Results: Read or Written with contents filled; Removed (contents zeroed)
// without events; Failed when the file could not be written or removed
// (contents still hold the computed values when there are events).
HrtFileOutcome LoadOrMakeHrtFile(CCalcHRT& calc, const std::string& path, HrtFileContents& contents);

// What the HRT window does when it opens, on the case it read (calc
// initialised from it): LoadOrMakeHrtFile without its write. Results: Read
// with contents from the file; Written with contents computed, the file
// still to be written; Removed (contents zeroed) without events, the file
// still to go. StoreHrtFile then puts that in the case.
HrtFileOutcome FindHrtFile(CCalcHRT& calc, const CCaseReadState& state, HrtFileContents& contents);
// The same with the file at path (a page, which holds the case folder).
HrtFileOutcome FindHrtFile(CCalcHRT& calc, const std::string& path, HrtFileContents& contents);
// Puts what FindHrtFile found onto the case it read, as SaveHrtFile does:
// hrt.kdx written (Written) or removed (Removed); nothing for Read or for a
// case without the file to remove. Results: as SaveHrtFile's.
CaseSaveOutcome StoreHrtFile(CCaseReadState& state, HrtFileOutcome found, const HrtFileContents& contents,
                             std::string* error = nullptr);
