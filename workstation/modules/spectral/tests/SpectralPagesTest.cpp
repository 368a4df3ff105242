// What the FCG and HFECG windows and report pages are given: the HFECG
// result as the module holds it, the pages' data, and the results the
// developer tool prints.
#include "workstation/modules/spectral/FcgPages.h"
#include "workstation/modules/spectral/HfeResult.h"

#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/LittleEndian.h"
#include "workstation/analysis/tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kLeads = 12;
constexpr int kLeadII = 1;

class SpectralCase : public ::testing::Test {
protected:
    void SetUp() override { m_paths = MakeCasePaths(m_folder.Path()); }

    void SetBeats(int beats)
    {
        testfiles::WriteBytes(m_paths.beats[kWilsonLeads], std::vector<uint8_t>(beats * BeatRecord::kSize, 0));
        std::filesystem::remove(m_paths.summary[kWilsonLeads]);
    }

    // 16384 samples a lead; lead l carries harmonics of bin 6 shifted by
    // 37 l samples and a lead-own chirp, so no two leads are alike.
    void WriteRecording()
    {
        std::vector<int16_t> samples(16384 * kLeads);
        for (int k = 0; k < 16384; ++k)
            for (int l = 0; l < kLeads; ++l) {
                double v = 0;
                for (int h = 1; h <= 5; ++h)
                    v += (400.0 / h) * std::sin(2.0 * kPi * 6 * h * (k + 37 * l) / 4096.0);
                v += 30.0 * std::sin((0.2 + 0.05 * l) * k * k / 5000.0);
                samples[static_cast<size_t>(k) * kLeads + l] = static_cast<int16_t>(2048 + std::lround(v));
            }
        testfiles::WriteSamples(m_paths.raw[kWilsonLeads], samples);
    }

    static std::map<std::string, std::string> AsMap(const CaseResultPairs& pairs)
    {
        return {pairs.begin(), pairs.end()};
    }

    TempFolder m_folder;
    CasePaths m_paths;
};

TEST_F(SpectralCase, HfeMarksAndPositionAreKeptThroughClosingAndReopening)
{
    SetBeats(5);
    {
        CHfeResult result(kLeads, m_paths);
        ASSERT_EQ(result.Load(), 1);
        EXPECT_EQ(result.GetBeatCount(), 5);
        EXPECT_EQ(result.CurrentBeat(), 0);
        EXPECT_EQ(result.GainIndex(), 1);
        EXPECT_EQ(result.ToggleMark(2, kLeadII, HFE_MARK_NOTCHING), 1);
        EXPECT_EQ(result.ToggleMark(4, 11, HFE_MARK_SLURRING | HFE_MARK_BEADING), 1);
        EXPECT_EQ(result.ToggleMark(5, 0, HFE_MARK_NOTCHING), 0); // beat = beat count
        EXPECT_EQ(result.ToggleMark(0, kLeads, HFE_MARK_NOTCHING), 0);
        EXPECT_EQ(result.HasMark(2, kLeadII, HFE_MARK_NOTCHING | HFE_MARK_BEADING), 1);
        EXPECT_EQ(result.HasMark(2, kLeadII, HFE_MARK_SLURRING), 0);
        EXPECT_EQ(result.Count(0, kLeadII), 1);
        EXPECT_EQ(result.Count(2, kLeads), 1);
        result.SetCurrentBeat(9);
        EXPECT_EQ(result.CurrentBeat(), 4);
        result.SetGainIndex(7);
        EXPECT_EQ(result.GainIndex(), 5);
        result.SetGainIndex(3);
        ASSERT_EQ(result.Save("notched QRS in II"), 1);
    }
    CHfeResult reopened(kLeads, m_paths);
    ASSERT_EQ(reopened.Load(), 1);
    EXPECT_EQ(reopened.Text(), "notched QRS in II");
    EXPECT_EQ(reopened.CurrentBeat(), 4);
    EXPECT_EQ(reopened.GainIndex(), 3);
    EXPECT_EQ(reopened.HasMark(2, kLeadII, HFE_MARK_NOTCHING), 1);
    EXPECT_EQ(reopened.HasMark(4, 11, HFE_MARK_BEADING), 1);
    EXPECT_EQ(reopened.Count(1, kLeads), 1);

    // A re-analysis that finds the same beats keeps all of it.
    SetBeats(5);
    ASSERT_EQ(CCalcHFE(kLeads, {}, m_paths).RefreshForBeats(), 1);
    CHfeResult after(kLeads, m_paths);
    ASSERT_EQ(after.Load(), 1);
    EXPECT_EQ(after.Marks(), reopened.Marks());
    EXPECT_EQ(after.Counts(), reopened.Counts());
    EXPECT_EQ(after.Text(), "notched QRS in II");
    EXPECT_EQ(after.CurrentBeat(), 4);

    // A cleared conclusion is stored cleared: the file ends after the marks.
    ASSERT_EQ(after.Save(""), 1);
    EXPECT_EQ(std::filesystem::file_size(m_paths.hfe), 192u + 60u);
    CHfeResult cleared(kLeads, m_paths);
    ASSERT_EQ(cleared.Load(), 1);
    EXPECT_EQ(cleared.Text(), "");
    EXPECT_EQ(cleared.HasMark(2, kLeadII, HFE_MARK_NOTCHING), 1);
}

// Page 9.205 took the beat index from hfe.kdx unchecked: -1 (what removing
// beat 0 used to store) or a beat past the end read no beat at all.
TEST_F(SpectralCase, HfcgPageChecksTheBeatAgainstTheCase)
{
    SetBeats(3);
    CHfeResult result(kLeads, m_paths);
    ASSERT_EQ(result.Load(), 1);
    result.ToggleMark(0, 4, HFE_MARK_NOTCHING);
    result.SetGainIndex(2);
    ASSERT_EQ(result.Save("text"), 1);
    struct Case {
        int stored;
        int shown;
    };
    for (const Case c : {Case {1, 1}, Case {-1, 0}, Case {3, 2}, Case {1000, 2}}) {
        std::vector<uint8_t> file = testfiles::ReadBytes(m_paths.hfe);
        le::PutI32(file.data(), 28, c.stored);
        testfiles::WriteBytes(m_paths.hfe, file);
        const HfcgPageData page = LoadHfcgPage(m_paths, kLeads);
        ASSERT_TRUE(page.ok) << c.stored;
        EXPECT_EQ(page.beats, 3);
        EXPECT_EQ(page.beatIndex, c.shown) << c.stored;
        EXPECT_EQ(page.beatMoved, c.stored != c.shown) << c.stored;
        EXPECT_EQ(page.gainStep, 2);
        ASSERT_EQ(page.flags.size(), static_cast<size_t>(kLeads));
        EXPECT_EQ(page.flags[4], c.shown == 0 ? HFE_MARK_NOTCHING : 0) << c.stored;
        EXPECT_EQ(page.counts.at(4), 1);
        EXPECT_EQ(page.conclusion, "text");
    }
    // The beats changed since the marks were set: nothing but the text.
    SetBeats(4);
    const HfcgPageData stale = LoadHfcgPage(m_paths, kLeads);
    EXPECT_FALSE(stale.ok);
    EXPECT_EQ(stale.conclusion, "text");

    EXPECT_EQ(HfcgWindowStart(100, 400), 0);
    EXPECT_EQ(HfcgWindowStart(500, 400), 300);
}

// The HFCG page of a case whose result was missing or stale made (or
// recovered) hfe.kdx, and the case summary where it lacked one, in the case
// before it printed: report_case and quick print wrote into the case they
// were asked only to show. The page computes what the module would make,
// writes nothing, and shows what the page shows once the module made it.
TEST_F(SpectralCase, HfcgPageOfAMissingOrStaleResultIsTheModulesAndWritesNothing)
{
    const auto folderBytes = [](const std::string& folder) {
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files[entry.path().filename().string()] = testfiles::ReadBytes(entry.path().string());
        return files;
    };
    const struct Moment {
        const char* name;
        std::function<void()> make;
        int beat; // the page's beat and gain: what the moment left
        int gain;
    } moments[] = {
        {"no result", [] {}, 0, 1},
        {"a result whose length field is stale, its marks still of the beats",
         [&] {
             CHfeResult result(kLeads, m_paths);
             ASSERT_EQ(result.Load(), 1);
             result.ToggleMark(3, kLeadII, HFE_MARK_NOTCHING | HFE_MARK_BEADING);
             result.SetCurrentBeat(3);
             result.SetGainIndex(4);
             ASSERT_EQ(result.Save("beading in II"), 1);
             std::vector<uint8_t> bytes = testfiles::ReadBytes(m_paths.hfe);
             bytes.push_back(0);
             testfiles::WriteBytes(m_paths.hfe, bytes);
             std::filesystem::remove(m_paths.summary[kWilsonLeads]);
         },
         3, 4},
        {"a damaged result", [&] { testfiles::WriteBytes(m_paths.hfe, std::vector<uint8_t>(100, 7)); }, 0, 1},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        std::filesystem::remove(m_paths.hfe);
        SetBeats(5);
        moment.make();
        const auto before = folderBytes(m_folder.Path());
        const HfcgPageData page = ComputeHfcgPage(m_paths, kLeads);
        EXPECT_TRUE(folderBytes(m_folder.Path()) == before) << "the page wrote into the case";
        // The module's own road on a copy: the result made or recovered, then read.
        TempFolder copy;
        std::filesystem::copy(m_folder.Path(), copy.Path(), std::filesystem::copy_options::recursive);
        ASSERT_EQ(PrepareHfeResult(kLeads, copy.Path()), 1);
        const HfcgPageData made = LoadHfcgPage(MakeCasePaths(copy.Path()), kLeads);
        ASSERT_TRUE(made.ok) << made.why;
        ASSERT_TRUE(page.ok) << page.why;
        EXPECT_EQ(page.beatIndex, moment.beat);
        EXPECT_EQ(page.gainStep, moment.gain);
        EXPECT_EQ(page.beats, made.beats);
        EXPECT_EQ(page.beatIndex, made.beatIndex);
        EXPECT_EQ(page.gainStep, made.gainStep);
        EXPECT_EQ(page.counts, made.counts);
        EXPECT_EQ(page.flags, made.flags);
        EXPECT_EQ(page.conclusion, made.conclusion);
    }
}

TEST_F(SpectralCase, HfecgResultsAreReadWithoutWriting)
{
    SetBeats(4);
    EXPECT_EQ(AsMap(HfecgCaseResults(MakeCasePaths(m_folder.Path()), kLeads))["beats"], "n/a");
    EXPECT_FALSE(std::filesystem::exists(m_paths.hfe));
    CHfeResult result(kLeads, m_paths);
    ASSERT_EQ(result.Load(), 1);
    result.ToggleMark(1, 0, HFE_MARK_NOTCHING | HFE_MARK_SLURRING);
    result.ToggleMark(1, 3, HFE_MARK_NOTCHING);
    result.ToggleMark(3, 3, HFE_MARK_BEADING);
    result.SetCurrentBeat(3);
    ASSERT_EQ(result.Save("abc"), 1);
    const auto values = AsMap(HfecgCaseResults(MakeCasePaths(m_folder.Path()), kLeads));
    EXPECT_EQ(values.at("beats"), "4");
    EXPECT_EQ(values.at("current_beat"), "3");
    EXPECT_EQ(values.at("gain_mm_per_mV"), "20");
    EXPECT_EQ(values.at("notching"), "2");
    EXPECT_EQ(values.at("slurring"), "1");
    EXPECT_EQ(values.at("beading"), "1");
    EXPECT_EQ(values.at("marked_beats"), "2");
    EXPECT_EQ(values.at("conclusion_bytes"), "3");
}

// Page B without FcgParam.kdx analysed lead I against itself (the missing
// header read as leads 0 and 0) but was captioned II / V5.
TEST_F(SpectralCase, FcgPageBSaysWhichLeadsItAnalysed)
{
    WriteRecording();
    struct Case {
        const char* what;
        bool file;
        int leadA, leadB; // in FcgParam.kdx
        int analysedA, analysedB;
        bool fromFile;
    };
    const Case cases[] = {
        {"no parameter file", false, 0, 0, 10, 1, false},
        {"a stored pair", true, 7, 3, 7, 3, true},
        {"limb and chest swapped", true, 1, 10, 10, 1, false},
        {"out of range", true, 40, -2, 10, 1, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(m_paths.fcgParam);
        if (c.file) {
            FcgParamHeader header = FcgParamHeader::Defaults();
            header.m_nLeadA = c.leadA;
            header.m_nLeadB = c.leadB;
            ASSERT_TRUE(CCalcFcg(kLeads, m_paths).WriteParamHeader(header));
        }
        const FcgPageData page = ComputeFcgPage(m_paths, kLeads, true);
        EXPECT_EQ(page.leadA, c.analysedA) << c.what;
        EXPECT_EQ(page.leadB, c.analysedB) << c.what;
        EXPECT_EQ(page.pairFromFile, c.fromFile) << c.what;
        EXPECT_EQ(page.limbIndex, 2 * c.analysedB) << c.what;
        EXPECT_EQ(page.chestIndex, 2 * (c.analysedA - 6)) << c.what;
        ASSERT_TRUE(page.spectraRead) << c.what;
        ASSERT_EQ(page.phase.size(), 410u) << c.what;
        ASSERT_EQ(page.impulseResponse.size(), 287u) << c.what;

        // The curves are those of that pair, computed on their own.
        CCalcFcg direct(kLeads, m_paths);
        direct.m_nLeadA = c.analysedA;
        direct.m_nLeadB = c.analysedB;
        ASSERT_TRUE(direct.LoadSpectra());
        direct.CalcCrossSpectrum();
        for (int k = 0; k < 410; ++k) {
            ASSERT_EQ(page.phase[static_cast<size_t>(k)], direct.m_fPhase[k]) << c.what << " " << k;
            ASSERT_EQ(page.coherence[static_cast<size_t>(k)], direct.m_fCoherence[k]) << c.what << " " << k;
        }
        // Two different leads are not coherent everywhere, as a lead with
        // itself would be.
        EXPECT_LT(*std::min_element(page.coherence.begin() + 1, page.coherence.end()), 0.9f) << c.what;
        // Scores only with the parameter file; a scored lead is never left
        // out, an unscored one never shows a number.
        for (int l = 0; l < kLeads; ++l) {
            EXPECT_EQ(page.scored[l], c.file) << c.what << " " << l;
            if (!page.scored[l]) {
                EXPECT_EQ(page.scores[l], 0);
            }
            EXPECT_GE(page.scores[l], 0);
            EXPECT_LE(page.scores[l], 100);
        }
    }
}

TEST_F(SpectralCase, FcgRowScaleRefusesAMissingFirstHarmonic)
{
    double scale = -1;
    EXPECT_TRUE(FcgRowScale(2.0f, 1400, scale));
    EXPECT_DOUBLE_EQ(scale, 200.0); // u = 100, n = (1400 - 900) x 4 / 5 = 400
    for (float peak : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
        EXPECT_FALSE(FcgRowScale(peak, 1400, scale)) << peak;
        EXPECT_EQ(scale, 0.0);
    }
}

TEST_F(SpectralCase, FcgResultsNameTheRateLineAndTheScores)
{
    WriteRecording();
    auto values = AsMap(FcgCaseResults(MakeCasePaths(m_folder.Path()), kLeads));
    // Bin 6 of 1000 / 4096 Hz: 1.465 Hz, 87.9 bpm.
    EXPECT_EQ(values.at("fundamental_bin"), "6");
    EXPECT_EQ(values.at("fundamental_Hz"), "1.465");
    EXPECT_EQ(values.at("heart_rate_bpm"), "87.9");
    EXPECT_EQ(values.at("score_V5"), "--"); // no parameter file: no scores
    EXPECT_EQ(values.at("abnormal_leads"), "--");
    EXPECT_EQ(values.at("pair"), "II/V5");

    ASSERT_TRUE(CCalcFcg(kLeads, m_paths).WriteParamHeader(FcgParamHeader::Defaults()));
    values = AsMap(FcgCaseResults(MakeCasePaths(m_folder.Path()), kLeads));
    CCalcFcg direct(kLeads, m_paths);
    direct.Analyse();
    EXPECT_EQ(values.at("score_I"), std::to_string(direct.m_nScore[0]));
    EXPECT_EQ(values.at("score_V6"), std::to_string(direct.m_nScore[11]));
    EXPECT_NE(values.at("abnormal_leads"), "--");
}

} // namespace
