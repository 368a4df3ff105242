// Synthetic cart recordings (12 leads, 1 ms a frame, 400 counts per mV,
// signed samples around 0 as the cart's case files hold them) with known
// beat positions and wave boundaries, for the tests and the benchmark.
//
// A heart vector built from compact lobes (half-sine P, q-R-s lobes,
// asymmetric T) is projected on the lead vectors, so the leads agree with
// each other the way real leads do; wave boundaries are where the lobes
// begin and end, exact to the frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cartsynth {

enum class BeatKind { Normal, Ventricular, Paced };

struct Beat {
    int rPos; // frame of the R peak
    BeatKind kind = BeatKind::Normal;
};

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
    int duration_ms = 10000;
    std::vector<Beat> beats;
    Morphology morph;
    double wander_mV = 0.0;
    double noise_uV = 0.0; // white noise, standard deviation
    double mains_mV = 0.0;
    int flatLead = -1; // lead held at 0
    uint32_t seed = 1;
};

struct Recording {
    std::vector<int16_t> samples; // 12 per frame
    std::vector<Beat> beats;
    // Boundaries of a normal beat relative to its R peak (frames).
    int pOnBeforeR = 0;
    int qrsOnBeforeR = 0;
    int qrsOffAfterR = 0;
    int tEndAfterR = 0;
    int Frames() const { return static_cast<int>(samples.size() / 12); }
};

std::vector<Beat> RegularBeats(int first_ms, int rr_ms, int duration_ms, BeatKind kind = BeatKind::Normal);

Recording Generate(const Options& options);

// Writes basePath + ".ecg" (24-byte little-endian frames). Results: true
// on success.
bool WriteEcg(const Recording& recording, const std::string& basePath);

// The frontal QRS axis of the synthetic heart vector, tenths of a degree.
int ExpectedQrsAxis(const Morphology& morph);

// The waves of one lead, microvolts (multiples of 5, so that every peak
// is a whole number of counts). Each wave is a half sine: P 100 ms ending
// 60 ms before the QRS, then q 20 ms, R 40 ms and s 30 ms back to back
// (a wave of 0 is left out), T 200 ms starting 80 ms after the QRS. A
// lead's measured amplitudes are thus known exactly, lead by lead.
struct LeadWaves {
    int q_uV = 0;
    int r_uV = 0;
    int s_uV = 0;
    int p_uV = 100;
    int t_uV = 250;
};

// A recording whose every lead has its own waves (not a projection of one
// heart vector); the R peaks stand at the beats' rPos.
Recording GenerateLeadTable(const LeadWaves (&leads)[12], const std::vector<Beat>& beats, int duration_ms);

} // namespace cartsynth
