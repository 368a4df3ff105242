// A synthetic 12-lead case in the cart's file layout (frames of 12 int16,
// 1000 a second, 400 units per mV): sinus beats at 75 bpm with plausible
// amplitudes per lead, so the layouts and the analysis have real waves.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace synthetic {

inline double Wave(double t, double centre, double width, double height)
{
    const double d = (t - centre) / width;
    return height * std::exp(-d * d);
}

// One beat's value (mV) at t seconds after its start for a lead profile.
struct Profile {
    double p, q, r, s, t;
};

inline double Beat(double t, const Profile& k)
{
    return Wave(t, 0.10, 0.025, k.p) + Wave(t, 0.205, 0.008, k.q) + Wave(t, 0.225, 0.010, k.r) +
           Wave(t, 0.245, 0.010, k.s) + Wave(t, 0.48, 0.055, k.t);
}

// Frames of seconds of recording; lead values in cart units.
inline std::vector<int16_t> Frames(int seconds, int bpm = 75)
{
    const Profile lead1 {0.10, -0.05, 0.9, -0.15, 0.25};
    const Profile lead2 {0.15, -0.08, 1.3, -0.25, 0.35};
    const Profile chest[6] = {{0.08, 0, 0.3, -1.1, -0.1},  {0.1, 0, 0.6, -1.5, 0.3},    {0.1, -0.05, 1.0, -0.9, 0.45},
                              {0.1, -0.1, 1.6, -0.5, 0.5}, {0.1, -0.1, 1.4, -0.3, 0.4}, {0.1, -0.1, 1.0, -0.2, 0.3}};
    const int frames = seconds * 1000;
    const double period = 60.0 / bpm;
    std::vector<int16_t> out(static_cast<size_t>(frames) * 12);
    for (int f = 0; f < frames; ++f) {
        const double t = std::fmod(f / 1000.0, period);
        const double i = Beat(t, lead1);
        const double ii = Beat(t, lead2);
        double mv[12] = {i, ii, ii - i, -(i + ii) / 2, i - ii / 2, ii - i / 2};
        for (int c = 0; c < 6; ++c)
            mv[6 + c] = Beat(t, chest[c]);
        for (int lead = 0; lead < 12; ++lead)
            out[static_cast<size_t>(f) * 12 + lead] = static_cast<int16_t>(std::lround(mv[lead] * 400));
    }
    return out;
}

// Writes frames as base.ecg, .pace, .lost, .over. leadOffFrom >= 0 marks
// V1 off from that frame on.
inline void WriteFrames(const std::string& base, const std::vector<int16_t>& frames, int leadOffFrom = -1)
{
    const size_t count = frames.size() / 12;
    std::ofstream(base + ".ecg", std::ios::binary)
        .write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(frames.size() * 2));
    std::vector<uint8_t> pace(count, 0);
    std::ofstream(base + ".pace", std::ios::binary)
        .write(reinterpret_cast<const char*>(pace.data()), static_cast<std::streamsize>(count));
    std::vector<uint16_t> lost(count, 0);
    for (size_t f = leadOffFrom >= 0 ? static_cast<size_t>(leadOffFrom) : count; f < count; ++f)
        lost[f] = 0x20;
    std::ofstream(base + ".lost", std::ios::binary)
        .write(reinterpret_cast<const char*>(lost.data()), static_cast<std::streamsize>(count * 2));
    std::vector<uint16_t> over(count, 0);
    std::ofstream(base + ".over", std::ios::binary)
        .write(reinterpret_cast<const char*>(over.data()), static_cast<std::streamsize>(count * 2));
}

// The base path of a case in an archive folder, the folder made.
inline std::string CaseIn(const std::string& archive)
{
    std::filesystem::create_directories(archive);
    return archive + "/20260101120000";
}

inline void WriteCase(const std::string& base, int seconds, int leadOffFrom = -1)
{
    WriteFrames(base, Frames(seconds), leadOffFrom);
}

// Frames of the markers of a case of frames frames: the gaps between two
// markers all differ (410, 433, 456, ... frames), so the markers a stretch
// of paper shows tell which frames of the case it shows.
inline std::vector<int> MarkerFrames(int frames)
{
    std::vector<int> markers;
    for (int at = 137, gap = 410; at + 8 < frames; at += gap, gap += 23)
        markers.push_back(at);
    return markers;
}

// Every lead rests at +0.25 mV and dips to -0.5 mV for the 8 frames from
// each marker on.
inline void WriteMarkerCase(const std::string& base, int frames)
{
    std::vector<int16_t> out(static_cast<size_t>(frames) * 12, 100);
    for (int at : MarkerFrames(frames))
        for (int f = at; f < at + 8; ++f)
            for (int lead = 0; lead < 12; ++lead)
                out[static_cast<size_t>(f) * 12 + lead] = -200;
    WriteFrames(base, out);
}

// The frames (fractional) of the R peaks of a fixed-rate case: one every
// 60000 / bpm frames from first on.
inline std::vector<double> BeatFrames(int frames, double bpm, double first)
{
    std::vector<double> beats;
    for (double at = first; at < frames; at += 60000.0 / bpm)
        beats.push_back(at);
    return beats;
}

// A fixed-rate case: every lead rests at 0 and rises to mV in a narrow R
// spike (8 ms wide) at each of BeatFrames, nothing else, so the R peaks
// stand alone on the paper.
inline void WriteSpikeCase(const std::string& base, int frames, double bpm, double first, double mv)
{
    const std::vector<double> beats = BeatFrames(frames, bpm, first);
    std::vector<int16_t> out(static_cast<size_t>(frames) * 12, 0);
    for (double beat : beats)
        for (int f = std::max(0, static_cast<int>(beat) - 40); f < std::min(frames, static_cast<int>(beat) + 40); ++f) {
            const int16_t v = static_cast<int16_t>(std::lround(Wave(f / 1000.0, beat / 1000.0, 0.008, mv) * 400));
            for (int lead = 0; lead < 12; ++lead)
                out[static_cast<size_t>(f) * 12 + lead] = std::max(out[static_cast<size_t>(f) * 12 + lead], v);
        }
    WriteFrames(base, out);
}

} // namespace synthetic
