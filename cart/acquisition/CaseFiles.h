// The four frame-parallel files of a recording (.ecg or .recg samples, .pace,
// .lost, .over) and the five-minute review ring they are cut from.
//
// Rules:
// 1. The review ring keeps the last 300000 frames in four files of the
//    runtime folder, written a block of 1000 frames at a time; frame f of
//    the recording lies at record f mod 300000.
// 2. A case is the last frames before a ring position, written through the
//    atomic writer: the four files appear complete or not at all. When one
//    of them cannot be committed the ones already in place are removed, so
//    a failed or interrupted save never leaves a partial case.
// 3. Every read and write is checked; a failure reports itself by result.
#pragma once

#include "cart/acquisition/SignalStages.h"

#include <cstdint>
#include <functional>
#include <string>

inline constexpr int kReviewFrames = 300000;
inline constexpr int kReviewBlock = 1000;

class CReviewRing {
public:
    // folder: where the four review files live (with the trailing '/').
    explicit CReviewRing(std::string folder);

    // Removes the review files and restarts at position 0.
    void Reset();
    // One output frame. hold: a Freezing copy runs, frames are counted only.
    // Results: false when a full block could not be flushed (the block is
    // lost, the counters go on).
    bool Add(const LiveFrame& frame, uint8_t pace, uint16_t leadoff, uint16_t over, bool hold);

    int Offset() const { return m_offset; }         // frames flushed so far
    int FreezeDots() const { return m_freezeDots; } // frames counted
    int FailedBlocks() const { return m_failedBlocks; }
    const std::string& Folder() const { return m_folder; }

private:
    bool Flush();

    std::string m_folder;
    LiveFrame m_frames[kReviewBlock];
    uint8_t m_pace[kReviewBlock] = {};
    uint16_t m_leadoff[kReviewBlock] = {};
    uint16_t m_over[kReviewBlock] = {};
    int m_offset = 0;
    int m_freezeDots = 0;
    int m_failedBlocks = 0;
};

enum class CaseSaveResult {
    Saved,
    NoData,      // fewer frames in the ring than asked for
    ReadFailed,  // a review file is missing or short
    WriteFailed, // a case file could not be written (full disk, no folder)
    Interrupted, // the caller's stop check asked to give up
};

// Case ID "%04d%02d%02d%02d%02d%02d" and date-time "%04d-%02d-%02d
// %02d:%02d:%02d" of a moment.
void MakeCaseId(time_t when, char id[15], char dateTime[20]);

// Copies the frames before ring position `position` (at most `frames`, and
// at most what the ring holds) into archiveDir/<id>.ecg (.recg when recg),
// .pace, .lost and .over. stop, when given, is asked before each block.
// minFrames: fewer available frames gives NoData.
CaseSaveResult SaveCaseFromReview(const std::string& reviewFolder, int position, int frames, int minFrames,
                                  const std::string& archiveDir, const std::string& id, bool recg,
                                  const std::function<bool()>& stop = {});
