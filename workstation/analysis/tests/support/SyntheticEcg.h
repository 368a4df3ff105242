// Synthetic ECG recordings with known beat positions and wave boundaries,
// for the tests, the re-analysis driver's tests and the benchmarks.
//
// A heart vector H(t) (x left, y down, z back) is built from compact
// lobes: a half-sine P, a q-R-s triple of half-sine lobes for the QRS and
// an asymmetric T (slow rise, quarter-cosine fall). Every lead is the
// projection of H(t) on its lead vector (limb leads on the frontal plane,
// chest leads on the horizontal plane), so the leads agree with each
// other the way real leads do. Wave boundaries are where the lobes begin
// and end, so the truth is exact to the sample.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace synth {

enum class BeatKind { Normal, Ventricular, Paced };

struct Beat {
    int rPos; // sample of the R peak
    BeatKind kind = BeatKind::Normal;
};

// Shape of a normal beat. Intervals in ms, amplitudes in mV, axes in
// degrees in the frontal plane.
struct Morphology {
    int pDur_ms = 100;
    int pr_ms = 160; // P onset to QRS onset
    int qrsDur_ms = 90;
    int qt_ms = 380; // QRS onset to T end
    int st_ms = 70;  // QRS offset to T onset
    double pAmp_mV = 0.15;
    double rAmp_mV = 1.3;
    double tAmp_mV = 0.35;
    double qrsAxis_deg = 60.0;
    double pAxis_deg = 50.0;
    double tAxis_deg = 45.0;
};

struct Options {
    int leadSystem = 0; // 0 Wilson (mid-scale 2048), 1 Frank (0)
    int channels = 12;  // 12, 15, 18 or 3
    int duration_ms = 10000;
    std::vector<Beat> beats;
    Morphology morph;
    double wander_mV = 0.0; // baseline wander amplitude
    double wander_Hz = 0.3;
    double mains_mV = 0.0; // mains interference amplitude
    double mains_Hz = 50.0;
    double noise_uV = 0.0; // white noise, standard deviation
    int flatLead = -1;     // channel held at mid-scale
    int leadOffLead = -1;  // channel held at the rail
    uint32_t seed = 1;
};

struct Recording {
    int channels = 0;
    int leadSystem = 0;
    std::vector<int16_t> samples; // channel-interleaved
    std::vector<uint8_t> pace;    // one mark per sample
    std::vector<Beat> beats;
    // Boundaries of a normal beat relative to its R peak (samples).
    int pOnBeforeR = 0;
    int qrsOnBeforeR = 0;
    int qrsOffAfterR = 0;
    int tEndAfterR = 0;

    int SampleCount() const { return channels > 0 ? static_cast<int>(samples.size()) / channels : 0; }
};

// Beats every rr_ms from first_ms while they fit into duration_ms.
std::vector<Beat> RegularBeats(int first_ms, int rr_ms, int duration_ms, BeatKind kind = BeatKind::Normal);

Recording Generate(const Options& options);

// Writes the raw recording (ecg.kdx or vcg.kdx) and its pace marks
// (pmsW.kdx or pmsF.kdx) into a case folder. Results: true on success.
bool WriteCase(const Recording& recording, const std::filesystem::path& folder);

enum class Wave { P, Qrs, T };

// The frontal axis of a wave of the synthetic heart vector, tenths of a
// degree.
int ExpectedAxis(const Morphology& morph, Wave wave);

} // namespace synth
