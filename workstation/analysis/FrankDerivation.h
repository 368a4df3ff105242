// Derivation of the Frank X, Y, Z leads from the 12 Wilson leads by the
// inverse Dower transform, so that the vector modules can run on a case
// recorded with the 12-lead system only.
//
// Rules for the output file vcg.kdx:
// 1. An existing vcg.kdx (a recorded Frank part or an earlier derivation)
//    is never replaced.
// 2. The file is written to a temporary file and renamed when complete.
// 3. It holds three int16 values per input sample (X, Y, Z, mid-scale 0),
//    each limited to -2048 ... 2048.
#pragma once

#include <filesystem>

// Derives vcg from ecg (channels 12, 15 or 18; only I, II and V1 to V6
// are used). Results: 1 when vcg was written; 0 when a path is empty, the
// recording is shorter than 3 s, unreadable, has fewer than 12 channels,
// vcg already exists or cannot be written.
int DeriveVcgFromEcg(int channels, const std::filesystem::path& ecgPath, const std::filesystem::path& vcgPath);
