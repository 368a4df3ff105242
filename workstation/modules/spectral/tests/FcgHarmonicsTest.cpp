// The FCG calculation against an independent computation: a two-lead beat
// of four known harmonics, whose expected spectra make_fcg_fixture.py
// computed with numpy's FFT (and the baseline tracker re-done from its
// definition). Tolerances: spectra within 0.1 % of the largest bin, phases
// within 0.5 degrees, log magnitude and coherence within 0.002.
#include "workstation/modules/spectral/CCalcFcg.h"

#include "workstation/analysis/CAnalysisReporter.h"
#include "workstation/analysis/tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace {

constexpr int kLeads = 2; // A (reference) and B (response)

struct Fixture {
    int period = 0;
    std::vector<int> lead[kLeads];
    std::map<int, std::vector<double>> power[kLeads]; // by block count
    struct Curve {
        int bin;
        double phase, logMag, coherence;
    };
    std::vector<Curve> curves;
};

Fixture ReadFixture()
{
    Fixture f;
    std::ifstream in(std::string(SPECTRAL_TEST_DATA) + "/fcg_harmonics.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "period") {
            words >> f.period;
        } else if (kind == "lead") {
            std::string name;
            words >> name;
            for (int v; words >> v;)
                f.lead[name == "B"].push_back(v);
        } else if (kind == "power") {
            int blocks = 0;
            std::string name;
            words >> blocks >> name;
            auto& bins = f.power[name == "B"][blocks];
            for (double v; words >> v;)
                bins.push_back(v);
        } else if (kind == "curve") {
            Fixture::Curve c {};
            words >> c.bin >> c.phase >> c.logMag >> c.coherence;
            f.curves.push_back(c);
        }
    }
    return f;
}

class FcgHarmonics : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_fixture = ReadFixture();
        ASSERT_EQ(m_fixture.period, 1024) << "fixture " SPECTRAL_TEST_DATA "/fcg_harmonics.txt missing or damaged";
        ASSERT_EQ(m_fixture.lead[0].size(), 1024u);
        ASSERT_EQ(m_fixture.lead[1].size(), 1024u);
        m_paths = MakeCasePaths(m_folder.Path());
    }

    void WriteBeats(int samplesPerLead)
    {
        std::vector<int16_t> samples(static_cast<size_t>(samplesPerLead) * kLeads);
        for (int k = 0; k < samplesPerLead; ++k)
            for (int l = 0; l < kLeads; ++l)
                samples[static_cast<size_t>(k) * kLeads + l] =
                    static_cast<int16_t>(2048 + m_fixture.lead[l][static_cast<size_t>(k % m_fixture.period)]);
        testfiles::WriteSamples(m_paths.raw[kWilsonLeads], samples);
    }

    void ExpectPower(const CCalcFcg& fcg, int blocks)
    {
        for (int l = 0; l < kLeads; ++l) {
            const std::vector<double>& expected = m_fixture.power[l][blocks];
            ASSERT_EQ(expected.size(), 103u);
            double peak = 0;
            for (double v : expected)
                peak = std::max(peak, v);
            for (int k = 0; k < 103; ++k)
                EXPECT_NEAR(fcg.m_fPower[l][k], expected[k], 1e-3 * peak) << "lead " << l << " bin " << k;
            // Harmonics 1 to 4 on bins 4, 8, 12, 16; none above.
            for (int h = 1; h <= 8; ++h)
                EXPECT_NEAR(fcg.m_fHarmonic[l][h - 1], *std::max_element(&expected[4 * h - 2], &expected[4 * h + 2]),
                            1e-3 * peak)
                    << "lead " << l << " harmonic " << h;
        }
    }

    Fixture m_fixture;
    TempFolder m_folder;
    CasePaths m_paths;
};

TEST_F(FcgHarmonics, FourBlocksGiveTheSpectraAndThePairCurves)
{
    WriteBeats(16384);
    CCalcFcg fcg(kLeads, m_paths);
    ASSERT_EQ(fcg.m_nLengthDivisor, 1);
    fcg.CalcHarmonicSpectrum();
    // 1024 ms a beat: bin 4 of 0.244 Hz, 58.6 bpm.
    EXPECT_EQ(fcg.m_nFundamental, 4);
    ExpectPower(fcg, 4);

    fcg.m_nLeadA = 0;
    fcg.m_nLeadB = 1;
    ASSERT_TRUE(fcg.LoadSpectra());
    fcg.CalcCrossSpectrum();
    ASSERT_EQ(fcg.m_fPhase.size(), 410u);
    // The response's harmonics lead the reference's by +60, +150, -120 and
    // -30 degrees: one phase in each quadrant.
    const double designed[] = {60, 150, -120, -30};
    ASSERT_EQ(m_fixture.curves.size(), 4u);
    for (size_t i = 0; i < m_fixture.curves.size(); ++i) {
        const Fixture::Curve& c = m_fixture.curves[i];
        EXPECT_NEAR(fcg.m_fPhase[c.bin], c.phase, 0.5) << c.bin;
        EXPECT_NEAR(fcg.m_fPhase[c.bin], designed[i], 8.0) << c.bin; // the baseline tracker shifts it a little
        EXPECT_NEAR(fcg.m_fLogMag[c.bin], c.logMag, 2e-3) << c.bin;
        EXPECT_NEAR(fcg.m_fCoherence[c.bin], c.coherence, 2e-3) << c.bin;
    }
}

// One block (4096 to 8191 samples) used to give all-zero spectra: the
// averaged power is that block's, the same as four identical blocks give.
TEST_F(FcgHarmonics, OneBlockGivesItsSpectrum)
{
    struct Reporter : CAnalysisReporter {
        void ShowMessage(const std::string& key) override { keys.push_back(key); }
        std::vector<std::string> keys;
    } reporter;
    WriteBeats(6000);
    CCalcFcg fcg(kLeads, m_paths);
    fcg.SetReporter(&reporter);
    fcg.CalcHarmonicSpectrum();
    EXPECT_EQ(fcg.m_nFundamental, 4);
    ExpectPower(fcg, 1);
    // 6000 samples are too few for even the 8192-point full spectra.
    EXPECT_EQ(fcg.m_nLengthDivisor, 2);
    EXPECT_FALSE(fcg.LoadSpectra());
    EXPECT_EQ(reporter.keys, std::vector<std::string> {"IDS_TXT_433"});
}

} // namespace
