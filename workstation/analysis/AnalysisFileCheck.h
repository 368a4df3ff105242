#pragma once

// Whether the analysis files of a lead system are whole, told from their
// lengths alone. A run cut off part-way (a killed process, a full disk)
// leaves files that are shorter than they must be; a reader refuses them
// rather than taking the part as the whole recording.
//
// Rules:
// 1. The analysis copy (tmpecg.kdx / tmpvcg.kdx) is either a byte copy of
//    the raw recording (the same length) or what the filter chain makes of
//    it: one output sample per input sample from the 3000th on, written in
//    whole blocks of 1000 samples. Its length follows from the recording's:
//    a copy shorter than the recording is whole only at the chain's length.
//    A copy as long as the recording or longer is not a cut one (a recording
//    shorter than its copy is damaged itself, which its readers tell).
// 2. The beat index holds whole 28-byte entries, the beat-record file whole
//    504-byte records.
// 3. A missing file is not cut: that lead system is not analysed (or not
//    recorded), which its readers tell on their own. Without a raw
//    recording the copy's length cannot be judged and is taken as it is.

#include "workstation/core/CaseMemberFiles.h"

#include <cstdint>
#include <string>

// Rule 1: the length in bytes of the copy the filter chain makes of a raw
// recording of `rawBytes` bytes and `channels` channels.
int64_t ChainCopyBytes(int64_t rawBytes, int channels);

// Results: "" when the analysis files of lead system `leadSystem` (0 Wilson,
// 1 Frank) of `channels` channels are whole or missing; otherwise why not,
// naming the file, its length and the length it must have.
std::string CutAnalysisFile(const CasePaths& paths, int leadSystem, int channels);
