// The whole analysis on recordings whose every lead carries its own known
// waves: each lead's Q, R and S come out at the amplitudes put in, and the
// voltage values read the S of V1 also when V1 is a QS complex (it was
// reported as 0.00 mV, so R(V5)+S(V1) showed R(V5) alone).
#include "cart/analysis/CaseAnalysis.h"
#include "cart/analysis/CaseResult.h"
#include "cart/analysis/tests/support/SyntheticCartEcg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Expected {
    int q, r, s; // microvolts as the measurement files them
};

struct LeadCase {
    const char* name;
    cartsynth::LeadWaves waves[12];
    Expected expected[12];
    int sV1_uV;     // the S depth of V1 that R(V5)+S(V1) adds
    int cornell_uV; // |S(V3)| + |R(aVL)|
};

// Lead order I, II, III, aVR, aVL, aVF, V1 ... V6. A lead whose QRS is one
// negative wave (aVR, and V1 in the first case) is a QS complex, filed as
// Q by the measurement.
const LeadCase kCases[] = {
    {"V1 is a QS complex",
     {{0, 800, -200},
      {-100, 1200, -250},
      {0, 400, -150},
      {0, 0, -900},
      {0, 300, -200},
      {0, 700, -200},
      {0, 0, -600},
      {0, 300, -1100},
      {0, 600, -800},
      {-100, 1100, -400},
      {-100, 1500, -300},
      {-100, 1200, -200}},
     {{0, 800, -200},
      {-100, 1200, -250},
      {0, 400, -150},
      {-900, 0, 0},
      {0, 300, -200},
      {0, 700, -200},
      {-600, 0, 0},
      {0, 300, -1100},
      {0, 600, -800},
      {-100, 1100, -400},
      {-100, 1500, -300},
      {-100, 1200, -200}},
     600,
     800 + 300},
    {"V1 is an rS complex",
     {{0, 800, -200},
      {-100, 1200, -250},
      {0, 400, -150},
      {0, 0, -900},
      {0, 500, -200},
      {0, 700, -200},
      {0, 200, -900},
      {0, 300, -1100},
      {0, 600, -700},
      {-100, 1100, -400},
      {-100, 2000, -300},
      {-100, 1200, -200}},
     {{0, 800, -200},
      {-100, 1200, -250},
      {0, 400, -150},
      {-900, 0, 0},
      {0, 500, -200},
      {0, 700, -200},
      {0, 200, -900},
      {0, 300, -1100},
      {0, 600, -700},
      {-100, 1100, -400},
      {-100, 2000, -300},
      {-100, 1200, -200}},
     900,
     700 + 500},
};

class CaseFolder {
public:
    CaseFolder()
    {
        char dir[] = "/tmp/cartleadsXXXXXX";
        m_dir = ::mkdtemp(dir) != nullptr ? dir : "";
    }
    ~CaseFolder()
    {
        if (!m_dir.empty())
            fs::remove_all(m_dir);
    }
    std::string Base() const { return m_dir + "/20260301090000"; }

private:
    std::string m_dir;
};

} // namespace

TEST(CartLeadAmplitudes, EveryLeadIsMeasuredAtItsKnownAmplitudes)
{
    for (const LeadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CaseFolder folder;
        const auto recording = cartsynth::GenerateLeadTable(c.waves, cartsynth::RegularBeats(600, 1000, 10000), 10000);
        ASSERT_TRUE(cartsynth::WriteEcg(recording, folder.Base()));
        auto result = std::make_unique<CaseResult>();
        ASSERT_EQ(AnalyseAndInterpretCase(folder.Base(), ResultSettings {}, ResultPatient {1, 50}, *result), 0);
        const EcgLeadMeasure* leads = result->app.lead;
        for (int l = 0; l < kLeadCount; ++l) {
            SCOPED_TRACE("lead " + std::to_string(l));
            // A peak of n counts is n x 2.5 uV, cut toward zero once.
            EXPECT_NEAR(leads[l].qAmp, c.expected[l].q, 3);
            EXPECT_NEAR(leads[l].rAmp, c.expected[l].r, 3);
            EXPECT_NEAR(leads[l].sAmp, c.expected[l].s, 3);
        }
        EXPECT_NEAR(SWaveDepth_uV(leads[6]), c.sV1_uV, 3);
        ASSERT_TRUE(CornellVoltage_uV(leads).has_value());
        EXPECT_NEAR(*CornellVoltage_uV(leads), c.cornell_uV, 6);

        // The table rows of the result screen and the printed report.
        const std::vector<std::string> rows =
            MeasurementRows(result->app.global, leads, 1, true, [](const char* key) { return std::string(key); });
        char ratio[64];
        std::snprintf(ratio, sizeof ratio, "R(V5)/S(V1)     [mV ]:%.2f/%.2f", c.expected[10].r / 1000.0,
                      c.sV1_uV / 1000.0);
        char sum[64];
        std::snprintf(sum, sizeof sum, "R(V5)+S(V1)     [mV ]:%.2f", (c.expected[10].r + c.sV1_uV) / 1000.0);
        EXPECT_EQ(rows[10], ratio);
        EXPECT_EQ(rows[11], sum);
    }
}
