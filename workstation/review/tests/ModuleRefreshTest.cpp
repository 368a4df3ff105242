#include "platform/AtomicFile.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/core/LittleEndian.h"
#include "workstation/modules/repolarisation/PacingClassFile.h"
#include "workstation/modules/repolarisation/StLevels.h"
#include "workstation/modules/spectral/HfeResult.h"
#include "workstation/review/ModuleRefresh.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::string Bytes(const std::string& path)
{
    std::string data;
    EXPECT_EQ(ReadWholeFile(path, data), FileReadResult::Ok) << path;
    return data;
}

int32_t IntAt(const std::string& data, size_t offset)
{
    return le::GetI32(reinterpret_cast<const uint8_t*>(data.data()), offset);
}

// The calculation classes read the current case.
class CurrentCase {
public:
    explicit CurrentCase(const std::string& folder) : m_saved(g_casePaths) { SetCurrentCasePaths(folder); }
    ~CurrentCase() { g_casePaths = m_saved; }

private:
    CasePaths m_saved;
};

void Touch(const std::string& path, const std::string& bytes = "old")
{
    ASSERT_TRUE(WriteFileAtomically(path, bytes));
}

} // namespace

size_t SizeOf(const std::string& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : static_cast<size_t>(size);
}

// A case of the 12-lead demo recording played twice (19.2 s): long enough
// for the FCG spectra.
std::string MakeLongCase(const TempFolder& folder)
{
    const std::string caseFolder = folder.Path() + "/long";
    fs::create_directories(caseFolder);
    std::string demo;
    if (ReadWholeFile(std::string(PROGRAM_DIR) + "/Demo12.ecg", demo) != FileReadResult::Ok ||
        !WriteFileAtomically(caseFolder + "/ecg.kdx", demo + demo))
        return {};
    const std::string command =
        std::string("\"") + REANALYSE_CASE_PATH + "\" \"" + caseFolder + "\" 12 >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? caseFolder : std::string();
}

class RefreshedCase : public ::testing::Test {
protected:
    void Open(bool frank)
    {
        const std::string caseFolder = MakeAnalysedCase(folder, "0000001", 12, frank);
        ASSERT_FALSE(caseFolder.empty());
        current = std::make_unique<CurrentCase>(caseFolder);
        paths = MakeCasePaths(caseFolder);
    }

    TempFolder folder;
    std::unique_ptr<CurrentCase> current;
    CasePaths paths;
};

TEST_F(RefreshedCase, FrankRefreshTouchesOnlyTheFrankResults)
{
    ASSERT_NO_FATAL_FAILURE(Open(true));
    fs::remove(paths.summary[kFrankLeads]);
    Touch(paths.hrv);
    Touch(paths.stle);
    CModuleRefresh refresh(3, false, paths);
    ASSERT_TRUE(refresh.RefreshModuleResults(3));
    CaseSummary summary;
    ASSERT_TRUE(ReadCaseSummary(paths.summary[kFrankLeads], summary));
    ASSERT_GT(summary.m_nBeats, 0);
    EXPECT_EQ(refresh.Report().beats, summary.m_nBeats);
    EXPECT_EQ(Bytes(paths.tvcg), std::string(static_cast<size_t>(summary.m_nBeats) * 4, '\0'));
    EXPECT_EQ(SizeOf(paths.vcgReport), 284u);
    const std::string vlp = Bytes(paths.vlp);
    ASSERT_EQ(vlp.size(), 8u + 4 * static_cast<size_t>(summary.m_nBeats));
    EXPECT_EQ(IntAt(vlp, 0), 0);
    EXPECT_EQ(IntAt(vlp, 4), 100);
    int kept = 0;
    for (int i = 0; i < summary.m_nBeats; ++i) {
        const int32_t flag = IntAt(vlp, 8 + 4 * static_cast<size_t>(i));
        EXPECT_TRUE(flag == 0 || flag == 1) << i;
        kept += flag;
    }
    EXPECT_GT(kept, 0);
    EXPECT_EQ(Bytes(paths.hrv), "old");
    EXPECT_EQ(Bytes(paths.stle), "old");
}

// A re-analysis rewrote vlp.kdx in the page's layout, so the SAECG module
// reopened at 25 Hz without the user's marks; the conclusion is its own file.
TEST_F(RefreshedCase, FrankRefreshKeepsTheSaecgSettingsAndConclusion)
{
    ASSERT_NO_FATAL_FAILURE(Open(true));
    const size_t records = SizeOf(paths.beats[kFrankLeads]) / 504;
    ASSERT_GT(records, 0u);
    std::string saved(24 + 4 * records, '\0');
    const int32_t header[6] = {1, 200, 150, 260, 190, 330};
    for (size_t k = 0; k < 6; ++k)
        le::PutI32(reinterpret_cast<uint8_t*>(saved.data()), 4 * k, header[k]);
    Touch(paths.vlp, saved);
    const std::string diag = fs::path(paths.vlp).parent_path() / "vlp.diag";
    Touch(diag, "typed conclusion");

    CModuleRefresh refresh(3, false, paths);
    ASSERT_TRUE(refresh.RefreshModuleResults(3));
    const std::string vlp = Bytes(paths.vlp);
    ASSERT_EQ(vlp.size(), 24 + 4 * records);
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(IntAt(vlp, 4 * k), header[k]) << k;
    EXPECT_EQ(Bytes(diag), "typed conclusion");
}

TEST_F(RefreshedCase, WilsonRefreshWritesEveryModuleResult)
{
    const std::string caseFolder = MakeLongCase(folder);
    ASSERT_FALSE(caseFolder.empty());
    current = std::make_unique<CurrentCase>(caseFolder);
    paths = MakeCasePaths(caseFolder);
    fs::remove(paths.summary[kWilsonLeads]);
    Touch(paths.tvcg);
    Touch(paths.pacePm);
    CModuleRefresh refresh(12, false, paths);
    ASSERT_TRUE(refresh.RefreshModuleResults(12)) << refresh.Report().failures.front();
    CaseSummary summary;
    ASSERT_TRUE(ReadCaseSummary(paths.summary[kWilsonLeads], summary));
    EXPECT_GT(summary.m_nBeats, 5);
    // Files that open with their own length hold exactly that.
    for (const std::string* path : {&paths.hrv, &paths.hfe, &paths.qt})
        EXPECT_EQ(static_cast<size_t>(IntAt(Bytes(*path), 0)), SizeOf(*path)) << *path;
    EXPECT_EQ(SizeOf(paths.qt), 116u + 20 * 12);
    EXPECT_EQ(Bytes(paths.stle), std::string(4, '\0'));
    // The demo has no premature beats: no HRT result stays behind.
    EXPECT_FALSE(fs::exists(paths.hrt));
    const std::string fcg = Bytes(paths.fcgParam);
    ASSERT_EQ(fcg.size(), 24u);
    EXPECT_EQ(IntAt(fcg, 0), -1);
    EXPECT_EQ(IntAt(fcg, 4), 0); // the reserved field is never left as whatever memory held
    EXPECT_EQ(le::GetF64(reinterpret_cast<const uint8_t*>(fcg.data()), 8), 10.0);
    EXPECT_EQ(IntAt(fcg, 16), 10);
    EXPECT_EQ(IntAt(fcg, 20), 1);
    EXPECT_EQ(Bytes(paths.tvcg), "old");
    EXPECT_EQ(Bytes(paths.pacePm), "old"); // not a paced case

    CModuleRefresh paced(12, true, paths);
    ASSERT_TRUE(paced.RefreshModuleResults(12));
    EXPECT_NE(Bytes(paths.pacePm), "old");
}

// A re-analysis rewrote hfe.kdx empty and stle.kdx as four zero bytes: the
// physician's marks and both conclusions were lost. A paced case had its
// beat kinds overwritten with pacing classes.
TEST_F(RefreshedCase, WilsonRefreshKeepsWhatTheUserEnteredAndTheBeatKinds)
{
    ASSERT_NO_FATAL_FAILURE(Open(false));
    CModuleRefresh first(12, true, paths);
    ASSERT_TRUE(first.RefreshModuleResults(12));
    const int beats = first.Report().beats;
    ASSERT_GT(beats, 3);
    {
        CHfeResult hfe(12, paths);
        ASSERT_EQ(hfe.Load(), 1);
        ASSERT_EQ(hfe.ToggleMark(2, 1, HFE_MARK_NOTCHING), 1);
        hfe.SetCurrentBeat(3);
        ASSERT_EQ(hfe.Save("notching in II"), 1);
    }
    ASSERT_TRUE(WriteStleResult(paths.stle, {2, "ST typed"}));
    const std::string beatFile = Bytes(paths.beats[kWilsonLeads]);

    CModuleRefresh again(12, true, paths);
    ASSERT_TRUE(again.RefreshModuleResults(12));
    CHfeResult hfe(12, paths);
    ASSERT_EQ(hfe.Load(), 1);
    EXPECT_EQ(hfe.HasMark(2, 1, HFE_MARK_NOTCHING), 1);
    EXPECT_EQ(hfe.Count(0, 12), 1);
    EXPECT_EQ(hfe.CurrentBeat(), 3);
    EXPECT_EQ(hfe.Text(), "notching in II");
    StleResult stle;
    ASSERT_TRUE(ReadStleResult(paths.stle, stle));
    EXPECT_EQ(stle.selectedBeat, 0);
    EXPECT_EQ(stle.text, "ST typed");
    // The pacemaker analysis of a paced case keeps its classes beside the
    // beat records, which stay as the analysis wrote them.
    EXPECT_EQ(Bytes(paths.beats[kWilsonLeads]), beatFile);
    std::vector<int> classes;
    EXPECT_TRUE(ReadPacingClasses(paths, classes));
    EXPECT_EQ(static_cast<int>(classes.size()), beats);
}

TEST_F(RefreshedCase, FourBeatsGetEveryResultButQt)
{
    ASSERT_NO_FATAL_FAILURE(Open(false));
    fs::resize_file(paths.beats[kWilsonLeads], 4 * 504);
    fs::remove(paths.qt);
    fs::remove(paths.fcgParam);
    CModuleRefresh refresh(12, false, paths);
    ASSERT_TRUE(refresh.RefreshModuleResults(12));
    EXPECT_EQ(refresh.Report().beats, 4);
    EXPECT_FALSE(fs::exists(paths.qt));
    EXPECT_TRUE(fs::exists(paths.hrv));
    EXPECT_TRUE(fs::exists(paths.hfe));
    EXPECT_EQ(Bytes(paths.stle), std::string(4, '\0'));
    // 9.6 s of samples are too few for the FCG spectra: nothing written.
    EXPECT_FALSE(fs::exists(paths.fcgParam));

    // Beat editing refreshes the same way and needs five beats for QT too.
    fs::remove(paths.hrv);
    CModuleRefresh edit(12, false, paths);
    ASSERT_TRUE(edit.RefreshAfterBeatEdit());
    EXPECT_TRUE(fs::exists(paths.hrv));
    EXPECT_FALSE(fs::exists(paths.qt));
}

TEST_F(RefreshedCase, AShortBeatFileRemovesTheSystemsResults)
{
    ASSERT_NO_FATAL_FAILURE(Open(true));
    for (const std::string* path : {&paths.hrv, &paths.hfe, &paths.qt, &paths.hrt, &paths.stle, &paths.vcgReport,
                                    &paths.vlp, &paths.tvcg, &paths.pacePm})
        Touch(*path);
    fs::resize_file(paths.beats[kWilsonLeads], 503);
    fs::remove(paths.beats[kFrankLeads]);
    CModuleRefresh wilson(12, true, paths);
    EXPECT_TRUE(wilson.RefreshModuleResults(12));
    EXPECT_EQ(wilson.Report().beats, -1);
    for (const std::string* path : {&paths.hrv, &paths.hfe, &paths.qt, &paths.hrt, &paths.stle})
        EXPECT_FALSE(fs::exists(*path)) << *path;
    EXPECT_TRUE(fs::exists(paths.vlp));
    CModuleRefresh frank(3, false, paths);
    EXPECT_TRUE(frank.RefreshModuleResults(3));
    for (const std::string* path : {&paths.vcgReport, &paths.vlp, &paths.tvcg})
        EXPECT_FALSE(fs::exists(*path)) << *path;
    EXPECT_EQ(Bytes(paths.pacePm), "old"); // not a result of the beats' refresh
}

TEST_F(RefreshedCase, AFailedWriteIsReportedAndLeavesNoPartOfTheFile)
{
    ASSERT_NO_FATAL_FAILURE(Open(false));
    // A folder where the file should be: no write can replace it.
    fs::remove(paths.stle);
    fs::create_directories(paths.stle + "/keep");
    CModuleRefresh refresh(12, false, paths);
    EXPECT_FALSE(refresh.RefreshModuleResults(12));
    ASSERT_EQ(refresh.Report().failures.size(), 1u);
    EXPECT_EQ(refresh.Report().failures[0], paths.stle);
    EXPECT_TRUE(fs::is_directory(paths.stle + "/keep"));
    for (const auto& entry : fs::directory_iterator(fs::path(paths.stle).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}
