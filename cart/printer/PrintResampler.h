// The thermal print's sample filters: 1000 frames a second in, 800 printed
// samples a second out.
#pragma once

#include <cstdint>

// Resamples five input frames into four printed samples. frame: 12 leads,
// rewritten in place with the value to print; n: the frame's index in the
// job (0 restarts the state); pace, when given, carries a skipped frame's
// pace flag to the next printed one. Results: 1 print; 0 skip. One print
// job at a time uses it (its state is the job's).
int GetPrintLeadSample(int16_t* frame, int32_t n, uint8_t* pace);

// Forgets the samples of the previous job (every job starts with it, so a
// layout whose first call is not at index 0 never blends in another
// patient's last samples).
void ResetPrintResampler();
