// hrv.kdx and hrt.kdx as the batch reanalysis and the report pages write
// and read them.
#include "workstation/analysis/LittleEndian.h"
#include "workstation/modules/variability/HrtResultFile.h"
#include "workstation/modules/variability/HrvResultFile.h"
#include "workstation/modules/variability/tests/support/BeatFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using beatfiles::Beat;
using beatfiles::BeatsFromIntervals;
using beatfiles::Case;

namespace {

// 1000 beats with 400 distinct RR values and 300 distinct differences: a
// widening zigzag, a climb by 1 ms, then a flat run.
std::vector<int> ThousandBeatIntervals()
{
    // The steps +1, -2, +3 ... +299 give 1001, 999, 1002, 998 and so on up to 1150 and down to
    // 851. That makes 300 distinct values, the starting 1000 included, and 299 distinct
    // differences.
    std::vector<int> rr {1000};
    for (int j = 0; j < 299; ++j)
        rr.push_back(rr.back() + (j % 2 == 0 ? j + 1 : -(j + 1)));
    // The climb adds the 100 new values 1151..1250, which makes 400. Its difference of 1 is
    // already there from the first zigzag step.
    while (rr.size() < 400)
        rr.push_back(rr.back() + 1);
    // Repeating 1250 adds no new value but one new difference, 0, the 300th. 999 intervals belong
    // to 1000 beats.
    while (rr.size() < 999)
        rr.push_back(rr.back());
    return rr;
}

int32_t Word(const std::vector<uint8_t>& bytes, size_t index)
{
    // The index counts 32-bit words, so word 5 starts at byte 20.
    return le::GetI32(bytes.data(), 4 * index);
}

} // namespace

TEST(HrvFile, HeaderPlacesEverySectionAndWordZeroIsTheLength)
{
    Case c;
    const std::vector<int> intervals = ThousandBeatIntervals();
    c.Write(BeatsFromIntervals(intervals));
    ASSERT_TRUE(MakeHrvFile(12, "", c.paths));

    const std::vector<uint8_t> bytes = beatfiles::ReadBytes(c.paths.hrv);
    ASSERT_EQ(bytes.size(), 13042u);
    // After the length come six pairs of offset and byte size: 15 doubles (120), 819 spectrum
    // values of 4 bytes (3276), 999 RR values and 998 differences of 2 bytes, then 400 and 300
    // histogram pairs of 8 bytes. The sections follow the 52-byte header without gaps, so each
    // offset is the previous offset plus its size; the last one ends at 10642 + 2400 = 13042.
    const int32_t expected[13] = {13042, 52, 120, 172, 3276, 3448, 1998, 5446, 1996, 7442, 3200, 10642, 2400};
    for (size_t i = 0; i < 13; ++i)
        EXPECT_EQ(Word(bytes, i), expected[i]) << i;
    // The sections hold what they say: the first RR value, the first
    // difference, the first histogram pair.
    EXPECT_EQ(le::GetI16(bytes.data(), 3448), intervals[0]);
    EXPECT_EQ(le::GetI16(bytes.data(), 5446), intervals[1] - intervals[0]);
    EXPECT_EQ(le::GetI32(bytes.data(), 7442), 851); // the smallest RR
    // Each histogram pair is a value followed by its count. The zigzag touches 851 just once, on
    // its last downward step.
    EXPECT_EQ(le::GetI32(bytes.data(), 7446), 1);

    HrvFileContents contents;
    ASSERT_EQ(ReadHrvFile(c.paths.hrv, contents), HrvFileState::Ok);
    EXPECT_EQ(contents.rr.size(), 999u);
    EXPECT_EQ(contents.rrHistogram.size(), 400u);
    EXPECT_EQ(contents.diffHistogram.size(), 300u);
    EXPECT_EQ(contents.spectrum.size(), 819u);
    EXPECT_TRUE(contents.conclusion.empty());
}

TEST(HrvFile, ConclusionFollowsTheLastSection)
{
    Case c;
    c.Write(BeatsFromIntervals({800, 850, 900}));
    CCalcHRV calc(12, c.paths);
    calc.Calculate();
    const std::string text = "Normal variability.\r\nNo further finding.";
    ASSERT_TRUE(WriteHrvFile(calc, c.paths.hrv, text));

    const std::vector<uint8_t> bytes = beatfiles::ReadBytes(c.paths.hrv);
    EXPECT_EQ(Word(bytes, 0), static_cast<int32_t>(bytes.size()));
    // Offset plus size of the last section is where the text begins. The sum leaves no room for a
    // terminator or padding: the text runs to the end of the file.
    EXPECT_EQ(static_cast<size_t>(Word(bytes, 11) + Word(bytes, 12)) + text.size(), bytes.size());
    HrvFileContents contents;
    ASSERT_EQ(ReadHrvFile(c.paths.hrv, contents), HrvFileState::Ok);
    EXPECT_EQ(contents.conclusion, text);
    EXPECT_EQ(contents.rr, (std::vector<int16_t> {800, 850, 900}));
    double params[15];
    calc.GetParams(params);
    // Exact equality is right here, since the parameters are stored as full 8-byte doubles and
    // lose nothing on the way.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(contents.params[i], params[i]) << i;
}

TEST(HrvFile, StaleOrDamagedFilesAreToldApart)
{
    Case c;
    c.Write(BeatsFromIntervals({800, 850, 900, 870}));
    ASSERT_TRUE(MakeHrvFile(12, "", c.paths));
    const std::vector<uint8_t> good = beatfiles::ReadBytes(c.paths.hrv);

    // Each row damages a fresh copy of the good file in one way. A word of 13 is one past the last
    // header index and patches nothing; a negative cut appends bytes instead of removing them. The
    // last row leaves 40 bytes, fewer than the 52 of the header.
    const struct {
        const char* name;
        size_t word; // header word set to value, or none when 13
        int32_t value;
        long cut; // bytes removed at the end
    } table[] = {
        {"length in word 0 differs", 0, 99, 0},
        {"text appended by hand", 13, 0, -3},
        {"cut short", 13, 0, 10},
        {"RR section past the end", 6, 100000, 0},
        {"negative size", 8, -2, 0},
        {"offsets out of order", 5, 3000, 0},
        {"odd size of 16-bit values", 6, 7, 0},
        {"header only", 13, 0, static_cast<long>(good.size()) - 40},
    };
    for (const auto& row : table) {
        std::vector<uint8_t> bytes = good;
        // Patching a word keeps the file size, so in every such row but the first, word 0 still
        // agrees with it. Those rows fail only if the reader checks the section offsets and sizes
        // themselves.
        if (row.word < 13)
            le::PutI32(bytes.data(), 4 * row.word, row.value);
        if (row.cut > 0)
            bytes.resize(bytes.size() - static_cast<size_t>(row.cut));
        if (row.cut < 0)
            bytes.insert(bytes.end(), static_cast<size_t>(-row.cut), 'x');
        beatfiles::WriteBytes(c.paths.hrv, bytes);
        HrvFileContents contents;
        EXPECT_EQ(ReadHrvFile(c.paths.hrv, contents), HrvFileState::Stale) << row.name;
    }
    // Missing is reserved for a file that is not there; anything present but unusable must read as
    // Stale.
    std::filesystem::remove(c.paths.hrv);
    HrvFileContents contents;
    EXPECT_EQ(ReadHrvFile(c.paths.hrv, contents), HrvFileState::Missing);
}

TEST(HrvFile, ReportPagesMakeAMissingOrStaleFileAgain)
{
    Case c;
    c.Write(BeatsFromIntervals({800, 850, 900}));
    HrvFileContents contents;
    ASSERT_TRUE(ReadOrMakeHrvFile(12, contents, "", c.paths)); // missing
    EXPECT_EQ(contents.rr, (std::vector<int16_t> {800, 850, 900}));

    // A sound file is taken as it is, conclusion and all.
    CCalcHRV calc(12, c.paths);
    calc.Calculate();
    ASSERT_TRUE(WriteHrvFile(calc, c.paths.hrv, "kept"));
    ASSERT_TRUE(ReadOrMakeHrvFile(12, contents, "", c.paths));
    EXPECT_EQ(contents.conclusion, "kept");

    // A stale one is computed again from the beats of now; a text added to
    // its conclusion by hand made it stale and is kept with it.
    c.Write(BeatsFromIntervals({700, 720}));
    // Writing new beats does not touch hrv.kdx. The appended byte makes the file one longer than
    // word 0 says, and that is what makes it stale.
    std::vector<uint8_t> bytes = beatfiles::ReadBytes(c.paths.hrv);
    bytes.push_back('x');
    beatfiles::WriteBytes(c.paths.hrv, bytes);
    ASSERT_TRUE(ReadOrMakeHrvFile(12, contents, "", c.paths));
    EXPECT_EQ(contents.rr, (std::vector<int16_t> {700, 720}));
    // The recovered text reaches to the real end of the file, not to the length in word 0, or the
    // added x would be lost.
    EXPECT_EQ(contents.conclusion, "keptx");
}

TEST(HrvFile, ConclusionSurvivesEveryRecalculation)
{
    // The batch reanalysis, the report pages and the own-template graph
    // boxes all rewrite hrv.kdx through MakeHrvFile: the physician's text
    // must come through each of them, whatever the beats are now.
    const std::string text = "Reduced variability.\r\nSee the 24-h recording.";
    const struct {
        const char* name;
        std::vector<int> before;
        std::vector<int> after;
        int32_t lengthWord; // 0: the file's true length
    } table[] = {
        {"same beats", {800, 850, 900}, {800, 850, 900}, 0},
        {"more beats after a re-analysis", {800, 850, 900}, {800, 850, 900, 950, 1000, 990}, 0},
        {"fewer beats", {800, 850, 900, 950}, {700}, 0},
        {"length word damaged", {800, 850, 900}, {800, 850}, 12345},
    };
    for (const auto& row : table) {
        Case c;
        c.Write(BeatsFromIntervals(row.before));
        CCalcHRV calc(12, c.paths);
        calc.Calculate();
        ASSERT_TRUE(WriteHrvFile(calc, c.paths.hrv, text));
        // A wrong length makes the file stale, yet the section offsets behind it are intact and
        // still show where the text begins.
        if (row.lengthWord != 0) {
            std::vector<uint8_t> bytes = beatfiles::ReadBytes(c.paths.hrv);
            le::PutI32(bytes.data(), 0, row.lengthWord);
            beatfiles::WriteBytes(c.paths.hrv, bytes);
        }
        // The beats change only after the old result is on disk, so MakeHrvFile has to take the
        // text from a file whose sections were sized for the earlier beats. In the row with fewer
        // beats, four RR values shrink to one and the text moves to a new offset.
        c.Write(BeatsFromIntervals(row.after));
        ASSERT_TRUE(MakeHrvFile(12, "", c.paths)) << row.name;
        HrvFileContents contents;
        ASSERT_EQ(ReadHrvFile(c.paths.hrv, contents), HrvFileState::Ok) << row.name;
        EXPECT_EQ(contents.conclusion, text) << row.name;
        // The RR count shows that the file was really computed again and not just left as it was,
        // in the rows where the number of beats changes.
        EXPECT_EQ(contents.rr.size(), row.after.size()) << row.name;
    }
}

TEST(HrvFile, NoConclusionIsRecoveredFromAFileWithoutLayout)
{
    Case c;
    c.Write(BeatsFromIntervals({800, 850, 900}));
    // An empty string stands for no file at all. In the 4000-byte row each header word reads
    // 0x61616161, about 1.6 billion, so every offset points far past the end and no text may be
    // taken from it.
    const struct {
        const char* name;
        std::string bytes;
    } table[] = {
        {"missing", ""},
        {"shorter than its header", std::string(40, 'a')},
        {"text where the header should be", std::string(4000, 'a')},
    };
    for (const auto& row : table) {
        // The row before left a sound file behind through MakeHrvFile, so it has to go first.
        std::filesystem::remove(c.paths.hrv);
        if (!row.bytes.empty())
            TempFolder::WriteFile(c.paths.hrv, row.bytes);
        EXPECT_EQ(ReadHrvConclusion(c.paths.hrv), "") << row.name;
        ASSERT_TRUE(MakeHrvFile(12, "", c.paths)) << row.name;
        HrvFileContents contents;
        ASSERT_EQ(ReadHrvFile(c.paths.hrv, contents), HrvFileState::Ok) << row.name;
        EXPECT_EQ(contents.conclusion, "") << row.name;
    }
}

namespace {

std::string NormalKinds(int n)
{
    return std::string(static_cast<size_t>(n), 'N');
}

// Beats of kinds "N"/"V" with RR fields rrOf(i) and positions their running sum.
template <typename RR>
std::vector<Beat> Beats(const std::string& kinds, RR rrOf)
{
    std::vector<Beat> beats;
    int position = 0;
    for (size_t i = 0; i < kinds.size(); ++i) {
        const int rr = rrOf(static_cast<int>(i));
        // The interval is added before the beat is stored, so each position is the end of the
        // beat's own interval. Unlike in BeatsFromIntervals, record 0 carries an RR value too.
        position += rr;
        beats.push_back({kinds[i] == 'V' ? 2 : 1, position, rr});
    }
    return beats;
}

} // namespace

TEST(HrtFile, EventAndAveragedWindowAtTheirOffsets)
{
    Case c;
    // Events at first records 1 and 22, RR fields 800 + record index.
    c.Write(Beats("NNNV" + NormalKinds(20) + "V" + NormalKinds(21), [](int i) { return 800 + i; }));
    // The premature beats are records 3 and 24, and an event starts two records before its beat.
    // Its window holds 23 intervals: records 1..23 and 22..44, with the coupling interval at
    // position 2 and the pause at position 3.
    ASSERT_EQ(MakeHrtFile(12, "", c.paths), HrtFileOutcome::Written);

    const std::vector<uint8_t> bytes = beatfiles::ReadBytes(c.paths.hrt);
    ASSERT_EQ(bytes.size(), 456u);
    EXPECT_EQ(Word(bytes, 0), 0);                   // event 0 shown
    EXPECT_EQ(Word(bytes, 1), 2);                   // events found
    // Four arrays of 23 32-bit values, 92 bytes each, fill the file from byte 88 to 456: the shown
    // event, then largest, mean and smallest over all events. At position 0 the events have 801
    // and 822; their mean of 811.5 is cut to 811.
    EXPECT_EQ(le::GetU32(bytes.data(), 88), 801u);  // event 0's RR[0]
    EXPECT_EQ(le::GetU32(bytes.data(), 180), 822u); // largest
    EXPECT_EQ(le::GetU32(bytes.data(), 272), 811u); // mean
    EXPECT_EQ(le::GetU32(bytes.data(), 364), 801u); // smallest
    EXPECT_EQ(le::GetU32(bytes.data(), 364 + 4 * 22), 823u);

    HrtFileContents contents;
    ASSERT_TRUE(ReadHrtFile(c.paths.hrt, contents));
    // Rising intervals throughout: slope 1 ms per interval from position 4.
    EXPECT_NEAR(contents.event.ts, 1.0, 1e-9);
    // Every run of five has the same slope here, so this also fixes the tie: the first position
    // after the pause wins.
    EXPECT_EQ(contents.event.slopeStart, 4);
    // The onset compares the two intervals after the pause, positions 4 and 5, with the two before
    // the premature beat, 0 and 1. It is a fraction, not a percentage: 8 / 1603 is about 0.005.
    EXPECT_NEAR(contents.event.to, (805.0 + 806 - 802 - 801) / (802 + 801), 1e-12);
    // Event 0: RR[1 .. 22] = 802 .. 823 add up to 17 875 ms; div 22 = 812
    // -> 73.89 -> 74 bpm. The averaged window (811 .. 833) is its own:
    // 812 .. 833 add up to 18 095, div 22 = 822 -> 72.99 -> 73 bpm, not the
    // rate of the file's first records.
    EXPECT_EQ(contents.event.heartRate, 74);
    EXPECT_EQ(contents.average.heartRate, 73);
    EXPECT_NEAR(contents.average.ts, 1.0, 1e-9);
    // The case's onset is the mean of the two events' onsets.
    const double to0 = (805.0 + 806 - 802 - 801) / (802 + 801);
    const double to1 = (826.0 + 827 - 823 - 822) / (823 + 822);
    // The onset of the averaged window would be 8 / 1623, about 0.0000022 away from the mean of
    // the two onsets. The tight tolerance is needed to tell them apart.
    EXPECT_NEAR(contents.average.to, (to0 + to1) / 2, 1e-12);
}

TEST(HrtFile, GraphViewTakesOnlyAFileThatBelongsToTheEvents)
{
    Case c;
    c.Write(Beats("NNNV" + NormalKinds(20) + "V" + NormalKinds(21), [](int i) { return 800 + i; }));
    // The beats hold events 0 and 1. A stored index is taken over only if it lies in that range
    // and the stored count is also 2; otherwise the file is written again for event 0. The last
    // row has a valid index, so the count alone rejects it.
    const struct {
        const char* name;
        int32_t storedIndex;
        int32_t storedCount;
        HrtFileOutcome outcome;
        int current;
    } table[] = {
        {"event 1 stored", 1, 2, HrtFileOutcome::Read, 1},
        {"index past the events", 5, 2, HrtFileOutcome::Written, 0},
        {"negative index", -1, 2, HrtFileOutcome::Written, 0},
        {"another event count", 1, 3, HrtFileOutcome::Written, 0},
    };
    for (const auto& row : table) {
        HrtFileContents stored;
        stored.eventIndex = row.storedIndex;
        stored.eventCount = row.storedCount;
        stored.event.ts = 99;
        ASSERT_TRUE(WriteHrtFile(c.paths.hrt, stored));
        // A new calculator per row keeps the event selected by one row from leaking into the next.
        CCalcHRT calc(12, c.paths);
        HrtFileContents contents;
        EXPECT_EQ(LoadOrMakeHrtFile(calc, c.paths.hrt, contents), row.outcome) << row.name;
        EXPECT_EQ(calc.GetCurrentEvent(), row.current) << row.name;
        EXPECT_EQ(contents.eventIndex, row.current) << row.name;
        EXPECT_EQ(contents.eventCount, 2) << row.name;
        HrtFileContents onDisk;
        ASSERT_TRUE(ReadHrtFile(c.paths.hrt, onDisk));
        // Reading the file back shows that a rejected one was replaced on disk, not merely
        // corrected in memory.
        EXPECT_EQ(onDisk.eventIndex, row.current) << row.name;
    }

    // No events any more: no file is kept.
    c.Write(Beats(NormalKinds(60), [](int) { return 900; }));
    CCalcHRT calc(12, c.paths);
    HrtFileContents contents;
    // The loop left a whole hrt.kdx behind, so this tests a real removal.
    EXPECT_EQ(LoadOrMakeHrtFile(calc, c.paths.hrt, contents), HrtFileOutcome::Removed);
    EXPECT_FALSE(std::filesystem::exists(c.paths.hrt));
}

TEST(HrtFile, CaseWithoutEventsHasNoFile)
{
    const struct {
        const char* name;
        bool beatFile;
    } table[] = {{"no premature beat", true}, {"no beat file", false}};
    for (const auto& row : table) {
        Case c;
        if (row.beatFile)
            c.Write(Beats(NormalKinds(60), [](int) { return 900; }));
        // The stale file has the full 456 bytes, so it must go because there are no events, not
        // because of its length.
        beatfiles::WriteBytes(c.paths.hrt, std::vector<uint8_t>(456, 1)); // left from before
        EXPECT_EQ(MakeHrtFile(12, "", c.paths), HrtFileOutcome::Removed) << row.name;
        EXPECT_FALSE(std::filesystem::exists(c.paths.hrt)) << row.name;
    }
}

TEST(HrtFile, ReaderTakesOnlyWholeFiles)
{
    Case c;
    HrtFileContents written;
    written.eventIndex = 3;
    written.eventCount = 4;
    written.event.to = -0.0125;
    written.average.ts = 7.5;
    // 22 is the last index of the last array, so its value sits in the final four bytes of the
    // file.
    written.minRR[22] = 555;
    ASSERT_TRUE(WriteHrtFile(c.paths.hrt, written));
    HrtFileContents read;
    ASSERT_TRUE(ReadHrtFile(c.paths.hrt, read));
    EXPECT_EQ(read.eventIndex, 3);
    EXPECT_EQ(read.eventCount, 4);
    EXPECT_EQ(read.event.to, -0.0125);
    EXPECT_EQ(read.average.ts, 7.5);
    EXPECT_EQ(read.minRR[22], 555u);

    std::vector<uint8_t> bytes = beatfiles::ReadBytes(c.paths.hrt);
    // One byte short, 455 instead of 456, is enough for the reader to refuse the file.
    bytes.pop_back();
    beatfiles::WriteBytes(c.paths.hrt, bytes);
    EXPECT_FALSE(ReadHrtFile(c.paths.hrt, read));
    EXPECT_FALSE(ReadHrtFile(c.paths.hrt + ".missing", read));
}
