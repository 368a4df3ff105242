// QT dispersion and pacing classes on case folders made by the re-analysis,
// from synthetic recordings with known intervals and from real recordings.
#include "workstation/modules/repolarisation/CCalcPMEcg.h"
#include "workstation/modules/repolarisation/PacingClassFile.h"
#include "workstation/modules/repolarisation/CCalcQT.h"
#include "workstation/modules/repolarisation/QtResultFile.h"
#include "workstation/modules/repolarisation/tests/CaseFixture.h"

#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace repol_test;

namespace {

bool Reanalyse(const CaseFolder& c, int leads, LeadSystemAnalysis& analysis)
{
    return ReanalyseLeadSystem(c.paths, kWilsonLeads, leads, AnalysisSettings {}, nullptr, analysis);
}

// The shared recordings are read-only; the re-analysis writes beside a
// writable copy of the raw file.
void CopyRecording(const std::filesystem::path& recording, const CaseFolder& c)
{
    std::filesystem::copy_file(recording / "ecg.kdx", c.paths.raw[kWilsonLeads]);
    std::filesystem::permissions(c.paths.raw[kWilsonLeads], std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

// Results: the QT in ms on the first line of a recording's reference.txt
// ("PR=.. QRS=.. QT=.. HR=.."), or -1 when the file or the value is missing.
double ReferenceQT(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line))
        return -1;
    std::istringstream fields(line);
    std::string field;
    while (fields >> field)
        if (field.rfind("QT=", 0) == 0)
            return std::stod(field.substr(3));
    return -1;
}

QtResult MeasureFirstFive(const CaseFolder& c, int leads, std::vector<int16_t>& qt)
{
    CCalcQT calc(leads, c.paths);
    QtMarks marks[5] {};
    EXPECT_EQ(calc.LoadTemplateMarks(marks), 5);
    QtResult result;
    EXPECT_TRUE(calc.Measure(result, marks, 0));
    qt.assign(static_cast<size_t>(5 * leads), 0);
    calc.GetWaveMarks(qt.data(), nullptr);
    return result;
}

} // namespace

TEST(RealCase, SyntheticQTIsFoundInEveryLead)
{
    for (int qt_ms : {360, 440}) {
        CaseFolder c;
        synth::Options o;
        o.channels = 12;
        o.beats = synth::RegularBeats(400, 1000, o.duration_ms);
        o.morph.qt_ms = qt_ms;
        ASSERT_TRUE(synth::WriteCase(synth::Generate(o), c.folder.Path()));
        LeadSystemAnalysis analysis;
        ASSERT_TRUE(Reanalyse(c, 12, analysis));
        std::vector<int16_t> qt;
        const QtResult r = MeasureFirstFive(c, 12, qt);
        EXPECT_NEAR(r.m_dMeanQT, qt_ms, 25) << qt_ms;
        EXPECT_LE(r.m_dMinQT, r.m_dMeanQT);
        EXPECT_GE(r.m_dMaxQT, r.m_dMeanQT);
        EXPECT_GE(r.m_dQTd, 0);
        EXPECT_LE(r.m_dQTd, r.m_dMaxQT - r.m_dMinQT);
        EXPECT_NEAR(r.m_dQTc, r.m_dMeanQT, 1.0); // RR of one second
        for (int16_t v : qt)
            EXPECT_TRUE(v == -1 || (v > qt_ms - 60 && v < qt_ms + 60)) << v;
        EXPECT_TRUE(MeasureAndWriteQtResult(12, c.paths, c.paths.qt));
        QtResultFile file;
        EXPECT_TRUE(ReadQtResultFile(c.paths.qt, 12, file));
    }
}

TEST(RealCase, RecordingsGiveOrderedQTValues)
{
    const std::string data = LUDB_DIR;
    if (data.empty())
        GTEST_SKIP() << "recordings not found beside the checkout (shared/data/ludb-dev)";
    int measured = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
        const std::string name = entry.path().filename().string();
        if (!std::filesystem::exists(entry.path() / "ecg.kdx"))
            continue;
        CaseFolder c;
        CopyRecording(entry.path(), c);
        LeadSystemAnalysis analysis;
        ASSERT_TRUE(Reanalyse(c, 12, analysis)) << name;
        if (CCalcQT(12, c.paths).GetBeatCount() < 5)
            continue; // too slow a rhythm for five beats in the analysed span
        std::vector<int16_t> qt;
        const QtResult r = MeasureFirstFive(c, 12, qt);
        ++measured;
        EXPECT_LE(r.m_dMinQT, r.m_dMeanQT) << name;
        EXPECT_GE(r.m_dMaxQT, r.m_dMeanQT) << name;
        EXPECT_GE(r.m_dQTd, 0) << name;
        EXPECT_LE(r.m_dQTd, r.m_dMaxQT - r.m_dMinQT) << name;
        EXPECT_NEAR(r.m_dMeanQT, analysis.global.m_nQTDur, 60) << name;
    }
    EXPECT_GT(measured, 30);
}

TEST(RealCase, LeadTEndsStayWithinTheReferenceTWave)
{
    const std::string data = LUDB_DIR;
    if (data.empty())
        GTEST_SKIP() << "recordings not found beside the checkout (shared/data/ludb-dev)";
    // The latest lead T end here lies at most 1 ms past the reference's: 40 ms
    // allows for the spread of the cardiologists' marks, not for a search that
    // runs on past the T wave.
    constexpr int kPastReference_ms = 40;
    // The largest dispersion here is 100 ms (case 024; median 31): 120 leaves
    // room for small shifts of any mark, while one lead's T end running on
    // into the baseline pushes its case beyond it.
    constexpr int kMaxDispersion_ms = 120;
    int cases = 0;
    int leadsWithT = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
        const std::string name = entry.path().filename().string();
        if (!std::filesystem::exists(entry.path() / "ecg.kdx"))
            continue;
        // Atrial flutter at 131 bpm: its reference QT of 804 ms is longer than
        // the RR, so the marks run into the next beat's flutter waves.
        if (name == "035")
            continue;
        const double referenceQT = ReferenceQT(entry.path() / "reference.txt");
        ASSERT_GT(referenceQT, 0) << name;
        CaseFolder c;
        CopyRecording(entry.path(), c);
        LeadSystemAnalysis analysis;
        ASSERT_TRUE(Reanalyse(c, 12, analysis)) << name;
        ASSERT_EQ(analysis.leadPoints.size(), 12u) << name;
        ++cases;
        // The reference has intervals only; its QT runs from the earliest QRS
        // onset of any lead, so it is laid from our earliest lead onset.
        int32_t earliestOnset = analysis.leadPoints[0].m_nQrsOn;
        for (const WavePoints& w : analysis.leadPoints)
            earliestOnset = std::min(earliestOnset, w.m_nQrsOn);
        const double referenceTEnd = earliestOnset + referenceQT;
        int minQT = 0;
        int maxQT = 0;
        bool anyT = false;
        for (size_t k = 0; k < analysis.leadPoints.size(); ++k) {
            const WavePoints& w = analysis.leadPoints[k];
            EXPECT_LE(w.m_nTOff, referenceTEnd + kPastReference_ms) << name << " lead " << k;
            if (w.m_nTOff == w.m_nTMid)
                continue; // flat T: the mark is the curve's peak, not an end
            ++leadsWithT;
            const int qt = w.m_nTOff - w.m_nQrsOn;
            minQT = anyT ? std::min(minQT, qt) : qt;
            maxQT = anyT ? std::max(maxQT, qt) : qt;
            anyT = true;
        }
        EXPECT_LE(maxQT - minQT, kMaxDispersion_ms) << name;
    }
    EXPECT_GE(cases, 39); // the forty recordings but 035
    // Nearly every lead has a T wave (27 of 468 are flat): guards the check
    // against a search that finds none.
    EXPECT_GT(leadsWithT, 400);
}

TEST(RealCase, SyntheticVentricularPacingIsClassifiedAsPaced)
{
    CaseFolder c;
    synth::Options o;
    o.channels = 12;
    o.beats = synth::RegularBeats(400, 800, o.duration_ms, synth::BeatKind::Paced);
    ASSERT_TRUE(synth::WriteCase(synth::Generate(o), c.folder.Path()));
    LeadSystemAnalysis analysis;
    ASSERT_TRUE(Reanalyse(c, 12, analysis));
    const std::vector<BeatRecord> before = ReadRecords(c.paths.beats[kWilsonLeads]);
    CCalcPMEcg calc(12, PacingSettings {}, c.paths);
    ASSERT_TRUE(calc.AnalyseAndSave());
    const std::vector<BeatRecord> after = ReadRecords(c.paths.beats[kWilsonLeads]);
    PaceMakerParams p;
    ASSERT_TRUE(ReadPaceMakerParams(c.paths.pacePm, p));
    std::vector<int> classes;
    ASSERT_TRUE(ReadPacingClasses(c.paths, classes));
    // The analysis copy starts later than the raw recording, so the pulses
    // are found only through the filter-delay offset. Every beat but the
    // last is paced; the first pulse is its own predecessor. The beat kinds
    // stay the analysis's.
    ASSERT_EQ(after.size(), before.size());
    ASSERT_EQ(classes.size(), before.size());
    ASSERT_GE(after.size(), 5u);
    const size_t last = after.size() - 1;
    EXPECT_EQ(classes[0], PacingClass::kDD);
    for (size_t i = 1; i < last; ++i)
        EXPECT_EQ(classes[i], PacingClass::kVP) << i;
    EXPECT_EQ(classes[last], 0);
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].m_nClass, before[i].m_nClass) << i;
    EXPECT_DOUBLE_EQ(p.m_dRatios[PacingClass::kDD - PacingClass::kFirst], 1.0 / static_cast<double>(last));
    EXPECT_DOUBLE_EQ(p.m_dRatios[PacingClass::kVP - PacingClass::kFirst],
                     static_cast<double>(last - 1) / static_cast<double>(last));
    EXPECT_EQ(p.m_nAVDelay_ms, 200);
    EXPECT_STREQ(p.m_szType, "DDD");
}
