// The live sample ring under a stalled reader, the decimators, and cases
// cut from the review ring (wrap-around, failures leave no partial case).
#include "cart/acquisition/CaseFiles.h"
#include "cart/acquisition/LiveSampleRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Marks a frame with its number, so that one sample tells which frame was read. The modulo keeps
// the highest value, 29999 + 11, inside int16_t; checks on larger numbers must apply the same %
// 30000.
LiveFrame Numbered(int n)
{
    LiveFrame f;
    for (int lead = 0; lead < kLeads; ++lead)
        f.samples[lead] = int16_t(n % 30000 + lead);
    return f;
}

TEST(LiveSampleRing, StalledReaderSeesNewestFramesWithAGapMark)
{
    auto ring = std::make_unique<LiveSampleRing>();
    ring->Start();
    for (int n = 0; n < 600; ++n)
        ring->Write(Numbered(n), 0, 0, 0);
    // The ring holds kLiveRingFrames - 1 frames. With nobody reading, each further write pushes
    // out the oldest, so the first frame left has the number of frames dropped.
    EXPECT_EQ(ring->nDropped, 600 - (kLiveRingFrames - 1));
    LiveFrame frame;
    uint8_t pace;
    uint16_t off, over;
    bool gap = false;
    ASSERT_TRUE(ring->Read(frame, pace, off, over, gap));
    EXPECT_TRUE(gap);
    EXPECT_EQ(frame.samples[0], 600 - (kLiveRingFrames - 1));
    int read = 1;
    // The gap is reported once, with the first frame after it. The read that ends the loop leaves
    // frame alone, so it still holds frame 599 for the last check.
    while (ring->Read(frame, pace, off, over, gap)) {
        EXPECT_FALSE(gap);
        ++read;
    }
    EXPECT_EQ(read, kLiveRingFrames - 1);
    EXPECT_EQ(frame.samples[0], 599);
}

TEST(LiveSampleRing, DecimatorsPickTheirFrames)
{
    std::vector<int> kept;
    for (int n = 0; n < 10; ++n) {
        // Frames 0, 3, 5 and 8 are output. Frame 3 is averaged with frame 2, and -3 with 0 gives
        // -1, rounded toward zero (rounding down would give -2). Frame 8 is averaged with 7 and
        // gives 7. The decimator has to remember the earlier frame, so it must be called for every
        // frame, in order.
        LiveFrame f = Numbered(n == 2 ? 0 : n == 3 ? 0 : n);
        if (n == 2)
            f.samples[0] = -3;
        if (n == 3)
            f.samples[0] = 0;
        if (DecimateLiveFrame(f, n))
            kept.push_back(f.samples[0]);
    }
    EXPECT_EQ(kept, (std::vector<int> {0, -1, 5, 7}));

    kept.clear();
    for (int n = 0; n < 10; ++n) {
        LiveFrame f;
        // Outputs at 0, 3 (odd: frames 1..3), 5 (even: frames 3 and 5), 8.
        if (n == 1 || n == 4)
            f.samples[0] = 900;
        if (DecimateLiveFramePeak(f, n))
            kept.push_back(f.samples[0]);
    }
    EXPECT_EQ(kept, (std::vector<int> {0, 900, 0, 0})); // the spike just before an even output is lost
}

TEST(LiveSampleRing, PrintResamplerKeepsFourOfFiveAndCarriesPace)
{
    std::vector<int> kept;
    std::vector<int> marks;
    for (int n = 0; n < 10; ++n) {
        LiveFrame f;
        for (auto& v : f.samples)
            v = 300; // a constant passes unchanged
        // Both marks sit on frames that aren't printed, so they survive only if the resampler
        // holds them back and hands them over through the pointer with the next printed frame.
        uint8_t pace = n == 0 || n == 7 ? 1 : 0;
        const int print = GetPrintLeadSample(f, n, &pace);
        EXPECT_EQ(print, n == 0 || n % 5 == 2 ? 0 : 1) << n;
        if (print) {
            kept.push_back(f.samples[0]);
            if (pace)
                marks.push_back(n);
        }
    }
    EXPECT_EQ(kept, std::vector<int>(7, 300));   // frames 0, 2 and 7 skipped
    EXPECT_EQ(marks, (std::vector<int> {1, 8})); // frame 0's mark on 1, frame 7's on 8
    // A one-frame peak on the skipped frame survives in the next output.
    int peak = 0;
    // Frame 2 is skipped, so its 1000 can reach the maximum only through frame 3 or 4.
    for (int n = 0; n < 5; ++n) {
        LiveFrame f;
        f.samples[0] = n == 2 ? 1000 : 0;
        if (GetPrintLeadSample(f, n))
            peak = std::max(peak, int(f.samples[0]));
    }
    EXPECT_EQ(peak, 1000);
}

class CaseFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, since mkdtemp replaces the X's in place. The unique folder keeps
        // parallel runs apart.
        char pattern[] = "/tmp/cartcaseXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // The closing slash is needed because file names are appended to these paths directly.
        review = root + "/review/";
        archive = root + "/archive/";
        mkdir(review.c_str(), 0700);
        mkdir(archive.c_str(), 0700);
    }
    void TearDown() override { std::system(("rm -rf " + root).c_str()); }

    // Gives -1 for a missing file, to tell it from an empty one.
    off_t Size(const std::string& path)
    {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
    }
    int FirstSample(const std::string& path, int frame)
    {
        std::ifstream in(path, std::ios::binary);
        // A frame is 12 leads of 2 bytes, low byte first, so frame 9999 starts at byte 239976. The
        // cast to int16_t below restores the sign.
        in.seekg(frame * 24);
        unsigned char b[2] = {};
        in.read(reinterpret_cast<char*>(b), 2);
        return int16_t(b[0] | b[1] << 8);
    }

    std::string root, review, archive;
};

TEST_F(CaseFilesTest, TenSecondsAcrossTheRingsEnd)
{
    auto ring = std::make_unique<CReviewRing>(review);
    ring->Reset();
    // Overruns the ring by 5000 frames, so the newest 10000 are split evenly: the older half lies
    // at the end of the file and the newer half at its start.
    const int total = kReviewFrames + 5000;
    for (int n = 0; n < total; ++n)
        ASSERT_TRUE(ring->Add(Numbered(n), n % 7 == 0, uint16_t(n % 5), 0, false));
    // The offset goes on counting past the ring's length, while the file stays at kReviewFrames
    // frames and is overwritten from the start.
    EXPECT_EQ(ring->Offset(), total);
    EXPECT_EQ(Size(review + ".reviewecg"), off_t(kReviewFrames) * 24);
    ASSERT_EQ(SaveCaseFromReview(review, ring->Offset(), 10000, 10000, archive, "20260101120000", false),
              CaseSaveResult::Saved);
    const std::string base = archive + "20260101120000";
    // For 10000 frames: 24 bytes each of samples, 1 of pace, and 2 each for the lead-off and
    // overload words.
    EXPECT_EQ(Size(base + ".ecg"), 240000);
    EXPECT_EQ(Size(base + ".pace"), 10000);
    EXPECT_EQ(Size(base + ".lost"), 20000);
    EXPECT_EQ(Size(base + ".over"), 20000);
    EXPECT_EQ(FirstSample(base + ".ecg", 0), (total - 10000) % 30000);
    EXPECT_EQ(FirstSample(base + ".ecg", 9999), (total - 1) % 30000);
}

TEST_F(CaseFilesTest, ShortRingInterruptedCopyAndMissingFolderLeaveNoCase)
{
    CReviewRing ring(review);
    ring.Reset();
    for (int n = 0; n < 9000; ++n)
        ring.Add(Numbered(n), 0, 0, 0, false);
    // The fourth argument is the least number of frames accepted: 9000 are fewer than 10000, so
    // nothing is saved.
    EXPECT_EQ(SaveCaseFromReview(review, ring.Offset(), 10000, 10000, archive, "a", false), CaseSaveResult::NoData);
    // Brings the ring to 12000 frames, enough for a case, so that the next two saves fail for
    // their own reasons and not for lack of data.
    for (int n = 9000; n < 12000; ++n)
        ring.Add(Numbered(n), 0, 0, 0, false);
    int blocks = 0;
    // The callback asks for a stop from its fourth call on, when part of the case has been copied
    // and has to be removed again.
    EXPECT_EQ(SaveCaseFromReview(review, ring.Offset(), 10000, 10000, archive, "b", false,
                                 [&blocks] { return ++blocks > 3; }),
              CaseSaveResult::Interrupted);
    EXPECT_EQ(SaveCaseFromReview(review, ring.Offset(), 10000, 10000, root + "/missing/", "c", true),
              CaseSaveResult::WriteFailed);
    // Exits with 0 only if the archive is empty; -A lists hidden files too, so a leftover under a
    // dotted name would show.
    EXPECT_EQ(std::system(("test -z \"$(ls -A " + archive + ")\"").c_str()), 0);
    // A manual save keeps what the ring holds.
    EXPECT_EQ(SaveCaseFromReview(review, ring.Offset(), kReviewFrames, 1, archive, "d", true), CaseSaveResult::Saved);
    // The whole ring was requested with a minimum of 1 frame, so the 12000 present are saved. With
    // the manual flag set the samples go to .recg and not .ecg.
    EXPECT_EQ(Size(archive + "d.recg"), 12000 * 24);
}

} // namespace
