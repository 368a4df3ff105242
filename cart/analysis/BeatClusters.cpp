/*
 * Sorts each beat into one of at most three shape templates held in the caller's BeatClusters,
 * which must be initialised before the first beat. A beat is reduced to 50 points, slid against
 * the templates in turn and blended into the first one it matches well enough. A beat that matches
 * none starts a template of its own, in place of the least used one once three exist.
 */
#include "cart/analysis/BeatClusters.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

void InitBeatClusters(BeatClusters* context)
{
    std::memset(context, 0, sizeof(*context));
}

namespace {

float ShapeEnergy(const int32_t* shape)
{
    int64_t sum = 0;
    for (int i = 0; i < 40; ++i)
        sum += static_cast<int64_t>(shape[i]) * shape[i];
    return static_cast<float>(sum);
}

// Blends the beat, at the matched shift, into the running shape with weight 1/8: a point at 80
// that meets 160 becomes (560 + 160) / 8 = 90. The energy must follow the shape, since the next
// correlation divides by it.
void TakeBeat(BeatCluster& cluster, const int32_t* decimated, int shift, int32_t beatNumber)
{
    const int32_t base = decimated[shift + 5];
    for (int i = 0; i < 40; ++i)
        cluster.shape[i] = (7 * cluster.shape[i] + (decimated[shift + 5 + i] - base)) / 8;
    cluster.energy = ShapeEnergy(cluster.shape);
    cluster.members[cluster.count % 20] = beatNumber;
    ++cluster.count;
}

} // namespace

void ClusterBeat(BeatClusters* context, int32_t beatNumber, const int32_t* samples)
{
    int32_t decimated[50];
    for (int i = 0; i < 50; ++i) {
        int32_t sum = 0;
        for (int k = 0; k < 10; ++k)
            sum += samples[10 * i + k];
        decimated[i] = sum / 10;
    }
    for (int c = 0; c < context->nClusters; ++c) {
        BeatCluster& cluster = context->clusters[c];
        int32_t best = -10000;
        int bestShift = 0;
        // Four points either way (40 frames) absorb an inexact fiducial, and the 40-point window
        // stays within indices 1 to 48 of the 50.
        for (int shift = -4; shift <= 4; ++shift) {
            const int32_t base = decimated[shift + 5];
            // Wide sums so that a huge artefact cannot overflow; ordinary
            // beats stay far inside 32 bits.
            int64_t q64 = 0;
            int64_t x64 = 0;
            for (int i = 0; i < 40; ++i) {
                const int64_t w = decimated[shift + 5 + i] - base;
                q64 += w * w;
                x64 += cluster.shape[i] * w;
            }
            const auto q = static_cast<int32_t>(std::min<int64_t>(q64, INT32_MAX));
            const auto x = static_cast<int32_t>(std::clamp<int64_t>(x64, INT32_MIN, INT32_MAX));
            // A flat beat or template has no usable correlation (the divisor could be zero), so
            // the beat is taken at once.
            if (q < 2 || cluster.energy <= 1.0f) {
                TakeBeat(cluster, decimated, shift, beatNumber);
                return;
            }
            const auto corr =
                static_cast<int32_t>(static_cast<float>(x) * 10000.0 /
                                     std::sqrt(static_cast<double>(cluster.energy * static_cast<float>(q))));
            if (corr > best) {
                best = corr;
                bestShift = shift;
            }
            if (corr > 9900) {
                TakeBeat(cluster, decimated, shift, beatNumber);
                return;
            }
        }
        // Correlations are scaled by 10000: one above 0.99 ends the search early, otherwise the
        // best shift must reach 0.94.
        if (best > 9399) {
            TakeBeat(cluster, decimated, bestShift, beatNumber);
            return;
        }
    }
    int chosen = context->nClusters;
    if (context->nClusters < 3) {
        ++context->nClusters;
    } else {
        // On equal counts the lower index is replaced.
        const BeatCluster* c = context->clusters;
        chosen = c[1].count < c[0].count ? 1 : 0;
        if (c[2].count < c[chosen].count)
            chosen = 2;
    }
    BeatCluster& cluster = context->clusters[chosen];
    for (int i = 0; i < 40; ++i)
        cluster.shape[i] = decimated[5 + i] - decimated[5];
    cluster.energy = ShapeEnergy(cluster.shape);
    std::memset(cluster.members, 0, sizeof(cluster.members));
    cluster.members[0] = beatNumber;
    cluster.count = 1;
}
