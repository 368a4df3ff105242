// vlp.kdx, vlp.diag and the RR statistics of the selected beats.
#include "workstation/modules/latepotential/CVlpAnalysis.h"
#include "workstation/modules/latepotential/SaecgRecording.h"
#include "workstation/modules/latepotential/VlpResultFile.h"

#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/core/LittleEndian.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBeatFile(const std::string& path, const std::vector<int>& rr)
{
    std::vector<uint8_t> bytes(rr.size() * BeatRecord::kSize, 0);
    for (size_t i = 0; i < rr.size(); ++i) {
        le::PutI32(bytes.data(), i * BeatRecord::kSize + 16, static_cast<int32_t>(1000 * (i + 1)));
        le::PutI32(bytes.data(), i * BeatRecord::kSize + 448, rr[i]);
    }
    WriteBytes(path, bytes);
}

std::vector<uint8_t> VlpFile(const std::vector<int32_t>& ints)
{
    std::vector<uint8_t> bytes(4 * ints.size());
    for (size_t i = 0; i < ints.size(); ++i)
        le::PutI32(bytes.data(), 4 * i, ints[i]);
    return bytes;
}

class VlpFiles : public ::testing::Test {
protected:
    TempFolder m_folder;
    CasePaths m_paths = MakeCasePaths(m_folder.Path());
};

TEST_F(VlpFiles, ExactLengthRestoresMarksAndFlagsOtherLengthsSelectAfresh)
{
    WriteBeatFile(m_paths.beats[kFrankLeads], {800, 800, 900, 700, 1000});
    const std::vector<uint8_t> whole = VlpFile({1, 200, 150, 260, 190, 330, 0, 1, 0, 1, 1});

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool taken;
        int filter, gain; // read back: the module reopens at the saved band
    };
    std::vector<uint8_t> longer = whole, shorter = whole;
    longer.push_back(0);
    shorter.pop_back();
    const std::vector<uint8_t> fromReport = VlpFile({1, 200, 0, 1, 0, 1, 1}); // 8 + 4n bytes
    const Case cases[] = {{"exact", whole, true, 1, 200},
                          {"one byte more", longer, false, 0, 100},
                          {"one byte less", shorter, false, 0, 100},
                          {"8 + 4n bytes: band and scale only", fromReport, false, 1, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(m_paths.vlp, c.bytes);
        CVlpAnalysis vlp(3, m_paths);
        EXPECT_EQ(vlp.m_nBeatCount, 5);
        EXPECT_EQ(vlp.LoadSelection(), c.taken);
        if (c.taken) {
            EXPECT_EQ(vlp.m_nQrsOn, 150);
            EXPECT_EQ(vlp.m_nQrsOff, 260);
            EXPECT_EQ(vlp.m_nFQrsOn, 190);
            EXPECT_EQ(vlp.m_nFQrsOff, 330);
            EXPECT_EQ(vlp.m_beatFlags, (std::vector<int> {0, 1, 0, 1, 1}));
        } else {
            EXPECT_EQ(vlp.m_nQrsOn, 0);
            EXPECT_EQ(vlp.m_nFQrsOff, 0);
            EXPECT_EQ(vlp.m_beatFlags, (std::vector<int> {1, 1, 1, 0, 0}));
        }
        EXPECT_EQ(vlp.m_nFilter, c.filter);
        EXPECT_EQ(vlp.m_nGain, c.gain);
    }
}

TEST_F(VlpFiles, MarksOutsideTheWindowAreDerivedAfresh)
{
    WriteBeatFile(m_paths.beats[kFrankLeads], {800, 800});
    WriteBytes(m_paths.vlp, VlpFile({0, 100, 150, 600, -1, 330, 1, 1}));
    CVlpAnalysis vlp(3, m_paths);
    ASSERT_TRUE(vlp.LoadSelection());
    EXPECT_EQ(vlp.m_nQrsOn, 0);
    EXPECT_EQ(vlp.m_nQrsOff, 0);
    EXPECT_EQ(vlp.m_nFQrsOn, 0);
    EXPECT_EQ(vlp.m_nFQrsOff, 0);
}

TEST_F(VlpFiles, SaveWritesShownMarksAndFlagsAndReadsBack)
{
    WriteBeatFile(m_paths.beats[kFrankLeads], {800, 800, 900});
    CVlpAnalysis vlp(3, m_paths);
    vlp.LoadSelection();
    vlp.m_nFilter = CVlpAnalysis::kFilter40Hz;
    vlp.m_nShowQrsOn = 151;
    vlp.m_nShowQrsOff = 252;
    vlp.m_nShowFQrsOn = 193;
    vlp.m_nShowFQrsOff = 344;
    vlp.m_beatFlags = {1, 0, 1};
    ASSERT_TRUE(vlp.SaveVlpFile(200));
    EXPECT_EQ(vlp.m_nQrsOn, 151);
    EXPECT_EQ(vlp.m_nFQrsOff, 344);
    EXPECT_EQ(ReadBytes(m_paths.vlp), VlpFile({1, 200, 151, 252, 193, 344, 1, 0, 1}));

    CVlpAnalysis again(3, m_paths);
    ASSERT_TRUE(again.LoadSelection());
    EXPECT_EQ(again.m_nFQrsOn, 193);
    EXPECT_EQ(again.m_beatFlags, (std::vector<int> {1, 0, 1}));
}

TEST_F(VlpFiles, MissingBeatFileGivesNoBeatsAndAnEmptyRecordTail)
{
    CVlpAnalysis vlp(3, m_paths);
    EXPECT_EQ(vlp.m_nBeatCount, 0);
    EXPECT_FALSE(vlp.LoadSelection());
    EXPECT_TRUE(vlp.m_beatFlags.empty());
    vlp.RunAnalysis();
    for (double m : vlp.m_dFiltMag)
        ASSERT_EQ(m, 0.0);
    EXPECT_GE(vlp.m_nLas40, 0);
    ASSERT_TRUE(vlp.SaveVlpFile(100));
    EXPECT_EQ(ReadBytes(m_paths.vlp).size(), 24u);
}

TEST_F(VlpFiles, ConclusionTextIsKeptByteForByte)
{
    const std::string diag = m_folder.Path() + "/vlp.diag";
    CVlpAnalysis vlp(3, m_paths);
    vlp.m_strDiagnosis = "kept";
    EXPECT_FALSE(vlp.LoadDiagnosis());
    WriteBytes(diag, {});
    EXPECT_FALSE(vlp.LoadDiagnosis());
    EXPECT_EQ(vlp.m_strDiagnosis, "kept");

    vlp.m_strDiagnosis = "Late potentials:\r\nLAS40 42 ms\n";
    ASSERT_TRUE(vlp.SaveDiagnosis());
    CVlpAnalysis again(3, m_paths);
    ASSERT_TRUE(again.LoadDiagnosis());
    EXPECT_EQ(again.m_strDiagnosis, "Late potentials:\r\nLAS40 42 ms\n");
}

// Closing used to write the conclusion whatever it held, so an opening that
// never read it (or a re-analysis that emptied it) truncated vlp.diag.
TEST_F(VlpFiles, ClosingKeepsAConclusionItDidNotChange)
{
    const std::string diag = m_folder.Path() + "/vlp.diag";
    WriteBytes(diag, {'t', 'y', 'p', 'e', 'd'});

    CVlpAnalysis unread(3, m_paths); // text never loaded: empty
    EXPECT_TRUE(unread.SaveDiagnosis());
    EXPECT_EQ(ReadBytes(diag), (std::vector<uint8_t> {'t', 'y', 'p', 'e', 'd'}));

    CVlpAnalysis open(3, m_paths);
    ASSERT_TRUE(open.LoadDiagnosis());
    WriteBytes(m_paths.beats[kFrankLeads], {});
    open.Reanalyse();
    EXPECT_EQ(open.m_strDiagnosis, "typed");
    EXPECT_TRUE(open.SaveDiagnosis());
    EXPECT_EQ(ReadBytes(diag), (std::vector<uint8_t> {'t', 'y', 'p', 'e', 'd'}));

    // A conclusion the user emptied is written empty.
    open.m_strDiagnosis.clear();
    ASSERT_TRUE(open.SaveDiagnosis());
    EXPECT_TRUE(ReadBytes(diag).empty());
}

// Closing wrote vlp.diag and vlp.kdx one after the other: a failure between
// them left the new conclusion beside the old beat choice. A write of
// vlp.kdx that fails (a file size limit lets the conclusion through, not the
// choice) leaves both as they were.
TEST_F(VlpFiles, ConclusionAndChoiceGoInPlaceTogether)
{
    WriteBeatFile(m_paths.beats[kFrankLeads], std::vector<int>(40, 800));
    const std::string diag = m_folder.Path() + "/vlp.diag";
    WriteBytes(diag, {'o', 'l', 'd'});
    const std::vector<uint8_t> choice = VlpFile({0, 100, 0, 0, 0, 0});
    WriteBytes(m_paths.vlp, choice);
    constexpr rlim_t kLimit = 100; // above the conclusion and the stage's owner tag, below vlp.kdx
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {kLimit, kLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(3);
        CVlpAnalysis vlp(3, m_paths);
        vlp.LoadSelection();
        vlp.m_strDiagnosis = "new text";
        ::_exit(vlp.SaveConclusionAndChoice(true) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadBytes(diag), (std::vector<uint8_t> {'o', 'l', 'd'}));
    EXPECT_EQ(ReadBytes(m_paths.vlp), choice);

    // Without the limit both are written.
    CVlpAnalysis vlp(3, m_paths);
    vlp.LoadSelection();
    vlp.m_strDiagnosis = "new text";
    ASSERT_TRUE(vlp.SaveConclusionAndChoice(true));
    EXPECT_EQ(ReadBytes(diag), (std::vector<uint8_t> {'n', 'e', 'w', ' ', 't', 'e', 'x', 't'}));
    EXPECT_EQ(ReadBytes(m_paths.vlp).size(), 24u + 4 * 40);
}

TEST_F(VlpFiles, RrStatisticsOfTheSelectedBeats)
{
    struct Case {
        const char* what;
        std::vector<int> rr, flags;
        int max, min, mean, count, rejected;
    };
    const Case cases[] = {
        {"three of four", {800, 900, 700, 850}, {1, 0, 1, 1}, 850, 700, 783, 3, 1},
        {"none selected", {800, 900}, {0, 0}, 0, 0, 0, 0, 2},
        {"first sets both limits", {640}, {1}, 640, 640, 640, 1, 0},
        // The first beat has no interval: selected, but no 0 ms minimum.
        {"RR 0 is selected, not timed", {0, 800, 900}, {1, 1, 1}, 900, 800, 850, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBeatFile(m_paths.beats[kFrankLeads], c.rr);
        CVlpAnalysis vlp(3, m_paths);
        int max = -1, min = -1, mean = -1, count = -1, rejected = -1;
        vlp.GetBeatRrStats(m_paths.beats[kFrankLeads], c.flags.data(), &max, &min, &mean, &count, &rejected);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(mean, c.mean);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(rejected, c.rejected);
        // The same of the beats a window read.
        CSaecgRecording recording;
        ASSERT_TRUE(recording.Open(m_paths));
        max = min = mean = count = rejected = -1;
        CVlpAnalysis::GetBeatRrStats(recording.Beats(), c.flags.data(), &max, &min, &mean, &count, &rejected);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(mean, c.mean);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(rejected, c.rejected);
    }
    // A file shorter than a record: every value 0.
    WriteBytes(m_paths.beats[kFrankLeads], std::vector<uint8_t>(503, 1));
    CVlpAnalysis vlp(3, m_paths);
    const int flags[1] = {1};
    int max = -1, min = -1, mean = -1, count = -1, rejected = -1;
    vlp.GetBeatRrStats(m_paths.beats[kFrankLeads], flags, &max, &min, &mean, &count, &rejected);
    EXPECT_EQ(max + min + mean + count + rejected, 0);
}

// The window took its RR statistics from vrs.kdx by path on every change
// of the selection, after its hold had ended: a re-analysis put in place
// meanwhile gave the statistics of its beats beside the first analysis.
TEST_F(VlpFiles, RrStatisticsOfAWindowAreOfTheBeatsItRead)
{
    WriteBeatFile(m_paths.beats[kFrankLeads], {800, 900, 700, 850});
    CSaecgRecording recording;
    ASSERT_TRUE(recording.Open(m_paths));
    // The next analysis takes the file's place.
    std::filesystem::remove(m_paths.beats[kFrankLeads]);
    WriteBeatFile(m_paths.beats[kFrankLeads], {400, 400, 400, 400});
    const int flags[4] = {1, 0, 1, 1};
    int max = -1, min = -1, mean = -1, count = -1, rejected = -1;
    CVlpAnalysis::GetBeatRrStats(recording.Beats(), flags, &max, &min, &mean, &count, &rejected, 4);
    EXPECT_EQ(max, 850);
    EXPECT_EQ(min, 700);
    EXPECT_EQ(mean, 783);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(rejected, 1);
}

void WriteSummary(const std::string& path, int beats)
{
    std::vector<uint8_t> bytes(CaseSummary::kSize, 0);
    CaseSummary summary;
    summary.m_nSeconds = 10;
    summary.m_nBeats = beats;
    summary.m_nMeanHR = 75;
    summary.Encode(bytes.data());
    WriteBytes(path, bytes);
}

// Quick print sized its selection by the summary while the module sizes
// vlp.kdx by vrs.kdx: on a mismatch it overwrote the module's file with
// its short default. Now a page reads either layout for either count and
// writes its default only where no file exists.
TEST_F(VlpFiles, PageSelectionReadsEitherLayoutAndNeverShortensTheFile)
{
    WriteBeatFile(m_paths.beats[kFrankLeads], {800, 800, 900, 700, 1000}); // 5 records; default 1 1 1 0 0
    struct Case {
        const char* what;
        int summaryBeats;
        std::vector<uint8_t> file; // empty: no file
        std::vector<int> flags;
        int filter, gain;
        bool fromFile, written;
    };
    const Case cases[] = {
        {"module's layout",
         5,
         VlpFile({1, 200, 150, 260, 190, 330, 0, 1, 0, 1, 1}),
         {0, 1, 0, 1, 1},
         1,
         200,
         true,
         false},
        {"module's layout, summary counts 4",
         4,
         VlpFile({1, 200, 150, 260, 190, 330, 0, 1, 0, 1, 1}),
         {0, 1, 0, 1, 0},
         1,
         200,
         true,
         false},
        {"page's layout, summary counts 7",
         7,
         VlpFile({0, 100, 1, 0, 1, 0, 1, 1, 1}),
         {1, 0, 1, 0, 1},
         0,
         100,
         true,
         false},
        {"page's layout of 5", 5, VlpFile({3, 100, 0, 0, 1, 1, 1}), {0, 0, 1, 1, 1}, 1, 100, true, false},
        {"other length: kept, default used", 5, VlpFile({1, 200, 1, 1}), {1, 1, 1, 0, 0}, 0, 100, false, false},
        {"no file: default written for the smaller count", 4, {}, {1, 1, 1, 0, 0}, 0, 100, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSummary(m_paths.summary[kFrankLeads], c.summaryBeats);
        std::filesystem::remove(m_paths.vlp);
        if (!c.file.empty())
            WriteBytes(m_paths.vlp, c.file);
        const VlpPageSelection s = LoadVlpPageSelection(m_paths, true);
        EXPECT_EQ(s.flags, c.flags);
        EXPECT_EQ(s.filter, c.filter);
        EXPECT_EQ(s.gain, c.gain);
        EXPECT_EQ(s.fromFile, c.fromFile);
        EXPECT_EQ(s.wroteDefault, c.written);
        if (c.file.empty())
            EXPECT_EQ(ReadBytes(m_paths.vlp), VlpFile({0, 100, 1, 1, 1, 0}));
        else
            EXPECT_EQ(ReadBytes(m_paths.vlp), c.file);
    }
}

// A re-analysis rewrote vlp.kdx in the page's layout, so the module lost
// its band, scale and marks; the writer keeps them and only chooses the
// beats afresh. The conclusion is never touched.
TEST_F(VlpFiles, RefreshAfterReanalysisKeepsBandScaleMarksAndConclusion)
{
    const std::string diag = m_folder.Path() + "/vlp.diag";
    WriteBytes(diag, {'k', 'e', 'p', 't'});
    WriteBeatFile(m_paths.beats[kFrankLeads], {0, 800, 800, 900}); // the new beats
    struct Case {
        const char* what;
        std::vector<uint8_t> before; // empty: no file
        std::vector<uint8_t> after;
    };
    const Case cases[] = {
        {"module's layout of 2 old beats", VlpFile({1, 200, 150, 260, 190, 330, 1, 0}),
         VlpFile({1, 200, 150, 260, 190, 330, 0, 1, 1, 1})},
        {"page's layout", VlpFile({1, 200, 1, 1, 1}), VlpFile({1, 200, 0, 1, 1, 1})},
        {"page's layout opening with 0 flags", VlpFile({0, 100, 0, 0, 0, 0, 1}), VlpFile({0, 100, 0, 1, 1, 1})},
        {"module's layout without marks", VlpFile({1, 100, 0, 0, 0, 0, 1, 1}), VlpFile({1, 100, 0, 1, 1, 1})},
        {"no file", {}, VlpFile({0, 100, 0, 1, 1, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_paths.vlp);
        if (!c.before.empty())
            WriteBytes(m_paths.vlp, c.before);
        ASSERT_TRUE(WriteVlpAfterReanalysis(m_paths, 4, m_paths.vlp));
        EXPECT_EQ(ReadBytes(m_paths.vlp), c.after);
        EXPECT_EQ(ReadBytes(diag), (std::vector<uint8_t> {'k', 'e', 'p', 't'}));
    }
    // The module reopens at the kept band and marks.
    WriteBytes(m_paths.vlp, VlpFile({1, 200, 150, 260, 190, 330, 1, 0}));
    ASSERT_TRUE(WriteVlpAfterReanalysis(m_paths, 4, m_paths.vlp));
    CVlpAnalysis vlp(3, m_paths);
    ASSERT_TRUE(vlp.LoadSelection());
    EXPECT_EQ(vlp.m_nFilter, CVlpAnalysis::kFilter40Hz);
    EXPECT_EQ(vlp.m_nFQrsOff, 330);
    EXPECT_EQ(vlp.m_beatFlags, (std::vector<int> {0, 1, 1, 1}));
}

// The strip reads the columns it shows (the sample at every 20th frame),
// not the whole recording.
TEST_F(VlpFiles, RecordingStripReadsTheVisibleColumns)
{
    std::vector<uint8_t> samples(3000 * 6);
    for (int i = 0; i < 3000; ++i)
        for (int k = 0; k < 3; ++k)
            le::PutI16(samples.data(), static_cast<size_t>(i) * 6 + 2 * k, static_cast<int16_t>(10 * i + k));
    WriteBytes(m_paths.filtered[kFrankLeads], samples);
    WriteBeatFile(m_paths.beats[kFrankLeads], {0, 1000, 1000}); // at 1000, 2000, 3000

    CSaecgRecording rec;
    ASSERT_TRUE(rec.Open(m_paths));
    EXPECT_EQ(rec.ColumnCount(), 150);
    EXPECT_EQ(rec.MeanRr(), 1000);
    std::vector<int16_t> out;
    ASSERT_EQ(rec.ReadColumns(10, 3, out), 3);
    EXPECT_EQ(out, (std::vector<int16_t> {2000, 2001, 2002, 2200, 2201, 2202, 2400, 2401, 2402}));
    EXPECT_EQ(rec.ReadColumns(148, 10, out), 2); // only the columns that exist
    EXPECT_EQ(out[3], 10 * 2980);
    EXPECT_EQ(rec.ReadColumns(150, 1, out), 0);
    EXPECT_EQ(rec.ReadColumns(-1, 1, out), 0);

    // Boxes change at the midpoints between beats: columns 75 and 125.
    const std::pair<int64_t, int> boxes[] = {{0, 0}, {74, 0}, {75, 1}, {124, 1}, {125, 2}, {149, 2}, {-1, -1}};
    for (const auto& [column, beat] : boxes)
        EXPECT_EQ(rec.BeatAtColumn(column), beat) << column;
    EXPECT_EQ(rec.ColumnOfBeat(1), 100);
    EXPECT_EQ(rec.ColumnOfBeat(3), -1);
    EXPECT_EQ(rec.AutoSelect(2, 30), (std::vector<int> {0, 1, 1}));
}

// A re-analysis put in place while the window is open replaces the analysis
// copy; the strip keeps drawing the samples of the beats it read.
TEST_F(VlpFiles, RecordingStripKeepsTheAnalysisCopyItOpened)
{
    WriteBytes(m_paths.filtered[kFrankLeads], std::vector<uint8_t>(3000 * 6, 0x01)); // every sample 257
    WriteBeatFile(m_paths.beats[kFrankLeads], {0, 1000, 1000});
    CSaecgRecording rec;
    ASSERT_TRUE(rec.Open(m_paths));

    const std::string replacement = m_paths.filtered[kFrankLeads] + ".new";
    WriteBytes(replacement, std::vector<uint8_t>(1000 * 6, 0x02));
    std::filesystem::rename(replacement, m_paths.filtered[kFrankLeads]);

    std::vector<int16_t> out;
    ASSERT_EQ(rec.ReadColumns(100, 2, out), 2); // past the new copy's end
    EXPECT_EQ(out, std::vector<int16_t>(6, 257));
}

} // namespace
