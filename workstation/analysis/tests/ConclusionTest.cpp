// The conclusion: beat counts and first sentence, QRS shapes, the lookup of
// statement texts in the conclusion file, the shipped conclusion files, and
// complete cases in both languages.
#include "workstation/analysis/tests/support/RuleCases.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/analysis/tests/support/TestFiles.h"

#include "platform/ProgramFolder.h"
#include "platform/TextEncoding.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/ConclusionFile.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/core/CLanguage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

using namespace lead;

namespace {

// The shipped files are read from the source tree, so an edit to them is tested without an
// installation step.
const std::filesystem::path kResources = std::filesystem::path(SOURCE_ROOT_DIR) / "resources";

// A program folder of its own with the shipped language and conclusion
// files, in the language asked for.
class ConclusionTest : public ::testing::Test {
protected:
    // Has to run before anything that looks up a text or the conclusion file. It may be called
    // again in the same test for another language: skip_existing keeps the second copy from
    // failing and leaves files the test has changed as they are. A failed load ends this function
    // but not the test that called it.
    void UseLanguage(const std::string& name)
    {
        std::filesystem::copy(kResources / "Language", m_program / "Language",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
        for (const char* f : {"conclusion_en.sys", "conclusion_cn.sys"}) {
            std::filesystem::copy_file(kResources / f, m_program / f, std::filesystem::copy_options::skip_existing);
        }
        SetProgramFolder(m_program.Path());
        // Load finds the language file through g_languageDir, so the folder is set first.
        g_languageDir = m_program / "Language";
        ASSERT_GT(g_language.Load(name), 0);
    }
    // The program folder and g_language are global to the test program. The old folder is kept
    // here and both are reset in TearDown, so that no later test runs with this fixture's folder
    // or language.
    void SetUp() override { m_programBefore = GetProgramFolder(); }
    void TearDown() override
    {
        SetProgramFolder(m_programBefore);
        g_language = CLanguage();
    }
    // The file name comes from the loaded language, so UseLanguage must come first. Binary mode
    // keeps the line ends and code page exactly as the test gives them, and the old content is
    // replaced.
    void WriteConclusionFile(const std::string& bytes)
    {
        std::ofstream out(m_program / g_language.GetString("IDS_STR_CONCLUSION"), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // Sets one flag per code and returns the joined texts. The codes become array indexes, so
    // their order in the call is lost and each must lie within StatementFlags.
    static std::string Statements(std::initializer_list<int> codes)
    {
        StatementFlags f {};
        for (int c : codes)
            f[static_cast<size_t>(c)] = 1;
        std::string text;
        CWaveDiagnose::LoadStatementTexts(f, text);
        return text;
    }

    std::string m_programBefore;
    // Google Test builds a new fixture for each test, so both folders start afresh and files
    // written by one test are not seen by the next.
    TempFolder m_program;
    TempFolder m_case;
};

// Writes one record per class, with the other fields at their defaults. extraBytes adds zero bytes
// after the last record, as a write that broke off would leave them.
void WriteBeatRecords(const std::filesystem::path& path, const std::vector<int>& classes, size_t extraBytes = 0)
{
    std::vector<uint8_t> bytes(classes.size() * BeatRecord::kSize + extraBytes, 0);
    for (size_t i = 0; i < classes.size(); ++i) {
        BeatRecord r;
        r.m_nClass = classes[i];
        r.Encode(&bytes[i * BeatRecord::kSize]);
    }
    testfiles::WriteBytes(path, bytes);
}

// Runs MakeConclusion on an averaged beat of small waves, the same in every
// lead (a QRS of 0.22 mV and a T of 0.13 mV, no P), whose wave points carry
// a P and a T wave, in a case folder holding the given beat records. The
// global record is left at 0 (an axis of 0 lies in two bands).
std::string ConclusionOfSmallBeat(const std::filesystem::path& caseFolder, int leadSystem, int channels,
                                  const InterpretationSettings& settings = InterpretationSettings {})
{
    CWaveDiagnose d(MakeCasePaths(caseFolder.string()));
    // Init comes before the beat is built, because the baseline is taken from m_nMidScale of the
    // object and must suit the lead system.
    d.Init(leadSystem, channels);
    d.SetInterpretationSettings(settings);
    std::vector<int16_t> beat(static_cast<size_t>(CWaveDiagnose::kBeatSamples) * channels,
                              static_cast<int16_t>(d.m_nMidScale));
    // Every lead carries a signal: a flat lead would give no statement.
    const auto lobe = [&](int start, int duration, int counts) {
        // Adds a half sine that is 0 at both ends, so the wave joins the baseline without a step.
        // The peak lies at start + duration / 2.
        for (int i = 0; i <= duration; ++i)
            for (int c = 0; c < channels; ++c)
                beat[static_cast<size_t>(start + i) * channels + c] +=
                    static_cast<int16_t>(std::lround(counts * std::sin(3.14159265358979 * i / duration)));
    };
    // The QRS peaks at sample 400, the R position set below, and the T wave at 600, midway between
    // its onset and offset.
    lobe(370, 60, 100);
    lobe(550, 100, 60);
    // A wave counts as present when its onset and offset differ. The P wave is therefore there by
    // its points although the samples between 200 and 300 are flat.
    WavePoints w;
    w.m_nPOn = 200;
    w.m_nPOff = 300;
    w.m_nQrsOn = 360;
    w.m_nRPos = 400;
    w.m_nQrsOff = 450;
    w.m_nTOn = 500;
    w.m_nTOff = 700;
    std::vector<WavePoints> points(static_cast<size_t>(channels), w);
    std::vector<LeadMeasure> measures(static_cast<size_t>(channels));
    GlobalMeasure g;
    QrsShapes shapes;
    // The old text shows that MakeConclusion replaces the string: a call that has nothing to say
    // must return an empty one.
    std::string conclusion = "stale";
    d.MakeConclusion(beat.data(), points.data(), measures.data(), g, shapes, conclusion);
    return conclusion;
}

} // namespace

TEST_F(ConclusionTest, FirstSentenceCountsBeatsByClass)
{
    UseLanguage("English");
    const struct {
        // Class 1 is counted as normal, 2 as wide QRS and 3 as premature. Other classes count in
        // the total alone, so {1, 0, 4, 5, 1} gives 5 beats of which 2 are normal. The normal
        // count is stated even when it is 0, while the premature and wide parts are left out at 0.
        std::vector<int> classes;
        size_t extra;
        const char* sentence;
    } table[] = {
        {{}, 0, "Total 0 beats, normal 0 beats."},
        {{1, 1, 2, 1, 3, 1, 2, 1}, 0, "Total 8 beats, normal 5 beats, premature 1 beat, wide QRS 2 beats."},
        {{1, 0, 4, 5, 1}, 100, "Total 5 beats, normal 2 beats."}, // a trailing partial record is not a beat
        {{3, 3}, 0, "Total 2 beats, normal 0 beats, premature 2 beats."},
        // One beat is "1 beat" (it read "1 beats").
        {{1, 2}, 0, "Total 2 beats, normal 1 beat, wide QRS 1 beat."},
    };
    for (const auto& row : table) {
        WriteBeatRecords(m_case / "qrs.kdx", row.classes, row.extra);
        const std::string c = ConclusionOfSmallBeat(m_case.Path(), 0, 12);
        EXPECT_EQ(c.substr(0, c.find("\r\n")), row.sentence);
        EXPECT_NE(c.find(".\r\n"), std::string::npos);
    }
    // More records than one block.
    std::vector<int> many(250, 1);
    // Every tenth of the 250 beats becomes wide, which leaves 225 normal. Records lost or counted
    // twice at a block border would change these numbers.
    for (size_t i = 0; i < many.size(); i += 10)
        many[i] = 2;
    WriteBeatRecords(m_case / "qrs.kdx", many);
    // 53 is the length of the expected sentence, so the statements after it are not compared.
    EXPECT_EQ(ConclusionOfSmallBeat(m_case.Path(), 0, 12).substr(0, 53),
              "Total 250 beats, normal 225 beats, wide QRS 25 beats.");
}

TEST_F(ConclusionTest, FirstSentenceInChinese)
{
    UseLanguage("Chinese");
    // The wide beat comes before the premature one in the file, but the sentence names premature
    // beats first: its order is fixed and does not follow the records.
    WriteBeatRecords(m_case / "qrs.kdx", {1, 1, 2, 3, 1});
    const std::string c = ConclusionOfSmallBeat(m_case.Path(), 0, 12);
    EXPECT_EQ(c.substr(0, c.find("\r\n")), "共分析心搏5个,正常心搏3个,早搏1个,宽QRS心搏1个.");
}

TEST_F(ConclusionTest, FrankLeadsCountTheirOwnBeatsAndGiveTheFirstSentenceOnly)
{
    UseLanguage("English");
    // The two files differ in count, so reading the wrong one would show as 4 beats. The
    // comparison covers the whole text, which proves that no statement follows for lead system 1.
    WriteBeatRecords(m_case / "qrs.kdx", {1, 1, 1, 1});
    WriteBeatRecords(m_case / "vrs.kdx", {1, 1, 3});
    EXPECT_EQ(ConclusionOfSmallBeat(m_case.Path(), 1, 3), "Total 3 beats, normal 2 beats, premature 1 beat.\r\n");
}

TEST_F(ConclusionTest, MissingBeatFileStillGivesTheStatements)
{
    UseLanguage("English");
    // Small waves in every lead: every QRS sum is below the limits (low
    // voltage), and the axis is 0.
    const std::string c = ConclusionOfSmallBeat(m_case.Path(), 0, 12);
    // Without beat records the first sentence is left out together with its line end, so the text
    // starts with the first statement. The two axis statements come from the axis of 0, which lies
    // in both bands.
    EXPECT_EQ(c, "Low QRS voltage;Leftward QRS axis within normal limits;Slight left axis deviation;");
    InterpretationSettings off;
    // Switching the conclusion off drops the statements but not the beat counts. With no beat file
    // either, the text is empty; once a file exists, the sentence returns alone.
    off.SetConclusion = 0;
    EXPECT_EQ(ConclusionOfSmallBeat(m_case.Path(), 0, 12, off), "");
    WriteBeatRecords(m_case / "qrs.kdx", {1});
    EXPECT_EQ(ConclusionOfSmallBeat(m_case.Path(), 0, 12, off), "Total 1 beat, normal 1 beat.\r\n");
}

TEST_F(ConclusionTest, GlobalPAndTValuesClearedWhenNoLeadHasTheWave)
{
    UseLanguage("English");
    CWaveDiagnose d(MakeCasePaths(m_case.Path()));
    d.Init(0, 12);
    std::vector<int16_t> beat(12000, 2048);
    WavePoints w;
    // Equal onset and offset mark a missing wave. All 12 leads get these points, which is what
    // clears the global P values.
    w.m_nPOn = w.m_nPOff = 250; // no P wave
    w.m_nQrsOn = 360;
    w.m_nQrsOff = 450;
    w.m_nTOn = 500;
    w.m_nTOff = 700;
    std::vector<WavePoints> points(12, w);
    std::vector<LeadMeasure> measures(12);
    // The beat is flat, so the measured R amplitude is 0. The expectation below holds only if the
    // measures are computed anew and not added to what the caller passed in.
    measures[3].m_nRAmp = 12345; // stale value from an earlier run
    GlobalMeasure g;
    g.m_nPDur = 100;
    g.m_nPR = 160;
    g.m_nPAxis = 500;
    g.m_nTDur = 160;
    g.m_nQTDur = 380;
    g.m_nQTCDur = 400;
    g.m_nTAxis = 300;
    QrsShapes shapes;
    std::string text;
    d.MakeConclusion(beat.data(), points.data(), measures.data(), g, shapes, text);
    EXPECT_EQ(g.m_nPDur, 0);
    EXPECT_EQ(g.m_nPR, 0);
    EXPECT_EQ(g.m_nPAxis, 0);
    // The T wave is present in this run, so its duration must survive the clearing of the P
    // values.
    EXPECT_EQ(g.m_nTDur, 160);
    EXPECT_EQ(measures[3].m_nRAmp, 0);

    // The second run swaps the roles: no lead has a T wave and lead 7 alone has a P wave from 250
    // to 300. The QT values go to 0 with the T values.
    for (WavePoints& p : points)
        p.m_nTOn = p.m_nTOff = 600;
    points[7].m_nPOff = 300; // one lead with a P wave is enough
    // The first run set this to 0, so it needs a new value before it can show that the P duration
    // is kept.
    g.m_nPDur = 100;
    d.MakeConclusion(beat.data(), points.data(), measures.data(), g, shapes, text);
    EXPECT_EQ(g.m_nPDur, 100);
    EXPECT_EQ(g.m_nTDur, 0);
    EXPECT_EQ(g.m_nQTDur, 0);
    EXPECT_EQ(g.m_nQTCDur, 0);
    EXPECT_EQ(g.m_nTAxis, 0);
}

TEST(QrsShapes, BuiltFromTheAmplitudes)
{
    const struct {
        // The rows sit on the limits. A deflection gets a letter from 30 upward in its own
        // direction and a capital above 500: 500 gives r, 501 gives R, -29 gives nothing. A value
        // of the wrong sign, such as r = -50, gives no letter, and the second r and s carry a
        // prime.
        int32_t q, r, s, r2, s2;
        const char* shape;
    } table[] = {
        {-100, 800, 0, 0, 0, "qR"},
        {0, 200, -900, 0, 0, "rS"},
        {0, 700, -600, 900, 0, "RSR'"},
        {-30, 0, 0, 0, 0, "q"},
        {-29, 0, 0, 0, 0, ""},
        {0, 500, 0, 0, 0, "r"},
        {0, 501, 0, 0, 0, "R"},
        {-501, 30, -500, 29, -31, "Qrss'"},
        {-600, 600, -600, 600, -600, "QRSR'S'"},
        {0, -50, 50, 0, 0, ""},
    };
    CWaveDiagnose d;
    d.Init(0, 12);
    // Each table row takes one lead, so the table can hold at most 12 rows; with more, the loop
    // would write past this array.
    LeadMeasure m[12];
    for (size_t i = 0; i < std::size(table); ++i) {
        m[i].m_nQAmp = table[i].q;
        m[i].m_nRAmp = table[i].r;
        m[i].m_nSAmp = table[i].s;
        m[i].m_nR2Amp = table[i].r2;
        m[i].m_nS2Amp = table[i].s2;
    }
    QrsShapes shapes;
    d.BuildQrsShapes(m, shapes);
    for (size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(shapes.Of(static_cast<int>(i)), table[i].shape) << i;
        // The raw array is checked beside Of, since it must end right after the last letter.
        EXPECT_EQ(shapes.m_szShape[i][strlen(table[i].shape)], '\0');
    }
}

TEST_F(ConclusionTest, StatementLookupInTheConclusionFile)
{
    UseLanguage("English");
    std::string header;
    for (int i = 0; i < 11; ++i)
        header += "; header\r\n";
    WriteConclusionFile(header + "str13=Thirteen;\r\nstr12=Twelve;\r\nstr11=Eleven;\r\nstr150=Far;\r\n");
    EXPECT_EQ(Statements({13, 11, 12}), "Eleven;Twelve;Thirteen;"); // ascending, whatever the file order
    EXPECT_EQ(Statements({150}), "Far;");                           // looked up although no rule sets it
    EXPECT_EQ(Statements({5, 14}), "");                             // working flags and missing keys give nothing

    // A last line without CR LF still gives its statement and the later ones.
    WriteConclusionFile(header + "str12=Twelve;\r\nstr14=Fourteen;\r\nstr13=Thirteen;");
    EXPECT_EQ(Statements({12, 13, 14}), "Twelve;Thirteen;Fourteen;");

    // Text is taken byte for byte: no escapes, no trimming.
    WriteConclusionFile(header + "str11= A\\tB ;\r\n");
    EXPECT_EQ(Statements({11}), " A\\tB ;");

    // Beyond the first 64 KiB nothing is read; a line the limit cuts is left
    // out with every later statement.
    std::string big =
        header + "str11=Eleven;\r\n" + std::string(kConclusionFileReadLimit - header.size() - 40, 'x') + "\r\n";
    // The filler leaves this line starting 23 bytes before the limit: 110 header bytes, 15 for
    // str11, the limit less 150 of x, and 2 for the line end. The key and 17 of the y fit and the
    // rest is cut off, so str12 must not appear shortened.
    big += "str12=" + std::string(60, 'y') + ";\r\nstr13=Thirteen;\r\n";
    WriteConclusionFile(big);
    EXPECT_EQ(Statements({11, 12, 13}), "Eleven;");

    // A file in the GBK code page of older installations.
    WriteConclusionFile(header + "str11=" + Utf8ToGbk("窦性心律;") + "\r\n");
    EXPECT_EQ(Statements({11}), "窦性心律;");

    // A missing file gives no text and no failure.
    std::filesystem::remove(m_program / "conclusion_en.sys");
    EXPECT_EQ(Statements({11}), "");
}

TEST_F(ConclusionTest, ConclusionFileNameMustStayInTheProgramFolder)
{
    UseLanguage("English");
    // One name climbs out of the folder, one is absolute, one is the parent itself and one is
    // empty.
    for (const char* name : {"../conclusion_en.sys", "/etc/passwd", "..", ""}) {
        std::ofstream lang(m_program / "Language/Evil.ini", std::ios::trunc);
        lang << "[STRING]\nIDS_STR_CONCLUSION=" << name << "\n";
        // The file is closed first so that its content is on disk when Load reads it.
        lang.close();
        // The language itself loads, so the empty path below is due to the file name and not to a
        // failed load. The copied conclusion files are still in the folder and are not used in its
        // place.
        ASSERT_GT(g_language.Load("Evil"), 0);
        EXPECT_TRUE(ConclusionFilePath().empty()) << name;
        EXPECT_EQ(Statements({11}), "") << name;
    }
}

TEST(ShippedConclusionFiles, OneLinePerCodeAndTextForEveryCodeTheRulesSet)
{
    // The codes the rules can set come from the table of rule cases, so a new rule with a row
    // there also demands a text in both shipped files.
    std::set<int> reachable;
    for (const rulecases::Row& row : rulecases::Table())
        reachable.insert(row.code);
    for (const char* name : {"conclusion_en.sys", "conclusion_cn.sys"}) {
        const std::vector<uint8_t> raw = testfiles::ReadBytes(kResources / name);
        const std::string bytes(raw.begin(), raw.end());
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_TRUE(IsValidUtf8(bytes)) << name;
        EXPECT_LE(bytes.size(), kConclusionFileReadLimit) << name;
        // The closing line end is required first because the loop below finds each line by the CR
        // LF after it.
        ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << name;
        std::vector<std::string> lines;
        for (size_t at = 0; at < bytes.size();) {
            const size_t end = bytes.find("\r\n", at);
            ASSERT_NE(end, std::string::npos);
            lines.push_back(bytes.substr(at, end - at));
            EXPECT_EQ(lines.back().find('\n'), std::string::npos) << name << " line " << lines.size();
            at = end + 2;
        }
        ASSERT_EQ(lines.size(), 127u) << name; // 11 header lines, codes 11 to 126
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(lines[static_cast<size_t>(i)].find("str1"), std::string::npos) << name;
        // Codes start at 11 after 11 header lines, so the line of a code has that code as its
        // index, and code + 1 as its number in an editor. A line added or removed shifts every
        // later code.
        for (int code = 11; code <= 126; ++code) {
            const std::string& line = lines[static_cast<size_t>(code)];
            const std::string key = "str" + std::to_string(code) + "=";
            ASSERT_EQ(line.compare(0, key.size(), key), 0) << name << ": line " << code + 1;
            const std::string text = line.substr(key.size());
            // Texts are joined without a separator, so each must bring its own semicolon, and just
            // one, at the end. Codes without a rule keep their key with an empty text, which holds
            // the numbering.
            if (reachable.count(code)) {
                ASSERT_GE(text.size(), 2u) << name << " code " << code;
                EXPECT_EQ(text.back(), ';') << name << " code " << code;
                EXPECT_EQ(text.find(';'), text.size() - 1) << name << " code " << code;
                EXPECT_EQ(text.find("str"), std::string::npos) << name << " code " << code;
            } else {
                EXPECT_EQ(text, "") << name << " code " << code << " has no rule";
            }
        }
    }
}

TEST_F(ConclusionTest, StatementTextsOfCompleteCasesInBothLanguages)
{
    struct Example {
        const char* what;
        // Changes a normal case into the one described, so each example lists just what departs
        // from normal.
        std::function<void(rulecases::Case&)> make;
        const char* english;
        const char* chinese;
    };
    const Example examples[] = {
        {"normal", [](rulecases::Case&) {}, "Sinus rhythm;Normal QRS axis;", "窦性心律;电轴正常;"},
        {"acute inferior infarction",
         [](rulecases::Case& c) {
             for (int k : {II, III, aVF})
                 rulecases::QStUpIn(c, k);
             // -150 is beyond the 0.1 mV named in the expected depression statement, which is why
             // the high lateral leads add a text of their own.
             for (int k : {I, aVL})
                 c.m[k].m_nST[3] = -150; // reciprocal depression
         },
         "Sinus rhythm;Normal QRS axis;Inferior myocardial infarction, acute;"
         "ST depression of more than 0.1 mV in the high lateral leads (I, aVL);",
         "窦性心律;电轴正常;急性下壁心肌梗死;高侧壁导联（I、aVL）ST段压低超过0.1 mV;"},
        {"bradycardia, first-degree block, old anteroseptal infarction",
         [](rulecases::Case& c) {
             c.g.m_nHR = 48;
             c.g.m_nPR = 230;
             for (int k : {V1, V2, V3})
                 rulecases::QStNoneIn(c, k);
         },
         // PR beyond 200 ms is no sinus rhythm of the rate statements.
         "Normal QRS axis;First-degree atrioventricular block;Anteroseptal myocardial infarction, age undetermined;",
         "电轴正常;一度房室传导阻滞;前间壁心肌梗死，时期未定;"},
        {"left bundle branch block with T changes",
         [](rulecases::Case& c) {
             c.g.m_nQRSDur = 150;
             c.g.m_nQRSAxis = -150;
             c.m[V6].m_nRDur = 130;
             for (int k : {I, aVL, V5, V6})
                 c.m[k].m_nTAmp[0] = -200;
         },
         "Sinus rhythm;Slight left axis deviation;Complete left bundle branch block;"
         "T wave abnormality (flat, low or inverted T waves);",
         "窦性心律;电轴轻度左偏;完全性左束支传导阻滞;T波改变（T波低平、平坦或倒置）;"},
    };
    for (const char* language : {"English", "Chinese"}) {
        UseLanguage(language);
        for (const Example& e : examples) {
            // Each pass starts from a new normal case, since make changes it in place. The rules
            // run on these measurements directly, without a waveform, so a failure here points to
            // the rules or the texts.
            rulecases::Case c = rulecases::Normal();
            e.make(c);
            const StatementFlags f = rulecases::Evaluate(c);
            std::string text;
            CWaveDiagnose::LoadStatementTexts(f, text);
            EXPECT_EQ(text, std::string(language) == "English" ? e.english : e.chinese) << language << ": " << e.what;
        }
    }
}

TEST_F(ConclusionTest, ReanalysedSyntheticCaseIsReproducibleFromItsDiagnosisFile)
{
    // A synthetic recording at 75 bpm, PR 160 ms, QRS axis 60 degrees,
    // analysed the way the Reanalyse command does, then saved and read back.
    synth::Options o;
    o.duration_ms = 10000;
    o.beats = synth::RegularBeats(400, 800, 9700);
    ASSERT_TRUE(synth::WriteCase(synth::Generate(o), m_case.Path()));
    const CasePaths paths = MakeCasePaths(m_case.Path());
    LeadSystemAnalysis r;
    ASSERT_TRUE(ReanalyseLeadSystem(paths, 0, 12, AnalysisSettings {}, nullptr, r));
    // The count is taken from the length of the beat file that the reanalysis wrote, because the
    // detector decides how many beats it finds. The sentence must then call all of them normal.
    const std::string n = std::to_string(testfiles::ReadBytes(paths.beats[0]).size() / BeatRecord::kSize);

    for (const char* language : {"English", "Chinese"}) {
        UseLanguage(language);
        const bool english = std::string(language) == "English";
        CWaveDiagnose d(paths);
        d.Init(0, 12);
        std::vector<LeadMeasure> measures(12);
        QrsShapes shapes;
        // MakeConclusion can clear values in the global record, so each language works on a copy
        // and r stays as the analysis left it.
        GlobalMeasure g = r.global;
        std::string text;
        d.MakeConclusion(r.averageBeat.data(), r.leadPoints.data(), measures.data(), g, shapes, text);
        const size_t cut = text.find("\r\n");
        ASSERT_NE(cut, std::string::npos);
        EXPECT_EQ(text.substr(0, cut), english ? "Total " + n + " beats, normal " + n + " beats."
                                               : "共分析心搏" + n + "个,正常心搏" + n + "个.");
        const std::string statements = text.substr(cut + 2);
        EXPECT_EQ(statements.find(english ? "Sinus rhythm;" : "窦性心律;"), 0u) << statements;
        EXPECT_NE(statements.find(english ? "Normal QRS axis;" : "电轴正常;"), std::string::npos) << statements;
        // An axis of 60 degrees points along lead II, so its QRS must begin with a large upright
        // R.
        EXPECT_EQ(shapes.Of(II).substr(0, 1), "R");

        // The statements follow from the stored measurements alone.
        const std::filesystem::path file = m_case / "DiagnoseW.kdx";
        ASSERT_EQ(SaveDiagnosisFile(file, r.averageBeat.data(), 1000, 12, r.meanRR_ms, measures.data(), g,
                                    r.leadPoints.data(), shapes, text, InterpretationSettings {}),
                  1);
        CWaveDiagnose reader;
        // The load call passes no buffer sizes. The arrays have room for 18 channels of 1000
        // samples, more than the 12 saved here.
        std::vector<int16_t> beat(18000);
        std::vector<LeadMeasure> lm(18);
        std::vector<WavePoints> wp(18);
        GlobalMeasure lg;
        QrsShapes ls;
        std::string stored;
        int meanRR = 0;
        ASSERT_EQ(reader.LoadDiagnosisFile(file, beat.data(), meanRR, lm.data(), lg, wp.data(), ls, stored), 1);
        EXPECT_EQ(stored, text);
        StatementFlags f {};
        // The rules run again on nothing but what was read back. Equal texts show that the file
        // keeps every value these statements depend on; the first sentence is left out of the
        // comparison because it comes from the beat records.
        CWaveDiagnose::EvaluateRules(lm.data(), lg, RateLimits {60, 100}, ls, 0, f);
        std::string again;
        CWaveDiagnose::LoadStatementTexts(f, again);
        EXPECT_EQ(again, statements);
    }
}
