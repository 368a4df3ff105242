// Analysed Frank-lead cases made from the synthetic heart vector, for the
// SAECG tests and benchmarks: regular beats, optional white noise, and an
// optional late potential after every QRS.
//
// The late potential is a burst on the three leads 120 degrees apart, so
// its vector magnitude stays at tailMagnitude_uV for tail_ms instead of
// falling to 0 twice a period as one burst on all leads would.
#pragma once

#include "workstation/analysis/AnalysisSettings.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/core/CaseMemberFiles.h"
#include "platform/tests/TempFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace saecgtest {

struct FrankCaseOptions {
    int duration_ms = 12000;
    int rr_ms = 800;
    int pr_ms = 160;
    double noise_uV = 0;         // white noise per lead, standard deviation
    double tailMagnitude_uV = 0; // vector magnitude of the late potential
    int tail_ms = 40;
    int tail_Hz = 100;
    int scaledBeat = -1; // this beat twice as large
    uint32_t seed = 1;
    // Analysed with the workstation's usual filters (the EMG low pass on)
    // instead of unfiltered.
    bool usualFilters = false;
};

struct FrankCase {
    TempFolder folder;
    CasePaths paths;
    synth::Recording rec;
    bool ok = false;
};

inline void MakeFrankCase(FrankCase& c, const FrankCaseOptions& o = FrankCaseOptions())
{
    constexpr double kPi = 3.14159265358979323846;
    synth::Options so;
    so.morph.pr_ms = o.pr_ms;
    so.leadSystem = 1;
    so.channels = 3;
    so.duration_ms = o.duration_ms;
    so.beats = synth::RegularBeats(500, o.rr_ms, o.duration_ms - 500);
    so.noise_uV = o.noise_uV;
    so.seed = o.seed;
    c.rec = synth::Generate(so);
    const int n = c.rec.SampleCount();
    const double lead_uV = o.tailMagnitude_uV / std::sqrt(1.5);
    for (size_t b = 0; b < c.rec.beats.size(); ++b) {
        const int r = c.rec.beats[b].rPos;
        if (static_cast<int>(b) == o.scaledBeat)
            for (int i = std::max(r - 350, 0); i < std::min(r + 350, n); ++i)
                for (int k = 0; k < 3; ++k)
                    c.rec.samples[static_cast<size_t>(i) * 3 + k] *= 2;
        const int from = r + c.rec.qrsOffAfterR;
        for (int i = 0; o.tailMagnitude_uV > 0 && i < o.tail_ms && from + i < n; ++i) {
            for (int k = 0; k < 3; ++k) {
                const double v = lead_uV / 2.25 * std::sin(2 * kPi * (o.tail_Hz * i / 1000.0 + k / 3.0));
                c.rec.samples[static_cast<size_t>(from + i) * 3 + k] += static_cast<int16_t>(std::lround(v));
            }
        }
    }
    if (!synth::WriteCase(c.rec, c.folder.Path()))
        return;
    c.paths = MakeCasePaths(c.folder.Path());
    // A late potential lies above the EMG filter's band: the recording is
    // analysed unfiltered, as a late-potential study must be.
    AnalysisSettings settings;
    if (!o.usualFilters) {
        settings.FilterEMG = 0;
        settings.FilterBase = 0;
        settings.Filter50Hz = 0;
    }
    LeadSystemAnalysis result;
    c.ok = ReanalyseLeadSystem(c.paths, 1, 3, settings, nullptr, result);
}

} // namespace saecgtest
