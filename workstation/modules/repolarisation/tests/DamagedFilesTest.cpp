// Both calculations on case files full of noise: no crash, no read outside
// a file, and the beat file keeps its length.
#include "workstation/modules/repolarisation/CCalcPMEcg.h"
#include "workstation/modules/repolarisation/CCalcQT.h"
#include "workstation/modules/repolarisation/QtResultFile.h"
#include "workstation/modules/repolarisation/tests/CaseFixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace repol_test;

namespace {

// Ones are placed at random positions that may repeat, so the number given is an upper bound. An
// empty buffer skips them, as the remainder by 0 is undefined.
std::vector<uint8_t> Noise(std::mt19937& rng, size_t size, int ones = 0)
{
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(rng());
    // Pace-mark files are mostly 0 with some 1: keep that density in reach.
    for (int i = 0; i < ones && size > 0; ++i)
        bytes[rng() % size] = 1;
    return bytes;
}

} // namespace

TEST(DamagedFiles, NoiseInEveryCaseFileIsSurvived)
{
    // The fixed seed repeats the same files on each run. Adding or moving a draw changes all later
    // rounds.
    std::mt19937 rng(20261213);
    for (int round = 0; round < 40; ++round) {
        CaseFolder c;
        const size_t records = rng() % 40;
        // Zero to 39 whole records and a torn tail of up to 503 bytes.
        const std::vector<uint8_t> beats = Noise(rng, records * BeatRecord::kSize + rng() % 504);
        testfiles::WriteBytes(c.paths.beats[kWilsonLeads], beats);
        testfiles::WriteBytes(c.paths.pace[kWilsonLeads], Noise(rng, rng() % 20000, 200));
        // The same rounds use 12 leads below, so a noisy summary is not tried with 15 or 18.
        if (round % 3 == 0)
            testfiles::WriteBytes(c.paths.summary[kWilsonLeads], Noise(rng, 12));
        if (round % 2 == 0)
            testfiles::WriteBytes(c.paths.pacePm, Noise(rng, round % 4 == 0 ? 128 : rng() % 200));
        const int leads = (round % 3 == 0) ? 12 : (round % 3 == 1 ? 15 : 18);

        CCalcQT calc(leads, c.paths);
        std::vector<QtMarks> rows(64);
        calc.LoadBeatMarks(rows.data(), static_cast<uint32_t>(rows.size()));
        QtMarks marks[5] {};
        calc.LoadTemplateMarks(marks);
        QtResult result;
        // The first beat can be as high as 49, beyond any of the files. The return value is
        // ignored, since noise may or may not be measurable.
        calc.Measure(result, marks, static_cast<int>(rng() % 50));
        // Sized for the widest case, with rows of 18 whatever the lead count.
        std::vector<int16_t> qt(5 * 18), qtm(5 * 18);
        CopyQtMarks(calc, qt.data(), qtm.data(), 18);
        MeasureAndWriteQtResult(leads, c.paths, c.paths.qt);

        PacingSettings settings;
        settings.FilterWilsonChan12 = static_cast<int>(rng() % 40) - 10; // also out of range
        CCalcPMEcg pm(leads, settings, c.paths);
        pm.AnalyseAndSave();
        // Only the length is compared, because saving may change marks inside the records.
        EXPECT_EQ(testfiles::ReadBytes(c.paths.beats[kWilsonLeads]).size(), beats.size()) << round;
    }
}
