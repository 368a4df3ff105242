// Writes a Frank diagnosis file (DiagnoseF.kdx) holding a chosen averaged
// beat and boundaries, as the analysis engine lays it out, and draws known
// loops into such a beat.
#pragma once

#include "workstation/core/LittleEndian.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vcgtest {

struct FrankBeat {
    std::vector<int16_t> x, y, z;
    int boundaries[6] = {}; // P on/off, QRS on/off, T on/off
};

inline std::vector<uint8_t> EncodeDiagnosis(const FrankBeat& beat)
{
    const int n = static_cast<int>(beat.x.size());
    std::vector<uint8_t> bytes(12 + 6 * n + 588 + 76 + 30, 0);
    le::PutI32(bytes.data(), 0, 800);
    le::PutI32(bytes.data(), 4, n);
    le::PutI32(bytes.data(), 8, 3);
    for (int i = 0; i < n; ++i) {
        le::PutI16(bytes.data(), 12 + 6 * i, beat.x[i]);
        le::PutI16(bytes.data(), 12 + 6 * i + 2, beat.y[i]);
        le::PutI16(bytes.data(), 12 + 6 * i + 4, beat.z[i]);
    }
    const size_t global = 12 + 6 * n + 588;
    const int at[6] = {0, 4, 16, 20, 24, 32};
    for (int k = 0; k < 6; ++k)
        le::PutI32(bytes.data(), global + at[k], beat.boundaries[k]);
    return bytes;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

constexpr double kPi = 3.14159265358979323846;
constexpr double kCountsPerMv = 1000.0 / 2.25;
constexpr int kN = 1000;

// A loop that leaves the origin and returns to it: an ellipse through the
// origin whose far end, 2a from it, points at phi (degrees, angle of
// (h, v)); b sets the width and its sign the sense of travel.
struct Loop {
    int plane = 0; // 0 frontal (X, Y), 1 right sagittal (Z, Y), 2 horizontal (X, Z)
    double a = 0, b = 0, phi_deg = 0;
    int on = 0, off = 0; // samples the loop spans
};

// The loop's point at fraction t of its span, as (h, v).
inline void LoopPoint(const Loop& l, double t, double& h, double& v)
{
    const double th = 2 * kPi * t;
    const double phi = l.phi_deg * kPi / 180;
    const double along = l.a * (1 - std::cos(th));
    const double across = l.b * std::sin(th);
    h = along * std::cos(phi) - across * std::sin(phi);
    v = along * std::sin(phi) + across * std::cos(phi);
}

inline void AddLoop(FrankBeat& beat, const Loop& l)
{
    std::vector<int16_t>* axes[3][2] = {{&beat.x, &beat.y}, {&beat.z, &beat.y}, {&beat.x, &beat.z}};
    for (int i = l.on; i <= l.off; ++i) {
        double h = 0, v = 0;
        LoopPoint(l, static_cast<double>(i - l.on) / (l.off - l.on), h, v);
        (*axes[l.plane][0])[i] = static_cast<int16_t>(std::lround(h));
        (*axes[l.plane][1])[i] = static_cast<int16_t>(std::lround(v));
    }
}

inline FrankBeat EmptyBeat()
{
    FrankBeat beat;
    beat.x.assign(kN, 0);
    beat.y.assign(kN, 0);
    beat.z.assign(kN, 0);
    const int b[6] = {100, 200, 300, 400, 500, 700};
    std::memcpy(beat.boundaries, b, sizeof b);
    return beat;
}

} // namespace vcgtest
