// Beat detection on synthetic recordings with known beat positions: every
// beat found within 50 ms, no false beats.
#include "cart/analysis/AnalysisTypes.h"
#include "cart/analysis/BeatDetector.h"
#include "cart/analysis/tests/support/LastPrintKind.h"
#include "cart/analysis/tests/support/SyntheticCartEcg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace cartsynth;

namespace {

struct DetectionRun {
    std::vector<int> fiducials;
    std::vector<int32_t> classes;
    int32_t rhythmCode = 22;
};

DetectionRun Detect(const Recording& rec)
{
    char dir[] = "/tmp/cartdetXXXXXX";
    EXPECT_NE(::mkdtemp(dir), nullptr);
    const std::string base = std::string(dir) + "/case";
    EXPECT_TRUE(WriteEcg(rec, base));
    const int raw = ::open((base + ".ecg").c_str(), O_RDONLY);
    const int beats = ::open((base + ".tmp").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    DetectionRun run;
    run.classes.assign(1000, -1);
    const int32_t count = DetectBeatsWithClasses(raw, beats, 1, run.classes.data(), 1000);
    run.rhythmCode = g_nRhythmCode;
    ::lseek(beats, 0, SEEK_SET);
    int32_t value = 0;
    while (::read(beats, &value, 4) == 4)
        run.fiducials.push_back(value);
    EXPECT_EQ(count, static_cast<int32_t>(run.fiducials.size()));
    run.classes.resize(run.fiducials.size());
    ::close(raw);
    ::close(beats);
    std::filesystem::remove_all(dir);
    return run;
}

// Every true beat matched by exactly one detection within 50 ms and no
// detection without a true beat.
// A paced beat may be placed on its pacing spike, 70 ms before its R peak:
// the spike is where that beat begins.
void ExpectMatches(const Recording& rec, const std::vector<int>& found, const std::string& what)
{
    std::vector<bool> used(found.size(), false);
    for (const Beat& beat : rec.beats) {
        const int earliest = beat.rPos - (beat.kind == BeatKind::Paced ? 70 + 50 : 50);
        const int latest = beat.rPos + 50;
        // A beat too close to the end may be lost with the data; if found
        // it is matched all the same.
        const bool optional = beat.rPos > rec.Frames() - 300;
        bool matched = false;
        for (size_t i = 0; i < found.size(); ++i) {
            if (!used[i] && found[i] >= earliest && found[i] <= latest) {
                used[i] = true;
                matched = true;
                break;
            }
        }
        EXPECT_TRUE(matched || optional) << what << ": beat at " << beat.rPos << " not found";
    }
    for (size_t i = 0; i < found.size(); ++i)
        EXPECT_TRUE(used[i]) << what << ": false beat at " << found[i];
}

struct DetectionCase {
    const char* name;
    Options options;
    int32_t lastPrintKind = 0;
};

std::vector<Beat> Mixed(std::initializer_list<std::pair<int, BeatKind>> list)
{
    std::vector<Beat> beats;
    for (const auto& [pos, kind] : list)
        beats.push_back({pos, kind});
    return beats;
}

} // namespace

TEST(CartDetectBeats, FindsEveryBeatWithinFiftyMsAndNoFalseBeats)
{
    std::vector<DetectionCase> cases;
    {
        Options o;
        o.beats = RegularBeats(600, 833, 10000);
        cases.push_back({"normal 72 bpm", o});
    }
    {
        Options o;
        o.beats = RegularBeats(500, 400, 10000);
        o.morph.qt_ms = 280;
        o.morph.st_ms = 40;
        o.morph.pr_ms = 130;
        o.morph.pDur_ms = 70;
        cases.push_back({"tachycardia 150 bpm", o});
    }
    {
        Options o;
        o.beats = RegularBeats(700, 1500, 10000);
        cases.push_back({"bradycardia 40 bpm", o});
    }
    {
        Options o;
        o.beats = Mixed({{600, BeatKind::Normal},
                         {1400, BeatKind::Normal},
                         {2200, BeatKind::Normal},
                         {4800, BeatKind::Normal},
                         {5600, BeatKind::Normal},
                         {6400, BeatKind::Normal},
                         {9000, BeatKind::Normal}});
        cases.push_back({"pauses", o});
    }
    {
        Options o;
        o.beats = RegularBeats(600, 800, 10000);
        o.beats[4].rPos -= 300;
        o.beats[4].kind = BeatKind::Ventricular;
        o.beats[8].rPos -= 300;
        o.beats[8].kind = BeatKind::Ventricular;
        cases.push_back({"premature ventricular beats", o});
    }
    {
        Options o;
        o.beats = RegularBeats(600, 857, 10000, BeatKind::Paced);
        cases.push_back({"paced", o});
    }
    {
        Options o;
        o.beats = RegularBeats(600, 833, 10000);
        // The cart stores its recordings after its mains filter, so the
        // noise here is broadband muscle noise and baseline wander.
        o.noise_uV = 20;
        o.wander_mV = 0.3;
        cases.push_back({"noise and wander", o});
    }
    {
        Options o;
        o.beats = RegularBeats(600, 833, 10000);
        o.flatLead = 1;
        cases.push_back({"flat lead II", o});
    }
    {
        Options o;
        o.beats = RegularBeats(600, 900, 30000);
        o.duration_ms = 30000;
        cases.push_back({"30 s recording after a rhythm print", o, kLastPrintRhythm});
    }
    for (const DetectionCase& c : cases) {
        const LastPrintKind kind(c.lastPrintKind);
        const Recording rec = Generate(c.options);
        const DetectionRun run = Detect(rec);
        ExpectMatches(rec, run.fiducials, c.name);
    }
}

TEST(CartDetectBeats, ShortFileGivesNoBeatsAndNoFinding)
{
    Options o;
    o.duration_ms = 36;
    const DetectionRun run = Detect(Generate(o));
    EXPECT_TRUE(run.fiducials.empty());
    EXPECT_EQ(run.rhythmCode, 22);
}

// The detector reads the first 10 s of a recording; after a rhythm print
// from the acquisition screen it reads all of it. It once read every
// recording whole, so a long one was measured over a stretch no print
// showed.
TEST(CartDetectBeats, ReadsTenSecondsUnlessTheLastPrintWasARhythmPrint)
{
    Options o;
    o.duration_ms = 25000;
    o.beats = RegularBeats(600, 1000, 25000); // R peaks at 600, 1600, ... 24600
    const Recording rec = Generate(o);
    struct Case {
        int32_t kind;
        size_t beats;
        int lastR;
    };
    // Before any print, after an automatic, a manual and a rhythm print.
    for (const Case& c : {Case {0, 10, 9600}, Case {1, 10, 9600}, Case {kLastPrintRhythm, 25, 24600}}) {
        const LastPrintKind kind(c.kind);
        const DetectionRun run = Detect(rec);
        ASSERT_EQ(run.fiducials.size(), c.beats) << "last print " << c.kind;
        EXPECT_NEAR(run.fiducials.back(), c.lastR, 50) << "last print " << c.kind;
    }
    EXPECT_EQ(AnalysedFrames(25000), 10000);
    EXPECT_EQ(AnalysedFrames(8000), 8000);
}

TEST(CartDetectBeats, NormalBeatsAreClassNormalAndWideBeatsWide)
{
    Options o;
    o.beats = RegularBeats(600, 800, 10000);
    o.beats[6].kind = BeatKind::Ventricular;
    const DetectionRun run = Detect(Generate(o));
    ASSERT_GE(run.classes.size(), 9u);
    EXPECT_EQ(run.classes[3], kClassNormal);
    EXPECT_EQ(run.classes[6], kClassWide);
    // A single wide beat after a normal one is a ventricular ectopic beat.
    EXPECT_EQ(run.rhythmCode, 7);
}

TEST(CartDetectBeats, BigeminyLeavesItsCode)
{
    Options o;
    o.beats = RegularBeats(600, 800, 14000);
    o.duration_ms = 14000;
    for (size_t i = 3; i < o.beats.size(); i += 2)
        o.beats[i].kind = BeatKind::Ventricular;
    const DetectionRun run = Detect(Generate(o));
    EXPECT_EQ(run.rhythmCode, 8);
}
