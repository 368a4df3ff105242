// Beat-record files of made-up cases for the HRV and HRT tests.
#pragma once

#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/core/CaseMemberFiles.h"
#include "platform/tests/TempFolder.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace beatfiles {

struct Beat {
    int32_t kind = 1;
    int32_t position = 0; // lead item 10's R position, samples (ms)
    int32_t rr = 0;       // record byte 448, ms
};

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteBeats(const std::string& path, const std::vector<Beat>& beats)
{
    std::vector<uint8_t> bytes(beats.size() * BeatRecord::kSize);
    for (size_t i = 0; i < beats.size(); ++i) {
        BeatRecord r;
        r.m_nClass = beats[i].kind;
        // Every lead at the same place, as the detector writes a beat.
        for (BeatLeadItem& item : r.m_items)
            item.m_nRPos = beats[i].position;
        r.m_nRR = beats[i].rr;
        r.Encode(&bytes[i * BeatRecord::kSize]);
    }
    WriteBytes(path, bytes);
}

// Normal beats whose positions and RR fields follow the intervals: beat 0 at
// 1000 with RR 0, beat i one interval rr[i-1] after beat i-1.
inline std::vector<Beat> BeatsFromIntervals(const std::vector<int>& rr)
{
    std::vector<Beat> beats {{1, 1000, 0}};
    for (int interval : rr)
        beats.push_back({1, beats.back().position + interval, interval});
    return beats;
}

// Normal beats for duration_s seconds whose intervals follow a sine in time:
// the interval ending at time t (s) is mean + amplitude x sin(2 pi hz t) ms,
// to the nearest ms. Beat 0 lies at 1000.
inline std::vector<Beat> ModulatedBeats(double mean_ms, double amplitude_ms, double hz, double duration_s)
{
    std::vector<Beat> beats {{1, 1000, 0}};
    double start_ms = 0.0;
    while (start_ms < duration_s * 1000.0) {
        // The interval depends on its own end: a few fixed-point steps.
        double rr = mean_ms;
        for (int step = 0; step < 6; ++step)
            rr = mean_ms + amplitude_ms * std::sin(2.0 * M_PI * hz * (start_ms + rr) / 1000.0);
        const int interval = static_cast<int>(std::lround(rr));
        start_ms += interval;
        beats.push_back({1, beats.back().position + interval, interval});
    }
    return beats;
}

// Sinus rhythm around 750 ms with respiratory and slower swings, and a
// ventricular premature beat (coupling 450 ms, full compensatory pause)
// every 90 beats.
inline std::vector<Beat> RecordingWithPrematureBeats(double seconds)
{
    std::vector<Beat> beats {{1, 1000, 0}};
    double t_ms = 0;
    int index = 1;
    while (t_ms < seconds * 1000) {
        const double t = t_ms / 1000;
        int rr = static_cast<int>(std::lround(750 + 25 * std::sin(2 * M_PI * 0.25 * t) +
                                              35 * std::sin(2 * M_PI * 0.08 * t) + 20 * std::sin(2 * M_PI * 0.02 * t)));
        int kind = 1;
        if (index % 90 == 0) {
            kind = 2;
            rr = 450;
        } else if (index % 90 == 1) {
            rr = 1050;
        }
        t_ms += rr;
        beats.push_back({kind, beats.back().position + rr, rr});
        ++index;
    }
    return beats;
}

inline void WriteSummary(const std::string& path, int beats)
{
    CaseSummary summary {10, beats, 60};
    std::vector<uint8_t> bytes(CaseSummary::kSize);
    summary.Encode(bytes.data());
    WriteBytes(path, bytes);
}

// A case folder with its member paths.
struct Case {
    TempFolder folder;
    CasePaths paths = MakeCasePaths(folder.Path());

    // Writes qrs.kdx and a summary that counts its beats.
    void Write(const std::vector<Beat>& beats)
    {
        WriteBeats(paths.beats[kWilsonLeads], beats);
        WriteSummary(paths.summary[kWilsonLeads], static_cast<int>(beats.size()));
    }
};

// Sinus rhythm of 800 ms with `events` ventricular premature beats
// (coupling 480 ms, pause 1120 ms), each followed by the sinus intervals
// 760, 760, 770, 790, 810, 830, 850 ... By hand, per event: TO =
// (760 + 760 - 800 - 800) / (800 + 800) = -5 %; the steepest run of five
// is 770 .. 850 in steps of 20 from window position 6: TS = 20 ms/RR.
inline std::vector<Beat> TurbulenceBeats(int events)
{
    std::vector<int> rr(30, 800);
    std::vector<size_t> ventricular;
    const int after[] = {760, 760, 770, 790, 810, 830, 850};
    for (int e = 0; e < events; ++e) {
        rr.push_back(480);
        ventricular.push_back(rr.size()); // the beat that ends the coupling interval
        rr.push_back(1120);
        for (int v : after)
            rr.push_back(v);
        for (int k = 0; k < 25; ++k)
            rr.push_back(850 - 2 * k);
        for (int k = 0; k < 10; ++k)
            rr.push_back(800);
    }
    std::vector<Beat> beats = BeatsFromIntervals(rr);
    for (size_t v : ventricular)
        beats[v].kind = 2;
    return beats;
}

} // namespace beatfiles
