// The result screen on the toolkit's memory screen, with snapshots in
// build/test-artifacts/cart-result-*.png.
#include "cart/analysis/tests/support/SyntheticCartEcg.h"
#include "cart/analysis/ui/ResultScreen.h"
#include "cart/gui/PngFile.h"
#include "cart/gui/tests/GuiFixture.h"
#include "cart/gui/tests/ScreenChecks.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ResultScreenTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        char dir[] = "/tmp/cartresultXXXXXX";
        m_dir = ::mkdtemp(dir) != nullptr ? dir : "/tmp";
    }
    void TearDown() override
    {
        fs::remove_all(m_dir);
        GuiFixture::TearDown();
    }

    std::unique_ptr<ResultScreenState> Load(bool withCase)
    {
        auto state = std::make_unique<ResultScreenState>();
        ResultScreenInput& in = state->input;
        in.basePath = m_dir + "/20260101093000";
        in.recordingFile = in.basePath + ".ecg";
        in.dateTime = "2026-01-01 09:30:00";
        in.settings.conclusionFile = SOURCE_ROOT_DIR "/resources/cart/conclusion.en";
        in.settings.rhythmConclusionFile = SOURCE_ROOT_DIR "/resources/cart/conclusionarrhy.en";
        in.patient = {2, 55};
        if (withCase) {
            cartsynth::Options o;
            o.beats = cartsynth::RegularBeats(600, 857, 10000);
            o.beats[6].kind = cartsynth::BeatKind::Ventricular;
            EXPECT_TRUE(cartsynth::WriteEcg(cartsynth::Generate(o), in.basePath));
        }
        LoadResultScreen(*state);
        return state;
    }

    void Snapshot(const ResultScreenState& state, const std::string& name)
    {
        HDC mem = CreateMemDC(1009, 600);
        ASSERT_NE(mem, HDC_INVALID);
        PaintResultScreen(mem, state);
        std::vector<uint32_t> pixels(1009 * 600);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 1009; ++x)
                pixels[static_cast<size_t>(y) * 1009 + x] = GetPixel(mem, x, y);
        EXPECT_TRUE(WritePng(SnapshotPath(name), 1009, 600, pixels.data(), 1009));
        // Waves are drawn in green in the lead cells.
        int green = 0;
        for (int y = 61; y < 600; ++y)
            for (int x = 30; x < 600; ++x)
                if (GetPixel(mem, x, y) == PIXEL_green)
                    ++green;
        m_greenPixels = green;
        DeleteMemDC(mem);
    }

    std::string m_dir;
    int m_greenPixels = 0;
};

} // namespace

TEST_F(ResultScreenTest, ShowsBeatsMeasurementsAndConclusion)
{
    auto state = Load(true);
    ASSERT_TRUE(state->haveResult);
    EXPECT_GT(state->result.app.global.hr, 65);
    ASSERT_FALSE(state->statements.empty());
    EXPECT_EQ(state->statements.front(), "Sinus rhythm;");
    EXPECT_EQ(state->statements.back(), "Ventricular premature beats;");
    Snapshot(*state, "cart-result-normal.png");
    EXPECT_GT(m_greenPixels, 12 * 100);

    HDC mem = CreateMemDC(1009, 600);
    PaintResultScreen(mem, *state);
    DrawEnlargedLead(mem, *state, 1);
    EXPECT_TRUE(state->enlarged);
    EXPECT_EQ(state->selectedLead, 1);
    DeleteMemDC(mem);
}

// The screen once showed the previous case's results when the analysis
// left no results file; it now says that there is no result.
TEST_F(ResultScreenTest, MissingCaseShowsNoResult)
{
    auto shown = Load(true);
    ASSERT_TRUE(shown->haveResult);
    auto state = Load(false);
    fs::remove(state->input.basePath + ".ecg");
    LoadResultScreen(*state);
    EXPECT_FALSE(state->haveResult);
    EXPECT_EQ(state->result.app.global.hr, 0);
    EXPECT_TRUE(state->statements.empty());
    Snapshot(*state, "cart-result-none.png");
}

// A case whose limb leads hold no signal: the screen once showed "Low
// voltage in the limb leads", a Cornell voltage with R(aVL) = 0 and axes
// of 0.0. They stay blank, and the chest leads' values stand.
TEST_F(ResultScreenTest, LeadsWithoutSignalGiveNoValueOrStatement)
{
    auto state = std::make_unique<ResultScreenState>();
    ResultScreenInput& in = state->input;
    in.basePath = m_dir + "/20260101093000";
    in.recordingFile = in.basePath + ".ecg";
    in.settings.conclusionFile = SOURCE_ROOT_DIR "/resources/cart/conclusion.en";
    in.settings.rhythmConclusionFile = SOURCE_ROOT_DIR "/resources/cart/conclusionarrhy.en";
    in.patient = {1, 55};
    cartsynth::Options o;
    o.beats = cartsynth::RegularBeats(600, 857, 10000);
    cartsynth::Recording rec = cartsynth::Generate(o);
    for (int f = 0; f < rec.Frames(); ++f)
        for (int lead = 0; lead < 6; ++lead)
            rec.samples[static_cast<size_t>(f) * 12 + lead] = 0;
    ASSERT_TRUE(cartsynth::WriteEcg(rec, in.basePath));
    LoadResultScreen(*state);
    ASSERT_TRUE(state->haveResult);
    for (const std::string& statement : state->statements)
        EXPECT_EQ(statement.find("limb leads"), std::string::npos) << statement;
    const auto rows = MeasurementRows(state->result.app.global, state->result.app.lead, in.patient.sex, true,
                                      [](const char* key) { return std::string(key); });
    EXPECT_EQ(rows[9], "P/QRS/T Axis    [deg]:     /     /     ");
    EXPECT_EQ(rows[12], "Cornell Voltage [mV  ]:");
    EXPECT_EQ(rows[13], "Cornell Product [mVms]:");
    EXPECT_NE(rows[10], "R(V5)/S(V1)     [mV ]:/") << "the chest leads hold their values";
    Snapshot(*state, "cart-result-flat-limbs.png");
}

// The screen stands at x 8: when it opens, nothing the display showed
// before stays on it or left of it (a piece of the main menu's title strip
// stayed at x 5 to 7).
TEST_F(ResultScreenTest, NothingOlderStaysWhenItOpens)
{
    using namespace screenchecks;
    const ResultScreenInput input = Load(true)->input;
    std::thread driver([] {
        const HWND dialog = WaitForActive("Review");
        if (dialog == HWND_NULL) {
            ADD_FAILURE() << "no result screen";
            return;
        }
        EXPECT_EQ(WaitForNoLeftovers(dialog), "");
        EXPECT_TRUE(SaveScreenPng(SnapshotPath("cart-result-screen.png").c_str()));
        PostMessage(dialog, MSG_COMMAND, 2, 0);
    });
    ProcessPendingMessages();
    PaintSentinel(RECT {0, 0, 1024, 600});
    EXPECT_EQ(ShowResultDialog(HWND_DESKTOP, input), 2);
    driver.join();
}

// The third column's beats (V3 to V6) ran into the measurement column at
// x 625, and every column's into the next column's lead names. At every
// speed and gain each beat and its marks stay in its own column.
TEST_F(ResultScreenTest, BeatsStayInTheirColumns)
{
    auto state = Load(true);
    ASSERT_TRUE(state->haveResult);
    // Columns start at 30, 247 and 464; a lead name stands 20 pixels left of its column.
    const int lastX[3] = {247 - 21, 464 - 21, 624};
    const gal_pixel mark = MakePixel(0, 64, 64);
    for (int speed = 0; speed < 3; ++speed)
        for (int gain = 0; gain < 3; ++gain) {
            state->speedStep = speed;
            state->gainStep = gain;
            HDC mem = CreateMemDC(1009, 600);
            ASSERT_NE(mem, HDC_INVALID);
            PaintResultScreen(mem, *state);
            for (int y = 61; y < 600; ++y)
                for (int x = 5; x < 1009; ++x) {
                    const gal_pixel p = GetPixel(mem, x, y);
                    if (p != PIXEL_green && p != mark)
                        continue;
                    const int column = x < 247 - 20 ? 0 : x < 464 - 20 ? 1 : 2;
                    ASSERT_LE(x, lastX[column])
                        << "speed step " << speed << ", gain step " << gain << ": at (" << x << ", " << y << ")";
                }
            if (speed == 2 && gain == 0)
                Snapshot(*state, "cart-result-100mms.png");
            DeleteMemDC(mem);
        }
}

TEST_F(ResultScreenTest, DoubleTapCells)
{
    EXPECT_EQ(LeadPositionAt(100, 100), 0);
    EXPECT_EQ(LeadPositionAt(300, 200), 5);
    EXPECT_EQ(LeadPositionAt(444, 100), -1);
    EXPECT_EQ(LeadPositionAt(445, 100), -1);
    EXPECT_EQ(LeadPositionAt(446, 600), 11);
    EXPECT_EQ(LeadPositionAt(100, 60), -1);
}

// The published Cornell product adds 0.8 mV for women (8 mm at 10 mm/mV),
// not 8 mV. A sex not entered once gave a product of 0.00 mVms: a value
// that cannot be known is left blank, not 0.
TEST(CartCornell, ProductBySex)
{
    EcgLeadMeasure leads[12] {};
    leads[4].rAmp = 500;
    leads[8].sAmp = -700;
    EXPECT_EQ(CornellVoltage_uV(leads), 1200);
    struct Row {
        int32_t sex;
        int32_t qrs;
        const char* product; // the row's value
    };
    // (500 + 700) x 100 / 1000 = 120; (500 + 700 + 800) x 100 / 1000 = 200.
    const Row rows[] = {{1, 100, "120.00"}, {2, 100, "200.00"}, {0, 100, ""}, {3, 100, ""}, {1, 0, ""}};
    for (const Row& r : rows) {
        EcgGlobalMeasure g {};
        g.qrsDuration = r.qrs;
        g.pAxis = -3600;
        const auto table = MeasurementRows(g, leads, r.sex, true, [](const char* key) { return std::string(key); });
        ASSERT_EQ(table.size(), 15u);
        EXPECT_EQ(table[0], "HR              [bpm]:");
        EXPECT_EQ(table[9].substr(table[9].find(':') + 1, 6), "     /");
        EXPECT_EQ(table[12], "Cornell Voltage [mV  ]:1.20");
        EXPECT_EQ(table[13], std::string("Cornell Product [mVms]:") + r.product) << "sex " << r.sex;
        EXPECT_EQ(CornellProduct_mVms(leads, r.qrs, r.sex).has_value(), r.product[0] != '\0') << "sex " << r.sex;
    }
}

// With the outside program chosen, the screen shows its statements and
// measurements; a failing program shows no result.
TEST_F(ResultScreenTest, OutsideProgramResults)
{
    auto state = std::make_unique<ResultScreenState>();
    ResultScreenInput& in = state->input;
    in.outsideProgram = true;
    in.outside.archiveDir = m_dir + "/";
    in.outside.programPath = m_dir + "/grianlys";
    in.outside.timeout_ms = 5000;
    in.outsidePatient.caseId = "20260101093000";
    std::string measure(kMeasureBlockBytes, '\0');
    measure[1354] = 66; // heart rate
    std::string beat(kBeatBlockBytes, '\0');
    {
        std::ofstream(m_dir + "/m.bin", std::ios::binary) << measure << beat;
        std::ofstream(m_dir + "/s.txt") << "1) Sinus rhythm\n2) Normal ECG\n";
        std::ofstream script(in.outside.programPath);
        script << "#!/bin/sh\ncp \"" << m_dir << "/s.txt\" \"$6\"\ncp \"" << m_dir << "/m.bin\" \"$8\"\n";
    }
    fs::permissions(in.outside.programPath, fs::perms::owner_all);
    LoadResultScreen(*state);
    ASSERT_TRUE(state->haveResult);
    EXPECT_EQ(state->result.app.global.hr, 66);
    EXPECT_EQ(state->statements, (std::vector<std::string> {"Sinus rhythm", "Normal ECG"}));

    std::ofstream(in.outside.programPath) << "#!/bin/sh\nexit 1\n";
    LoadResultScreen(*state);
    EXPECT_FALSE(state->haveResult);
    EXPECT_EQ(state->result.app.global.hr, 0);
}
