// Statement texts from the conclusion files, rhythm flags, and the
// published formulas of the global measurements.
#include "cart/analysis/GlobalIntervals.h"
#include "cart/analysis/Statements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class ConclusionFolder {
public:
    ConclusionFolder()
    {
        char dir[] = "/tmp/cartconclXXXXXX";
        m_dir = ::mkdtemp(dir) != nullptr ? dir : "/tmp";
    }
    ~ConclusionFolder() { fs::remove_all(m_dir); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(m_dir + "/" + name, std::ios::binary) << text;
        return m_dir + "/" + name;
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

private:
    std::string m_dir;
};

std::string Entries(int from, int to, const std::string& prefix = "Statement ")
{
    std::string text;
    for (int i = from; i <= to; ++i)
        text += "str" + std::to_string(i) + "=" + prefix + std::to_string(i) + ";\r\n";
    return text;
}

} // namespace

TEST(CartConclusion, StoresFromSlotFifteenDownward)
{
    ConclusionFolder folder;
    std::string path = folder.Write("conclusion.en", Entries(0, 199));
    int32_t flags[200] = {};
    flags[5] = flags[11] = flags[38] = 1;
    TextSlots slots {};
    EXPECT_EQ(LoadConclusionTexts(path, flags, slots), 13);
    EXPECT_STREQ(slots[15], "Statement 11;");
    EXPECT_STREQ(slots[14], "Statement 38;");
    EXPECT_STREQ(slots[13], "");
}

// Statements 0-10 are steps of the rules and never reach the text: low QRS
// voltage (3) once stood beside its finding (20) as "Low QRS voltage; Low
// voltage QRS;". Each of them set beside 11 and 20 leaves those two texts.
TEST(CartConclusion, StatementsBeforeElevenNeverReachTheText)
{
    ConclusionFolder folder;
    std::string path = folder.Write("conclusion.en", Entries(0, 199));
    for (int index = 0; index <= 10; ++index) {
        int32_t flags[200] = {};
        flags[index] = flags[11] = flags[20] = 1;
        TextSlots slots {};
        EXPECT_EQ(LoadConclusionTexts(path, flags, slots), 13) << "statement " << index;
        EXPECT_STREQ(slots[15], "Statement 11;") << "statement " << index;
        EXPECT_STREQ(slots[14], "Statement 20;") << "statement " << index;
        EXPECT_STREQ(slots[13], "") << "statement " << index;
    }
    // The cart's own file: the low voltage of statements 1-3 is said once.
    std::string shipped = std::string(SOURCE_ROOT_DIR) + "/resources/cart/conclusion.en";
    int32_t flags[200] = {};
    flags[1] = flags[2] = flags[3] = flags[11] = flags[20] = 1;
    TextSlots slots {};
    ASSERT_EQ(LoadConclusionTexts(shipped, flags, slots), 13);
    EXPECT_STREQ(slots[15], "Sinus rhythm;");
    EXPECT_STREQ(slots[14], "Low voltage QRS;");
}

TEST(CartConclusion, MergesThreeOrMoreTWaveStatementsOnly)
{
    ConclusionFolder folder;
    std::string path = folder.Write("conclusion.en", Entries(0, 199, "T "));
    int32_t flags[200] = {};
    flags[114] = flags[115] = flags[126] = 1;
    TextSlots slots {};
    EXPECT_EQ(LoadConclusionTexts(path, flags, slots), 15);
    flags[116] = 1;
    EXPECT_EQ(LoadConclusionTexts(path, flags, slots), 14);
    EXPECT_STREQ(slots[15], "T 114; T 115; T 116; T 126;");
}

// Long merged T-wave texts once ran past the 128-byte work text; they are
// now cut, and only between characters.
TEST(CartConclusion, LongTextsAreCutAtACharacter)
{
    ConclusionFolder folder;
    std::string text;
    for (int i = 114; i <= 125; ++i)
        text += "str" + std::to_string(i) + "=Onda T négative en dérivation numéro " + std::to_string(i) + "\r\n";
    text += "str126=ischémie;\r\nstr11=" + std::string(200, 'x') + "é;\r\n";
    std::string path = folder.Write("conclusion.en", text);
    int32_t flags[200] = {};
    for (int i = 114; i <= 126; ++i)
        flags[i] = 1;
    flags[11] = 1;
    TextSlots slots {};
    LoadConclusionTexts(path, flags, slots);
    for (int s : {15, 14}) {
        const std::string stored = slots[s];
        EXPECT_LE(stored.size(), 127u);
        // No split character: every lead byte has all its continuation bytes.
        size_t i = 0;
        while (i < stored.size()) {
            const auto c = static_cast<unsigned char>(stored[i]);
            const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
            ASSERT_LE(i + len, stored.size()) << "split character in slot " << s;
            i += len;
        }
    }
    EXPECT_EQ(CutAtCharacter("ab\xC3\xA9", 3), "ab");
    EXPECT_EQ(CutAtCharacter("ab\xC3\xA9", 4), "ab\xC3\xA9");
}

TEST(CartConclusion, KeepsOnlyThirteenTextsAndFallsBackToEnglish)
{
    ConclusionFolder folder;
    folder.Write("conclusion.en", Entries(0, 199));
    std::string path = folder.Path("conclusion.xx");
    int32_t flags[200] = {};
    for (int i = 11; i < 40; ++i)
        flags[i] = 1;
    TextSlots slots {};
    EXPECT_EQ(LoadConclusionTexts(path, flags, slots), 2);
    EXPECT_EQ(path, folder.Path("conclusion.en"));
    EXPECT_STREQ(slots[3], "Statement 23;");
    EXPECT_STREQ(slots[2], "");

    std::string missing = "/nonexistent/conclusion.xx";
    EXPECT_EQ(LoadConclusionTexts(missing, flags, slots), 0);
}

TEST(CartConclusion, RhythmTextsFollowTheStatements)
{
    ConclusionFolder folder;
    const std::string path = folder.Write("conclusionarrhy.en", Entries(0, 199, "Rhythm "));
    int32_t statements[200] = {};
    statements[11] = 1;
    int32_t rhythm[200] = {};
    g_bIrregularRR = 1;
    g_nRhythmCode = 8;
    SetResultFlags(statements, rhythm);
    EXPECT_EQ(rhythm[26], 1);
    EXPECT_EQ(rhythm[25], 0);
    EXPECT_EQ(rhythm[8], 1);
    TextSlots slots {};
    EXPECT_EQ(GetConclusionTexts(path, rhythm, slots, 14), 12);
    EXPECT_STREQ(slots[14], "Rhythm 8;");
    EXPECT_STREQ(slots[13], "Rhythm 26;");
    g_bIrregularRR = 0;
    g_nRhythmCode = 22;
}

// Corrected QT against the published definitions: Bazett QT/RR^(1/2),
// Fridericia QT/RR^(1/3), Framingham QT + 0.154 (1 - RR), Hodges
// QT + 1.75 (HR - 60), RR in seconds.
TEST(CartFormulas, CorrectedQtMatchesThePublishedDefinitions)
{
    for (int hr : {40, 60, 75, 100, 150}) {
        const int qt = 400;
        const double rr = 60.0 / hr;
        EXPECT_NEAR(QtcBazett(qt, rr), qt / std::sqrt(rr), 1.0) << hr;
        EXPECT_NEAR(QtcFridericia(qt, hr), qt / std::cbrt(rr), 1.0) << hr;
        EXPECT_NEAR(QtcFramingham(qt, hr), qt + 154.0 * (1.0 - rr), 1.0) << hr;
        EXPECT_NEAR(QtcHodges(qt, hr), qt + 1.75 * (hr - 60), 1.0) << hr;
    }
    EXPECT_EQ(QtcBazett(400, 1.0), 400);
    EXPECT_EQ(QtcFridericia(400, 60), 400);
    EXPECT_EQ(QtcFramingham(400, 60), 400);
    EXPECT_EQ(QtcHodges(400, 60), 400);
}

TEST(CartFormulas, GlobalMeasuresOfAKnownBeat)
{
    // A beat of twelve flat leads but for lead III during the QRS.
    static int16_t beat[1200 * 12] = {};
    for (int f = 350; f < 450; ++f)
        beat[f * 12 + 2] = 100;
    EcgWavePoints w {};
    w.pOnset = 150;
    w.pOffset = 250;
    w.qrsOnset = 350;
    w.qrsOffset = 450;
    w.tOnset = 520;
    w.tOffset = 750;
    EcgGlobalMeasure g {};
    MeasureGlobalIntervals(beat, 1200, 12, 1000, w, &g);
    EXPECT_EQ(g.hr, 60);
    EXPECT_EQ(g.prInterval, 200); // kept as measured
    EXPECT_EQ(g.qrsDuration, 100);
    EXPECT_EQ(g.qtInterval, 400);
    EXPECT_EQ(g.qtc, 400);
    EXPECT_EQ(g.qrsAxis, 900); // lead I sum 0, lead III positive
    EXPECT_EQ(g.pAxis, -3600); // I and III flat over the P wave: no axis
    MeasureGlobalIntervals(beat, 1200, 12, 3000, w, &g);
    EXPECT_EQ(g.hr, 20);
    w.pOffset = w.pOnset;
    MeasureGlobalIntervals(beat, 1200, 12, 1000, w, &g);
    EXPECT_EQ(g.pAxis, -3600);
    EXPECT_EQ(g.prInterval, 0);
    EcgWavePoints leads[12];
    for (auto& l : leads)
        l = w;
    ClearMissingWaves(leads, &g);
    EXPECT_EQ(g.pAxis, -3600);
    EXPECT_EQ(g.qtInterval, 400);
}

// A wave that was not measured has no axis. Clearing a wave no lead shows
// once left its axis at 0, and a reversed range gave 0 too: both printed
// as 0.0 degrees, a direction, beside a blank P or T duration.
TEST(CartFormulas, UnmeasuredWavesHaveNoAxis)
{
    static int16_t beat[1200 * 12] = {};
    for (int f = 100; f < 900; ++f) {
        beat[f * 12 + 0] = 80;
        beat[f * 12 + 2] = 80;
    }
    EXPECT_EQ(FrontalAxis(beat, 12, 300, 200, 0, 0), -3600) << "reversed range";
    EXPECT_EQ(FrontalAxis(beat, 12, 300, 300, 0, 0), -3600) << "empty range";
    // I and III equal and positive: atan2(3, sqrt 3) = 60 degrees.
    EXPECT_EQ(FrontalAxis(beat, 12, 200, 300, 0, 0), 600);

    struct Row {
        const char* name;
        bool pInSomeLead;
        bool tInSomeLead;
        int32_t pAxis, tAxis, pDuration, qtInterval;
    };
    const Row rows[] = {
        {"both waves found", true, true, 450, 300, 100, 400},
        {"no P wave in any lead", false, true, -3600, 300, 0, 400},
        {"no T wave in any lead", true, false, 450, -3600, 100, 0},
        {"neither", false, false, -3600, -3600, 0, 0},
    };
    for (const Row& r : rows) {
        EcgGlobalMeasure g {};
        g.pDuration = 100;
        g.prInterval = 160;
        g.pAxis = 450;
        g.qrsAxis = 600;
        g.tAxis = 300;
        g.qtInterval = 400;
        EcgWavePoints leads[12] {};
        leads[7].pOnset = r.pInSomeLead ? 150 : 200;
        leads[7].pOffset = 200;
        leads[9].tOnset = r.tInSomeLead ? 500 : 700;
        leads[9].tOffset = 700;
        ClearMissingWaves(leads, &g);
        EXPECT_EQ(g.pAxis, r.pAxis) << r.name;
        EXPECT_EQ(g.tAxis, r.tAxis) << r.name;
        EXPECT_EQ(g.pDuration, r.pDuration) << r.name;
        EXPECT_EQ(g.qtInterval, r.qtInterval) << r.name;
        EXPECT_EQ(g.qrsAxis, 600) << r.name;
    }
}
