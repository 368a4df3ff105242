// The cart driver prints what the result screen shows for a saved case.
#include "cart/analysis/CaseResult.h"
#include "cart/analysis/tests/support/SyntheticCartEcg.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string RunDriver(const std::string& args, int* status)
{
    const std::string command = std::string(CART_ANALYSE_CASE_PATH) + " " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    std::array<char, 512> buffer {};
    while (pipe != nullptr && std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        out += buffer.data();
    const int rc = pipe != nullptr ? ::pclose(pipe) : -1;
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::string Value(const std::string& line, const std::string& name)
{
    const size_t at = line.find(" " + name + "=");
    const size_t from = at == std::string::npos ? (line.rfind(name + "=", 0) == 0 ? 0 : std::string::npos) : at + 1;
    if (from == std::string::npos)
        return {};
    const size_t start = from + name.size() + 1;
    return line.substr(start, line.find(' ', start) - start);
}

class TempCase {
public:
    TempCase()
    {
        char dir[] = "/tmp/cartdriverXXXXXX";
        m_dir = ::mkdtemp(dir) != nullptr ? dir : "/tmp";
    }
    ~TempCase() { fs::remove_all(m_dir); }
    std::string Base() const { return m_dir + "/20260102103000"; }
    std::string Dir() const { return m_dir; }

private:
    std::string m_dir;
};

} // namespace

TEST(CartAnalyseCaseDriver, PrintsTheSameValuesAsTheResultOfTheSavedCase)
{
    cartsynth::Options o;
    o.beats = cartsynth::RegularBeats(600, 1000, 10000);
    o.morph.pr_ms = 230;
    TempCase tc;
    ASSERT_TRUE(cartsynth::WriteEcg(cartsynth::Generate(o), tc.Base()));
    int status = -1;
    const std::string line = RunDriver(
        tc.Dir() + " Sex=1 Age=60 ConclusionFolder=" + std::string(SOURCE_ROOT_DIR) + "/resources/cart", &status);
    ASSERT_EQ(status, 0) << line;

    ResultSettings settings;
    settings.conclusionFile = std::string(SOURCE_ROOT_DIR) + "/resources/cart/conclusion.en";
    settings.rhythmConclusionFile = std::string(SOURCE_ROOT_DIR) + "/resources/cart/conclusionarrhy.en";
    ResultPatient patient {1, 60};
    auto result = std::make_unique<CaseResult>();
    ASSERT_EQ(AnalyseAndInterpretCase(tc.Base(), settings, patient, *result), 0);
    EXPECT_EQ(Value(line, "HR"), std::to_string(result->app.global.hr));
    EXPECT_EQ(Value(line, "PR"), std::to_string(result->app.global.prInterval));
    EXPECT_EQ(Value(line, "QRS"), std::to_string(result->app.global.qrsDuration));
    EXPECT_EQ(Value(line, "QT"), std::to_string(result->app.global.qtInterval));
    EXPECT_EQ(Value(line, "HR"), "60");
    // A PR of 230 ms is first-degree AV block (statement 38).
    EXPECT_NE(Value(line, "Statements").find("38"), std::string::npos) << line;
    EXPECT_NE(line.find("First degree AV block"), std::string::npos) << line;
}

TEST(CartAnalyseCaseDriver, RawRecordingAndErrors)
{
    cartsynth::Options o;
    o.beats = cartsynth::RegularBeats(600, 800, 10000);
    TempCase tc;
    ASSERT_TRUE(cartsynth::WriteEcg(cartsynth::Generate(o), tc.Base()));
    int status = -1;
    const std::string line = RunDriver("--raw " + tc.Base() + ".ecg 12", &status);
    ASSERT_EQ(status, 0) << line;
    EXPECT_EQ(Value(line, "HR"), "75");
    EXPECT_FALSE(fs::exists(tc.Base() + ".app")); // the raw file's folder is left alone

    RunDriver("", &status);
    EXPECT_EQ(status, 1);
    RunDriver("--raw " + tc.Base() + ".ecg 5", &status);
    EXPECT_EQ(status, 1);
    const std::string missing = RunDriver(tc.Dir() + "/nothing", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(missing.find("Error=1"), std::string::npos);
}

// R(V5) and the S depth of V1 in microvolts, V1 being a QS complex of 0.6
// mV (its S used to read 0).
TEST(CartAnalyseCaseDriver, PrintsRV5AndSV1InMicrovolts)
{
    cartsynth::LeadWaves waves[12];
    for (auto& w : waves)
        w = {0, 1000, -200, 100, 250};
    waves[3] = {0, 0, -900, -100, -250};
    waves[6] = {0, 0, -600, 100, -100};
    waves[10] = {-100, 1500, -300, 100, 300};
    TempCase tc;
    ASSERT_TRUE(cartsynth::WriteEcg(
        cartsynth::GenerateLeadTable(waves, cartsynth::RegularBeats(600, 1000, 10000), 10000), tc.Base()));
    int status = -1;
    const std::string line = RunDriver(tc.Dir(), &status);
    ASSERT_EQ(status, 0) << line;
    EXPECT_NEAR(std::atoi(Value(line, "RV5").c_str()), 1500, 3) << line;
    EXPECT_NEAR(std::atoi(Value(line, "SV1").c_str()), 600, 3) << line;
}
