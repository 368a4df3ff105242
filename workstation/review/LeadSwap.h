#pragma once

// Repair of a recording made with two electrodes exchanged: the raw Wilson
// sample file is rewritten with the channels put back.
//
// Rules:
// 1. The new file is written beside the old one and renamed over it; a
//    failed write keeps the recording as it was.
// 2. A file that cannot be read whole is refused and left byte for byte as
//    it was (a short read never turns into zeros).
// 3. A trailing partial frame is dropped.

#include <string>

enum class LeadSwapResult {
    Rewritten,
    Unchanged,   // the same chest lead on both sides
    Refused,     // an arm electrode against a chest lead, or bad arguments
    ReadFailed,  // rule 2
    WriteFailed, // rule 1
};

// Selections as the dialog's lists give them: 0 an arm electrode, k >= 1
// the chest lead of channel k + 5.
LeadSwapResult RewriteSwappedLeads(int left, int right, int channels, int midScale, const std::string& path);

// After a swap the Frank leads that were derived from the 12 leads (not
// recorded) are derived again into `vcgPath` through a temporary file.
// Results: true when derived again or nothing had to be done.
bool RederiveFrankLeads(int channels, const std::string& ecgPath, const std::string& vcgPath, bool frankRecorded);
