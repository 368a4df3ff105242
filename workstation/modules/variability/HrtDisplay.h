// What the HRT window and page show beside the turbulence results: the
// beat counts of the case's Wilson beat file.
#pragma once

#include <string>

struct HrtBeatCounts {
    int total = 0;       // whole 504-byte records
    int normal = 0;      // kind 1
    int ventricular = 0; // kind 2
};

// Results: the counts of the beat file at path; zeros when it is missing.
HrtBeatCounts CountHrtBeats(const std::string& path);
