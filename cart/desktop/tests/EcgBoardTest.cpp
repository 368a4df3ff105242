// The simulated acquisition board against the cart's board link: packets
// over a pseudo-terminal (data, lead-off and pace bits, garbage, a cut
// line), and a 10-second recording through the sampling thread that ends
// as a case holding the samples the simulator sent.
#include "cart/acquisition/BoardLink.h"
#include "cart/acquisition/CaseFiles.h"
#include "cart/acquisition/SampleThread.h"
#include "cart/base/CartPaths.h"
#include "cart/desktop/EcgBoardSimulator.h"
#include "cart/printer/PrintTask.h"
#include "cart/printer/RecorderLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Leads that count frames, so every frame is known by its values.
void Counting(int64_t n, int leads[8], bool& pace)
{
    for (int k = 0; k < 8; ++k)
        leads[k] = int((n * 7 + k) % 1500) - 750;
    pace = n % 100 == 50;
}

TEST(EcgBoard, PacketsReachTheBoardLinkAndResynchroniseAfterGarbageAndACut)
{
    CEcgBoardSimulator board;
    ASSERT_TRUE(board.IsOpen());
    board.SetSource(Counting);
    board.Start();
    CRawFrameRing ring;
    CBoardProducer producer;
    ASSERT_TRUE(producer.Start(0, board.SlavePath(), 0, 0, ring));

    std::vector<RawFrame> frames;
    auto collect = [&](int count) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        RawFrame f;
        while (int(frames.size()) < count && std::chrono::steady_clock::now() < deadline) {
            if (ring.Pop(f, 100))
                frames.push_back(f);
        }
    };
    collect(200);
    board.SetLeadOff(0x81, 0x01); // V1 and II off, LL off
    board.InjectGarbage({0x01, 0x02, 0x85, 0x03});
    collect(400);
    EXPECT_EQ(g_LeadStatus.load(), uint16_t(0x81 | 0x01 << 8));
    board.SetLeadOff(0, 0);
    board.SetCut(true);
    std::this_thread::sleep_for(300ms);
    RawFrame f;
    while (ring.Pop(f, 50))
        frames.push_back(f);
    const size_t beforeCut = frames.size();
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(ring.Pop(f, 50)) << "nothing arrives over a cut line";
    board.SetCut(false);
    collect(int(beforeCut) + 200);
    producer.Stop();
    std::this_thread::sleep_for(200ms); // the stop command on its way
    board.Stop();

    // Every frame decodes to the values of some frame the simulator sent,
    // in order; garbage and the cut only leave gaps.
    ASSERT_GE(frames.size(), beforeCut + 200);
    int64_t last = -1;
    int paced = 0;
    for (const RawFrame& raw : frames) {
        int ch[8];
        DecodeChannels(raw, false, ch);
        const int ii = kMidScale - ch[1];
        int64_t match = -1;
        for (int64_t n = last + 1; n < last + 2000 && match < 0; ++n) {
            int leads[8];
            bool pace = false;
            Counting(n, leads, pace);
            if (leads[1] == ii && (kMidScale - ch[0]) == leads[1] - leads[0]) {
                match = n;
                EXPECT_EQ(raw.pace, pace ? 1 : 0) << n;
                paced += pace;
            }
        }
        ASSERT_GE(match, 0) << "a frame the simulator did not send";
        last = match;
    }
    EXPECT_GT(paced, 0);
    const std::vector<uint8_t> commands = board.Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), 0x15), commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), 0x16), commands.end());
}

TEST(EcgBoard, Board1298IsIdentifiedAndItsPacketsReachTheLink)
{
    // A 1298 board, once identified, stays identified for the process.
    struct Forget {
        ~Forget() { ResetBoardDetection(); }
    } forget;
    CEcgBoardSimulator board;
    board.Use1298(19, 7, 11);
    board.SetSource(Counting);
    board.Start();
    SetCartPath(CartPathId::AcquisitionBoard, board.SlavePath());
    CheckEcgVersion();
    ResetCartPaths();
    EXPECT_EQ(g_bIsAds1298.load(), 1);
    EXPECT_EQ(g_blinAds1298.load(), 2);
    EXPECT_EQ(g_blIsNew1298.load(), 1);
    EXPECT_STREQ(g_szBoardVersion, "19-7-11");

    CRawFrameRing ring;
    CBoardProducer producer;
    ASSERT_TRUE(producer.Start(1, board.SlavePath(), 0, 1, ring));
    std::vector<RawFrame> frames;
    auto collect = [&](size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        RawFrame f;
        while (frames.size() < count && std::chrono::steady_clock::now() < deadline) {
            if (ring.Pop(f, 100))
                frames.push_back(f);
        }
    };
    collect(500);
    board.Set1298Status(0x04, 0x01); // LL and V1 off
    board.InjectGarbage({0x11, 0xB7, 0x22});
    collect(1500);
    producer.Stop();
    std::this_thread::sleep_for(200ms);
    board.Stop();

    ASSERT_GE(frames.size(), 1500u);
    int paced = 0;
    int leadOff = 0;
    for (const RawFrame& raw : frames) {
        int ch[8];
        DecodeChannels(raw, true, ch);
        paced += raw.pace;
        leadOff += raw.leadoff == LeadWordFromBits(0x01 | 0x100);
        // Lead I and II as sent: values of a 400-per-second frame.
        bool known = false;
        for (int64_t n = 0; n < 4000 && !known; ++n) {
            int leads[8];
            bool pace;
            Counting(n, leads, pace);
            known = ch[0] - kMidScale == leads[0] && ch[1] - kMidScale == leads[1];
        }
        ASSERT_TRUE(known);
    }
    EXPECT_GT(paced, 0);
    EXPECT_GT(leadOff, 0);
    EXPECT_EQ(g_LeadStatus.load(), uint16_t(0x01 | 0x01 << 8));
    const std::vector<uint8_t> commands = board.Commands();
    const std::vector<uint8_t> start = {0x90, 0x03};
    const std::vector<uint8_t> drift = {0x85, 0x00};
    EXPECT_NE(std::search(commands.begin(), commands.end(), start.begin(), start.end()), commands.end());
    EXPECT_NE(std::search(commands.begin(), commands.end(), drift.begin(), drift.end()), commands.end());
}

// A legacy board put in after a 1298 one is seen as legacy once the cart
// forgets what it identified (a new start of the cart).
TEST(EcgBoard, AForgottenBoardIsAskedAgain)
{
    struct Forget {
        ~Forget() { ResetBoardDetection(); }
    } forget;
    {
        CEcgBoardSimulator board;
        board.Use1298(19, 7, 11);
        board.Start();
        SetCartPath(CartPathId::AcquisitionBoard, board.SlavePath());
        CheckEcgVersion();
        ResetCartPaths();
        board.Stop();
        ASSERT_EQ(g_bIsAds1298.load(), 1);
    }
    ResetBoardDetection();
    CEcgBoardSimulator legacy;
    legacy.Start();
    SetCartPath(CartPathId::AcquisitionBoard, legacy.SlavePath());
    CheckEcgVersion();
    ResetCartPaths();
    legacy.Stop();
    EXPECT_EQ(g_bIsAds1298.load(), 0);
    EXPECT_EQ(g_blinAds1298.load(), 0);
    EXPECT_EQ(g_blIsNew1298.load(), 0);
    EXPECT_STREQ(g_szBoardVersion, "");
}

TEST(EcgBoard, ACutLineIsReportedAndItsEndToo)
{
    char pattern[] = "/tmp/ecgcutXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    CEcgBoardSimulator board;
    board.Start();
    CSampleThread sampler;
    AcquisitionOptions options;
    options.source = board.SlavePath();
    options.reviewFolder = std::string(pattern) + "/";
    std::mutex lock;
    std::vector<int> statuses;
    ASSERT_TRUE(sampler.Start(options, [&](unsigned message, uintptr_t w, intptr_t) {
        if (message == MSG_GATHER_STATUS) {
            std::lock_guard<std::mutex> guard(lock);
            statuses.push_back(int(w));
        }
    }));
    std::this_thread::sleep_for(500ms);
    board.SetCut(true);
    std::this_thread::sleep_for(1800ms);
    board.SetCut(false);
    std::this_thread::sleep_for(500ms);
    sampler.Stop();
    board.Stop();
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(statuses, (std::vector<int> {5, 0}));
    std::system((std::string("rm -rf ") + pattern).c_str());
}

TEST(EcgBoard, ASilentBoardStopsARunningPrintAndSaysSo)
{
    char pattern[] = "/tmp/ecgprintcutXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::vector<int> printerStates;
    std::mutex lock;
    SetPrinterStateSink([&](int state) {
        std::lock_guard<std::mutex> guard(lock);
        printerStates.push_back(state);
    });
    CEcgBoardSimulator board;
    board.Start();
    CSampleThread sampler;
    AcquisitionOptions options;
    options.source = board.SlavePath();
    options.reviewFolder = std::string(pattern) + "/";
    std::vector<std::pair<int, intptr_t>> statuses;
    ASSERT_TRUE(sampler.Start(options, [&](unsigned message, uintptr_t w, intptr_t l) {
        if (message == MSG_GATHER_STATUS) {
            std::lock_guard<std::mutex> guard(lock);
            statuses.emplace_back(int(w), l);
        }
    }));
    std::this_thread::sleep_for(500ms);
    // A manual print waiting for frames (no print thread here to end it).
    GetPrintTask()->nDots = 0;
    GetPrintTask()->printing = 1;
    board.SetCut(true);
    std::this_thread::sleep_for(1600ms);
    sampler.Stop();
    board.Stop();
    GetPrintTask()->printing = 0;
    g_bForceStop = 0;
    SetPrinterStateSink(nullptr);
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_FALSE(printerStates.empty()) << "the print was stopped";
    const auto stopped = std::find(statuses.begin(), statuses.end(), std::make_pair(5, kStatusPrintStopped));
    EXPECT_NE(stopped, statuses.end()) << "the screen is told, so the lead-off wait starts again";
    std::system((std::string("rm -rf ") + pattern).c_str());
}

TEST(EcgBoard, TenSecondRecordingBecomesACaseWithTheSentSamples)
{
    char pattern[] = "/tmp/ecgboardXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const std::string review = root + "/";

    CEcgBoardSimulator board;
    board.SetSource(Counting);
    board.Start();
    g_nFilterSwitch = 0; // no filter: the case holds the board's own values
    CSampleThread sampler;
    AcquisitionOptions options;
    options.boardKind = 0;
    options.source = board.SlavePath();
    options.reviewFolder = review;
    std::atomic<int> frameMessages {0};
    ASSERT_TRUE(sampler.Start(options, [&](unsigned message, uintptr_t, intptr_t) {
        if (message == MSG_GATHER_FRAME)
            ++frameMessages;
    }));
    const auto deadline = std::chrono::steady_clock::now() + 40s;
    while (sampler.Review().Offset() < 10000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    sampler.Stop();
    board.Stop();
    ASSERT_GE(sampler.Review().Offset(), 10000);
    EXPECT_GT(frameMessages.load(), 500);

    ASSERT_EQ(SaveCaseFromReview(review, sampler.Review().Offset(), 10000, 10000, review, "case", false),
              CaseSaveResult::Saved);
    std::ifstream in(review + "case.ecg", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 240000u);
    auto sample = [&bytes](int frame, int lead) {
        const size_t at = size_t(frame) * 24 + size_t(lead) * 2;
        return int16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
    };
    // Two of every five output frames are the board's frames unchanged (the
    // rest are interpolated); find the board frame of the first such one.
    int64_t first = -1;
    int phase = -1;
    for (int p = 0; p < 5 && first < 0; ++p) {
        for (int64_t n = 0; n < 20000 && first < 0; ++n) {
            int leads[8];
            bool pace;
            Counting(n, leads, pace);
            bool same = true;
            for (int q = 0; q < 3 && same; ++q) {
                int later[8];
                Counting(n + 2 * q, later, pace);
                same = sample(p + 5 * q, 1) == later[1] && sample(p + 5 * q, 0) == later[0];
            }
            if (same)
                first = n, phase = p;
        }
    }
    ASSERT_GE(first, 0) << "the case does not hold the sent samples";
    int matched = 0;
    for (int j = 0; phase + 5 * j < 10000; ++j) {
        int leads[8];
        bool pace;
        Counting(first + 2 * j, leads, pace);
        const int frame = phase + 5 * j;
        bool same = sample(frame, 0) == leads[0] && sample(frame, 1) == leads[1];
        for (int v = 0; v < 6; ++v)
            same = same && sample(frame, 6 + v) == leads[2 + v];
        matched += same;
    }
    EXPECT_EQ(matched, 2000);
    std::system(("rm -rf " + root).c_str());
}

TEST(EcgBoard, ALost1298BoardIsOpenedAndStartedAgain)
{
    char pattern[] = "/tmp/ecglostXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    CEcgBoardSimulator board;
    board.Use1298(19, 7, 11);
    board.Start();
    CSampleThread sampler;
    AcquisitionOptions options;
    options.boardKind = 1;
    options.blinAds1298 = 1;
    options.source = board.SlavePath();
    options.reviewFolder = std::string(pattern) + "/";
    std::mutex lock;
    std::vector<int> statuses;
    ASSERT_TRUE(sampler.Start(options, [&](unsigned message, uintptr_t w, intptr_t) {
        if (message == MSG_GATHER_STATUS) {
            std::lock_guard<std::mutex> guard(lock);
            statuses.push_back(int(w));
        }
    }));
    std::this_thread::sleep_for(500ms);
    board.SetCut(true); // the board falls silent as after a reset
    std::this_thread::sleep_for(1500ms);
    board.SetCut(false);
    std::this_thread::sleep_for(700ms);
    sampler.Stop();
    board.Stop();
    const std::vector<uint8_t> commands = board.Commands();
    const std::vector<uint8_t> start = {0x90, 0x01};
    int starts = 0;
    for (auto at = commands.begin();
         (at = std::search(at, commands.end(), start.begin(), start.end())) != commands.end(); ++at)
        ++starts;
    EXPECT_GE(starts, 2) << "started again after the silence";
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front(), 5);
    EXPECT_EQ(statuses.back(), 0) << "frames flow again";
    std::system((std::string("rm -rf ") + pattern).c_str());
}

} // namespace

// The simulated heart of a paced patient: one pacing spike 80 frames (at
// 400 a second) after each beat's start, at any rate. A beat phase from a
// floating remainder once skipped the spike frame of a beat now and then
// (two beats in 14 s at 72 a minute), and that beat was sent unpaced.
TEST(EcgBoard, EveryPacedBeatHasItsSpike)
{
    for (const int rate : {60, 72, 75, 90, 110, 150}) {
        SyntheticEcg ecg;
        ecg.heartRate = rate;
        ecg.paced = true;
        constexpr int64_t kFrames = 400 * 600; // ten minutes
        std::vector<int64_t> spikes;
        int lowSpikes = 0;
        for (int64_t n = 0; n < kFrames; ++n) {
            int leads[8];
            bool pace = false;
            ecg.Frame(n, leads, pace);
            if (!pace)
                continue;
            spikes.push_back(n);
            int before[8];
            ecg.Frame(n - 1, before, pace);
            lowSpikes += leads[0] - before[0] < 1000; // the spike is in the samples
        }
        EXPECT_EQ(lowSpikes, 0) << rate;
        // Beat k starts at k x 60 / rate s: its spike lies on the frame of
        // that moment + 0.2 s (rounded either way).
        size_t next = 0;
        for (int64_t k = 0;; ++k) {
            const double at = double(k) * 24000.0 / rate + 80.0;
            if (at + 2 >= kFrames)
                break;
            ASSERT_LT(next, spikes.size()) << rate << " bpm: no spike for beat " << k;
            EXPECT_LE(std::abs(double(spikes[next]) - at), 1.0) << rate << " bpm: beat " << k;
            ++next;
        }
        EXPECT_GE(next + 1, spikes.size()) << rate << " bpm: spikes without a beat";
    }
}

// The desktop board with the electrodes off for its first seconds and a
// paced heart, through the board link and the sampling thread into a
// case: the lead-off the screen showed is in the case's .lost, and each
// spike of the samples carries its pace mark.
TEST(EcgBoard, LeadOffAndPaceMarksOfTheBoardReachTheCase)
{
    char pattern[] = "/tmp/ecgmarksXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = std::string(pattern) + "/";
    struct SwitchesBack {
        int saved = g_nFilterSwitch.load();
        ~SwitchesBack() { g_nFilterSwitch = saved; }
    } switches;
    g_nFilterSwitch = 4;
    CEcgBoardSimulator board;
    board.SetPaced(true);
    board.SetLeadOff(0x02, 0x01); // V2 and LL, as the desktop cart's F8
    board.Start();
    CSampleThread sampler;
    AcquisitionOptions options;
    options.boardKind = 0;
    options.source = board.SlavePath();
    options.reviewFolder = folder;
    ASSERT_TRUE(sampler.Start(options, [](unsigned, uintptr_t, intptr_t) {}));
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (sampler.Review().Offset() < 2000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    board.SetLeadOff(0, 0);
    const int onFrom = sampler.Review().FreezeDots();
    while (sampler.Review().Offset() < onFrom + 7000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    sampler.Stop();
    board.Stop();
    const int frames = sampler.Review().Offset();
    ASSERT_GE(frames, onFrom + 7000);
    ASSERT_EQ(SaveCaseFromReview(folder, frames, frames, frames, folder, "case", false), CaseSaveResult::Saved);
    auto bytes = [&folder](const char* name) {
        std::ifstream in(folder + name, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::vector<uint8_t> lost = bytes("case.lost"), pace = bytes("case.pace"), ecg = bytes("case.ecg");
    ASSERT_EQ(lost.size(), 2u * size_t(frames));
    int offWords = 0;
    for (int f = 0; f < onFrom; ++f)
        offWords += (lost[2 * size_t(f)] | lost[2 * size_t(f) + 1] << 8) == 0x110;
    EXPECT_GT(offWords, onFrom / 2) << "lead-off while the board reported it";
    auto leadI = [&ecg](int f) { return int16_t(ecg[24 * size_t(f)] | ecg[24 * size_t(f) + 1] << 8); };
    // After the blanked stretch (and the pipeline's delay) each spike of the
    // samples carries a mark, and each mark lies on a spike. The up-sampler
    // spreads a board frame over two or three, the mark going with the
    // first: the spike's peak (lead I above 900 counts; 0.8 or all of its
    // 1200) is that frame or one of the next two.
    const int from = onFrom + 1000;
    auto peakFrom = [&](int f) { return leadI(f) > 900 || leadI(f + 1) > 900 || leadI(f + 2) > 900; };
    int spikes = 0, unmarkedSpikes = 0, marks = 0, strayMarks = 0;
    for (int f = from; f + 3 < frames; ++f) {
        if (leadI(f) > 900 && leadI(f - 1) <= 900) {
            ++spikes;
            unmarkedSpikes += !pace[size_t(f) - 2] && !pace[size_t(f) - 1] && !pace[size_t(f)];
        }
        if (pace[size_t(f)]) {
            ++marks;
            strayMarks += !peakFrom(f);
        }
    }
    EXPECT_GE(spikes, 6);
    EXPECT_EQ(unmarkedSpikes, 0) << "of " << spikes;
    EXPECT_EQ(strayMarks, 0) << "of " << marks;
    std::system(("rm -rf " + std::string(pattern)).c_str());
}
