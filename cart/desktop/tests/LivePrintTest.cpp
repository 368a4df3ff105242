// Print during a recording: the sampling thread fills the print task while
// the automatic print thread prints the strip on the simulated recorder at
// the paper's speed, then keeps the recording as a case.
#include "cart/acquisition/SampleThread.h"
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/desktop/EcgBoardSimulator.h"
#include "cart/desktop/PtyDevice.h"
#include "cart/desktop/ThermalRecorderSimulator.h"
#include "cart/printer/LeadGroups.h"
#include "cart/printer/PaperRender.h"
#include "cart/printer/PrintTask.h"
#include "cart/printer/PrintThreads.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/WaveColumns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A recording's sampling thread beside the simulated recorder on its two
// ports; the printer's state changes are collected. The printer, the
// recorder and the sink are let go however a test ends, so no sink holding
// a finished test's state is left to the next.
class LivePrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder.Program("archive"));
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        ASSERT_TRUE(command.IsOpen() && head.IsOpen());
        recorder = std::make_unique<CThermalRecorderSimulator>(command.Master(), head.Master());
        recorder->SetPaced(true);
        recorder->Start();
        SetPrinterStateSink([this](int state) {
            std::lock_guard<std::mutex> guard(lock);
            states.push_back(state);
            changed.notify_all();
        });
        ASSERT_GT(OpenSpiPort(head.SlavePath().c_str(), 0, command.SlavePath().c_str(), 115200), 0);

        AcquisitionOptions options;
        options.reviewFolder = folder.File("review") + "/";
        std::filesystem::create_directories(folder.File("review"));
        sampler->Reset(options);
    }

    void TearDown() override
    {
        ClosePrinter();
        if (recorder)
            recorder->Stop();
        SetPrinterStateSink(nullptr);
    }

    // Frames from `n` up to `last` at the board's pace (400 a second, four
    // every 10 ms) until the job holds all it prints. Results: the next frame.
    int64_t FeedAtTheBoardsPace(SyntheticEcg& ecg, int64_t n, int64_t last, const PrintTask& task)
    {
        auto next = std::chrono::steady_clock::now();
        for (; n < last && GetPrintTask()->nBufDots < task.nDots; ++n) {
            if (n % 4 == 0) {
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
            }
            int leads[8];
            bool pace = false;
            ecg.Frame(n, leads, pace);
            sampler->ProcessRaw(LegacyRecordOf(leads, pace), 0, 0);
        }
        return n;
    }

    // The job's end: the case kept, then ready.
    bool WaitForTheJobsEnd(std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, limit, [&] {
            const auto kept = std::find(states.begin(), states.end(), kPrinterCaseKept);
            return kept != states.end() && std::find(kept, states.end(), kPrinterReady) != states.end();
        });
    }

    // A job of the recording screen for the case 20260101120000 at 25 mm/s
    // and 10 mm/mV.
    static PrintTask RecordingScreenJob(int kind, int style, int subDots, int dots)
    {
        PrintTask task;
        task.kind = kind;
        task.nStyle = style;
        task.speed = 4;
        task.gain = 2;
        task.nSubDots = subDots;
        task.nDots = dots;
        std::snprintf(task.szID, sizeof task.szID, "%s", "20260101120000");
        return task;
    }

    // The job begun as the recording screen comes up, fed the board's
    // frames from its first one, to its end. Results: the paper, also
    // written to the artifact; none when the job could not begin.
    CThermalRecorderSimulator::Printed PrintFromTheFirstFrame(PrintTask& task, const std::string& artifact)
    {
        if (PrintBegin(&task) != 1) {
            ADD_FAILURE() << "the job did not begin";
            return {};
        }
        SyntheticEcg ecg;
        FeedAtTheBoardsPace(ecg, 0, 8000, task);
        EXPECT_EQ(GetPrintTask()->nBufDots.load(), task.nDots);
        EXPECT_TRUE(WaitForTheJobsEnd(std::chrono::seconds(60)));
        for (int wait = 0; wait < 3000 && printerfree == 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        CThermalRecorderSimulator::Printed printed = recorder->TakePaper();
        std::filesystem::create_directories(TEST_ARTIFACTS_DIR);
        EXPECT_TRUE(
            WritePaperPngToScale(std::string(TEST_ARTIFACTS_DIR) + "/" + artifact, printed.lines, printed.linesPerMm));
        return printed;
    }

    // How many of `count` lines from `first` carry ink within 40 dots of
    // `centre` (dots from the paper's edge).
    static size_t TracedLines(const CThermalRecorderSimulator::Printed& printed, size_t first, size_t count, int centre)
    {
        size_t traced = 0;
        for (size_t line = first; line < first + count; ++line) {
            bool ink = false;
            for (int dot = centre - 40; dot <= centre + 40 && !ink; ++dot) {
                const int p = 832 - dot;
                ink = printed.lines[line * 104 + static_cast<size_t>(p / 8)] & (0x80 >> (p % 8));
            }
            traced += ink;
        }
        return traced;
    }

    CartFolder folder;
    CPtyDevice command;
    CPtyDevice head;
    std::unique_ptr<CThermalRecorderSimulator> recorder;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> states;
    std::unique_ptr<CSampleThread> sampler = std::make_unique<CSampleThread>();
};

TEST_F(LivePrintTest, PrintDuringARecordingComesOutOfTheRecorderAndKeepsTheCase)
{
    PrintTask task = RecordingScreenJob(kPrintAuto, 1 /* "Auto 6x2" */, 3000, 3000);
    ASSERT_EQ(PrintBegin(&task), 1);
    for (int wait = 0; wait < 200 && !GetPrintTask()->buffering; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(GetPrintTask()->buffering);

    // The board's 400 frames a second become the print task's 1000 (after
    // the filters' settling time).
    SyntheticEcg ecg;
    for (int64_t n = 0; n < 8000 && GetPrintTask()->nBufDots < 3000; ++n) {
        int leads[8];
        bool pace = false;
        ecg.Frame(n, leads, pace);
        sampler->ProcessRaw(LegacyRecordOf(leads, pace), 0, 0);
    }
    EXPECT_EQ(GetPrintTask()->nBufDots.load(), 3000);
    for (int wait = 0; wait < 3000 && printerfree == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(printerfree.load(), 1) << "the job ended";
    for (int wait = 0; wait < 300 && recorder->IdleMs() < 300; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    const std::vector<uint8_t> paper = recorder->Paper();
    std::filesystem::create_directories(TEST_ARTIFACTS_DIR);
    EXPECT_TRUE(WritePaperPng(std::string(TEST_ARTIFACTS_DIR) + "/cart-print-live.png", paper));
    // Lead-in, two columns of 3000 frames at 800 samples a second, the feeds.
    EXPECT_GT(paper.size() / 104, 324u + 2 * 2400u);
    int inked = 0;
    for (uint8_t byte : paper)
        inked += byte != 0;
    EXPECT_GT(inked, 20000);
    EXPECT_EQ(std::filesystem::file_size(folder.Program("archive/20260101120000.ecg")), 3000u * 24u);
    {
        std::lock_guard<std::mutex> guard(lock);
        ASSERT_FALSE(states.empty());
        const auto printing = std::find(states.begin(), states.end(), kPrinterPrinting);
        ASSERT_NE(printing, states.end());
        EXPECT_NE(std::find(printing, states.end(), kPrinterCaseKept), states.end());
        std::string seen;
        for (int state : states)
            seen += std::to_string(state) + " ";
        EXPECT_EQ(states.back(), kPrinterReady) << seen;
    }
}

// "Rhythm 3" from the recording screen: the page waits for the two older
// lines before its lead-in, so the recorder prints pulses, waves, the RR
// page and the report without standing still. It printed the pulses at
// once and then stood still while the older lines were recorded; the
// desktop cuts its paper at a pause of two seconds, so the page came out
// as two strips.
TEST_F(LivePrintTest, RhythmPageFromTheRecordingScreenIsOneStrip)
{
    // The recording screen has run a while before its print: the filters
    // have settled.
    SyntheticEcg ecg;
    int64_t n = 0;
    for (; n < 2000; ++n) {
        int leads[8];
        bool pace = false;
        ecg.Frame(n, leads, pace);
        sampler->ProcessRaw(LegacyRecordOf(leads, pace), 0, 0);
    }

    constexpr int kLineFrames = 2000;
    PrintTask task = RecordingScreenJob(kPrintRhythm, 13 /* "Rhythm 3" */, kLineFrames, 3 * kLineFrames);
    ASSERT_EQ(PrintBegin(&task), 1);
    for (int wait = 0; wait < 200 && !GetPrintTask()->buffering; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(GetPrintTask()->buffering);

    FeedAtTheBoardsPace(ecg, n, n + 4000, task);
    EXPECT_EQ(GetPrintTask()->nBufDots.load(), task.nDots);
    EXPECT_TRUE(WaitForTheJobsEnd(std::chrono::seconds(30)));
    const long long pause = recorder->LongestPauseMs();
    const CThermalRecorderSimulator::Printed printed = recorder->TakePaper();
    std::filesystem::create_directories(TEST_ARTIFACTS_DIR);
    EXPECT_TRUE(WritePaperPngToScale(std::string(TEST_ARTIFACTS_DIR) + "/cart-print-live-rhythm-3.png", printed.lines,
                                     printed.linesPerMm));
    // Lead-in and the newest line at 800 samples a second, then the RR page
    // and the report.
    EXPECT_GT(printed.lines.size() / 104, 324u + 1600u);
    EXPECT_LT(pause, 2000) << "the paper stood still: the desktop cuts it into two strips";
}

// "Auto 4x3+1" pressed as the recording screen comes up: the acquisition
// hands out no frame while its filters settle (about 3 s), and the print
// waits for the frames it prints. It printed the lead-in's pulses and
// nothing more; the stored recording was whole.
TEST_F(LivePrintTest, AnAutoPrintAsTheRecordingScreenComesUpPrintsItsWaves)
{
    g_Settings.printarrange = 1;
    SetResultPagePrinters(ResultPagePrinters());
    constexpr int kGroupFrames = 1000;
    // Its length as the recording screen sets it: three groups and the
    // strip's two gaps between them.
    PrintTask task =
        RecordingScreenJob(kPrintAuto, 2 /* "Auto 4x3+1" */, kGroupFrames, 3 * kGroupFrames + 2 * StripGapFrames(4));
    // The board's pace from the screen's first frame: 400 frames a second,
    // four every 10 ms.
    const CThermalRecorderSimulator::Printed printed = PrintFromTheFirstFrame(task, "cart-print-live-early.png");
    SetResultPagePrinters(DefaultResultPagePrinters());
    std::error_code missing;
    EXPECT_EQ(std::filesystem::file_size(folder.Program("archive/20260101120000.ecg"), missing),
              size_t(task.nDots) * 24u);
    // The lead-in (its pulses and the names after them, well within 500
    // lines), then the strip under the groups: 4 frames in 5 of the page
    // reach the paper, a line each, the strip's trace near its centre line
    // on every one of them (the last of four rows sharing the trace area).
    const size_t lines = printed.lines.size() / 104;
    const size_t waves = static_cast<size_t>(task.nDots) * 4 / 5 - 8;
    const int centre = kTraceArea.top + 7 * (kTraceArea.bottom - kTraceArea.top) / 8;
    ASSERT_GT(lines, 500u + waves);
    EXPECT_GT(TracedLines(printed, 500, waves - 200, centre), (waves - 200) * 95 / 100)
        << "the rhythm strip runs along the page";
}

// "Rhythm 2" pressed as the recording screen comes up: its wait for the
// older line gave up while the filters settled, and nothing printed.
TEST_F(LivePrintTest, ARhythmPrintAsTheRecordingScreenComesUpPrintsItsLines)
{
    g_Settings.printarrange = 1;
    SetResultPagePrinters(ResultPagePrinters());
    constexpr int kLineFrames = 1500;
    PrintTask task = RecordingScreenJob(kPrintRhythm, 14 /* "Rhythm 2" */, kLineFrames, 2 * kLineFrames);
    const CThermalRecorderSimulator::Printed printed = PrintFromTheFirstFrame(task, "cart-print-live-rhythm-early.png");
    SetResultPagePrinters(DefaultResultPagePrinters());
    // The lead-in (its pulses and the times after them, well within 600
    // lines), then both lines side by side over the newer line's frames,
    // the older one's trace near its centre line (the first of two rows
    // sharing the trace area).
    const size_t lines = printed.lines.size() / 104;
    const size_t waves = kLineFrames * 4 / 5 - 8;
    const int centre = kTraceArea.top + (kTraceArea.bottom - kTraceArea.top) / 4;
    ASSERT_GT(lines, 600u + waves);
    EXPECT_GT(TracedLines(printed, 600, waves - 300, centre), (waves - 300) * 95 / 100)
        << "the older line runs along the page";
}

} // namespace
