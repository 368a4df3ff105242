// The time steps a vector loop is drawn in, shared by the VCG window's loop
// pane (its "tear" mode) and the VCG report page (its time-mark step): one
// mark every 1, 2, 2.5 or 5 ms of the beat, each from the step's point back
// toward the point before it, so that the marks' spacing shows the speed
// and their shape the sense of travel.
//
// Planes are given by their code, the index of the per-plane values of
// VCG_PARAM and of the quadrant shares: 0 frontal (X right, Y down),
// 1 right sagittal (Z, Y), 2 horizontal (X, Z).
#pragma once

// Step modes: 0 1 ms, 1 2 ms, 2 2.5 ms, 3 5 ms.
constexpr int kVcgStepModes = 4;

struct VcgLoopPoint {
    float x = 0, y = 0, z = 0;
};

struct VcgLoopStep {
    VcgLoopPoint point;    // where the mark sits
    VcgLoopPoint previous; // the point the mark looks back to
    int sample = 0;        // the beat's sample the step stands for
};

// Results: the number of steps of a beat of n samples: n, n / 2, 2n / 5 or
// n / 5 by mode (integer division); 0 for an unknown mode or n <= 0.
int VcgLoopStepCount(int mode, int n);

// Step `step` of mode `mode` over n samples of x, y, z. In the 2.5-ms mode
// an even step sits on sample 5 step / 2 and looks back to the mean of the
// two samples 3 and 2 before it, an odd step sits between two samples. Every
// sample read lies inside the beat.
// Results: true with out filled; false for a step outside the count.
bool VcgLoopStepAt(int mode, int step, const float* x, const float* y, const float* z, int n, VcgLoopStep& out);

// The horizontal and vertical lead (0 X, 1 Y, 2 Z) of a plane code.
void VcgPlaneLeads(int planeCode, int& horizontal, int& vertical);
// The plane code of the report page's plane index (0 X-Y, 1 X-Z, 2 Z-Y).
int VcgPagePlaneCode(int pagePlane);

// Whether the report page marks a step of a loop panel: P from P onset to
// P offset, QRS from QRS onset to QRS offset, T from T onset to T offset
// (all inclusive) when that loop is chosen; ALL marks the whole beat from
// P onset to T offset. The step is judged by its sample, never by its
// number, so every step mode marks the same stretch.
bool VcgPageStepMarked(int sample, const int* boundaries, bool showP, bool showQrs, bool showT, bool showAll);
