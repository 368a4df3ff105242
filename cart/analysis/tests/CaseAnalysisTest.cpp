// The whole case analysis on synthetic recordings with known boundaries,
// and the case files it leaves.
#include "cart/analysis/AppFile.h"
#include "cart/analysis/CaseAnalysis.h"
#include "cart/analysis/CaseResult.h"
#include "cart/analysis/tests/support/SyntheticCartEcg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace cartsynth;
namespace fs = std::filesystem;

namespace {

class CaseFolder {
public:
    CaseFolder()
    {
        char dir[] = "/tmp/cartcaseXXXXXX";
        m_dir = ::mkdtemp(dir) != nullptr ? dir : "/tmp";
    }
    ~CaseFolder() { fs::remove_all(m_dir); }
    std::string Base() const { return m_dir + "/20260101120000"; }
    bool Exists(const char* ext) const { return fs::exists(Base() + ext); }
    uintmax_t Size(const char* ext) const { return fs::file_size(Base() + ext); }

private:
    std::string m_dir;
};

Options NormalCase(int rr = 857)
{
    Options o;
    o.beats = RegularBeats(600, rr, 10000);
    return o;
}

// A stretch of frames with the same lead-off word, for a case's .lost file.
struct LeadOff {
    int from;
    int to; // frame after the stretch
    uint16_t word;
};

bool WriteLost(const std::string& base, int frames, const std::vector<LeadOff>& stretches)
{
    std::vector<char> bytes(2 * static_cast<size_t>(frames), 0);
    for (const LeadOff& s : stretches)
        for (int f = s.from; f < s.to; ++f) {
            bytes[2 * static_cast<size_t>(f)] = static_cast<char>(s.word & 0xFF);
            bytes[2 * static_cast<size_t>(f) + 1] = static_cast<char>(s.word >> 8);
        }
    std::ofstream out(base + ".lost", std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

// Mean differences against the known boundaries stay within the limits
// that IEC 60601-2-25 sets for interval measurement: PR 10, QRS 10, QT 25 ms.
TEST(CartAnalyzeCase, IntervalsWithinStandardLimits)
{
    struct Shape {
        int pr, qrs, qt, st, rr;
    };
    const Shape shapes[] = {{160, 90, 380, 70, 857},
                            {200, 100, 400, 70, 1000},
                            {140, 80, 340, 60, 700},
                            {240, 110, 420, 70, 1000},
                            {180, 120, 440, 70, 1200}};
    double prDiff = 0, qrsDiff = 0, qtDiff = 0;
    for (const Shape& s : shapes) {
        Options o = NormalCase(s.rr);
        o.morph.pr_ms = s.pr;
        o.morph.qrsDur_ms = s.qrs;
        o.morph.qt_ms = s.qt;
        o.morph.st_ms = s.st;
        CaseFolder folder;
        ASSERT_TRUE(WriteEcg(Generate(o), folder.Base()));
        EcgGlobalMeasure g {};
        ASSERT_EQ(AnalyzeCase(folder.Base().c_str(), 1, nullptr, &g, 1, 12), 0);
        EXPECT_NEAR(g.prInterval, s.pr, 15) << "PR of " << s.pr;
        EXPECT_NEAR(g.qrsDuration, s.qrs, 15) << "QRS of " << s.qrs;
        EXPECT_NEAR(g.qtInterval, s.qt, 30) << "QT of " << s.qt;
        EXPECT_NEAR(g.hr, 60000 / s.rr, 1);
        prDiff += g.prInterval - s.pr;
        qrsDiff += g.qrsDuration - s.qrs;
        qtDiff += g.qtInterval - s.qt;
    }
    const double n = std::size(shapes);
    EXPECT_LE(std::abs(prDiff / n), 10.0);
    EXPECT_LE(std::abs(qrsDiff / n), 10.0);
    EXPECT_LE(std::abs(qtDiff / n), 25.0);
}

// A PR of 200 ms or more was once shortened by 5 ms, which hid
// first-degree AV block.
TEST(CartAnalyzeCase, LongPrIsKeptAsMeasured)
{
    Options o = NormalCase(1000);
    o.morph.pr_ms = 240;
    CaseFolder folder;
    ASSERT_TRUE(WriteEcg(Generate(o), folder.Base()));
    EcgGlobalMeasure g {};
    ASSERT_EQ(AnalyzeCase(folder.Base().c_str(), 0, nullptr, &g, 1, 12), 0);
    EXPECT_GT(g.prInterval, 210);
}

TEST(CartAnalyzeCase, QrsAxisFollowsTheHeartVector)
{
    for (double axis : {-30.0, 0.0, 60.0, 100.0}) {
        Options o = NormalCase();
        o.morph.qrsAxis_deg = axis;
        CaseFolder folder;
        ASSERT_TRUE(WriteEcg(Generate(o), folder.Base()));
        EcgGlobalMeasure g {};
        ASSERT_EQ(AnalyzeCase(folder.Base().c_str(), 0, nullptr, &g, 1, 12), 0);
        EXPECT_NEAR(g.qrsAxis, ExpectedQrsAxis(o.morph), 150) << "axis " << axis;
    }
}

TEST(CartAnalyzeCase, WritesAppAndRecordsAndRemovesTheBeatPositions)
{
    CaseFolder folder;
    ASSERT_TRUE(WriteEcg(Generate(NormalCase()), folder.Base()));
    AppFileContents direct {};
    CaseAnalysisDetails details;
    ASSERT_EQ(AnalyzeCaseDetailed(folder.Base().c_str(), 1, 1, 12, &direct, &details), 0);
    EXPECT_FALSE(folder.Exists(".tmp"));
    EXPECT_EQ(folder.Size(".app"), kAppFileSize);
    EXPECT_EQ(folder.Size(".all"), 0u);
    EXPECT_EQ(folder.Size(".qrs"), 32u * static_cast<uintmax_t>(details.keptBeats));
    EXPECT_GE(details.detectedBeats, 11);
    EXPECT_EQ(details.averagedBeats, details.keptBeats);
    AppFileContents stored {};
    ASSERT_TRUE(ReadAppFile(folder.Base() + ".app", stored));
    EXPECT_EQ(stored.global.hr, direct.global.hr);
    EXPECT_EQ(stored.global.qtInterval, direct.global.qtInterval);
    EXPECT_EQ(stored.beatMarks.mark[0], 400);
    EXPECT_EQ(stored.beatMarks.mark[1], details.beatPoints.qrsOnset);

    // Without the results file requested an older one goes away.
    ASSERT_EQ(AnalyzeCase(folder.Base().c_str(), 0, nullptr, nullptr, 1, 12), 0);
    EXPECT_FALSE(folder.Exists(".app"));
}

TEST(CartAnalyzeCase, FailuresReportTheirCodeAndLeaveNoBeatPositions)
{
    {
        CaseFolder folder;
        EXPECT_EQ(AnalyzeCase(folder.Base().c_str(), 1, nullptr, nullptr, 1, 12), kAnalysisNoRecording);
        EXPECT_FALSE(folder.Exists(".qrs"));
    }
    {
        CaseFolder folder;
        Options flat;
        ASSERT_TRUE(WriteEcg(Generate(flat), folder.Base()));
        EXPECT_EQ(AnalyzeCase(folder.Base().c_str(), 1, nullptr, nullptr, 1, 12), kAnalysisNoBeats);
        EXPECT_FALSE(folder.Exists(".tmp"));
        EXPECT_FALSE(folder.Exists(".qrs"));
        EXPECT_EQ(folder.Size(".app"), 0u);
    }
    {
        // One beat too near the start to have a whole window.
        CaseFolder folder;
        Options o;
        o.duration_ms = 1500;
        o.beats = {{300}};
        ASSERT_TRUE(WriteEcg(Generate(o), folder.Base()));
        EXPECT_EQ(AnalyzeCase(folder.Base().c_str(), 0, nullptr, nullptr, 1, 12), kAnalysisNoWholeBeat);
        EXPECT_FALSE(folder.Exists(".tmp"));
    }
}

// A base path too long for the cart's name buffers was once cut, so the
// analysis read and wrote files of another name.
TEST(CartAnalyzeCase, RefusesABasePathThatDoesNotFit)
{
    CaseFolder folder;
    const std::string longBase = folder.Base() + std::string(260, 'x');
    EXPECT_EQ(AnalyzeCase(longBase.c_str(), 1, nullptr, nullptr, 1, 12), kAnalysisNoRecording);
    EXPECT_TRUE(fs::is_empty(fs::path(folder.Base()).parent_path()));
}

// The results file was once truncated when the analysis began, so a
// failed or interrupted run lost the case's earlier results half-way.
TEST(CartAnalyzeCase, ResultsFileIsReplacedWhole)
{
    CaseFolder folder;
    ASSERT_TRUE(WriteEcg(Generate(NormalCase()), folder.Base()));
    const std::string app = folder.Base() + ".app";
    ASSERT_EQ(AnalyzeCase(folder.Base().c_str(), 1, nullptr, nullptr, 1, 12), 0);
    // The file is replaced by rename, never rewritten in place: a reader
    // holding the old file keeps the old contents.
    std::ifstream held(app, std::ios::binary);
    ASSERT_EQ(AnalyzeCase(folder.Base().c_str(), 1, nullptr, nullptr, 1, 12), 0);
    held.seekg(0, std::ios::end);
    EXPECT_EQ(static_cast<size_t>(held.tellg()), kAppFileSize);
    for (const auto& entry : fs::directory_iterator(fs::path(app).parent_path()))
        EXPECT_EQ(entry.path().string().find(".app."), std::string::npos) << entry.path();
}

TEST(CartAnalyzeCase, SingleBeatGivesRateTwenty)
{
    CaseFolder folder;
    Options o;
    o.duration_ms = 2000;
    o.beats = {{800}};
    ASSERT_TRUE(WriteEcg(Generate(o), folder.Base()));
    EcgGlobalMeasure g {};
    ASSERT_EQ(AnalyzeCase(folder.Base().c_str(), 0, nullptr, &g, 1, 12), 0);
    EXPECT_EQ(g.hr, 20);
}

// A recording begun with the electrodes off holds blanked (zero) samples
// until they are on. Its analysis once took those seconds for a signal: a
// rate of 216, no QRS, an axis of -360 and a list of made-up findings. A
// span the cart recorded with a limb electrode off, or whose first seconds
// (where the detector sets its scale) do not move, gives no result; a
// chest electrode off, or a limb electrode off after the span, does not
// stop the analysis.
TEST(CartAnalyzeCase, SpanWithoutASignalGivesNoResult)
{
    constexpr uint16_t kLegWord = 0x110;   // LL and V2 off, as the board reports them
    constexpr uint16_t kArmWord = 0x080;   // LA off
    constexpr uint16_t kChestWord = 0x010; // V2 off
    struct Case {
        const char* name;
        int blank;    // frames of zeros at the start
        int duration; // frames
        std::vector<LeadOff> lost;
        bool hasLost;
        int expected;
    };
    const Case cases[] = {
        {"13 s with the electrodes off, then 25 s of signal",
         13000,
         38000,
         {{0, 13000, kLegWord}},
         true,
         kAnalysisNoBeats},
        {"the same stored before its lead-off was kept", 13000, 38000, {}, false, kAnalysisNoBeats},
        {"3.5 s without a signal at the start, nothing marked", 3500, 13500, {}, true, kAnalysisNoBeats},
        {"LA off for 0.3 s within the first 10 s", 0, 20000, {{5000, 5300, kArmWord}}, true, kAnalysisNoBeats},
        {"the same 25 s of signal alone", 0, 25000, {}, true, kAnalysisOk},
        {"V2 off throughout", 0, 20000, {{0, 20000, kChestWord}}, true, kAnalysisOk},
        {"LA off after the first 10 s", 0, 20000, {{12000, 14000, kArmWord}}, true, kAnalysisOk},
    };
    for (const Case& c : cases) {
        Options o;
        o.duration_ms = c.duration;
        o.beats = RegularBeats(c.blank + 600, 833, c.duration); // 72 bpm
        Recording rec = Generate(o);
        std::fill(rec.samples.begin(), rec.samples.begin() + 12 * static_cast<ptrdiff_t>(c.blank), 0);
        CaseFolder folder;
        ASSERT_TRUE(WriteEcg(rec, folder.Base()));
        if (c.hasLost) {
            ASSERT_TRUE(WriteLost(folder.Base(), c.duration, c.lost));
        }
        // Findings of an earlier case; none stays after the test.
        struct Findings {
            Findings()
            {
                g_nRhythmCode = 7;
                g_bIrregularRR = 1;
            }
            ~Findings()
            {
                g_nRhythmCode = 22;
                g_bIrregularRR = 0;
            }
        } earlier;
        EcgGlobalMeasure g {};
        ASSERT_EQ(AnalyzeCase(folder.Base().c_str(), 1, nullptr, &g, 1, 12), c.expected) << c.name;
        if (c.expected == kAnalysisOk) {
            EXPECT_EQ(g.hr, 72) << c.name;
            continue;
        }
        EXPECT_EQ(folder.Size(".app"), 0u) << c.name;
        EXPECT_FALSE(folder.Exists(".qrs")) << c.name;
        EXPECT_FALSE(folder.Exists(".tmp")) << c.name;
        EXPECT_EQ(g_nRhythmCode, 22) << c.name;
        EXPECT_EQ(g_bIrregularRR, 0) << c.name;
    }
}

// A paced recording whose patient record was not marked paced still holds
// the pacemaker's marks in its .pace file. Its analysis once measured the
// spikes: no QRS duration, a QT of 80 and a list of made-up findings. A
// recording with a pace mark in the analysed span gives no result, however
// its patient record reads; a .pace file without a mark, or a mark after
// the span, does not stop the analysis.
TEST(CartAnalyzeCase, PaceMarksGiveNoResult)
{
    struct Case {
        const char* name;
        BeatKind kind;
        int marks;    // at most this many, each 70 frames before a beat
        int markFrom; // first frame a mark may stand at
        int expected;
    };
    const Case cases[] = {
        {"paced beats with their marks", BeatKind::Paced, 1000, 0, kAnalysisNoBeats},
        {"one mark within the first 10 s", BeatKind::Normal, 1, 5000, kAnalysisNoBeats},
        {"paced beats, their .pace without marks", BeatKind::Paced, 0, 0, kAnalysisOk},
        {"sinus beats, no marks", BeatKind::Normal, 0, 0, kAnalysisOk},
        {"marks after the first 10 s", BeatKind::Normal, 1000, 12000, kAnalysisOk},
    };
    constexpr int kDuration = 20000;
    for (const Case& c : cases) {
        Options o;
        o.duration_ms = kDuration;
        o.beats = RegularBeats(600, 833, kDuration, c.kind);
        const Recording rec = Generate(o);
        CaseFolder folder;
        ASSERT_TRUE(WriteEcg(rec, folder.Base()));
        std::vector<char> marks(kDuration, 0);
        int placed = 0;
        for (const Beat& b : rec.beats) {
            const int at = b.rPos - 70;
            if (at >= c.markFrom && at < kDuration && placed < c.marks) {
                marks[static_cast<size_t>(at)] = 1;
                ++placed;
            }
        }
        std::ofstream(folder.Base() + ".pace", std::ios::binary).write(marks.data(), kDuration);
        struct Findings {
            Findings() { g_nRhythmCode = 7; }
            ~Findings() { g_nRhythmCode = 22; }
        } earlier;
        EcgGlobalMeasure g {};
        ASSERT_EQ(AnalyzeCase(folder.Base().c_str(), 1, nullptr, &g, 1, 12), c.expected) << c.name;
        if (c.expected == kAnalysisOk)
            continue;
        EXPECT_EQ(folder.Size(".app"), 0u) << c.name;
        EXPECT_FALSE(folder.Exists(".qrs")) << c.name;
        EXPECT_EQ(g_nRhythmCode, 22) << c.name;
    }
}

namespace {

// Conclusion entries "Statement N;" for every statement, in a case's folder.
std::string WriteNumberedConclusion(const std::string& base)
{
    std::string entries;
    for (int i = 0; i < kStatementCount; ++i)
        entries += "str" + std::to_string(i) + "=Statement " + std::to_string(i) + ";\r\n";
    std::ofstream(base + ".conclusion", std::ios::binary) << entries;
    return base + ".conclusion";
}

bool HasText(const CaseResult& result, int statement)
{
    const std::string text = "Statement " + std::to_string(statement) + ";";
    return std::find(result.texts.begin(), result.texts.end(), text) != result.texts.end();
}

} // namespace

// A recording whose limb leads are flat (0) and whose chest leads carry
// the beats, stored without a .lost file. Its analysis once gave axes of
// 0.0 from the flat leads with "Normal QRS axis, leftward", and then still
// "Low voltage in the limb leads" and a Cornell voltage with R(aVL) = 0
// from their zeros. Leads without signal give no axis, no amplitude and
// no statement, as a lead-off span gives none.
TEST(CartAnalyzeCase, FlatLimbLeadsGiveNoAxis)
{
    CaseFolder folder;
    Options o = NormalCase();
    Recording rec = Generate(o);
    for (int f = 0; f < rec.Frames(); ++f)
        for (int lead = 0; lead < 6; ++lead)
            rec.samples[static_cast<size_t>(f) * 12 + lead] = 0;
    ASSERT_TRUE(WriteEcg(rec, folder.Base()));

    ResultSettings settings;
    settings.arrhythmia = false;
    settings.conclusionFile = WriteNumberedConclusion(folder.Base());
    ResultPatient patient;
    patient.sex = 1;
    patient.age = 50;
    CaseResult result;
    ASSERT_EQ(AnalyseAndInterpretCase(folder.Base(), settings, patient, result), kAnalysisOk);
    ASSERT_TRUE(result.haveResult);
    const EcgGlobalMeasure& g = result.app.global;
    EXPECT_EQ(g.qrsAxis, -3600);
    EXPECT_EQ(g.pAxis, -3600);
    EXPECT_EQ(g.tAxis, -3600);
    for (int lead = 0; lead < 12; ++lead)
        EXPECT_EQ(LeadMeasured(result.app.lead[lead]), lead >= 6) << "lead " << lead;
    EXPECT_FALSE(CornellVoltage_uV(result.app.lead).has_value()) << "R(aVL) is no amplitude";
    EXPECT_FALSE(CornellProduct_mVms(result.app.lead, g.qrsDuration, 1).has_value());
    // Statements drawn from the limb leads alone: sinus P waves, low limb
    // voltage, the axes, electrode reversal, the limb T waves.
    for (int statement : {0, 1, 3, 20, 22, 23, 24, 25, 26, 27, 28, 34, 35, 114, 115, 116, 117, 118, 119, 127}) {
        EXPECT_EQ(result.statementFlags[statement], 0) << statement;
        EXPECT_FALSE(HasText(result, statement)) << statement;
    }
    // Every finding from 11 on has its text (0-10 are steps of the rules).
    for (int i = 11; i < kStatementCount; ++i) {
        if (result.statementFlags[i] != 0 && (i < 114 || i > 126))
            EXPECT_TRUE(HasText(result, i)) << i;
    }
    // The chest leads are measured as in the whole recording: the flat
    // leads once halved the slope the QRS is found by, which shortened the
    // QRS and made infarction and ST findings of the chest leads.
    CaseFolder wholeFolder;
    ASSERT_TRUE(WriteEcg(Generate(o), wholeFolder.Base()));
    EcgGlobalMeasure whole {};
    ASSERT_EQ(AnalyzeCase(wholeFolder.Base().c_str(), 0, nullptr, &whole, 1, 12), kAnalysisOk);
    EXPECT_NEAR(g.qrsDuration, whole.qrsDuration, 5);
    EXPECT_NEAR(g.qtInterval, whole.qtInterval, 5);
    for (int statement = 44; statement <= 113; ++statement)
        EXPECT_EQ(result.statementFlags[statement], 0) << statement;
}

// A chest lead without signal (its electrode gave nothing, no .lost file)
// beside chest leads of low voltage: its zeros once made the chest leads'
// low voltage whole and gave the Cornell voltage its S(V3) of 0.
TEST(CartAnalyzeCase, ChestLeadWithoutSignalGivesNoStatementOrAmplitude)
{
    cartsynth::LeadWaves waves[12];
    for (auto& w : waves)
        w = {0, 800, -300, 100, 250};
    waves[3] = {0, 200, -900, -100, -250};
    for (int chest = 6; chest < 12; ++chest)
        waves[chest] = {0, 300, -200, 50, 150}; // 0.5 mV from R to S: low voltage
    waves[8] = {0, 0, 0, 0, 0};
    CaseFolder folder;
    ASSERT_TRUE(WriteEcg(GenerateLeadTable(waves, RegularBeats(600, 1000, 10000), 10000), folder.Base()));
    ResultSettings settings;
    settings.arrhythmia = false;
    settings.conclusionFile = WriteNumberedConclusion(folder.Base());
    CaseResult result;
    ASSERT_EQ(AnalyseAndInterpretCase(folder.Base(), settings, ResultPatient {1, 50}, result), kAnalysisOk);
    ASSERT_TRUE(result.haveResult);
    EXPECT_FALSE(LeadMeasured(result.app.lead[8]));
    EXPECT_TRUE(LeadMeasured(result.app.lead[9]));
    EXPECT_EQ(result.statementFlags[2], 0) << "low chest voltage needs V3";
    EXPECT_FALSE(HasText(result, 2));
    EXPECT_FALSE(CornellVoltage_uV(result.app.lead).has_value());
    const VoltageTexts volts = VoltageValueTexts(result.app.lead, result.app.global.qrsDuration, 1);
    EXPECT_EQ(volts.cornellVoltage, "");
    EXPECT_EQ(volts.cornellProduct, "");
    ASSERT_FALSE(volts.rV5.empty()) << "V5 holds its signal";
    EXPECT_NEAR(std::stod(volts.rV5), 0.30, 0.01);

    // The same recording with V3's waves: the chest leads are low.
    waves[8] = {0, 300, -200, 50, 150};
    CaseFolder whole;
    ASSERT_TRUE(WriteEcg(GenerateLeadTable(waves, RegularBeats(600, 1000, 10000), 10000), whole.Base()));
    settings.conclusionFile = WriteNumberedConclusion(whole.Base());
    ASSERT_EQ(AnalyseAndInterpretCase(whole.Base(), settings, ResultPatient {1, 50}, result), kAnalysisOk);
    EXPECT_EQ(result.statementFlags[2], 1);
    EXPECT_FALSE(HasText(result, 2)) << "a step of the rules, not a text";
}

// A lead flat within the noise (V3 moving by 8 counts, 20 uV, at random,
// with no beat in it) holds no signal: the measurements handed to the
// printing (straight from the analysis, not read back from .app) hold no
// value of it, where its noise once gave ST levels and a QRS area.
TEST(CartAnalyzeCase, LeadFlatWithinTheNoiseHoldsNoSignal)
{
    Recording rec = Generate(NormalCase());
    uint32_t state = 12345;
    for (int f = 0; f < rec.Frames(); ++f) {
        state = state * 1664525u + 1013904223u;
        rec.samples[static_cast<size_t>(f) * 12 + 8] = static_cast<int16_t>(static_cast<int>(state >> 16) % 9 - 4);
    }
    CaseFolder folder;
    ASSERT_TRUE(WriteEcg(rec, folder.Base()));
    EcgLeadMeasure leads[12] {};
    EcgGlobalMeasure g {};
    ASSERT_EQ(AnalyzeCase(folder.Base().c_str(), 0, leads, &g, 1, 12), kAnalysisOk);
    EXPECT_FALSE(LeadMeasured(leads[8]));
    for (int lead = 0; lead < 12; ++lead)
        if (lead != 8)
            EXPECT_TRUE(LeadMeasured(leads[lead])) << lead;
    EXPECT_GT(g.qrsAxis, -3600) << "I and III hold their signal";
}

// The band of no signal: 8 counts (20 uV) of movement over the average
// beat and no more.
TEST(CartAppFile, NoSignalIsAMovementOfEightCountsAtMost)
{
    for (const auto& [range, holds] : {std::pair {0, false}, {1, false}, {8, false}, {9, true}, {400, true}}) {
        std::vector<int16_t> beat(kBeatWindowFrames * kLeadCount, 5);
        for (int f = 500; f < 520; ++f)
            beat[static_cast<size_t>(f) * kLeadCount + 3] = static_cast<int16_t>(5 - range);
        EXPECT_EQ(BeatLeadHoldsSignal(beat.data(), 3), holds) << "range " << range;
        EXPECT_FALSE(BeatLeadHoldsSignal(beat.data(), 4)) << "a constant lead";
    }
}

// A 0.3 Hz, 1 mV wander in every lead: no P wave is found in any lead, so
// the P duration and PR are blank; the P axis was then printed as 0.0.
TEST(CartAnalyzeCase, NoPWaveGivesNoPAxis)
{
    Options o = NormalCase();
    o.wander_mV = 1.0;
    CaseFolder folder;
    ASSERT_TRUE(WriteEcg(Generate(o), folder.Base()));
    AppFileContents app {};
    CaseAnalysisDetails details;
    ASSERT_EQ(AnalyzeCaseDetailed(folder.Base().c_str(), 1, 1, 12, &app, &details), kAnalysisOk);
    bool anyP = false;
    for (const EcgWavePoints& w : details.leadPoints)
        anyP = anyP || w.pOnset != w.pOffset;
    ASSERT_FALSE(anyP) << "the case is meant to show no P wave";
    EXPECT_EQ(app.global.pDuration, 0);
    EXPECT_EQ(app.global.prInterval, 0);
    EXPECT_EQ(app.global.pAxis, -3600);
    EXPECT_GT(app.global.qrsAxis, -3600);
    const auto rows = MeasurementRows(app.global, app.lead, 1, true, [](const char* key) { return std::string(key); });
    EXPECT_EQ(rows[9].substr(rows[9].find(':') + 1, 6), "     /") << rows[9];
}

// An .app file written before leads without signal were cleared reads as
// a new one: the record of a flat lead is empty, and a wave of no
// duration has no axis.
TEST(CartAppFile, OlderFileReadsWithoutUnmeasuredValues)
{
    auto app = std::make_unique<AppFileContents>();
    std::memset(app.get(), 0, sizeof(AppFileContents));
    for (int f = 300; f < 500; ++f)
        for (int lead = 0; lead < 12; ++lead)
            if (lead != 4)
                app->beat[f * 12 + lead] = static_cast<int16_t>(f < 400 ? 200 : -100);
    for (int f = 300; f < 500; ++f)
        app->beat[f * 12 + 4] = static_cast<int16_t>(f % 2 == 0 ? 4 : -4); // 8 counts: within the band
    for (auto& lead : app->lead)
        lead.rAmp = 500;
    app->lead[4].pAmp[0] = 10;
    app->global.qrsDuration = 100;
    app->global.qrsAxis = 600;
    app->global.pDuration = 0;
    app->global.pAxis = 0;
    app->global.tDuration = 200;
    app->global.tAxis = 450;
    CaseFolder folder;
    std::ofstream(folder.Base() + ".app", std::ios::binary) << EncodeAppFile(*app);
    auto read = std::make_unique<AppFileContents>();
    ASSERT_TRUE(ReadAppFile(folder.Base() + ".app", *read));
    for (int lead = 0; lead < 12; ++lead)
        EXPECT_EQ(LeadMeasured(read->lead[lead]), lead != 4) << lead;
    EXPECT_EQ(read->global.pAxis, -3600);
    EXPECT_EQ(read->global.qrsAxis, 600);
    EXPECT_EQ(read->global.tAxis, 450);

    // Lead I (or III) without signal: the frontal axes are not measured.
    for (int f = 0; f < 1200; ++f)
        app->beat[f * 12 + 0] = 0;
    std::ofstream(folder.Base() + ".app", std::ios::binary | std::ios::trunc) << EncodeAppFile(*app);
    ASSERT_TRUE(ReadAppFile(folder.Base() + ".app", *read));
    EXPECT_EQ(read->global.qrsAxis, -3600);
    EXPECT_EQ(read->global.tAxis, -3600);
}
