#include "platform/AtomicFile.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/core/LittleEndian.h"
#include "workstation/modules/spectral/CCalcFcg.h"
#include "workstation/modules/spectral/CCalcHFE.h"
#include "workstation/modules/variability/HrvResultFile.h"
#include "workstation/modules/vector/VcgParam.h"
#include "workstation/review/BeatEditing.h"
#include "workstation/review/CaliperSession.h"
#include "workstation/modules/repolarisation/PacingClassFile.h"
#include "workstation/modules/repolarisation/StLevels.h"
#include "workstation/modules/spectral/HfeResult.h"
#include "workstation/review/ModuleRefresh.h"
#include "workstation/review/tests/ReviewCaseSupport.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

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
    EXPECT_EQ(stle.selectedBeat, 2); // the beats did not change: the selection stays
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

// A re-analysis whose FCG findings could not be written reported success
// (the conclusion kept in their place was taken for them), and one whose
// pacing classes could not be written named pacepm.kdx with a reason
// guessed from errno. Each result the refresh cannot write is reported by
// its file and the reason the write met (a folder in its place here).
TEST_F(RefreshedCase, EveryResultThatCannotBeWrittenIsReportedWithItsReason)
{
    const std::string caseFolder = MakeLongCase(folder);
    ASSERT_FALSE(caseFolder.empty());
    current = std::make_unique<CurrentCase>(caseFolder);
    paths = MakeCasePaths(caseFolder);
    struct FindingsOn {
        const int saved = CSystemSettingStore::SetFcgCondition;
        FindingsOn() { CSystemSettingStore::SetFcgCondition = 1; }
        ~FindingsOn() { CSystemSettingStore::SetFcgCondition = saved; }
    } findingsOn;
    const struct {
        const std::string* blocked;
        bool paced;
    } rows[] = {
        {&paths.summary[kWilsonLeads], false},
        {&paths.hfe, false},
        {&paths.hrv, false},
        {&paths.qt, false},
        {&paths.stle, false},
        {&paths.fcgParam, false},
        {&paths.fcgDiag, false},
        {&paths.paceClass, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(*row.blocked);
        fs::remove(*row.blocked);
        ASSERT_TRUE(fs::create_directory(*row.blocked));
        CModuleRefresh refresh(12, row.paced, paths);
        EXPECT_FALSE(refresh.RefreshModuleResults(12));
        const ModuleRefreshReport& report = refresh.Report();
        bool named = false;
        for (size_t i = 0; i < report.failures.size() && i < report.reasons.size(); ++i)
            named =
                named ||
                ((report.failures[i] == *row.blocked || report.reasons[i].find(*row.blocked) != std::string::npos) &&
                 report.reasons[i].find(std::strerror(EISDIR)) != std::string::npos);
        EXPECT_TRUE(named) << ::testing::PrintToString(report.Lines());
        fs::remove(*row.blocked);
    }
}

namespace {

// What a physician leaves in the module files of a case: a conclusion or
// prompt in every file that holds one, HFECG marks, the ST-level beat, the
// SAECG band, marks and choice, the TVCG choice.
struct PhysicianEntries {
    std::string hrv = "HRV within normal limits";
    std::string hfe = "Notching in V2";
    std::string stle = "No ST change";
    std::string vcg = "Normal loops";
    std::string fcg = "FCG reviewed";
    int hfeBeat = 2;    // its marked row
    int stleBeat = 3;   // the selected beat
    int vlpDropped = 1; // the beat taken out of the SAECG average
    int tvcgChosen = 4; // the one beat chosen for the Frank average
    int32_t vlpMarks[4] = {201, 317, 205, 331};
};

// hfe.kdx as the HFECG module reads it.
struct HfeTables {
    HfeHeader header;
    HfeCounters counters;
    std::vector<int32_t> counts;
    std::vector<uint8_t> marks;
    std::string text;
};

void ReadHfe(const CasePaths& paths, HfeTables& t)
{
    CCalcHFE hfe(12, paths.hfe, paths);
    ASSERT_EQ(hfe.IsResultValid(), 1);
    ASSERT_EQ(hfe.LoadResult(&t.header, &t.counters, &t.counts, &t.marks, &t.text), 1);
}

void WriteHfe(const CasePaths& paths, HfeTables& t)
{
    CCalcHFE hfe(12, paths.hfe, paths);
    ASSERT_EQ(CountHfeMarks(t.counts, t.marks, 12, static_cast<int>(t.marks.size() / 12)), 1);
    ASSERT_EQ(hfe.WriteResult(t.header, t.counters, t.counts, t.marks, t.text), 1);
}

void WriteEntries(const CasePaths& paths, const PhysicianEntries& e)
{
    // Every module's result first, as the analysis leaves them.
    ASSERT_TRUE(CModuleRefresh(12, false, paths).RefreshModuleResults(12));
    ASSERT_TRUE(CModuleRefresh(3, false, paths).RefreshModuleResults(3));
    {
        CCalcHRV calc(12, paths);
        calc.Calculate();
        ASSERT_TRUE(WriteHrvFile(calc, paths.hrv, e.hrv));
    }
    HfeTables hfe;
    ASSERT_NO_FATAL_FAILURE(ReadHfe(paths, hfe));
    hfe.marks[static_cast<size_t>(e.hfeBeat) * 12 + 1] = HFE_MARK_NOTCHING | HFE_MARK_BEADING;
    hfe.marks[static_cast<size_t>(e.hfeBeat) * 12 + 7] = HFE_MARK_SLURRING;
    hfe.counters = HfeCounters {e.hfeBeat, 4};
    hfe.text = e.hfe;
    ASSERT_NO_FATAL_FAILURE(WriteHfe(paths, hfe));

    std::string stle(4, '\0');
    le::PutI32(reinterpret_cast<uint8_t*>(stle.data()), 0, e.stleBeat);
    ASSERT_TRUE(WriteFileAtomically(paths.stle, stle + e.stle));

    VCG_PARAM record;
    std::string prompt;
    ASSERT_TRUE(LoadVcgReportFile(paths.vcgReport, record, prompt));
    ASSERT_TRUE(SaveVcgReportFile(paths.vcgReport, record, e.vcg));

    const size_t frankBeats = SizeOf(paths.beats[kFrankLeads]) / 504;
    std::vector<int32_t> vlp(frankBeats, 1);
    vlp[static_cast<size_t>(e.vlpDropped)] = 0;
    ASSERT_TRUE(WriteFileAtomically(paths.vlp, VlpResultBytes(1, 200, e.vlpMarks, vlp)));
    std::string tvcg(frankBeats * 4, '\0');
    le::PutI32(reinterpret_cast<uint8_t*>(tvcg.data()), 4 * static_cast<size_t>(e.tvcgChosen), 1);
    ASSERT_TRUE(WriteFileAtomically(paths.tvcg, tvcg));

    ASSERT_TRUE(WriteFileAtomically(paths.fcgDiag, std::string(kFcgFindingTableSize, '\0') + e.fcg));
}

// Where an old beat is in the new beat list (-1: gone).
int NewIndexOf(int oldIndex, const std::vector<int32_t>& before, const std::vector<int32_t>& after)
{
    const std::vector<int> match = MatchBeats(before, after);
    const auto at = std::find(match.begin(), match.end(), oldIndex);
    return at == match.end() ? -1 : static_cast<int>(at - match.begin());
}

// The beats now, where the entries' beats went.
struct Moved {
    int hfeBeat = -1;
    int stleBeat = -1;
    int vlpDropped = -1;
    int tvcgChosen = -1;
};

Moved Follow(const PhysicianEntries& e, const std::vector<int32_t>& wilsonBefore,
             const std::vector<int32_t>& frankBefore, const CasePaths& paths)
{
    const std::vector<int32_t> wilson = ReadBeatPositions(paths.beats[kWilsonLeads]);
    const std::vector<int32_t> frank = ReadBeatPositions(paths.beats[kFrankLeads]);
    return {NewIndexOf(e.hfeBeat, wilsonBefore, wilson), NewIndexOf(e.stleBeat, wilsonBefore, wilson),
            NewIndexOf(e.vlpDropped, frankBefore, frank), NewIndexOf(e.tvcgChosen, frankBefore, frank)};
}

void ExpectEntries(const CasePaths& paths, const PhysicianEntries& e, const Moved& moved)
{
    HrvFileContents hrv;
    ASSERT_EQ(ReadHrvFile(paths.hrv, hrv), HrvFileState::Ok);
    EXPECT_EQ(hrv.conclusion, e.hrv);

    HfeTables hfe;
    ASSERT_NO_FATAL_FAILURE(ReadHfe(paths, hfe));
    EXPECT_EQ(hfe.text, e.hfe);
    ASSERT_GE(moved.hfeBeat, 0);
    const size_t row = static_cast<size_t>(moved.hfeBeat) * 12;
    EXPECT_EQ(hfe.marks[row + 1], HFE_MARK_NOTCHING | HFE_MARK_BEADING);
    EXPECT_EQ(hfe.marks[row + 7], HFE_MARK_SLURRING);
    EXPECT_EQ(std::count_if(hfe.marks.begin(), hfe.marks.end(), [](uint8_t m) { return m != 0; }), 2);
    EXPECT_EQ(hfe.counters.m_nCurrentBeat, moved.hfeBeat);
    EXPECT_EQ(hfe.counters.m_nGainIndex, 4);
    // Counts follow the marks: one notching, one slurring, one beading.
    for (int kind = 0; kind < 3; ++kind)
        EXPECT_EQ(hfe.counts[static_cast<size_t>(kind * 13 + 12)], 1) << kind;

    const std::string stle = Bytes(paths.stle);
    ASSERT_GE(stle.size(), 4u);
    EXPECT_EQ(IntAt(stle, 0), moved.stleBeat);
    EXPECT_EQ(stle.substr(4), e.stle);

    VCG_PARAM record;
    std::string prompt;
    ASSERT_TRUE(LoadVcgReportFile(paths.vcgReport, record, prompt));
    EXPECT_EQ(prompt, e.vcg);

    EXPECT_EQ(ReadFcgFindingText(paths.fcgDiag), e.fcg);
}

void ExpectFrankChoices(const CasePaths& paths, const PhysicianEntries& e, const Moved& moved)
{
    const size_t frankBeats = SizeOf(paths.beats[kFrankLeads]) / 504;
    const std::string vlp = Bytes(paths.vlp);
    ASSERT_EQ(vlp.size(), 24 + 4 * frankBeats);
    EXPECT_EQ(IntAt(vlp, 0), 1);
    EXPECT_EQ(IntAt(vlp, 4), 200);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(IntAt(vlp, 8 + 4 * i), e.vlpMarks[i]);
    ASSERT_GE(moved.vlpDropped, 0);
    EXPECT_EQ(IntAt(vlp, 24 + 4 * static_cast<size_t>(moved.vlpDropped)), 0);
    const std::string tvcg = Bytes(paths.tvcg);
    ASSERT_EQ(tvcg.size(), 4 * frankBeats);
    ASSERT_GE(moved.tvcgChosen, 0);
    for (size_t i = 0; i < frankBeats; ++i)
        EXPECT_EQ(IntAt(tvcg, 4 * i), static_cast<int>(i) == moved.tvcgChosen ? 1 : 0) << i;
}

} // namespace

TEST_F(RefreshedCase, AReanalysisKeepsWhatThePhysicianWroteAndMarked)
{
    ASSERT_NO_FATAL_FAILURE(Open(true));
    const PhysicianEntries entries;
    ASSERT_NO_FATAL_FAILURE(WriteEntries(paths, entries));
    const std::vector<int32_t> wilson = ReadBeatPositions(paths.beats[kWilsonLeads]);
    const std::vector<int32_t> frank = ReadBeatPositions(paths.beats[kFrankLeads]);

    // The Reanalyse command's road: the beats are found again from the
    // recording, the old results are removed and computed again.
    CCaliperSession session;
    ASSERT_TRUE(session.Open(paths, 11, AnalysisSettings {}, InterpretationSettings {}));
    ASSERT_TRUE(session.Confirm());
    EXPECT_TRUE(session.SaveFailures().empty());
    const Moved moved = Follow(entries, wilson, frank, paths);
    ExpectEntries(paths, entries, moved);
    ExpectFrankChoices(paths, entries, moved);
}

TEST_F(RefreshedCase, ABeatEditMovesTheMarksWithTheirBeatsAndDropsThoseOfTheDeletedBeat)
{
    ASSERT_NO_FATAL_FAILURE(Open(true));
    PhysicianEntries entries;
    entries.hfeBeat = 3;
    entries.stleBeat = 4;
    ASSERT_NO_FATAL_FAILURE(WriteEntries(paths, entries));
    // Marks on beat 1 too, which is deleted below.
    HfeTables hfe;
    ASSERT_NO_FATAL_FAILURE(ReadHfe(paths, hfe));
    hfe.marks[12 + 5] = HFE_MARK_SLURRING;
    ASSERT_NO_FATAL_FAILURE(WriteHfe(paths, hfe));

    const std::vector<int32_t> wilson = ReadBeatPositions(paths.beats[kWilsonLeads]);
    const ModuleEntries kept = ReadModuleEntries(paths);
    ASSERT_TRUE(EditBeatFile(paths.beats[kWilsonLeads], paths.filtered[kWilsonLeads], 12, BeatEdit::Delete, 1, 1, 0));
    CModuleRefresh refresh(12, false, paths, &kept);
    ASSERT_TRUE(refresh.RefreshAfterBeatEdit());
    // Beat 1's mark went, with a word in the log; the later beats moved up.
    ASSERT_EQ(refresh.Report().notes.size(), 1u);
    EXPECT_NE(refresh.Report().notes[0].find("HFECG"), std::string::npos);
    const Moved moved = Follow(entries, wilson, {}, paths);
    EXPECT_EQ(moved.hfeBeat, entries.hfeBeat - 1);
    EXPECT_EQ(moved.stleBeat, entries.stleBeat - 1);
    ExpectEntries(paths, entries, moved);
}
