// The stored-case print: the span of the case it reads and the thread's USB
// printer path.
#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"
#include "cart/printer/PrintThreads.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/StoredCaseBuffers.h"
#include "support/TestPages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

TEST(PrintSpan, ATooLateStartMovesBack)
{
    struct Case {
        int fileLength, requested, start;
        int expectedStart, expectedLength;
    };
    const Case cases[] = {
        {10000, 6000, 8000, 4000, 6000}, {9500, 6000, 5000, 3000, 6000}, {9500, 20000, 3000, 0, 9500},
        {10000, 6000, 2000, 2000, 6000}, {10000, 6000, -5, 0, 6000},
    };
    for (const Case& c : cases) {
        const PrintSpan span = AdjustPrintSpan(c.fileLength, c.requested, c.start);
        EXPECT_EQ(span.start, c.expectedStart) << c.fileLength << " " << c.requested << " " << c.start;
        EXPECT_EQ(span.length, c.expectedLength);
    }
}

// A case whose every file numbers its samples, so a misaligned read shows.
void WriteNumberedCase(const std::string& base, int records, int lostEntries)
{
    std::ofstream ecg(base + ".ecg", std::ios::binary);
    for (int i = 0; i < records; ++i) {
        int16_t frame[12];
        for (int16_t& v : frame)
            v = static_cast<int16_t>(i % 30000);
        ecg.write(reinterpret_cast<const char*>(frame), sizeof frame);
    }
    std::ofstream lost(base + ".lost", std::ios::binary);
    for (int i = 0; i < lostEntries; ++i) {
        const uint16_t word = static_cast<uint16_t>(i % 30000);
        lost.write(reinterpret_cast<const char*>(&word), 2);
    }
    std::ofstream over(base + ".over", std::ios::binary);
    std::ofstream pace(base + ".pace", std::ios::binary);
    for (int i = 0; i < records; ++i) {
        const uint16_t word = static_cast<uint16_t>(i % 30000);
        over.write(reinterpret_cast<const char*>(&word), 2);
        pace.put(static_cast<char>(i % 251));
    }
}

TEST(StoredCaseBuffers, TheFourFilesStayAligned)
{
    TempFolder folder;
    const std::string base = folder.File("20260101000000");
    WriteNumberedCase(base, 10000, 9500);
    g_nPrintStart = 8000;
    PrintTask task;
    ASSERT_TRUE(LoadStoredCaseIntoTask(base, 6000, false, &task));
    EXPECT_EQ(g_nPrintStart, 3000) << "fitted to the shorter lead-off file";
    EXPECT_EQ(task.nDots, 6000);
    for (int i : {0, 1, 2999, 5999}) {
        EXPECT_EQ(task.frames[i].lead[0], 3000 + i);
        EXPECT_EQ(task.leadOff[i], 3000 + i);
        EXPECT_EQ(task.overload[i], 3000 + i);
        EXPECT_EQ(task.pace[i], (3000 + i) % 251);
    }
    ClearPrintTask();
    std::free(task.frames);
    std::free(task.pace);
    std::free(task.leadOff);
    std::free(task.overload);
    task.frames = nullptr;
    task.pace = nullptr;
    task.leadOff = nullptr;
    task.overload = nullptr;
    g_nPrintStart = 0;
    EXPECT_FALSE(LoadStoredCaseIntoTask(base, 6000, true, &task)) << "no .recg";
    EXPECT_EQ(task.frames, nullptr);
}

TEST(StoredCaseThread, NoUsbPrinterEndsTheJob)
{
    TempFolder folder;
    const DeviceSettings saved = g_Settings;
    SetCartPath(CartPathId::UsbPrinter, folder.File("lp0"));
    SetCartPath(CartPathId::RuntimeDir, folder.File("run"));
    g_Settings.printdevice = 1;
    std::vector<int> states;
    SetPrinterStateSink([&](int state) { states.push_back(state); });
    PrintTask task;
    task.kind = kPrintStoredCase;
    std::strcpy(task.szID, "20260101000000");
    PrintFileThread(&task);
    SetPrinterStateSink(nullptr);
    g_Settings = saved;
    ResetCartPaths();
    EXPECT_EQ(states, (std::vector<int> {kPrinterPrinting, kPrinterReady, kPrinterNoUsbPrinter}));
    EXPECT_EQ(printerfree.load(), 1);
}

} // namespace
