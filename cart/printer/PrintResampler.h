// The thermal print's sample filters: 1000 frames a second in, 800 printed
// samples a second out.
#pragma once

#include <cstdint>

// Resamples five input frames into four printed samples, keeping peaks.
// Each run of frames that prints as one trace has a filter of its own;
// which frames print follows the index alone (n mod 5), so two filters fed
// the same indexes print their samples at the same steps.
class PrintSampleFilter {
public:
    // frame: 12 leads, rewritten in place with the value to print; n: the
    // frame's index in the job (0 starts the run anew); pace, when given,
    // carries a skipped frame's pace flag to the next printed one.
    // Results: 1 print; 0 skip.
    int Next(int16_t* frame, int32_t n, uint8_t* pace);
    // Starts a run at frame without an index 0: the next frames are taken
    // as following it.
    void Start(const int16_t* frame);

private:
    uint8_t m_latchedPace = 0;
    int16_t m_previous[12] = {};
    int16_t m_next[12] = {};
    int16_t m_held[12] = {};
};

// The job's filter. One print job at a time uses it (its state is the
// job's).
int GetPrintLeadSample(int16_t* frame, int32_t n, uint8_t* pace);

// Forgets the samples of the previous job (every job starts with it, so a
// layout whose first call is not at index 0 never blends in another
// patient's last samples).
void ResetPrintResampler();
