// The filter stages against their designs: magnitude responses computed
// from the coefficients, the warm-up and delays, and the drift stage at
// full scale on the 1298 board's long window.
#include "cart/acquisition/SignalStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>

namespace {

constexpr double kPi = 3.14159265358979323846;

LiveFrame Constant(int v)
{
    LiveFrame f;
    for (auto& s : f.samples)
        s = int16_t(v);
    return f;
}

// Steady-state gain of a filter for a sine of amplitude a at frequency f
// (rate frames a second): the output's projection on the sine and cosine
// over the kept frames after settle.
double MeasuredGain(double f, double rate, double a, const std::function<bool(LiveFrame&, int)>& step, int frames,
                    int settle)
{
    double s = 0, c = 0, ss = 0, cc = 0;
    for (int n = 0; n < frames; ++n) {
        const double phase = 2 * kPi * f * n / rate;
        LiveFrame frame = Constant(int(std::lround(a * std::sin(phase))));
        const bool keep = step(frame, n);
        if (keep && n >= settle) {
            s += frame.samples[3] * std::sin(phase);
            c += frame.samples[3] * std::cos(phase);
            ss += std::sin(phase) * std::sin(phase);
            cc += std::cos(phase) * std::cos(phase);
        }
    }
    return std::hypot(s / ss, c / cc) / a;
}

TEST(SignalStages, Ac60MatchesItsTaps)
{
    // The FIR runs at 500 frames a second; its response from the taps.
    auto design = [](double f) {
        const double w = 2 * kPi * f / 500.0;
        double h = CAcFilter60::kTaps[16];
        for (int k = 0; k < 16; ++k)
            h += 2 * CAcFilter60::kTaps[k] * std::cos(w * (16 - k));
        return std::fabs(h);
    };
    for (double f : {5.0, 25.0, 60.0, 100.0, 150.0}) {
        CAcFilter60 filter;
        const double gain = MeasuredGain(
            f, 1000.0, 4000.0,
            [&filter](LiveFrame& frame, int n) {
                LiveFrame out;
                filter.Apply(frame, out, n);
                frame = out;
                return n % 2 == 0; // the filtered frames; the others are means
            },
            6000, 2000);
        EXPECT_NEAR(gain, design(f), 0.01) << f << " Hz";
    }
    EXPECT_LT(design(60.0), 0.01);
}

TEST(SignalStages, Ac50MatchesItsCascade)
{
    // Output = (1 - (1 - A)^4) x with A the centred 20-frame average.
    auto design = [](double f) {
        const double w = 2 * kPi * f / 1000.0;
        std::complex<double> a = 0;
        for (int j = -9; j <= 10; ++j)
            a += std::exp(std::complex<double>(0, w * j));
        a /= 20.0;
        return std::abs(1.0 - std::pow(1.0 - a, 4));
    };
    for (double f : {2.0, 10.0, 30.0, 50.0, 100.0}) {
        CAcFilter50 filter;
        const double gain = MeasuredGain(
            f, 1000.0, 4000.0,
            [&filter](LiveFrame& frame, int n) {
                LiveFrame out;
                filter.Apply(frame, out, n);
                frame = out;
                return true;
            },
            6000, 2000);
        EXPECT_NEAR(gain, design(f), 0.01) << f << " Hz";
    }
    CAcFilter50 filter;
    LiveFrame out;
    for (int n = 0; n < 300; ++n)
        filter.Apply(Constant(1000), out, n);
    EXPECT_NEAR(out.samples[0], 1000, 1);
}

TEST(SignalStages, LowPassMatchesFirstOrderDesignAndDelay)
{
    for (int mode : {1, 2, 3}) {
        CLowPassFilter filter;
        filter.Init(mode);
        const double a = filter.A();
        const double b = filter.B();
        for (double f : {10.0, 75.0, 150.0, 300.0}) {
            CLowPassFilter run;
            run.Init(mode);
            const double gain = MeasuredGain(
                f, 1000.0, 8000.0,
                [&run](LiveFrame& frame, int) {
                    run.Apply(frame);
                    return true;
                },
                4000, 1000);
            const std::complex<double> z = std::exp(std::complex<double>(0, -2 * kPi * f / 1000.0));
            EXPECT_NEAR(gain, std::abs(a / (1.0 - b * z)), 0.01) << mode << " " << f;
        }
        // The first filtered value leaves after the delay (y[0] is zero).
        CLowPassFilter delay;
        delay.Init(mode);
        int firstNonZero = -1;
        for (int n = 0; n < 6 && firstNonZero < 0; ++n) {
            LiveFrame frame = Constant(1000);
            delay.Apply(frame);
            if (frame.samples[0] != 0)
                firstNonZero = n;
        }
        EXPECT_EQ(firstNonZero, mode == 1 ? 3 : 2);
    }
}

TEST(SignalStages, UpsamplerMakesFiveOfTwo)
{
    CUpsample400 up;
    LiveFrame first = Constant(0);
    EXPECT_EQ(up.Step(first, 0), 0);
    int u = 1;
    std::vector<int> outputs;
    const int inputs[2] = {500, 1000};
    for (int input : inputs) {
        for (;;) {
            LiveFrame frame = Constant(input);
            const int again = up.Step(frame, u);
            outputs.push_back(frame.samples[0]);
            if (!again)
                break;
        }
        ++u;
    }
    EXPECT_EQ(outputs, (std::vector<int> {200, 400, 600, 800, 1000}));
}

TEST(SignalStages, DriftRemovesBaselineWithoutOverflowAtFullScale)
{
    for (int n : {300, 900}) {
        CDriftStage drift;
        drift.Reset(n, n == 300 ? 800 : 2000);
        LiveFrame frame;
        uint8_t pace = 0;
        int outputs = 0;
        int worst = 0;
        for (int k = 0; k < 5000; ++k) {
            frame = Constant(20000);
            pace = 0;
            if (drift.Step(frame, pace, true) && k > 2 * n) {
                ++outputs;
                worst = std::max(worst, std::abs(int(frame.samples[0])));
            }
        }
        EXPECT_GT(outputs, 0);
        EXPECT_EQ(worst, 0) << "N = " << n;
    }
    // Switched off: the input delayed by N - 1.
    CDriftStage off;
    off.Reset(300, 800);
    for (int k = 0; k < 1000; ++k) {
        LiveFrame frame = Constant(k);
        uint8_t pace = 0;
        if (off.Step(frame, pace, false))
            EXPECT_EQ(frame.samples[0], k - 299);
    }
}

TEST(SignalStages, EmgPassesConstantAndLetsPaceSpikesThrough)
{
    CEmgStage emg;
    emg.Reset(true, 1);
    int n = 0, delay = 0;
    CEmgStage::Parameters(true, 1, n, delay);
    std::vector<int> out;
    for (int k = 0; k < 200; ++k) {
        LiveFrame frame = Constant(k == 100 ? 3000 : 500);
        uint8_t pace = k == 100 ? 1 : 0;
        if (emg.Step(frame, pace, true))
            out.push_back(frame.samples[0]);
        else
            out.push_back(-1);
    }
    EXPECT_EQ(out[60], 500);
    // The spike leaves unsmoothed where the smoothed stream places it.
    EXPECT_EQ(out[100 + delay], 3000);
    EXPECT_EQ(out[100 + delay + 1], 500);
}

TEST(SignalStages, PaceMarkKeptOnFlatStretchDroppedInQrs)
{
    for (bool steep : {false, true}) {
        CPaceMarkCheck check;
        int marks = 0;
        for (int k = 0; k < 60; ++k) {
            // Steep: a ramp through the whole window, the marked frame moves
            // like the rest.
            LiveFrame frame = Constant(steep ? 20 * k : (k % 9) * 2); // flat: a little noise
            uint8_t pace = k == 30 ? 1 : 0;
            if (check.Step(frame, pace))
                marks += pace;
        }
        EXPECT_EQ(marks, steep ? 0 : 1);
    }
}

TEST(SignalStages, GradesAtTheirEdges)
{
    CLeadGrades grades;
    LiveFrame a = Constant(0);
    LiveFrame b = Constant(0);
    b.samples[0] = 60;
    b.samples[1] = 280;
    b.samples[2] = 59;
    grades.Track(a);
    grades.Track(b);
    uint8_t g[kLeads];
    grades.Grade(0, g);
    EXPECT_EQ(g[0], 2);
    EXPECT_EQ(g[1], 0);
    EXPECT_EQ(g[2], 1);
}

TEST(SignalStages, Merge480KeepsASpikeOnEitherMergedFrame)
{
    for (int at : {4, 5}) {
        CMerge480 merge;
        int peak = 0;
        int passed = 0;
        for (int c = 0; c < 6; ++c) {
            LiveFrame frame = Constant(c == at ? 900 : 10);
            if (merge.Step(frame, c)) {
                ++passed;
                peak = std::max(peak, int(frame.samples[0]));
            }
        }
        EXPECT_EQ(passed, 5);
        EXPECT_EQ(peak, 900);
    }
}

} // namespace

namespace {

// Largest output of a single-frame spike of 2000 through the 1298 mains
// stage, with or without a board pace mark on it.
int SpikePeak(bool marked)
{
    CMainsBypass mains;
    mains.Reset(0);
    int peak = 0;
    for (int n = 0; n < 600; ++n) {
        LiveFrame frame = Constant(n == 300 ? 2000 : 0);
        uint8_t pace = marked && n == 300 ? 1 : 0;
        if (mains.Step(frame, pace, true))
            peak = std::max(peak, int(frame.samples[0]));
    }
    return peak;
}

TEST(SignalStages, MainsBypassKeepsAMarkedPaceSpike)
{
    EXPECT_EQ(SpikePeak(true), 2000);
    EXPECT_LT(SpikePeak(false), 1000) << "the filter smears an unmarked spike";
}

} // namespace
