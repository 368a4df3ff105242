/*
 * Converts a step number into the point to mark and the point it looks back to, and decides which
 * samples the report page marks. VcgLoopStepAt checks its step against VcgLoopStepCount, so a
 * caller can run from 0 up to that count with the same mode and n. The plane functions only
 * translate indices.
 */
#include "workstation/modules/vector/VcgLoopSteps.h"

#include <algorithm>

int VcgLoopStepCount(int mode, int n)
{
    if (n <= 0)
        return 0;
    switch (mode) {
    case 0:
        return n;
    case 1:
        return n / 2;
    case 2:
        return 2 * n / 5;
    case 3:
        return n / 5;
    default:
        return 0;
    }
}

bool VcgLoopStepAt(int mode, int step, const float* x, const float* y, const float* z, int n, VcgLoopStep& out)
{
    if (x == nullptr || y == nullptr || z == nullptr || step < 0 || step >= VcgLoopStepCount(mode, n))
        return false;
    const auto at = [&](int i) {
        // Step 0 can ask for a sample before the beat; the clamp makes it sample 0, so in modes 0,
        // 1 and 3 point and previous coincide there.
        i = std::clamp(i, 0, n - 1);
        return VcgLoopPoint {x[i], y[i], z[i]};
    };
    const auto between = [&](int i) {
        const VcgLoopPoint a = at(i), b = at(i + 1);
        return VcgLoopPoint {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
    };
    switch (mode) {
    case 0:
        out = {at(step), at(step - 1), step};
        break;
    case 1:
        out = {at(2 * step), at(2 * step - 2), 2 * step};
        break;
    case 2:
        // Two steps cover 5 samples: step 2 sits on sample 5 and looks back to 2.5, step 3 sits at
        // 7.5 and looks back to 5.
        if (step % 2 == 0) {
            const int i = 5 * step / 2;
            out = {at(i), between(std::max(i - 3, 0)), i};
        } else {
            const int i = 5 * (step - 1) / 2 + 2;
            out = {between(i), at(5 * (step - 1) / 2), i};
        }
        break;
    default:
        out = {at(5 * step), at(5 * step - 5), 5 * step};
        break;
    }
    return true;
}

void VcgPlaneLeads(int planeCode, int& horizontal, int& vertical)
{
    static const int kLeads[3][2] = {{0, 1}, {2, 1}, {0, 2}};
    const int p = std::clamp(planeCode, 0, 2);
    horizontal = kLeads[p][0];
    vertical = kLeads[p][1];
}

int VcgPagePlaneCode(int pagePlane)
{
    // Page index 1 (X-Z) is code 2, and index 2 (Z-Y) is code 1.
    static const int kCodes[3] = {0, 2, 1};
    return kCodes[std::clamp(pagePlane, 0, 2)];
}

bool VcgPageStepMarked(int sample, const int* b, bool showP, bool showQrs, bool showT, bool showAll)
{
    if (b == nullptr)
        return false;
    const auto within = [sample](int from, int to) { return from <= sample && sample <= to; };
    return (showP && within(b[0], b[1])) || (showQrs && within(b[2], b[3])) || (showT && within(b[4], b[5])) ||
           (showAll && within(b[0], b[5]));
}
