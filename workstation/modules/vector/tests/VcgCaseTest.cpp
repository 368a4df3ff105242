// The loop parameters of a synthetic Frank recording carried through the
// analysis engine: beats detected, averaged and measured, the diagnosis
// file written by the engine's own writer, then read here.
#include "workstation/modules/vector/CCalcVcgPara.h"

#include "workstation/modules/vector/VcgCaseResults.h"
#include "workstation/modules/vector/tests/AnalysedFrankCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(VcgCase, AnalysedFrankBeatGivesTheHeartVectorsAxes)
{
    vcgtest::AnalysedFrankCase c;
    vcgtest::MakeAnalysedFrankCase(c);
    ASSERT_TRUE(c.ok);
    const CasePaths& paths = c.paths;
    const LeadSystemAnalysis& r = c.analysis;

    CCalcVcgPara calc(3, paths);
    calc.Calculate();
    ASSERT_EQ(calc.GetSampleCount(), CWaveDiagnose::kBeatSamples);
    VCG_PARAM p;
    calc.GetParams(&p);
    // Frank X points left and Y down, so the frontal angle is the axis.
    EXPECT_NEAR(p.fQrsMaxAngle[0], 60, 10);
    EXPECT_NEAR(p.fTMaxAngle[0], 30, 10);
    EXPECT_GT(p.fQrsMax[0], 0.5f);
    EXPECT_LT(p.fQrsMax[0], 1.6f);
    EXPECT_GT(p.fQrsTRatio[0], 1.0f);
    EXPECT_NEAR(p.fQrsTAngle[0], 30, 12);
    for (int plane = 0; plane < 3; ++plane) {
        const std::string rotation = p.szQrsRotation[plane];
        EXPECT_TRUE(rotation == "CW" || rotation == "CCW" || rotation == "8") << rotation;
    }
    int boundaries[6];
    std::vector<float> x(1000), y(1000), z(1000);
    float shares[12];
    calc.GetLoops(x.data(), y.data(), z.data(), boundaries, shares);
    EXPECT_EQ(boundaries[2], r.global.m_nQrsOn);
    EXPECT_EQ(boundaries[5], r.global.m_nTOff);
    EXPECT_NEAR(shares[0] + shares[1] + shares[2] + shares[3], 100.0, 1e-3);
}

} // namespace

namespace {

std::vector<std::string> FolderFiles(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().filename().string() + ":" + TempFolder::ReadFile(entry.path().string()));
    std::sort(files.begin(), files.end());
    return files;
}

std::string Value(const CaseResultPairs& results, const std::string& name)
{
    for (const auto& [n, v] : results)
        if (n == name)
            return v;
    return "<missing " + name + ">";
}

// The page's data comes from the case as it is: nothing is written, not
// even vcgrpt.kdx (the page once created it) or the Frank summary.
TEST(VcgCase, PageDataLeavesTheCaseAsItIs)
{
    vcgtest::AnalysedFrankCase c;
    vcgtest::MakeAnalysedFrankCase(c);
    ASSERT_TRUE(c.ok);
    std::filesystem::remove(c.paths.summary[kFrankLeads]);
    const std::vector<std::string> before = FolderFiles(c.folder.Path());
    VcgPageData page = ComputeVcgPage(c.paths);
    EXPECT_EQ(FolderFiles(c.folder.Path()), before);
    EXPECT_EQ(page.sampleCount, 1000);
    EXPECT_FALSE(page.storedRecord);
    EXPECT_TRUE(page.prompt.empty());
    EXPECT_EQ(page.boundaries[2], c.analysis.global.m_nQrsOn);

    // With a record saved by the module, the page prints it and its text.
    VCG_PARAM saved;
    saved.fQrsMax[0] = 9.5f;
    ASSERT_TRUE(SaveVcgReportFile(c.paths.vcgReport, saved, "edited prompt"));
    page = ComputeVcgPage(c.paths);
    EXPECT_TRUE(page.storedRecord);
    EXPECT_EQ(page.params.fQrsMax[0], 9.5f);
    EXPECT_EQ(page.prompt, "edited prompt");
}

TEST(VcgCase, ResultsOfAnAnalysedCase)
{
    vcgtest::AnalysedFrankCase c;
    vcgtest::MakeAnalysedFrankCase(c);
    ASSERT_TRUE(c.ok);
    const std::vector<std::string> before = FolderFiles(c.folder.Path());
    const CaseResultPairs results = VcgCaseResults(MakeCasePaths(c.folder.Path()));
    EXPECT_EQ(FolderFiles(c.folder.Path()), before);
    EXPECT_EQ(Value(results, "beat_samples"), "1000");
    EXPECT_EQ(Value(results, "QRS_onset_ms"), std::to_string(c.analysis.global.m_nQrsOn));
    // The synthetic heart's QRS axis is 60 degrees, its T axis 30.
    EXPECT_NEAR(std::stod(Value(results, "QRS_frontal_deg")), 60, 10);
    EXPECT_NEAR(std::stod(Value(results, "QRS_T_angle_deg")), 30, 12);
    const double qrs = std::stod(Value(results, "QRS_max_uV"));
    EXPECT_GT(qrs, 500);
    EXPECT_LT(qrs, 1600);
    EXPECT_GT(qrs, std::stod(Value(results, "T_max_uV")));
    for (const char* name : {"QRS_horizontal_deg", "QRS_sagittal_deg", "T_horizontal_deg", "QRS_max_sagittal_uV",
                             "QRS_T_angle_horizontal_deg", "QRS_area_frontal_I_pct", "QRS_area_sagittal_IV_pct"})
        EXPECT_NE(Value(results, name).rfind("<missing", 0), 0u) << name;
    double area = 0;
    for (const char* q : {"I", "II", "III", "IV"})
        area += std::stod(Value(results, std::string("QRS_area_horizontal_") + q + "_pct"));
    EXPECT_NEAR(area, 100, 0.3);
}

// A 12-lead case whose Frank leads were never made: derived and analysed
// beside the case, which stays as it was.
TEST(VcgCase, ResultsOfATwelveLeadCaseComeFromTheDerivedLeads)
{
    synth::Options o;
    o.duration_ms = 10000;
    o.beats = synth::RegularBeats(500, 850, 9700);
    TempFolder folder;
    ASSERT_TRUE(synth::WriteCase(synth::Generate(o), folder.Path()));
    const std::vector<std::string> before = FolderFiles(folder.Path());
    const CaseResultPairs results = VcgCaseResults(MakeCasePaths(folder.Path()), 12);
    EXPECT_EQ(FolderFiles(folder.Path()), before);
    EXPECT_EQ(Value(results, "beat_samples"), "1000");
    EXPECT_NE(Value(results, "QRS_max_uV"), "n/a");

    TempFolder empty;
    const CaseResultPairs none = VcgCaseResults(MakeCasePaths(empty.Path()));
    EXPECT_EQ(Value(none, "beat_samples"), "0");
    EXPECT_EQ(Value(none, "QRS_frontal_deg"), "n/a");
    EXPECT_EQ(Value(none, "QRS_area_sagittal_IV_pct"), "n/a");
    EXPECT_TRUE(std::filesystem::is_empty(empty.Path()));
}

} // namespace
