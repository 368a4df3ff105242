// The ST-level module's data read from beat records whose levels and wave
// points the test put there, and stle.kdx.
#include "platform/AtomicFile.h"
#include "workstation/casestore/tests/support/CaseExchangeProbe.h"
#include "workstation/modules/repolarisation/RepolarisationCaseResults.h"
#include "workstation/modules/repolarisation/StLevels.h"
#include "workstation/modules/repolarisation/tests/CaseFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>

using namespace repol_test;

namespace {

constexpr int kLeads = 12;

// Beat b, lead k: ST level 10 b - 7 k µV (negative for most leads of the
// first beats), R at 1000 + 800 b.
std::vector<BeatRecord> Beats(int count)
{
    std::vector<BeatRecord> records(static_cast<size_t>(count));
    for (int b = 0; b < count; ++b) {
        BeatRecord& r = records[static_cast<size_t>(b)];
        for (int k = 0; k < kLeads; ++k) {
            r.m_sST60[k] = static_cast<int16_t>(10 * b - 7 * k);
            BeatLeadItem& item = r.m_items[k];
            item.m_nRPos = 1000 + 800 * b;
            item.m_sPOn = -200;
            item.m_sQrsOn = -50;
            item.m_sQrsOff = 40;
            item.m_sTOff = 300;
        }
    }
    return records;
}

} // namespace

TEST(StLevels, LevelsPerLeadAndBeatComeFromTheBeatRecords)
{
    CaseFolder c;
    WriteRecords(c.paths.beats[kWilsonLeads], Beats(2000));
    // Wider than the 1,500 records the trend's page buffer used to hold.
    const StLevelPage page = ReadStLevels(c.paths.beats[kWilsonLeads], kLeads, 100, 1800);
    ASSERT_EQ(page.beats, 1800);
    ASSERT_EQ(page.levels.size(), 1800u * kLeads);
    for (int b : {0, 1, 1499, 1500, 1799})
        for (int k = 0; k < kLeads; ++k)
            EXPECT_EQ(page.levels[static_cast<size_t>(b) * kLeads + k], 10 * (100 + b) - 7 * k) << b << " " << k;
    // Past the end: as many as there are.
    EXPECT_EQ(ReadStLevels(c.paths.beats[kWilsonLeads], kLeads, 1990, 50).beats, 10);
    EXPECT_EQ(ReadStLevels(c.paths.beats[kWilsonLeads], kLeads, 2000, 50).beats, 0);
    EXPECT_EQ(CountBeatRecords(c.paths.beats[kWilsonLeads]), 2000);
}

TEST(StLevels, PagesFollowTheTrendWidth)
{
    struct Case {
        int beats, width, perPage, pages;
    };
    for (const Case& t : {Case {1700, 801, 800, 3}, Case {1600, 801, 800, 2}, Case {5000, 2001, 2000, 3},
                          Case {0, 801, 800, 0}, Case {10, 1, 1, 10}}) {
        const StTrendPaging p = PageStTrend(t.beats, t.width);
        EXPECT_EQ(p.beatsPerPage, t.perPage) << t.width;
        EXPECT_EQ(p.pages, t.pages) << t.beats;
    }
    EXPECT_EQ(ClassifyStLevel(100), StBarKind::Raised);
    EXPECT_EQ(ClassifyStLevel(99), StBarKind::Level);
    EXPECT_EQ(ClassifyStLevel(-100), StBarKind::Level);
    EXPECT_EQ(ClassifyStLevel(-101), StBarKind::Depressed);
}

// Every beat box used the averaged beat's wave points, so a beat whose own
// QRS lay elsewhere was cut and measured at the wrong places.
TEST(StLevels, BeatBoxesUseTheBeatsOwnWavePoints)
{
    CaseFolder c;
    std::vector<BeatRecord> records = Beats(3);
    BeatLeadItem& own = records[1].m_items[4];
    own.m_sPOn = -150;
    own.m_sQrsOn = -30;
    own.m_sQrsOff = 70;
    own.m_sTOff = 420;
    WriteRecords(c.paths.beats[kWilsonLeads], records);
    // Lead 4's sample s is 2000 + s / 10; the pace marks run 1109 samples
    // later (the analysis copy is shorter than the raw file).
    std::vector<int16_t> samples(4000 * kLeads, 2048);
    for (int s = 0; s < 4000; ++s)
        samples[static_cast<size_t>(s) * kLeads + 4] = static_cast<int16_t>(2000 + s / 10);
    testfiles::WriteSamples(c.paths.filtered[kWilsonLeads], samples);
    testfiles::WriteBytes(c.paths.raw[kWilsonLeads], std::vector<uint8_t>(5109 * 2 * kLeads, 0));
    std::vector<uint8_t> pace(6000, 0);
    pace[1800 - 150 + 5 + 1109] = 1;
    testfiles::WriteBytes(c.paths.pace[kWilsonLeads], pace);

    const StBeatBox box = LoadStBeatBox(c.paths, kLeads, 1, 4);
    ASSERT_TRUE(box.ok);
    EXPECT_EQ(box.level_uV, 10 - 28);
    EXPECT_EQ(box.position, 1800);
    // P onset 1650 to T end + 20 = 2240: 590 samples.
    ASSERT_EQ(box.samples.size(), 590u);
    EXPECT_EQ(box.samples[0], 2000 + 165);
    EXPECT_EQ(box.jPoint, 1870 - 1650);
    EXPECT_EQ(box.stPoint, 1930 - 1650);
    EXPECT_EQ(box.baselineTick, 1770 - 20 - 1650);
    // Samples 4 to 6 before QRS onset (1764 ... 1766): 2176 each.
    EXPECT_EQ(box.baseline, 2176);
    ASSERT_EQ(box.pace.size(), 590u);
    EXPECT_EQ(box.pace[5], 1);
    EXPECT_EQ(std::count(box.pace.begin(), box.pace.end(), 1), 1);

    // Another lead of the same beat keeps the shared points.
    const StBeatBox other = LoadStBeatBox(c.paths, kLeads, 1, 0);
    ASSERT_TRUE(other.ok);
    EXPECT_EQ(other.samples.size(), 520u);
    EXPECT_EQ(other.jPoint, 240);

    EXPECT_FALSE(LoadStBeatBox(c.paths, kLeads, 3, 0).ok);
    EXPECT_FALSE(LoadStBeatBox(c.paths, kLeads, 0, kLeads).ok);
}

// The window read the beat records and samples by path on every page and
// paint, after its hold had ended: a re-analysis put in place meanwhile was
// drawn beside the beat count of the first. What a window opened stays
// what it reads.
TEST(StLevels, AWindowsTrendAndBoxesAreOfTheFilesItOpened)
{
    CaseFolder c;
    WriteRecords(c.paths.beats[kWilsonLeads], Beats(3));
    std::vector<int16_t> samples(4000 * kLeads, 2048);
    for (int s = 0; s < 4000; ++s)
        samples[static_cast<size_t>(s) * kLeads + 4] = static_cast<int16_t>(2000 + s / 10);
    testfiles::WriteSamples(c.paths.filtered[kWilsonLeads], samples);
    CCaseFileSet files;
    ASSERT_TRUE(files.Open({c.paths.beats[kWilsonLeads], c.paths.filtered[kWilsonLeads], c.paths.pace[kWilsonLeads],
                            c.paths.raw[kWilsonLeads]}));

    // The next analysis: other levels, flat samples.
    CStagedCaseFolder stage;
    ASSERT_TRUE(stage.Begin(c.folder.Path(), kAnalysisStageKind));
    const CasePaths next = stage.Paths();
    std::vector<BeatRecord> records = Beats(3);
    for (BeatRecord& r : records)
        for (int k = 0; k < kLeads; ++k)
            r.m_sST60[k] = 500;
    std::filesystem::remove(next.beats[kWilsonLeads]);
    WriteRecords(next.beats[kWilsonLeads], records);
    std::filesystem::remove(next.filtered[kWilsonLeads]);
    testfiles::WriteSamples(next.filtered[kWilsonLeads], std::vector<int16_t>(4000 * kLeads, 2048));
    std::string error;
    ASSERT_TRUE(stage.Commit(&error)) << error;

    const StLevelPage page = ReadStLevels(files, c.paths.beats[kWilsonLeads], kLeads, 0, 3);
    ASSERT_EQ(page.beats, 3);
    EXPECT_EQ(page.levels[2 * kLeads + 4], 20 - 28);
    const StBeatBox box = LoadStBeatBox(files, c.paths, kLeads, 1, 4);
    ASSERT_TRUE(box.ok);
    EXPECT_EQ(box.level_uV, 10 - 28);
    ASSERT_EQ(box.samples.size(), 520u); // P onset 1600 to T end + 20 = 2120
    EXPECT_EQ(box.samples[0], 2000 + 160);
    // By path, the case now holds the next analysis.
    EXPECT_EQ(ReadStLevels(c.paths.beats[kWilsonLeads], kLeads, 0, 3).levels[2 * kLeads + 4], 500);
    EXPECT_EQ(LoadStBeatBox(c.paths, kLeads, 1, 4).samples[0], 2048);
}

// A re-analysis wrote 4 zero bytes over stle.kdx: the typed conclusion went.
TEST(StLevels, ResultFileKeepsTheConclusion)
{
    CaseFolder c;
    StleResult result;
    EXPECT_FALSE(ReadStleResult(c.paths.stle, result));
    ASSERT_TRUE(ResetStleSelection(c.paths.stle));
    EXPECT_EQ(testfiles::ReadBytes(c.paths.stle), std::vector<uint8_t>(4, 0));

    ASSERT_TRUE(WriteStleResult(c.paths.stle, {7, std::string(1000, 's')}));
    EXPECT_EQ(std::filesystem::file_size(c.paths.stle), 1004u);
    ASSERT_TRUE(ResetStleSelection(c.paths.stle));
    ASSERT_TRUE(ReadStleResult(c.paths.stle, result));
    EXPECT_EQ(result.selectedBeat, 0);
    EXPECT_EQ(result.text, std::string(1000, 's'));
}

TEST(StLevels, CaseResultsOfTheSelectedBeat)
{
    CaseFolder c;
    WriteRecords(c.paths.beats[kWilsonLeads], Beats(5));
    ASSERT_TRUE(WriteStleResult(c.paths.stle, {3, "x"}));
    std::map<std::string, std::string> values;
    for (const auto& [name, value] : StleCaseResults(MakeCasePaths(c.folder.Path()), kLeads))
        values[name] = value;
    EXPECT_EQ(values.at("beats"), "5");
    EXPECT_EQ(values.at("selected_beat"), "3");
    EXPECT_EQ(values.at("ST_I_uV"), "30");
    EXPECT_EQ(values.at("ST_V6_uV"), "-47");
    EXPECT_EQ(values.at("ST_mean_I_uV"), "20.0");
    EXPECT_EQ(values.at("ST_mean_aVR_uV"), "-1.0");
    // A stored beat past the end is brought inside.
    ASSERT_TRUE(WriteStleResult(c.paths.stle, {99, ""}));
    EXPECT_EQ(StleCaseResults(MakeCasePaths(c.folder.Path()), kLeads)[1].second, "4");
}

// The window wrote stle.kdx straight into the case folder while a report
// read it.
TEST(StLevels, SaveWaitsForTheReadersAndLandsInTheCaseFolder)
{
    CaseFolder c;
    WriteRecords(c.paths.beats[kWilsonLeads], Beats(5));
    ASSERT_TRUE(WriteStleResult(c.paths.stle, {1, "as the report read it"}));
    StleResult seen;
    std::string why;
    bool saved = false;
    const bool waited = WriteWaitsForReaders(
        c.folder.Path(),
        [&] {
            saved = SaveStleResult(c.paths, {3, "ST depression V5"}, &why);
        },
        [&] { ReadStleResult(c.paths.stle, seen); });
    EXPECT_TRUE(waited) << "the save wrote into the folder while it was read";
    EXPECT_EQ(seen.selectedBeat, 1);
    EXPECT_EQ(seen.text, "as the report read it");
    ASSERT_TRUE(saved) << why;
    // Index 3 and the text, nothing else.
    const std::vector<uint8_t> expected {3,   0,   0,   0,   'S', 'T', ' ', 'd', 'e', 'p',
                                         'r', 'e', 's', 's', 'i', 'o', 'n', ' ', 'V', '5'};
    EXPECT_EQ(testfiles::ReadBytes(c.paths.stle), expected);
}

TEST(StLevels, SaveToAFolderThatIsGoneSaysWhy)
{
    CaseFolder c;
    const CasePaths gone = MakeCasePaths(c.folder.Path() + "/0000002");
    std::string why;
    EXPECT_FALSE(SaveStleResult(gone, {3, "text"}, &why));
    EXPECT_NE(why.find(c.folder.Path() + "/0000002"), std::string::npos) << why;
    EXPECT_FALSE(std::filesystem::exists(gone.stle));
}

// Damaged stle.kdx: an index no case has, and bytes behind the conclusion.
// Only the fields are read: the index held to the case's beats, the text up
// to its first NUL and never more than kStleTextLimit bytes.
TEST(StLevels, DamagedResultFileGivesOnlyItsFields)
{
    CaseFolder c;
    WriteRecords(c.paths.beats[kWilsonLeads], Beats(5));
    const auto write = [&](int32_t beat, const std::string& tail) {
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &beat, 4); // little endian on the test machines
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        testfiles::WriteBytes(c.paths.stle, bytes);
    };
    const std::string junk(size_t {1} << 20, '\x9c');
    const struct {
        int32_t beat;
        std::string tail;
        int selected;
        std::string text;
    } cases[] = {
        {INT32_MIN, "Old inferior MI", 0, "Old inferior MI"},
        {INT32_MAX, "", 4, ""},
        {-1, "ST depression V5", 0, "ST depression V5"},
        {2, std::string("ST depression V5") + '\0' + junk, 2, "ST depression V5"},
        {3, "ST elevation " + junk, 3, ("ST elevation " + junk).substr(0, kStleTextLimit)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.beat);
        write(k.beat, k.tail);
        StleResult result;
        EXPECT_EQ(ReadCaseStleResult(c.paths, result), 5);
        EXPECT_EQ(result.selectedBeat, k.selected);
        EXPECT_EQ(result.text, k.text);
        std::map<std::string, std::string> values;
        for (const auto& [name, value] : StleCaseResults(MakeCasePaths(c.folder.Path()), kLeads))
            values[name] = value;
        EXPECT_EQ(values.at("selected_beat"), std::to_string(k.selected));
    }
}
