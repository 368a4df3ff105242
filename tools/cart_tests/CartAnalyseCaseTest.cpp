// The cart driver prints what the result screen shows for a saved case.
#include "cart/analysis/CaseResult.h"
#include "cart/analysis/tests/support/SyntheticCartEcg.h"
#include "cart/archive/ArchiveScreens.h"
#include "cart/archive/PatientDatabase.h"
#include "cart/base/CartPaths.h"
#include "cart/base/LanguageTexts.h"
#include "cart/base/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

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

// Samples of a recording of the shared set (10 s of 12 leads, 1000 frames a
// second, around a mid-scale of 2048) in the cart's layout, around 0.
std::string CartSamplesOf(const std::string& recording)
{
    std::ifstream in(std::string(RECORDINGS_DIR) + "/" + recording + "/ecg.kdx", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const int v =
            static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8) - 2048;
        bytes[i] = static_cast<char>(v & 0xFF);
        bytes[i + 1] = static_cast<char>((v >> 8) & 0xFF);
    }
    return bytes;
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

// The settings the review screen's Report interprets with on a cart of
// factory settings whose program folder is the build's cart folder.
ResultScreenInput FactoryCartReport(int sex, int age)
{
    ResetCartPaths();
    SetCartPath(CartPathId::ProgramDir, CART_DIR);
    g_Settings = DeviceSettings();
    g_BkSettings = BkSettings();
    EXPECT_EQ(LoadLanguage("English"), 1);
    g_Patient = PatientInfo {};
    g_Patient.iSex = sex;
    g_Patient.iAge = age;
    ResultScreenInput input = ReviewReportInput();
    g_Patient = PatientInfo {};
    return input;
}

std::string JoinedConclusion(const CaseResult& result)
{
    std::string out;
    for (const std::string& line : result.texts)
        out += (out.empty() ? "" : " / ") + line;
    return out;
}

// The quoted conclusion at the end of the driver's line.
std::string ConclusionOf(const std::string& line)
{
    const size_t at = line.find(" Conclusion=\"");
    if (at == std::string::npos)
        return "(none)";
    const size_t end = line.rfind('"');
    return end > at + 13 ? line.substr(at + 13, end - at - 13) : std::string();
}

} // namespace

// The driver interprets as the cart's review does with its factory
// settings (bradycardia below 60 bpm, no arrhythmia statements, the
// analysis from lead 10): on every recording of the shared set its
// conclusion is the cart's. LUDB 5 (58 bpm) once read "Sinus rhythm" where
// the cart prints "Sinus bradycardia".
TEST(CartAnalyseCaseDriver, ConclusionIsTheCartsWithItsFactorySettings)
{
    std::vector<std::string> recordings;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(RECORDINGS_DIR, ec))
        if (fs::exists(entry.path() / "ecg.kdx"))
            recordings.push_back(entry.path().filename().string());
    if (recordings.empty())
        GTEST_SKIP() << "recordings not found beside the checkout (shared/data/ludb-dev)";
    std::sort(recordings.begin(), recordings.end());
    const ResultScreenInput cart = FactoryCartReport(0, 0);
    int bradycardia = 0;
    for (const std::string& recording : recordings) {
        TempCase tc;
        ASSERT_TRUE(WriteFile(tc.Base() + ".ecg", CartSamplesOf(recording)));
        auto result = std::make_unique<CaseResult>();
        const int code = AnalyseAndInterpretCase(tc.Base(), cart.settings, cart.patient, *result);
        int status = -1;
        const std::string line = RunDriver(tc.Base(), &status);
        if (code != kAnalysisOk) {
            EXPECT_EQ(status, 2) << recording << ": " << line;
            continue;
        }
        ASSERT_EQ(status, 0) << recording << ": " << line;
        EXPECT_EQ(ConclusionOf(line), JoinedConclusion(*result)) << recording;
        EXPECT_EQ(Value(line, "HR"), std::to_string(result->app.global.hr)) << recording;
        bradycardia += JoinedConclusion(*result).find("Sinus bradycardia") != std::string::npos;
        if (recording == "005")
            EXPECT_NE(line.find("Sinus bradycardia"), std::string::npos) << line;
    }
    EXPECT_GT(bradycardia, 0) << "a recording below 60 bpm among them";
    ResetCartPaths();
    g_Settings = DeviceSettings();
}

// A cart folder without its conclusion file: the driver names the file and
// gives no conclusion (it once printed none and exited 0).
TEST(CartAnalyseCaseDriver, AMissingConclusionFileIsNamed)
{
    cartsynth::Options o;
    o.beats = cartsynth::RegularBeats(600, 1000, 10000);
    TempCase tc;
    ASSERT_TRUE(cartsynth::WriteEcg(cartsynth::Generate(o), tc.Base()));
    const std::string cartFolder = tc.Dir() + "/cart";
    fs::create_directories(cartFolder);
    int status = -1;
    std::string out = RunDriver(tc.Base() + " CartFolder=" + cartFolder, &status);
    EXPECT_EQ(status, 3) << out;
    EXPECT_NE(out.find(cartFolder + "/conclusion.en"), std::string::npos) << out;
    EXPECT_EQ(out.find("Conclusion="), std::string::npos) << out;

    // The folder's own settings: arrhythmia statements on want the rhythm
    // file too.
    fs::copy_file(std::string(CART_DIR) + "/conclusion.en", cartFolder + "/conclusion.en");
    out = RunDriver(tc.Base() + " CartFolder=" + cartFolder, &status);
    EXPECT_EQ(status, 0) << out;
    std::ofstream(cartFolder + "/settings.ini") << "[SETTINGS]\nanalyarrhythmia=1\n";
    out = RunDriver(tc.Base() + " CartFolder=" + cartFolder, &status);
    EXPECT_EQ(status, 3) << out;
    EXPECT_NE(out.find(cartFolder + "/conclusionarrhy.en"), std::string::npos) << out;
    RunDriver(tc.Base() + " CartFolder=" + tc.Dir() + "/nowhere", &status);
    EXPECT_EQ(status, 3);
}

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

    const ResultScreenInput cart = FactoryCartReport(1, 60);
    ResultSettings settings = cart.settings;
    settings.conclusionFile = std::string(SOURCE_ROOT_DIR) + "/resources/cart/conclusion.en";
    settings.rhythmConclusionFile = std::string(SOURCE_ROOT_DIR) + "/resources/cart/conclusionarrhy.en";
    ResultPatient patient {1, 60};
    auto result = std::make_unique<CaseResult>();
    ASSERT_EQ(AnalyseAndInterpretCase(tc.Base(), settings, patient, *result), 0);
    ResetCartPaths();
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

// Leads without signal: flat limb leads once printed axes of 0.0 and the
// statement "Low voltage in the limb leads"; a flat V5 an R(V5) of 0. The
// axes, the amplitude and the statement are left out.
TEST(CartAnalyseCaseDriver, LeadsWithoutSignalGiveNoAxisAmplitudeOrStatement)
{
    cartsynth::Options o;
    o.beats = cartsynth::RegularBeats(600, 1000, 10000);
    cartsynth::Recording rec = cartsynth::Generate(o);
    for (int f = 0; f < rec.Frames(); ++f) {
        for (int lead = 0; lead < 6; ++lead)
            rec.samples[static_cast<size_t>(f) * 12 + lead] = 0;
        rec.samples[static_cast<size_t>(f) * 12 + 10] = 0;
    }
    TempCase tc;
    ASSERT_TRUE(cartsynth::WriteEcg(rec, tc.Base()));
    int status = -1;
    const std::string line = RunDriver(
        tc.Dir() + " Sex=1 Age=60 ConclusionFolder=" + std::string(SOURCE_ROOT_DIR) + "/resources/cart", &status);
    ASSERT_EQ(status, 0) << line;
    for (const char* axis : {"PAxis", "QRSAxis", "TAxis"})
        EXPECT_EQ(Value(line, axis), "") << axis << ": " << line;
    EXPECT_EQ(Value(line, "RV5"), "") << line;
    EXPECT_NE(Value(line, "SV1"), "") << "V1 holds its signal: " << line;
    const std::string statements = "," + Value(line, "Statements") + ",";
    EXPECT_EQ(statements.find(",1,"), std::string::npos) << line;
    EXPECT_EQ(line.find("Low voltage in the limb leads"), std::string::npos) << line;
}

// The analysis reads the first 10 s of a recording (the whole of it only
// after a rhythm print, which this program never follows): a 30-s one once
// gave every beat of the 30 s.
TEST(CartAnalyseCaseDriver, RawRecordingIsAnalysedForItsFirstTenSeconds)
{
    cartsynth::Options o;
    o.duration_ms = 30000;
    o.beats = cartsynth::RegularBeats(600, 800, 30000); // 12 R peaks before 10 s, 37 in all
    TempCase tc;
    ASSERT_TRUE(cartsynth::WriteEcg(cartsynth::Generate(o), tc.Base()));
    int status = -1;
    const std::string line = RunDriver("--raw " + tc.Base() + ".ecg 12", &status);
    ASSERT_EQ(status, 0) << line;
    EXPECT_EQ(Value(line, "Beats"), "12") << line;
    EXPECT_EQ(Value(line, "HR"), "75") << line;
}

// A real recording begun with the electrodes off (13 s of blanked samples
// marked in the case's .lost, then 25 s of signal) once gave a made-up rate,
// axis and findings; it gives no result. The same recording without its
// first 13 s gives the rate of the recording's reference (65.8 bpm).
TEST(CartAnalyseCaseDriver, RecordingBegunWithTheElectrodesOffGivesNoResult)
{
    const std::string signal = CartSamplesOf("002") + CartSamplesOf("003") + CartSamplesOf("010").substr(0, 5 * 24000);
    if (signal.size() != 25u * 24000)
        GTEST_SKIP() << "recordings not found beside the checkout (shared/data/ludb-dev)";
    std::string lost(2 * 38000, '\0');
    for (int f = 0; f < 13000; ++f)
        lost[2 * static_cast<size_t>(f) + 1] = '\x01'; // LL off: bit 8 of the word
    TempCase offFirst;
    ASSERT_TRUE(WriteFile(offFirst.Base() + ".ecg", std::string(13 * 24000, '\0') + signal));
    ASSERT_TRUE(WriteFile(offFirst.Base() + ".lost", lost));
    int status = -1;
    const std::string refused = RunDriver(offFirst.Base(), &status);
    EXPECT_EQ(status, 2) << refused;
    EXPECT_NE(refused.find("Error=4"), std::string::npos) << refused;

    TempCase signalOnly;
    ASSERT_TRUE(WriteFile(signalOnly.Base() + ".ecg", signal));
    const std::string line = RunDriver(signalOnly.Base(), &status);
    ASSERT_EQ(status, 0) << line;
    EXPECT_NEAR(std::atoi(Value(line, "HR").c_str()), 65.8, 2.0) << line;
    EXPECT_NE(line.find("Sinus rhythm"), std::string::npos) << line;
}
