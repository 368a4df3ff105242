#include "workstation/cartlink/demo/DemoSignal.h"

#include <cmath>

namespace {

constexpr int kRate_Hz = 1000;
constexpr int kBeatFrames = 800; // 75 beats per minute
constexpr int kBeats = 12;
constexpr double kCountsPerMillivolt = 1000.0 / 2.25;
constexpr double kPi = 3.14159265358979323846;

struct Lobe {
    double centre_ms, width_ms;
    double x_mV, y_mV, z_mV; // peak of the heart vector
};

// One beat of the heart vector: X to the patient's left, Y down, Z to the back.
const Lobe kLobes[] = {
    {120, 22, 0.10, 0.15, -0.05}, // P
    {238, 7, -0.05, -0.08, 0.15}, // Q
    {258, 9, 1.10, 0.80, -0.60},  // R
    {280, 9, -0.30, -0.20, 0.55}, // S
    {520, 55, 0.25, 0.22, -0.15}, // T
};

struct Vector {
    double x, y, z;
};

Vector HeartVector(double t_ms)
{
    Vector v {0, 0, 0};
    for (const Lobe& lobe : kLobes) {
        // The neighbouring beats' lobes too, so the signal is periodic.
        for (int shift = -1; shift <= 1; ++shift) {
            const double d = (t_ms - lobe.centre_ms - shift * kBeatFrames) / lobe.width_ms;
            const double g = std::exp(-0.5 * d * d);
            v.x += lobe.x_mV * g;
            v.y += lobe.y_mV * g;
            v.z += lobe.z_mV * g;
        }
    }
    return v;
}

// A lead as a direction in the frontal plane (degrees, 0 = left, 90 = down)
// or in the horizontal plane (degrees, 0 = left, 90 = front).
Vector Frontal(double degrees)
{
    const double a = degrees * kPi / 180.0;
    return {std::cos(a), std::sin(a), 0};
}
Vector Horizontal(double degrees, double gain)
{
    const double a = degrees * kPi / 180.0;
    return {gain * std::cos(a), 0.1 * gain, -gain * std::sin(a)};
}

double Dot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

std::vector<int16_t> MakeDemoRecording(int channels)
{
    const bool frank = channels == 3;
    // I, II, III, aVR, aVL, aVF, V1..V6, V3R, V4R, V5R, V7, V8, V9.
    const Vector leads[18] = {Frontal(0),           Frontal(60),          Frontal(120),         Frontal(-150),
                              Frontal(-30),         Frontal(90),          Horizontal(115, 1.0), Horizontal(94, 1.3),
                              Horizontal(75, 1.5),  Horizontal(60, 1.4),  Horizontal(30, 1.2),  Horizontal(0, 1.0),
                              Horizontal(140, 0.8), Horizontal(155, 0.7), Horizontal(170, 0.6), Horizontal(-20, 0.9),
                              Horizontal(-40, 0.8), Horizontal(-60, 0.7)};
    const int frames = kBeatFrames * kBeats;
    std::vector<int16_t> samples;
    samples.reserve(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    for (int f = 0; f < frames; ++f) {
        const Vector v = HeartVector(std::fmod(f * 1000.0 / kRate_Hz, kBeatFrames));
        if (frank) {
            // Frank leads: X as is, Y down, Z to the front.
            const double xyz[3] = {v.x, v.y, -v.z};
            for (double mV : xyz)
                samples.push_back(static_cast<int16_t>(std::lround(mV * kCountsPerMillivolt)));
            continue;
        }
        for (int c = 0; c < channels && c < 18; ++c)
            samples.push_back(static_cast<int16_t>(std::lround(2048 + Dot(leads[c], v) * kCountsPerMillivolt)));
    }
    return samples;
}
