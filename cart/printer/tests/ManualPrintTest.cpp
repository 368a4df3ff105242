// The endless manual strip: the sampling thread's records go through the
// manual thread onto the paper; a change of gain starts a new section with
// its own lead-in; the stop key ends the strip with a blank feed.
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/printer/PaperRender.h"
#include "cart/printer/PrintTask.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/tests/SyntheticCase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Starts the endless strip at a speed index onto paper, waiting until it
// takes frames. Results: true when it does.
bool StartManualStrip(std::vector<uint8_t>& paper, int speed)
{
    g_Settings = DeviceSettings();
    g_BkSettings = BkSettings();
    SetPaperCapture(&paper);
    printerfree = 1;
    PrintTask task;
    task.kind = kPrintManual;
    task.speed = speed;
    task.gain = 2;
    if (PrintBegin(&task) != 1)
        return false;
    for (int wait = 0; wait < 4000 && !GetPrintTask()->buffering; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return GetPrintTask()->buffering != 0;
}

TEST(ManualPrintTest, GainChangeOpensANewSectionAndStopEndsTheStrip)
{
    CartFolder folder;
    std::vector<uint8_t> paper;
    ASSERT_TRUE(StartManualStrip(paper, 4));
    const std::vector<int16_t> frames = synthetic::Frames(4);
    for (size_t f = 0; f < frames.size() / 12; ++f) {
        if (f == 2000)
            GetPrintTask()->gain = 3;
        while (!AppendPrintFrame(&frames[f * 12], 0, 0, 0) && GetPrintTask()->printing)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Stop only once the strip is on the paper: an empty buffer does not
    // mean its last block has gone to the head. Generous limits: the print
    // thread may be starved on a loaded machine.
    for (int wait = 0; wait < 4000 && CapturedPaperBytes() < 104u * (2u * 324u + 3000u); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    StopGatherPrint();
    for (int wait = 0; wait < 4000 && printerfree == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(printerfree.load(), 1);
    SetPaperCapture(nullptr);
    std::filesystem::create_directories(ARTIFACT_DIR);
    WritePaperPng(std::string(ARTIFACT_DIR) + "/cart-print-manual.png", paper);
    const size_t lines = paper.size() / 104;
    // Two lead-ins, about 3200 printed samples, the closing feed of 4 units.
    EXPECT_GT(lines, 2u * 324u + 3000u);
    const auto blank = [&](size_t line) {
        for (size_t b = 0; b < 104; ++b)
            if (paper[line * 104 + b])
                return false;
        return true;
    };
    size_t trailing = 0;
    while (trailing < lines && blank(lines - 1 - trailing))
        ++trailing;
    EXPECT_GE(trailing, 4u * 4u * 36u - 40u) << "the closing feed";
    g_Settings = DeviceSettings();
}

// A job's thread is owned and joined: closing the printer stops a job at any
// speed and returns only once the thread has ended, which left the speed
// constants of 25 mm/s behind it (a stop from outside never touches them).
TEST(ManualPrintTest, ClosingThePrinterJoinsTheJobThatOwnsItsSpeed)
{
    CartFolder folder;
    std::vector<uint8_t> paper;
    ASSERT_TRUE(StartManualStrip(paper, 6));
    StopGatherPrint();
    JoinPrintThreads();
    EXPECT_EQ(printerfree.load(), 1);
    EXPECT_EQ(GetPrintTask()->printing.load(), 0);
    EXPECT_EQ(PRT_POINT, 1);
    EXPECT_EQ(g_nPerSend, 36);
    EXPECT_EQ(SIGNAL_LEN, 324);
    SetPaperCapture(nullptr);
    g_Settings = DeviceSettings();
}

} // namespace
