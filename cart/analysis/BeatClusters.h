#pragma once

// Groups the beats of a case by shape into at most three running
// templates (40 points at 10-frame spacing) by normalised correlation, so
// that only beats of the dominant shape are averaged.

#include <cstdint>

struct BeatCluster {
    int32_t shape[40];
    float energy;        // sum of shape^2
    int32_t members[20]; // ring of the newest 20 beat numbers, slot count mod 20
    int32_t count;       // beats taken since the template was made
};

struct BeatClusters {
    BeatCluster clusters[3];
    int32_t nClusters;
};

inline constexpr int kClusterInputFrames = 500; // from 200 frames before the fiducial

void InitBeatClusters(BeatClusters* context);

// samples: 500 values (lead II + lead III), frames fiducial-200 ... +299.
void ClusterBeat(BeatClusters* context, int32_t beatNumber, const int32_t* samples);
