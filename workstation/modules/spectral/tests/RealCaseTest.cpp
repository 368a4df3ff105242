// Both calculations on case folders that the re-analysis driver makes from
// real 10-second recordings.
#include "workstation/modules/spectral/CCalcFcg.h"
#include "workstation/modules/spectral/CCalcHFE.h"

#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/tests/support/TestFiles.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs reanalyse_case on the folder (argument vector, no shell).
// Results: its name=value pairs; empty when it failed.
std::map<std::string, std::string> Reanalyse(const std::string& folder)
{
    std::map<std::string, std::string> pairs;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return pairs;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, so what the tool prints can be
    // read here; the child has no use for the read end and closes it.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // Local strings, because the argument vector needs writable, null-terminated char pointers
    // that stay alive through the spawn call.
    std::string tool = REANALYSE_CASE_PATH, leads = "12", where = folder;
    char* argv[] = {tool.data(), where.data(), leads.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so success is rc == 0, and it takes argv[0] as
    // a path without searching PATH.
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    // The parent must also give up its own write end before reading: while it is open, read never
    // reports end of file and the loop below would hang.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string out;
    if (rc == 0) {
        char buffer[4096];
        ssize_t n = 0;
        // Drained before waitpid: a child that fills the pipe blocks until someone reads, so
        // waiting first could deadlock.
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<size_t>(n));
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            out.clear();
    }
    ::close(pipeFds[0]);
    // Pairs are split at white space, so the text from " Conclusion=" on is cut off first. Without
    // that key find gives npos and substr keeps the whole output.
    std::istringstream in(out.substr(0, out.find(" Conclusion=")));
    std::string item;
    while (in >> item) {
        // Split at the first '=', so "a=b=c" gives a the value "b=c"; words without '=' are
        // skipped.
        const size_t eq = item.find('=');
        if (eq != std::string::npos)
            pairs[item.substr(0, eq)] = item.substr(eq + 1);
    }
    return pairs;
}

// Results: the reference heart rate of a recording (bpm); 0 when unknown.
double ReferenceRate(const std::string& record)
{
    std::ifstream in(std::string(RECORDINGS_DIR) + "/" + record + "/reference.txt");
    std::string line;
    std::getline(in, line);
    // A missing file leaves the line empty, which ends as 0 like a line without "HR=".
    const size_t at = line.find("HR=");
    return at == std::string::npos ? 0.0 : std::atof(line.c_str() + at + 3);
}

// The parameter is a recording's folder name. Each test works on its own re-analysed copy in a
// temporary folder, so edits never reach the recording.
class RealCase : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        const std::string source = std::string(RECORDINGS_DIR) + "/" + GetParam() + "/ecg.kdx";
        if (!std::filesystem::exists(source))
            GTEST_SKIP() << "real recordings not found beside the checkout (shared/data/ludb-dev)";
        m_paths = MakeCasePaths(m_folder.Path());
        std::filesystem::copy_file(source, m_paths.raw[kWilsonLeads]);
        // copy_file carries the source's permissions over, so the copy of a write-protected
        // recording would be write-protected too.
        std::filesystem::permissions(m_paths.raw[kWilsonLeads], std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        m_values = Reanalyse(m_folder.Path());
        ASSERT_FALSE(m_values.empty()) << "reanalyse_case failed on " << GetParam();
    }

    TempFolder m_folder;
    CasePaths m_paths;
    std::map<std::string, std::string> m_values;
};

TEST_P(RealCase, FcgFindsTheHeartRateLine)
{
    const int saved = CSystemSettingStore::SetFcgCondition;
    CSystemSettingStore::SetFcgCondition = 1;
    CCalcFcg fcg(12, m_paths);
    // Ten seconds: not enough for the batch road, two averaging blocks and
    // 8192-point spectra for the views.
    EXPECT_FALSE(fcg.HasEnoughData());
    EXPECT_EQ(fcg.m_nLengthDivisor, 2);
    ASSERT_TRUE(fcg.WriteParamHeader(FcgParamHeader::Defaults()));
    fcg.Analyse();
    // The line of the annotated rate, never a harmonic of it: within the
    // half bin (0.244 Hz) of rounding and about a bin of rate spread.
    const double expectedBin = ReferenceRate(GetParam()) / 60.0 / 0.244140625;
    // At 75 bpm the line lies at 1.25 Hz, bin 5.12, so 4 to 6 pass, while the second harmonic near
    // bin 10 fails.
    EXPECT_LE(std::fabs(fcg.m_nFundamental - expectedBin), 1.5);
    // The tolerance leaves room for an axis printed with one decimal, which can be 0.05 off.
    EXPECT_NEAR(fcg.ReadMeasureAngle(), std::atof(m_values["QRSAxis"].c_str()), 0.051);
    for (int l = 0; l < 12; ++l)
        EXPECT_LE(fcg.m_nScore[l], 100);

    ASSERT_TRUE(fcg.LoadSpectra());
    fcg.CalcCrossSpectrum();
    EXPECT_EQ(fcg.m_nCoherenceCount, 205);
    for (int k = 1; k < 205; ++k) {
        ASSERT_TRUE(std::isfinite(fcg.m_fLogMag[k])) << k;
        ASSERT_GE(fcg.m_fCoherence[k], 0.0f);
        // Coherence cannot exceed 1 in exact arithmetic; the margin is for float rounding.
        ASSERT_LE(fcg.m_fCoherence[k], 1.0001f);
    }
    EXPECT_GT(fcg.m_fImpulseMax, 0.0f);
    EXPECT_TRUE(fcg.WriteFindings());
    EXPECT_GE(std::filesystem::file_size(m_paths.fcgDiag), 208u);
    CSystemSettingStore::SetFcgCondition = saved;
}

TEST_P(RealCase, HfeTableFollowsTheBeatFile)
{
    const int beats = static_cast<int>(std::filesystem::file_size(m_paths.beats[kWilsonLeads]) / BeatRecord::kSize);
    ASSERT_GT(beats, 3);
    CCalcHFE hfe(12, {}, m_paths);
    HfeHeader header;
    HfeCounters counters;
    std::vector<int32_t> counts;
    std::vector<uint8_t> marks;
    std::string text;
    ASSERT_EQ(hfe.LoadResult(&header, &counters, &counts, &marks, &text), 1);
    EXPECT_EQ(marks.size(), static_cast<size_t>(beats) * 12);
    // 36 bytes of header and counters, 156 of counts (3 kinds x 13 columns x 4 bytes), then one
    // mark byte per beat and lead: 10 beats make 312.
    EXPECT_EQ(std::filesystem::file_size(m_paths.hfe), 192u + static_cast<uintmax_t>(beats) * 12);

    // The review removes beat 1 from its files, then mirrors it here.
    marks[2 * 12 + 3] = HFE_MARK_SLURRING;
    // The counts are derived from the marks, so they are rebuilt after the change and before both
    // tables are stored.
    ASSERT_EQ(CountHfeMarks(counts, marks, 12, beats), 1);
    ASSERT_EQ(hfe.SaveResult(header, 2, 1, counts, marks), 1);
    std::vector<uint8_t> beatFile = testfiles::ReadBytes(m_paths.beats[kWilsonLeads]);
    beatFile.erase(beatFile.begin() + BeatRecord::kSize, beatFile.begin() + 2 * BeatRecord::kSize);
    testfiles::WriteBytes(m_paths.beats[kWilsonLeads], beatFile);
    // EditBeat compares the stored rows with the summary's beat count. An old summary would still
    // equal the rows and the removal would be refused; without one, it is rebuilt from the
    // shortened beat file.
    std::filesystem::remove(m_paths.summary[kWilsonLeads]);
    ASSERT_EQ(hfe.EditBeat(1, 0), 1);

    FreeResultBuffers(&counts, &marks);
    ASSERT_EQ(hfe.LoadResult(&header, &counters, &counts, &marks, &text), 1);
    EXPECT_EQ(marks.size(), static_cast<size_t>(beats - 1) * 12);
    // Old row 2 has moved up to row 1, and the cursor stored as 2 follows its beat to 1.
    EXPECT_EQ(marks[1 * 12 + 3], HFE_MARK_SLURRING);
    EXPECT_EQ(counters.m_nCurrentBeat, 1);
    // Kind 1 is slurring and column 12 the sum over the 12 leads; the one mark survives because it
    // was not on the removed beat.
    EXPECT_EQ(counts[1 * 13 + 12], 1);
}

// Rates near a bin and rates halfway between bins, slow and fast.
INSTANTIATE_TEST_SUITE_P(Recordings, RealCase,
                         ::testing::Values("001", "002", "003", "004", "006", "009", "014", "015", "016", "018", "020",
                                           "021", "024", "027", "028", "029", "031", "035", "037"));

} // namespace
