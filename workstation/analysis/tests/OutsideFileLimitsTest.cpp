// What files from outside may cost the analysis: a FIFO where a case file
// belongs must not hold a reader, DeviceParam.xml is read only up to its
// cap, and a raw recording longer than the analysis takes is refused before
// anything is written.
#include "workstation/analysis/tests/support/RecordingReporter.h"
#include "workstation/analysis/tests/support/TestFiles.h"

#include "workstation/analysis/CWaveAnalyze.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/DeviceParamXml.h"
#include "workstation/analysis/DiagnosisFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Saves a diagnosis file of 12 channels beside the outside files.
// Result: the conclusion the file took, or "failed".
std::string SaveConclusion(const fs::path& folder, const InterpretationSettings& s)
{
    std::vector<int16_t> beat(12000, 2048);
    std::vector<LeadMeasure> measures(12);
    std::vector<WavePoints> points(12);
    GlobalMeasure global;
    QrsShapes shapes;
    std::string conclusion = "automatic";
    if (SaveDiagnosisFile(folder / "DiagnoseW.kdx", beat.data(), 1000, 12, 800, measures.data(), global, points.data(),
                          shapes, conclusion, s) != 1)
        return "failed";
    return conclusion;
}

// A 40 MB DeviceParam.xml of empty elements once cost over a gigabyte when
// parsed whole; past its cap the file is not read at all.
TEST(OutsideFileLimits, DeviceParamIsReadOnlyUpToItsCap)
{
    TempFolder folder;
    const fs::path path = folder / kDeviceParamFileName;
    const std::string xml = R"(<Data><Lead12 HR="61" Diagnose="From the cart"/></Data>)";
    std::string padded = xml;
    padded.resize(kDeviceParamLimit, ' ');
    WriteText(path, padded);
    ECG_PARAM_INFO info;
    ReadDiagnosisXml(path.string(), info);
    EXPECT_EQ(info.HR, "61");

    WriteText(path, padded + " ");
    ECG_PARAM_INFO over;
    over.HR = "kept";
    ReadDiagnosisXml(path.string(), over);
    EXPECT_EQ(over.HR, "kept");

    InterpretationSettings s;
    s.DeviceParam = 1;
    EXPECT_EQ(SaveConclusion(folder.Path(), s), "automatic");
}

// A FIFO in place of a case file once held the reader in open() until a
// writer came; a hang here ends at the test's time limit.
TEST(OutsideFileLimits, FifosInTheCaseFolderAreNotWaitedOn)
{
    TempFolder folder;
    for (const char* name : {kDeviceParamFileName, kLatestDiagnosisFileName, "DiagnoseF.kdx"})
        ASSERT_EQ(::mkfifo((folder / name).c_str(), 0600), 0) << name;
    InterpretationSettings s;
    s.DeviceParam = 1;
    s.DavaConclusion = 1;
    EXPECT_EQ(SaveConclusion(folder.Path(), s), "automatic");

    std::vector<int16_t> beat(18000);
    std::vector<LeadMeasure> measures(18);
    std::vector<WavePoints> points(18);
    GlobalMeasure global;
    QrsShapes shapes;
    std::string conclusion;
    int meanRR = 0;
    CWaveDiagnose diagnose;
    EXPECT_EQ(diagnose.LoadDiagnosisFile(folder / "DiagnoseF.kdx", beat.data(), meanRR, measures.data(), global,
                                         points.data(), shapes, conclusion),
              0);
    EXPECT_EQ(diagnose.LoadDiagnosisFile("/dev/zero", beat.data(), meanRR, measures.data(), global, points.data(),
                                         shapes, conclusion),
              0);
}

// A 2 GiB raw file once made the re-analysis write a 2 GiB analysis copy.
// The raw file here is sparse: it costs no disk, and a refusal reads none of
// it. With the filters off the copy would be a byte copy of it.
TEST(OutsideFileLimits, RecordingLongerThanTheAnalysisTakesIsRefused)
{
    TempFolder folder;
    const CasePaths paths = MakeCasePaths(folder.Path());
    {
        std::ofstream create(paths.raw[0], std::ios::binary);
    }
    fs::resize_file(paths.raw[0], static_cast<std::uintmax_t>(kMaxRecordingBytes) + 1);

    AnalysisSettings off;
    off.FilterBase = off.Filter50Hz = off.FilterEMG = 0;
    RecordingReporter reporter;
    LeadSystemAnalysis result;
    EXPECT_FALSE(ReanalyseLeadSystem(paths, 0, 12, off, &reporter, result));
    EXPECT_TRUE(reporter.Has(std::string("message ") + kRecordingTooLongText));
    EXPECT_FALSE(fs::exists(paths.filtered[0]));
    EXPECT_FALSE(fs::exists(paths.pace[0]));
    EXPECT_FALSE(fs::exists(paths.beatIndex[0]));

    // The driver refuses it as well when called on its own.
    RecordingReporter direct;
    CWaveAnalyze wa(paths, AnalysisSettings {}, &direct);
    wa.BeginAnalysis(0, 12, 0, 0, 1, 1, 1, 10, 1, 0);
    wa.Reanalyse(1);
    EXPECT_TRUE(direct.Has(std::string("message ") + kRecordingTooLongText));
    EXPECT_FALSE(direct.Has("show"));
    EXPECT_FALSE(fs::exists(paths.filtered[0]));
}

} // namespace
