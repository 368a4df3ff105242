/*
 * Writes the filtered samples and the diagnosis file to the paths MakeCasePaths gives for a
 * folder, so a test can open it as a case.
 */
#pragma once

// A 12-lead case folder for the report tests: ten seconds of samples with a
// beat every 800 samples, and a diagnosis file at 75 beats a minute.

#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/core/CaseMemberFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline void WriteTwelveLeadCase(const std::string& folder, std::string conclusion = "Sinus rhythm")
{
    std::filesystem::create_directories(folder);
    const CasePaths paths = MakeCasePaths(folder);
    std::vector<int16_t> samples(10000 * 12, 2048);
    // Each beat is half a sine over 40 frames in all leads: frame 20 peaks at 2548, and from frame
    // 40 the line is flat at 2048.
    for (int f = 0; f < 10000; ++f)
        for (int k = 0; k < 12; ++k)
            samples[static_cast<size_t>(f) * 12 + k] =
                static_cast<int16_t>(2048 + (f % 800 < 40 ? std::lround(std::sin(f % 800 * M_PI / 40) * 500) : 0));
    std::ofstream(paths.filtered[0], std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    std::vector<int16_t> beat(1000 * 12, 2048);
    LeadMeasure measures[12];
    GlobalMeasure global;
    // Matches the samples: 800 frames at 1000 a second are 0.8 s, and 60 / 0.8 is 75.
    global.m_nHR = 75;
    WavePoints points[12];
    QrsShapes shapes;
    InterpretationSettings settings;
    ASSERT_EQ(SaveDiagnosisFile(paths.diagnose[0], beat.data(), 1000, 12, 800, measures, global, points, shapes,
                                conclusion, settings),
              1);
}
