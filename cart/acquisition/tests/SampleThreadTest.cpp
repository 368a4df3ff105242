// The sampling thread on the demo playback: pacing by the clock, and a
// recording that stops with a notice when its files cannot be written.
#include "cart/acquisition/SampleThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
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
