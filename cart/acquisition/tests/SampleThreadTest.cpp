// The sampling thread on the demo playback: pacing by the clock, and a
// recording that stops with a notice when its files cannot be written.
#include "cart/acquisition/SampleThread.h"

#include "cart/acquisition/CaseFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

class SampleThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/sampleXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // A demo file of 400 legacy frames (one second).
        std::ofstream out(root + "/demo.ecg", std::ios::binary);
        for (int n = 0; n < 400; ++n) {
            int channels[8];
            for (int c = 0; c < 8; ++c)
                channels[c] = 2048 + (n % 100);
            RawFrame frame;
            EncodeChannels(channels, false, frame);
            uint8_t bytes[kLegacyFrameBytes];
            PackFrameOld(frame, LeadStatus {}, bytes);
            out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
        }
    }
    void TearDown() override { std::system(("rm -rf " + root).c_str()); }
    std::string root;
};

TEST_F(SampleThreadTest, DemoPlaybackRunsAt400FramesASecondByTheClock)
{
    CRawFrameRing ring;
    CBoardProducer producer;
    ASSERT_TRUE(producer.Start(2, root + "/demo.ecg", 0, 0, ring));
    const auto start = std::chrono::steady_clock::now();
    int frames = 0;
    RawFrame frame;
    while (std::chrono::steady_clock::now() - start < 2s) {
        if (ring.Pop(frame, 50))
            ++frames;
    }
    producer.Stop();
    // Two seconds are 800 frames; the file loops without a gap.
    EXPECT_GE(frames, 780);
    EXPECT_LE(frames, 805);
}

TEST_F(SampleThreadTest, UnwritableReviewFilesStopTheRecordingWithANotice)
{
    CSampleThread sampler;
    AcquisitionOptions options;
    options.boardKind = 2;
    options.source = root + "/demo.ecg";
    options.reviewFolder = root + "/missing/";
    std::mutex lock;
    std::vector<int> statuses;
    ASSERT_TRUE(sampler.Start(options, [&](unsigned message, uintptr_t w, intptr_t) {
        if (message == MSG_GATHER_STATUS) {
            std::lock_guard<std::mutex> guard(lock);
            statuses.push_back(int(w));
        }
    }));
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (sampler.Running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(sampler.Running());
    sampler.Stop();
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(statuses, std::vector<int> {8});
}

} // namespace

namespace {

// 1000 frames a second of a beat every 800 frames with a little noise, and
// a board pace report 30 frames before each QRS, on a flat stretch.
RawFrame Frame1298(int n, bool& pace)
{
    const int t = n % 800;
    const double mv = 1.2 * std::exp(-std::pow((t - 300) / 10.0, 2)) + 0.3 * std::exp(-std::pow((t - 500) / 50.0, 2));
    int channels[8];
    pace = t == 270;
    for (int c = 0; c < 8; ++c)
        channels[c] = 2048 + int(400 * mv) + (t % 3) * 2;
    RawFrame frame;
    EncodeChannels(channels, true, frame);
    frame.pace = pace ? 1 : 0;
    return frame;
}

TEST(SampleThread1298, RateAndPaceMarksThroughThePipeline)
{
    char pattern[] = "/tmp/sample1298XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    auto sampler = std::make_unique<CSampleThread>();
    AcquisitionOptions options;
    options.boardKind = 1;
    options.reviewFolder = std::string(pattern) + "/";
    options.ecgac = 1;
    options.ecgemg = 1;
    options.paceOn = 1;
    sampler->Reset(options);
    g_nFilterSwitch = 7;
    int entries = 0;
    int paced = 0;
    for (int n = 0; n < 20000; ++n) {
        bool pace = false;
        sampler->ProcessRaw(Frame1298(n, pace), 0, 0);
        DisplayEntry entry;
        while (sampler->Display().Pop(entry)) {
            ++entries;
            paced += entry.pace;
        }
    }
    // Output starts after the 3000-frame wait and the drift stage's 2000.
    EXPECT_NEAR(sampler->OutputFrames(), 20000 - 20 - 3000 - 2000 - 9, 60);
    EXPECT_EQ(sampler->HeartRate(), 75);
    EXPECT_GT(paced, 10);
    EXPECT_EQ(sampler->Review().Offset(), 14000);
    std::system((std::string("rm -rf ") + pattern).c_str());
}

TEST(SampleThread1298, EachBeatBeepsOnceWhenTheSoundIsOn)
{
    for (const bool sound : {true, false}) {
        char pattern[] = "/tmp/sampleBeepXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        auto sampler = std::make_unique<CSampleThread>();
        AcquisitionOptions options;
        options.boardKind = 1;
        options.reviewFolder = std::string(pattern) + "/";
        options.heartSound = sound;
        std::vector<int> commands;
        options.boardCommand = [&commands](int code) { commands.push_back(code); };
        sampler->Reset(options);
        g_nFilterSwitch = 4;
        for (int n = 0; n < 20000; ++n) {
            bool pace = false;
            sampler->ProcessRaw(Frame1298(n, pace), 0, 0);
            DisplayEntry entry;
            while (sampler->Display().Pop(entry)) {
            }
        }
        std::system((std::string("rm -rf ") + pattern).c_str());
        if (!sound) {
            EXPECT_TRUE(commands.empty());
            continue;
        }
        // 75 beats a minute; the beeps start with the output after the
        // settling time (about 15 s of output left).
        EXPECT_GE(commands.size(), 17u);
        EXPECT_LE(commands.size(), 20u);
        for (int code : commands)
            EXPECT_EQ(code, 4);
    }
}

TEST(HeartRateAlarm, OnlyAMeasuredRateOutsideTheLimits)
{
    struct Case {
        int rate, tachycardia, bradycardia;
        bool alarms;
    };
    const Case cases[] = {{29, 25, 20, false},  {30, 25, 20, true},    {-100, 100, 60, false}, {80, 100, 60, false},
                          {101, 100, 60, true}, {100, 100, 60, false}, {59, 100, 60, true},    {60, 100, 60, false}};
    for (const Case& c : cases)
        EXPECT_EQ(HeartRateAlarms(c.rate, c.tachycardia, c.bradycardia), c.alarms) << c.rate;
}

} // namespace

namespace {

// A legacy board frame (400 a second) of lead values I, II, V1..V6: the
// board sends III and II inverted about mid-scale and the chest channels
// before the central-terminal correction.
RawFrame LegacyFrame(const int leads[8], bool pace)
{
    const int i = leads[0], ii = leads[1], iii = ii - i;
    int channels[8] = {kMidScale - iii, kMidScale - ii};
    for (int v = 0; v < 6; ++v)
        channels[2 + v] = leads[2 + v] + kMidScale - (ii + iii) / 3;
    RawFrame frame;
    EncodeChannels(channels, false, frame);
    frame.pace = pace ? 1 : 0;
    return frame;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// A legacy recording with LL off for 5 s and a paced beat every 0.8 s: the
// saved case marks lead-off on the frames that left the pipeline while the
// board reported it (the frames it blanked), and holds a pace mark on each
// spike. The legacy board's lead-off was once stored as 0.
TEST(SampleThreadLegacy, CaseKeepsTheLeadOffAndPaceMarksOfTheRecording)
{
    char pattern[] = "/tmp/samplelegacyXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = std::string(pattern) + "/";
    struct SwitchesBack {
        int saved = g_nFilterSwitch.load();
        ~SwitchesBack() { g_nFilterSwitch = saved; }
    } switches;
    g_nFilterSwitch = 4; // drift only, as the cart starts
    auto sampler = std::make_unique<CSampleThread>();
    AcquisitionOptions options;
    options.boardKind = 0;
    options.reviewFolder = folder;
    sampler->Reset(options);
    constexpr uint16_t kLegOff = 0x01 << 8; // status byte B bit 0: LL
    constexpr int kOffFrom = 4000, kOffTo = 6000, kFrames = 12000;
    int64_t offOutputs[2] = {0, 0};
    int spikes = 0;
    for (int n = 0; n < kFrames; ++n) {
        const int t = n % 320; // 75 beats a minute at 400 frames a second
        const double mv = 1.2 * std::exp(-std::pow((t - 150) / 4.0, 2));
        // A spike 20 frames before each R, from 3 s to 25 s of the board.
        const bool pace = t == 130 && n >= 1200 && n < 10000;
        spikes += pace;
        int leads[8];
        for (int k = 0; k < 8; ++k)
            leads[k] = int(400 * mv) + (pace ? 1200 : 0);
        if (n == kOffFrom || n == kOffTo)
            offOutputs[n == kOffTo] = sampler->OutputFrames();
        sampler->ProcessRaw(LegacyFrame(leads, pace), n >= kOffFrom && n < kOffTo ? kLegOff : 0, 0);
    }
    const int frames = sampler->Review().Offset();
    ASSERT_GT(frames, 20000);
    ASSERT_EQ(SaveCaseFromReview(folder, frames, frames, frames, folder, "case", false), CaseSaveResult::Saved);
    const std::vector<uint8_t> lost = ReadBytes(folder + "case.lost");
    const std::vector<uint8_t> pace = ReadBytes(folder + "case.pace");
    const std::vector<uint8_t> ecg = ReadBytes(folder + "case.ecg");
    ASSERT_EQ(lost.size(), 2u * size_t(frames));
    ASSERT_EQ(pace.size(), size_t(frames));
    int wrongWords = 0;
    for (int f = 0; f < frames; ++f) {
        const uint16_t word = uint16_t(lost[2 * size_t(f)] | lost[2 * size_t(f) + 1] << 8);
        const bool off = f >= offOutputs[0] && f < offOutputs[1];
        wrongWords += word != (off ? 0x100 : 0);
    }
    EXPECT_EQ(wrongWords, 0) << "lead-off from output frame " << offOutputs[0] << " to " << offOutputs[1];
    // Every spike sent after the warm-up has its mark, and every mark sits
    // on its spike in lead I, but for the spikes the pipeline blanked while
    // LL was off (it delays the frames by some 300 board frames, 750 here).
    auto leadI = [&ecg](int f) { return int16_t(ecg[24 * size_t(f)] | ecg[24 * size_t(f) + 1] << 8); };
    int marks = 0, offSpike = 0;
    for (int f = 0; f + 1 < frames; ++f) {
        if (!pace[size_t(f)])
            continue;
        ++marks;
        if (std::max(leadI(f), leadI(f + 1)) > 700)
            continue;
        ++offSpike;
        EXPECT_TRUE(f >= offOutputs[0] && f < offOutputs[1] + 1000) << "mark at " << f << " without its spike";
    }
    EXPECT_EQ(marks, spikes);
    EXPECT_LT(offSpike, marks / 2);
    std::system((std::string("rm -rf ") + pattern).c_str());
}
