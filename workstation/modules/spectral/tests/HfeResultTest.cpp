// The HFECG result keeper on small case folders whose beat lists are known.
#include "workstation/modules/spectral/CCalcHFE.h"
#include "workstation/modules/spectral/HfeResult.h"

#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/LittleEndian.h"
#include "workstation/analysis/tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

namespace {

constexpr int kLeadII = 1;
constexpr int kLeadV2 = 7;

class HfeCase : public ::testing::Test {
protected:
    void SetUp() override { m_paths = MakeCasePaths(m_folder.Path()); }

    // A beat file of `beats` records; the summary is rebuilt from it, as the
    // review leaves it after an edit.
    void SetBeats(int beats)
    {
        testfiles::WriteBytes(m_paths.beats[kWilsonLeads], std::vector<uint8_t>(beats * BeatRecord::kSize, 0));
        std::filesystem::remove(m_paths.summary[kWilsonLeads]);
    }

    std::vector<uint8_t> Result() const { return testfiles::ReadBytes(m_paths.hfe); }

    // The copies kept beside hfe.kdx.
    std::vector<std::string> Copies() const
    {
        std::vector<std::string> copies;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("hfe.kdx.", 0) == 0 && name.size() > 12 && name.substr(name.size() - 4) == ".bak")
                copies.push_back(entry.path().string());
        }
        return copies;
    }

    struct Loaded {
        int ok = 0;
        HfeHeader header;
        HfeCounters counters;
        std::vector<int32_t> counts;
        std::vector<uint8_t> marks;
        std::string text;
    };
    Loaded Load(int leads = 12)
    {
        Loaded r;
        CCalcHFE hfe(leads, {}, m_paths);
        r.ok = hfe.LoadResult(&r.header, &r.counters, &r.counts, &r.marks, &r.text);
        return r;
    }

    // Stores marks (beat, lead, bits) over an empty 12-lead result, with the
    // counts rebuilt from them.
    void StoreMarks(const std::vector<std::array<int, 3>>& marks, int currentBeat = 0)
    {
        Loaded r = Load();
        ASSERT_EQ(r.ok, 1);
        for (const auto& m : marks)
            r.marks.at(static_cast<size_t>(m[0] * 12 + m[1])) = static_cast<uint8_t>(m[2]);
        const int beats = r.header.m_nMarkSize / 12;
        ASSERT_EQ(CountHfeMarks(r.counts, r.marks, 12, beats), 1);
        CCalcHFE hfe(12, {}, m_paths);
        ASSERT_EQ(hfe.SaveResult(r.header, currentBeat, 2, r.counts, r.marks), 1);
    }

    static int32_t Count(const Loaded& r, int kind, int column) { return r.counts.at(kind * 13 + column); }

    TempFolder m_folder;
    CasePaths m_paths;
};

TEST_F(HfeCase, EmptyResultOfHundredBeatsHasTheDocumentedLayout)
{
    SetBeats(100);
    CCalcHFE hfe(12, {}, m_paths);
    ASSERT_EQ(hfe.Calculate(), 1);
    const std::vector<uint8_t> file = Result();
    ASSERT_EQ(file.size(), 1392u);
    const int32_t expected[9] = {1392, 28, 8, 36, 156, 192, 1200, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(le::GetI32(file.data(), 4 * i), expected[i]) << "field " << i;
    EXPECT_EQ(hfe.IsResultValid(), 1);
}

TEST_F(HfeCase, CaseWithoutBeatsLoadsAnEmptyTable)
{
    SetBeats(0);
    const Loaded r = Load();
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(Result().size(), 192u);
    EXPECT_TRUE(r.marks.empty());
    EXPECT_EQ(r.counts.size(), 39u);
    EXPECT_EQ(r.counters.m_nGainIndex, 1);
}

TEST_F(HfeCase, MissingSummaryIsBuiltFromTheBeatFile)
{
    SetBeats(7);
    CCalcHFE hfe(12, {}, m_paths);
    CaseSummary summary;
    ASSERT_EQ(hfe.ReadSummary(summary), 1);
    EXPECT_EQ(summary.m_nBeats, 7);
    EXPECT_EQ(std::filesystem::file_size(m_paths.summary[kWilsonLeads]), 12u);
}

TEST_F(HfeCase, MarksCountsAndTextSurviveARoundTrip)
{
    SetBeats(5);
    StoreMarks({{0, kLeadII, HFE_MARK_NOTCHING | HFE_MARK_BEADING}, {3, kLeadII, HFE_MARK_NOTCHING}, {4, 11, 2}}, 3);
    const std::string text(1000, 'x');
    ASSERT_EQ(CCalcHFE(12, {}, m_paths).SaveText(text), 1);
    EXPECT_EQ(Result().size(), 192u + 60u + 1000u);

    const Loaded r = Load();
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.text, text);
    EXPECT_EQ(r.counters.m_nCurrentBeat, 3);
    EXPECT_EQ(r.counters.m_nGainIndex, 2);
    EXPECT_EQ(r.marks[0 * 12 + kLeadII], HFE_MARK_NOTCHING | HFE_MARK_BEADING);
    EXPECT_EQ(Count(r, 0, kLeadII), 2);
    EXPECT_EQ(Count(r, 0, 12), 2);
    EXPECT_EQ(Count(r, 1, 11), 1);
    EXPECT_EQ(Count(r, 1, 12), 1);
    EXPECT_EQ(Count(r, 2, kLeadII), 1);
    EXPECT_EQ(Count(r, 2, 12), 1);

    ASSERT_EQ(CCalcHFE(12, {}, m_paths).SaveText(""), 1);
    EXPECT_EQ(Result().size(), 192u + 60u);
}

// A file whose length word no longer matches (cut, or grown) was recreated
// empty: every mark and the conclusion were lost. Now a copy stays beside it
// and what still parses is kept.
TEST_F(HfeCase, StaleResultIsRecoveredAndCopied)
{
    SetBeats(4);
    StoreMarks({{1, 0, HFE_MARK_SLURRING}, {3, kLeadV2, HFE_MARK_NOTCHING}}, 3);
    ASSERT_EQ(CCalcHFE(12, {}, m_paths).SaveText("conclusion"), 1);
    const std::vector<uint8_t> whole = Result();
    ASSERT_EQ(whole.size(), 192u + 48u + 10u);

    struct Damage {
        const char* what;
        std::vector<uint8_t> file;
        std::string text; // what is recovered
        bool marks;       // the marks are recovered
        int gain;
    };
    std::vector<uint8_t> grown = whole;
    grown.insert(grown.end(), {0xEE, 0xEE});
    std::vector<uint8_t> zeroLength = whole;
    le::PutI32(zeroLength.data(), 0, 0);
    std::vector<uint8_t> foreign = whole;
    le::PutI32(foreign.data(), 0, 1);
    le::PutI32(foreign.data(), 16, 4 * 48); // a count table of 15 leads
    const std::vector<Damage> damages = {
        {"cut in the text", std::vector<uint8_t>(whole.begin(), whole.end() - 3), "conclus", true, 2},
        {"grown past its length", grown, "conclusion", true, 2},
        {"length word cleared", zeroLength, "conclusion", true, 2},
        {"cut in the mark table", std::vector<uint8_t>(whole.begin(), whole.begin() + 200), "", false, 2},
        {"stale, of another lead count", foreign, "", false, 1},
    };
    for (const Damage& d : damages) {
        for (const std::string& copy : Copies())
            std::filesystem::remove(copy);
        testfiles::WriteBytes(m_paths.hfe, d.file);
        const Loaded r = Load();
        ASSERT_EQ(r.ok, 1) << d.what;
        EXPECT_EQ(r.text, d.text) << d.what;
        EXPECT_EQ(r.marks[1 * 12 + 0], d.marks ? HFE_MARK_SLURRING : 0) << d.what;
        EXPECT_EQ(r.marks[3 * 12 + kLeadV2], d.marks ? HFE_MARK_NOTCHING : 0) << d.what;
        EXPECT_EQ(Count(r, 0, 12), d.marks ? 1 : 0) << d.what;
        EXPECT_EQ(Count(r, 1, 12), d.marks ? 1 : 0) << d.what;
        EXPECT_EQ(r.counters.m_nCurrentBeat, d.marks ? 3 : 0) << d.what;
        EXPECT_EQ(r.counters.m_nGainIndex, d.gain) << d.what;
        EXPECT_EQ(Result().size(), 192u + 48u + d.text.size()) << d.what;
        // The damaged file itself is kept whole beside the result.
        const std::vector<std::string> copies = Copies();
        ASSERT_EQ(copies.size(), 1u) << d.what;
        EXPECT_EQ(testfiles::ReadBytes(copies[0]), d.file) << d.what;
    }
}

// A file made for the beats of another analysis: after a re-analysis the
// marks stay when the beat list kept its length, the conclusion and gain
// always; nothing is dropped without a copy.
TEST_F(HfeCase, RefreshKeepsWhatStillBelongsToTheBeats)
{
    SetBeats(4);
    StoreMarks({{2, kLeadII, HFE_MARK_BEADING}}, 3);
    ASSERT_EQ(CCalcHFE(12, {}, m_paths).SaveText("typed"), 1);
    const std::vector<uint8_t> before = Result();

    SetBeats(4); // analysed again, the same beats
    ASSERT_EQ(CCalcHFE(12, {}, m_paths).RefreshForBeats(), 1);
    EXPECT_EQ(Result(), before);
    EXPECT_TRUE(Copies().empty());

    SetBeats(3); // one beat fewer: the marks no longer fit the beats
    ASSERT_EQ(CCalcHFE(12, {}, m_paths).RefreshForBeats(), 1);
    const Loaded r = Load();
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.text, "typed");
    EXPECT_EQ(r.marks, std::vector<uint8_t>(36, 0));
    EXPECT_EQ(r.counters.m_nCurrentBeat, 0);
    EXPECT_EQ(r.counters.m_nGainIndex, 2);
    ASSERT_EQ(Copies().size(), 1u);
    EXPECT_EQ(testfiles::ReadBytes(Copies()[0]), before);

    std::filesystem::remove(m_paths.hfe);
    ASSERT_EQ(CCalcHFE(12, {}, m_paths).RefreshForBeats(), 1);
    EXPECT_EQ(Result().size(), 192u + 36u);
}

TEST_F(HfeCase, ResultOfAnotherLeadCountIsRefusedAndKept)
{
    SetBeats(3);
    ASSERT_EQ(CCalcHFE(12, {}, m_paths).Calculate(), 1);
    const std::vector<uint8_t> before = Result();
    const Loaded r = Load(15);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(Result(), before);
}

TEST_F(HfeCase, DamagedOrMissingFilesFailWithoutHarm)
{
    SetBeats(2);
    ASSERT_EQ(CCalcHFE(12, {}, m_paths).Calculate(), 1);
    const std::vector<uint8_t> good = Result();

    struct Damage {
        const char* what;
        size_t offset;
        int32_t value;
    };
    // Each keeps field 0 equal to the length, so the file counts as valid and
    // is not recreated: the reader must refuse it by its layout.
    const Damage damages[] = {
        {"mark table past the end", 24, 100000}, {"negative mark table", 24, -12}, {"moved mark table", 20, 200},
        {"negative count table", 16, -156},      {"header size", 4, 30},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> file = good;
        le::PutI32(file.data(), d.offset, d.value);
        testfiles::WriteBytes(m_paths.hfe, file);
        EXPECT_EQ(Load().ok, 0) << d.what;
        EXPECT_EQ(CCalcHFE(12, {}, m_paths).SaveText("t"), 0) << d.what;
        EXPECT_EQ(Result(), file) << d.what;
    }

    // A header cut short is stale: it is replaced by an empty result.
    testfiles::WriteBytes(m_paths.hfe, std::vector<uint8_t>(good.begin(), good.begin() + 10));
    EXPECT_EQ(Load().ok, 1);
    EXPECT_EQ(Result(), good);

    // No case folder at all: nothing can be read or written.
    const CasePaths nowhere = MakeCasePaths(m_folder / "missing");
    CCalcHFE lost(12, {}, nowhere);
    HfeHeader h;
    HfeCounters c;
    std::vector<int32_t> counts;
    std::vector<uint8_t> marks;
    std::string text;
    EXPECT_EQ(lost.Calculate(), 0);
    EXPECT_EQ(lost.LoadResult(&h, &c, &counts, &marks, &text), 0);
    EXPECT_EQ(lost.EditBeat(0, 1), 0);
    FreeResultBuffers(&counts, &marks);
    EXPECT_TRUE(counts.empty() && marks.empty());
}

// Random headers that claim the right length: whatever they say, a load
// either fails or hands back tables of the sizes the file holds.
TEST_F(HfeCase, RandomHeadersNeverReadPastTheFile)
{
    SetBeats(4);
    std::mt19937 random(7);
    int loaded = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> file(36 + random() % 400);
        for (uint8_t& b : file)
            b = static_cast<uint8_t>(random());
        // Some rounds keep parts of a real layout so the deeper checks run.
        const int32_t fields[] = {28, 8, 36, 156, 192};
        for (int i = 0; i < 5; ++i)
            if (random() % 3 != 0)
                le::PutI32(file.data(), 4 + 4 * i, fields[i]);
        if (random() % 2 != 0 && file.size() >= 192)
            le::PutI32(file.data(), 24, static_cast<int32_t>(random() % (file.size() - 191)));
        le::PutI32(file.data(), 0, static_cast<int32_t>(file.size()));
        testfiles::WriteBytes(m_paths.hfe, file);
        const Loaded r = Load();
        if (r.ok) {
            ++loaded;
            EXPECT_EQ(r.counts.size(), 39u);
            EXPECT_EQ(r.marks.size(), static_cast<size_t>(r.header.m_nMarkSize));
            EXPECT_EQ(192u + r.marks.size() + r.text.size(), file.size());
        }
    }
    EXPECT_GT(loaded, 10);
}

TEST_F(HfeCase, SaveResultRefusesTablesSmallerThanTheHeader)
{
    SetBeats(3);
    Loaded r = Load();
    ASSERT_EQ(r.ok, 1);
    const std::vector<uint8_t> before = Result();
    r.marks.resize(20);
    EXPECT_EQ(CCalcHFE(12, {}, m_paths).SaveResult(r.header, 0, 1, r.counts, r.marks), 0);
    r.marks.resize(36);
    r.counts.resize(10);
    EXPECT_EQ(CCalcHFE(12, {}, m_paths).SaveResult(r.header, 0, 1, r.counts, r.marks), 0);
    EXPECT_EQ(Result(), before);
}

TEST_F(HfeCase, RemovingABeatDropsItsRowAndItsCounts)
{
    SetBeats(4);
    StoreMarks({{1, kLeadII, HFE_MARK_NOTCHING},
                {1, kLeadV2, HFE_MARK_NOTCHING | HFE_MARK_SLURRING},
                {2, kLeadII, HFE_MARK_NOTCHING},
                {3, 0, HFE_MARK_BEADING}},
               2);
    SetBeats(3);
    ASSERT_EQ(CCalcHFE(12, {}, m_paths).EditBeat(1, 0), 1);

    const Loaded r = Load();
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.header.m_nMarkSize, 36);
    EXPECT_EQ(Result().size(), 192u + 36u);
    EXPECT_EQ(r.counters.m_nCurrentBeat, 1);
    EXPECT_EQ(r.marks[1 * 12 + kLeadII], HFE_MARK_NOTCHING); // old beat 2
    EXPECT_EQ(r.marks[2 * 12 + 0], HFE_MARK_BEADING);        // old beat 3
    EXPECT_EQ(Count(r, 0, kLeadII), 1);
    EXPECT_EQ(Count(r, 0, kLeadV2), 0);
    EXPECT_EQ(Count(r, 0, 12), 1);
    EXPECT_EQ(Count(r, 1, kLeadV2), 0);
    EXPECT_EQ(Count(r, 1, 12), 0);
    EXPECT_EQ(Count(r, 2, 12), 1);
}

TEST_F(HfeCase, InsertingABeatAddsAnEmptyRow)
{
    SetBeats(3);
    StoreMarks({{0, 0, 1}, {1, 1, 2}, {2, 2, 4}}, 1);
    SetBeats(4);
    ASSERT_EQ(CCalcHFE(12, {}, m_paths).EditBeat(1, 1), 1);

    const Loaded r = Load();
    ASSERT_EQ(r.ok, 1);
    ASSERT_EQ(r.marks.size(), 48u);
    EXPECT_EQ(r.counters.m_nCurrentBeat, 2);
    EXPECT_EQ(r.marks[0 * 12 + 0], 1);
    EXPECT_EQ(std::vector<uint8_t>(r.marks.begin() + 12, r.marks.begin() + 24), std::vector<uint8_t>(12, 0));
    EXPECT_EQ(r.marks[2 * 12 + 1], 2);
    EXPECT_EQ(r.marks[3 * 12 + 2], 4);
    EXPECT_EQ(Count(r, 0, 12) + Count(r, 1, 12) + Count(r, 2, 12), 3);
}

// Removing beat 0 under the cursor stored -1, a beat no view can show.
TEST_F(HfeCase, RemovingBeatZeroUnderTheCursorKeepsItOnBeatZero)
{
    SetBeats(2);
    StoreMarks({}, 0);
    SetBeats(1);
    ASSERT_EQ(CCalcHFE(12, {}, m_paths).EditBeat(0, 0), 1);
    EXPECT_EQ(Load().counters.m_nCurrentBeat, 0);
}

// The review rewrites its beat files before it edits the marks, so the last
// beat's removal names a row the new summary no longer counts.
TEST_F(HfeCase, RemovingTheLastBeatRemovesItsRow)
{
    SetBeats(3);
    StoreMarks({{2, 4, HFE_MARK_NOTCHING}});
    SetBeats(2);
    ASSERT_EQ(CCalcHFE(12, {}, m_paths).EditBeat(2, 0), 1);
    const Loaded r = Load();
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.marks, std::vector<uint8_t>(24, 0));
    EXPECT_EQ(Count(r, 0, 12), 0);
}

TEST_F(HfeCase, EditsOutsideTheBeatListChangeNothing)
{
    SetBeats(3);
    StoreMarks({{0, 0, 1}});
    const std::vector<uint8_t> before = Result();
    struct Edit {
        int beats; // the summary's count when the edit comes
        int index;
        int op;
    };
    // clang-format off
    const Edit edits[] = {
        {4, 4, 1},  // insert at the new beat count
        {4, -1, 1}, // negative index
        {2, 3, 0},  // removal past the stored rows
        {2, -1, 0},
        {3, 0, 1},  // stored rows equal the summary: nothing to mirror
        {3, 0, 0},
        {5, 0, 1},  // two beats apart
        {2, 0, 1},  // an insert while the list shrank
        {4, 0, 0},  // a removal while it grew
    };
    // clang-format on
    for (const Edit& e : edits) {
        SetBeats(e.beats);
        EXPECT_EQ(CCalcHFE(12, {}, m_paths).EditBeat(e.index, e.op), 0) << e.beats << " " << e.index << " " << e.op;
        EXPECT_EQ(Result(), before);
    }
}

TEST(HfeCounts, RebuildsEveryRowAndItsSum)
{
    const int leads = 2;
    const std::vector<uint8_t> marks = {7, 0, 1, 2, 0, 4};
    std::vector<int32_t> counts(static_cast<size_t>(HfeCountTableSize(leads)), 99);
    ASSERT_EQ(CountHfeMarks(counts, marks, leads, 3), 1);
    EXPECT_EQ(counts, (std::vector<int32_t> {2, 0, 2, 1, 1, 2, 1, 1, 2}));

    std::vector<int32_t> small(5);
    EXPECT_EQ(CountHfeMarks(small, marks, leads, 3), 0);
    EXPECT_EQ(CountHfeMarks(counts, marks, leads, 4), 0);
}

} // namespace

// A summary counting 2^31-1 beats sized the mark table of a new result
// (std::bad_alloc); one counting more beats than the beat file holds is
// damaged and makes no result.
TEST_F(HfeCase, ASummaryCountingBeatsTheBeatFileLacksMakesNoResult)
{
    SetBeats(8);
    for (const int32_t beats : {INT32_MAX, 9, -1}) {
        SCOPED_TRACE(beats);
        std::vector<uint8_t> summary(CaseSummary::kSize, 0);
        le::PutI32(summary.data(), 4, beats);
        testfiles::WriteBytes(m_paths.summary[kWilsonLeads], summary);
        std::filesystem::remove(m_paths.hfe);
        EXPECT_EQ(Load().ok, 0);
        EXPECT_FALSE(std::filesystem::exists(m_paths.hfe));
    }
    // The count the beat file holds makes the empty result.
    std::vector<uint8_t> summary(CaseSummary::kSize, 0);
    le::PutI32(summary.data(), 4, 8);
    testfiles::WriteBytes(m_paths.summary[kWilsonLeads], summary);
    const Loaded loaded = Load();
    EXPECT_EQ(loaded.ok, 1);
    EXPECT_EQ(loaded.header.m_nMarkSize, 8 * 12);
}

// HFECG's result or summary that could not be written reached its callers
// as a bare 0 (the window logged "could not be made" without a reason, a
// re-analysis guessed one from errno). Each road that makes them says which
// file of the case it could not write and why (a folder in its place here).
TEST_F(HfeCase, EveryRoadThatMakesTheResultNamesTheFileItCannotWriteAndWhy)
{
    const std::string refused = std::string(": ") + std::strerror(EISDIR);
    const struct {
        const char* name;
        const std::string* blocked;
        bool stale; // a result of another beat list is there already
        std::function<bool(std::string&)> make;
    } roads[] = {
        {"Calculate, summary", &m_paths.summary[kWilsonLeads], false,
         [&](std::string& why) { return CCalcHFE(12, {}, m_paths).Calculate(&why) == 1; }},
        {"Calculate, result", &m_paths.hfe, false,
         [&](std::string& why) { return CCalcHFE(12, {}, m_paths).Calculate(&why) == 1; }},
        {"RecoverResult, summary", &m_paths.summary[kWilsonLeads], true,
         [&](std::string& why) { return CCalcHFE(12, {}, m_paths).RecoverResult(&why) == 1; }},
        {"RefreshForBeats, summary", &m_paths.summary[kWilsonLeads], true,
         [&](std::string& why) { return CCalcHFE(12, {}, m_paths).RefreshForBeats(&why) == 1; }},
        {"PrepareHfeResult, summary", &m_paths.summary[kWilsonLeads], false,
         [&](std::string& why) { return PrepareHfeResult(12, m_folder.Path(), &why) == 1; }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        SetBeats(5);
        std::filesystem::remove(m_paths.hfe);
        if (road.stale)
            testfiles::WriteBytes(m_paths.hfe, std::vector<uint8_t>(100, 7));
        std::filesystem::remove(*road.blocked);
        ASSERT_TRUE(std::filesystem::create_directory(*road.blocked));
        std::string why;
        EXPECT_FALSE(road.make(why));
        EXPECT_NE(why.find(*road.blocked + refused), std::string::npos) << why;
        EXPECT_EQ(why.find("~module"), std::string::npos) << why;
        std::filesystem::remove(*road.blocked);
    }
}
