/*
 * Exercises lead exchange in a recording, edits to a beat file, the wave layout settings, the
 * search for a strip and the recount of a conclusion. The cases that touch files work in a
 * temporary folder of their own, so they share no state and can run in any order. Small helpers
 * build a synthetic recording and beat records there, the code under test rewrites the files, and
 * the test reads them back to compare bytes or decoded records. Expected numbers are written out
 * by hand, so a change of file layout or rule has to be carried into them as well.
 */
#include "platform/AtomicFile.h"
#include "platform/tests/TempFolder.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/tests/support/TestLanguage.h"
#include "workstation/core/LittleEndian.h"
#include "workstation/review/BeatEditing.h"
#include "workstation/review/BestSegment.h"
#include "workstation/review/LeadSwap.h"
#include "workstation/review/WaveStyle.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The read result is not passed on: a caller learns of a failed read only through the content it
// then compares. The limit of 1 << 28 allows files up to 256 MiB.
std::string Bytes(const std::string& path)
{
    std::string data;
    ReadWholeFile(path, data, nullptr, size_t {1} << 28);
    return data;
}

// Interleaved 16-bit samples, frame after frame. Channels lie 10 apart and the ripple f % 7 adds
// at most 6, so channel 0 spans 2048 to 2054 and channel 1 spans 2058 to 2064. The ranges never
// meet, which is what makes an exchanged channel visible.
std::string Recording(int channels, int frames)
{
    std::string data(static_cast<size_t>(channels) * frames * 2, '\0');
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            le::PutI16(reinterpret_cast<uint8_t*>(data.data()), (static_cast<size_t>(f) * channels + c) * 2,
                       static_cast<int16_t>(2048 + c * 10 + f % 7));
    return data;
}

// A beat record takes 504 bytes in the file. The division rounds down, so bytes of an incomplete
// last record are not decoded.
std::vector<BeatRecord> ReadBeats(const std::string& path)
{
    const std::string data = Bytes(path);
    std::vector<BeatRecord> records(data.size() / 504);
    for (size_t i = 0; i < records.size(); ++i)
        records[i] = BeatRecord::Decode(reinterpret_cast<const uint8_t*>(data.data()) + i * 504);
    return records;
}

// Positions must be in ascending order, since each RR is the distance to the beat before. The
// first beat has none before it and gets 1000. Only lead 0 receives a position, and the class
// keeps its default, so a test that depends on the class has to set it.
void WriteBeats(const std::string& path, const std::vector<int>& positions)
{
    std::string data(positions.size() * 504, '\0');
    for (size_t i = 0; i < positions.size(); ++i) {
        BeatRecord r;
        r.m_items[0].m_nRPos = positions[i];
        r.m_nRR = i == 0 ? 1000 : positions[i] - positions[i - 1];
        r.m_dRRPercent = 100.0;
        r.Encode(reinterpret_cast<uint8_t*>(data.data()) + i * 504);
    }
    ASSERT_TRUE(WriteFileAtomically(path, data));
}

} // namespace

TEST(LeadSwap, ChestLeadsExchangeOnlyTheirChannels)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/ecg.kdx";
    const std::string original = Recording(12, 3001) + "x"; // a trailing partial frame
    ASSERT_TRUE(WriteFileAtomically(path, original));
    // Chest lead n sits in channel n + 5, after the six limb leads: V2 is channel 7 and V4 is
    // channel 9.
    ASSERT_EQ(RewriteSwappedLeads(2, 4, 12, 2048, path), LeadSwapResult::Rewritten); // V2 <-> V4
    const std::string swapped = Bytes(path);
    // 3001 frames of 24 bytes make 72024 bytes; the rewrite keeps whole frames only, so the extra
    // byte goes.
    ASSERT_EQ(swapped.size(), original.size() - 1);
    for (size_t f = 0; f < 3001; ++f) {
        for (int c = 0; c < 12; ++c) {
            const int from = c == 7 ? 9 : c == 9 ? 7 : c;
            ASSERT_EQ(swapped.substr((f * 12 + c) * 2, 2), original.substr((f * 12 + from) * 2, 2)) << f << " " << c;
        }
    }
}

TEST(LeadSwap, ArmElectrodesInvertLeadIAndExchangeTheLimbLeads)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/ecg.kdx";
    std::string frame(24, '\0');
    const int16_t in[12] = {2100, 2300, 2200, 1900, 2150, 2250, 1, 2, 3, 4, 5, 6};
    for (int c = 0; c < 12; ++c)
        le::PutI16(reinterpret_cast<uint8_t*>(frame.data()), 2 * c, in[c]);
    ASSERT_TRUE(WriteFileAtomically(path, frame));
    // Lead numbers 0 and 0 select the arm exchange instead of a chest pair.
    ASSERT_EQ(RewriteSwappedLeads(0, 0, 12, 2048, path), LeadSwapResult::Rewritten);
    const std::string out = Bytes(path);
    const int16_t expected[6] = {1996, 2200, 2300, 2150, 1900, 2250};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(le::GetI16(reinterpret_cast<const uint8_t*>(out.data()), 2 * c), expected[c]);
}

TEST(LeadSwap, RefusedOrUnreadableFilesStayByteIdentical)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/ecg.kdx";
    const std::string shortFile = "0123456789"; // less than one frame
    ASSERT_TRUE(WriteFileAtomically(path, shortFile));
    EXPECT_EQ(RewriteSwappedLeads(1, 3, 12, 2048, path), LeadSwapResult::ReadFailed);
    EXPECT_EQ(Bytes(path), shortFile);
    // The file is still too short for one frame, yet these two calls do not report ReadFailed: the
    // lead numbers are judged first. Zero paired with a chest lead is refused, and a lead paired
    // with itself changes nothing.
    EXPECT_EQ(RewriteSwappedLeads(0, 3, 12, 2048, path), LeadSwapResult::Refused);
    EXPECT_EQ(RewriteSwappedLeads(3, 3, 12, 2048, path), LeadSwapResult::Unchanged);
    EXPECT_EQ(RewriteSwappedLeads(1, 2, 12, 2048, folder.Path() + "/missing.kdx"), LeadSwapResult::ReadFailed);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/missing.kdx"));
}

TEST(BeatEditing, InsertAndDeleteAtBothEndsKeepCompleteRecords)
{
    TempFolder folder;
    const std::string beats = folder.Path() + "/qrs.kdx";
    const std::string samples = folder.Path() + "/tmpecg.kdx";
    ASSERT_TRUE(WriteFileAtomically(samples, Recording(12, 8000)));
    WriteBeats(beats, {1000, 2000, 3000, 4000, 5000});

    ASSERT_TRUE(EditBeatFile(beats, samples, 12, BeatEdit::Insert, 0, 2, 500));
    auto r = ReadBeats(beats);
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0].m_items[0].m_nRPos, 500);
    EXPECT_EQ(r[0].m_nRR, 1000);
    EXPECT_DOUBLE_EQ(r[0].m_dRRPercent, 100.0);
    EXPECT_EQ(r[0].m_nClass, 2);
    // The old first beat now follows the new one: 1000 - 500 = 500. The beat after it keeps RR
    // 1000, which is 200 percent of that 500, so an insertion also changes the percentage one beat
    // further on.
    EXPECT_EQ(r[1].m_nRR, 500);
    EXPECT_DOUBLE_EQ(r[2].m_dRRPercent, 200.0);

    // An index equal to the number of beats appends. The new RR is 6000 - 5000, and the position
    // goes into all 12 leads.
    ASSERT_TRUE(EditBeatFile(beats, samples, 12, BeatEdit::Insert, 6, 3, 6000));
    r = ReadBeats(beats);
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[6].m_nRR, 1000);
    EXPECT_EQ(r[6].m_nClass, 3);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(r[6].m_items[k].m_nRPos, 6000);

    // The last beat goes first, while index 6 still names it; deleting beat 0 moves the others
    // down by one.
    ASSERT_TRUE(EditBeatFile(beats, samples, 12, BeatEdit::Delete, 6, 7, 0));
    ASSERT_TRUE(EditBeatFile(beats, samples, 12, BeatEdit::Delete, 0, 7, 0));
    r = ReadBeats(beats);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].m_items[0].m_nRPos, 1000);
    EXPECT_EQ(r[0].m_nRR, 1500); // the deleted beat's RR joins the next one's
    // Five beats remain, so index 5 is one past the end: valid for an insertion, refused for a
    // deletion.
    EXPECT_FALSE(EditBeatFile(beats, samples, 12, BeatEdit::Delete, 5, 7, 0));
    ASSERT_TRUE(EditBeatFile(beats, samples, 12, BeatEdit::Relabel, 4, 2, 0));
    EXPECT_EQ(ReadBeats(beats)[4].m_nClass, 2);
    EXPECT_EQ(BeatKindForKey('D'), 7);
    EXPECT_EQ(BeatKindForKey('X'), -1);
}

TEST(WaveStyleFile, ValuesAreReadCheckedAndDefaulted)
{
    TempFolder folder;
    const std::string ini = folder.Path() + "/Settings.ini";
    EXPECT_EQ(LoadWaveStyle(ini, 15), (WaveStyle {1, 15, 0, 1, 6, 10, 1, 0}));
    struct Case {
        const char* key;
        const char* value;
        int WaveStyle::*field;
        int expected;
    };
    // Leading digits count, so "2x" gives 2, while text without digits gives the default.
    // Out-of-range numbers do not get through: ADD accepts 3 but not 4. Zero is invalid for COL
    // yet a real value for SAME.
    const Case cases[] = {
        {"COL", "2x", &WaveStyle::COL, 2},
        {"COL", "x", &WaveStyle::COL, 1},
        {"COL", "0", &WaveStyle::COL, 1},
        {"COL", "", &WaveStyle::COL, 1},
        {"ADD", "4", &WaveStyle::ADD, 0},
        {"ADD", "3", &WaveStyle::ADD, 3},
        {"ADDLead2", "17", &WaveStyle::ADDLead2, 6},
        {"ADDLead2", "11", &WaveStyle::ADDLead2, 11},
        {"ROW", "99", &WaveStyle::ROW, 12},
        {"SAME", "0", &WaveStyle::SAME, 0},
    };
    for (const Case& c : cases) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is loaded. Opening it also empties it, leaving one key per row.
        std::ofstream(ini) << "[WAVE_STYLE_12]\n" << c.key << "=" << c.value << "\n";
        EXPECT_EQ(LoadWaveStyle(ini, 12).*(c.field), c.expected) << c.key << "=" << c.value;
    }
    WaveStyle style = DefaultWaveStyle(12);
    style.COL = 3;
    style.ROW = 4;
    style.ADD = 2;
    ASSERT_TRUE(SaveWaveStyle(ini, style, 12));
    EXPECT_EQ(LoadWaveStyle(ini, 12), style);
}

TEST(WaveStyleFile, LayoutNamesAsTheLayoutMenuWritesThem)
{
    struct Case {
        const char* text;
        bool read;
        int rows, columns, added;
    };
    // Rows, columns and an optional count of added strips up to 3. The whole text must match: a
    // capital X, a bare plus or a trailing space is refused.
    const Case cases[] = {
        {"3x4+1", true, 3, 4, 1},   {"3x4", true, 3, 4, 0},  {"6x2+3", true, 6, 2, 3},  {"12x1", false, 0, 0, 0},
        {"3x4+4", false, 0, 0, 0},  {"0x4", false, 0, 0, 0}, {"3X4", false, 0, 0, 0},   {"3x4+", false, 0, 0, 0},
        {"3x4+1 ", false, 0, 0, 0}, {"", false, 0, 0, 0},    {"4x3-1", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        WaveStyle style = DefaultWaveStyle(12);
        style.SAME = 0;
        // Copied after SAME is changed, so a refused name must preserve that edit too.
        const WaveStyle before = style;
        ASSERT_EQ(ParseWaveLayout(c.text, style), c.read) << c.text;
        if (!c.read) {
            EXPECT_EQ(style, before) << c.text;
            continue;
        }
        EXPECT_EQ(style.ROW, c.rows) << c.text;
        EXPECT_EQ(style.COL, c.columns) << c.text;
        EXPECT_EQ(style.ADD, c.added) << c.text;
        // The rest of the style stays: strip leads, same time, Cabrera.
        EXPECT_EQ(style.ADDLead1, 1);
        EXPECT_EQ(style.SAME, 0);
    }
}

TEST(BestSegment, FlatOrShortBlocksGiveNoStrip)
{
    std::vector<int16_t> flat(12 * 20000, 2048);
    EXPECT_EQ(FindBestEcgSegment(flat.data(), 12, 20000, nullptr, 1), 0);
    EXPECT_EQ(FindBestEcgSegment(flat.data(), 12, 10999, nullptr, 1), 0);
    EXPECT_EQ(FindBestEcgSegment(nullptr, 12, 10999, nullptr, 1), 0);
}

// A beat relabelled from normal to ventricular left the conclusion's first
// sentence counting it as normal: the sentence is counted again, the
// statements after it and a physician's own text stay as they are.
TEST(BeatEditing, RelabelledBeatIsCountedAgainInTheConclusion)
{
    // Declared before the language that uses it, so the folder is destroyed after it.
    TempFolder languageFolder;
    TestLanguage language(
        languageFolder, "[STRING]\nIDS_TXT_001=Total \nIDS_TXT_002= beats\nIDS_TXT_002_ONE= beat\nIDS_TXT_003= normal "
                        "\nIDS_TXT_324= premature \nIDS_TXT_325= wide QRS \n");
    TempFolder folder;
    const std::string beats = folder.Path() + "/qrs.kdx";
    const std::string samples = folder.Path() + "/tmpecg.kdx";
    ASSERT_TRUE(WriteFileAtomically(samples, Recording(12, 8000)));
    WriteBeats(beats, {1000, 2000, 3000, 4000, 5000});
    // Labels every beat as normal, so that the sentence below starts out true.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(EditBeatFile(beats, samples, 12, BeatEdit::Relabel, i, 1, 0));
    const std::string before = "Total 5 beats, normal 5 beats.\r\nSinus rhythm;";
    const std::string missing = folder.Path() + "/missing.kdx";
    CCaseFileSet files;
    ASSERT_TRUE(files.Open({beats, missing}));
    EXPECT_EQ(RecountConclusion(before, files, beats), before);

    ASSERT_TRUE(EditBeatFile(beats, samples, 12, BeatEdit::Relabel, 2, BeatKindForKey('V'), 0));
    ASSERT_TRUE(EditBeatFile(beats, samples, 12, BeatEdit::Relabel, 3, BeatKindForKey('S'), 0));
    // Counted from the beats the set opened, not from the file now there.
    EXPECT_EQ(RecountConclusion(before, files, beats), before);
    // Opening the set again takes in the two relabelled beats: 5 - 2 leaves 3 normal.
    ASSERT_TRUE(files.Open({beats, missing}));
    // Premature beats are named before wide ones; one beat is "1 beat" (it
    // read "premature 1 beats").
    EXPECT_EQ(RecountConclusion(before, files, beats),
              "Total 5 beats, normal 3 beats, premature 1 beat, wide QRS 1 beat.\r\nSinus rhythm;");
    // A conclusion holding only the counted sentence gains a line end.
    EXPECT_EQ(RecountConclusion("Total 5 beats, normal 5 beats.", files, beats),
              "Total 5 beats, normal 3 beats, premature 1 beat, wide QRS 1 beat.\r\n");
    EXPECT_EQ(RecountConclusion("Sinus rhythm; reviewed", files, beats), "Sinus rhythm; reviewed");
    // Without a beat file there is nothing to count, so the text stays instead of turning into
    // zero beats.
    EXPECT_EQ(RecountConclusion(before, files, missing), before);
}
