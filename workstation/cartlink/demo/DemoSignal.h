#pragma once
// The recordings behind the demo playback: a synthetic resting ECG made from
// a heart vector (P, QRS and T as Gaussian lobes in X, Y, Z) seen by each
// lead's direction. Not a patient: a clean, steady signal to show the
// program with.

#include <cstdint>
#include <vector>

// Results: 9.6 s (12 beats at 75 per minute) of interleaved 16-bit samples
// in the raw-file layout: for 12, 15 or 18 channels the Wilson leads in lead
// order around 2048; for 3 channels the Frank X, Y, Z around 0. One count is
// 2.25 µV. The last frame leads smoothly into the first, so the playback can
// loop.
std::vector<int16_t> MakeDemoRecording(int channels);
