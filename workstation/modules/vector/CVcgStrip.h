// The scalar X, Y, Z strip of the averaged Frank beat as the VCG window
// draws it twice: in the overview's strip quadrant (0.2 pixel per sample,
// 20 mm/mV) and in the wave strip pane of a single plane (the paper speed
// and gain the user picks). The panes draw what this computes: the x of
// each sample, the trace of each lead, the markers of the six boundaries,
// and back from a marker's x to its sample.
//
// The strip reads only the beat's own samples: the means, the traces and
// the playback steps stop at the sample count, whatever it is.
#pragma once

#include <array>
#include <vector>

// Pixels per two samples at a paper speed of 4 pixels per mm and 1000
// samples per second: 25 mm/s 0.2, 50 mm/s 0.4, 75 mm/s 0.6, 100 mm/s 0.8.
// Results: true with the scale for those four speeds; false, scale
// untouched, for any other (a zero scale would put every sample into one
// column and divide by zero when a marker is dragged).
bool VcgStripScale(int speed_mm_s, double& pixelsPerTwoSamples);

struct VcgStripPoint {
    int x = 0;      // from the strip's left edge
    int dy = 0;     // from the lead's row centre, downward
    int sample = 0; // the sample drawn there
};

class CVcgStrip {
public:
    static constexpr int kOverviewSpeed_mm_s = 50;     // 0.4 pixel per two samples
    static constexpr double kOverviewGainFactor = 2.0; // 20 mm/mV
    static constexpr double kPixelsPerCountAt10 = 0.09;
    // Samples shown beyond the loaded P onset and T offset.
    static constexpr int kMargin = 200;

    // The beat (n samples of X, Y, Z in counts, not owned: they must outlive
    // the strip or be handed in again) and the span the strip shows, the P
    // onset and T offset as loaded.
    void SetBeat(const float* x, const float* y, const float* z, int n, int windowStart, int windowEnd);
    int SampleCount() const { return m_n; }

    // Results: true when the speed has a scale (VcgStripScale); false, the
    // speed kept, otherwise.
    bool SetSpeed(int speed_mm_s);
    int Speed() const { return m_speed; }
    double Scale() const { return m_scale; }
    // The gain as a factor of 10 mm/mV: the pane's gain index 1 ... 4, the
    // overview's 2. Results: false, the gain kept, outside 0 < gain <= 20.
    bool SetGain(double factor);
    double Gain() const { return m_gain; }

    // x of sample 0 in a strip `width` pixels wide: the beat starts at 40 %
    // of the room it leaves.
    int Origin(int width) const;
    // x of a sample, and the sample under an x (both from the strip's left
    // edge); SampleAt is what a dragged marker's position stands for.
    int XOf(int sample, int width) const;
    int SampleAt(int x, int width) const;
    // Results: the x of the six boundary markers.
    std::array<int, 6> MarkerX(const int* boundaries, int width) const;

    // The mean a lead's trace is drawn about (counts, over the beat).
    double Mean(int lead) const;
    // The pixel offset of a sample of a lead from its row centre, downward.
    int Dy(int lead, int sample) const;

    // The trace of one lead (0 X, 1 Y, 2 Z): every second sample from the
    // window start - 200 to the window end + 200 inside the beat, one point
    // per pixel column, up to the first point right of the strip's width.
    std::vector<VcgStripPoint> Trace(int lead, int width) const;
    // The first and last sample a trace shows.
    int FirstSample() const;
    int LastSample() const;

private:
    const float* Lead(int lead) const;

    const float* m_lead[3] = {nullptr, nullptr, nullptr};
    int m_n = 0;
    int m_windowStart = 0;
    int m_windowEnd = 0;
    double m_mean[3] = {0, 0, 0};
    int m_speed = kOverviewSpeed_mm_s;
    double m_scale = 0.4;
    double m_gain = kOverviewGainFactor;
};
