// The stored-case print: the span of the case it reads and the thread's USB
// printer path.
#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"
#include "cart/printer/PrintTask.h"
#include "cart/printer/PrintThreads.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/StoredCaseBuffers.h"
#include "cart/printer/UsbPrintPage.h"
#include "support/TestPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>
#include <chrono>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// Checks how a stored recording is cut to a requested print length and read into a PrintTask, then
// runs the print threads against a temporary folder that holds the archive and the USB printer's
// file. A live job is fed frames the way sampling feeds it, and its saved case, printer states and
// output are examined once it has ended. The code under test works on process-wide settings, paths
// and flags, so the thread tests copy g_Settings first and put it back, with the paths and the
// state sink, before they judge the outcome.
TEST(PrintSpan, ATooLateStartMovesBack)
{
    struct Case {
        int fileLength, requested, start;
        int expectedStart, expectedLength;
    };
    // The last start that fits is fileLength - requested: 10000 - 6000 gives 4000 for a start of
    // 8000. In the second case 9500 - 6000 is 3500 but 3000 is expected, so a moved start also
    // drops to a coarser step and the final 500 samples stay out. A request longer than the file
    // yields the whole file from 0, and a negative start becomes 0.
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
        // All twelve leads carry the record number, so a record is 24 bytes and any lead tells
        // which record was read. The remainder by 30000 keeps the number within int16_t.
        int16_t frame[12];
        for (int16_t& v : frame)
            v = static_cast<int16_t>(i % 30000);
        ecg.write(reinterpret_cast<const char*>(frame), sizeof frame);
    }
    // The lead-off file has a length of its own, so a case can have one file shorter than the
    // other three.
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
        // One byte per sample, up to 250. Sample 3000 holds 3000 - 11 x 251 = 239, which matches
        // the later comparison only if the loaded bytes are unsigned.
        pace.put(static_cast<char>(i % 251));
    }
}

TEST(StoredCaseBuffers, TheFourFilesStayAligned)
{
    TempFolder folder;
    const std::string base = folder.File("20260101000000");
    WriteNumberedCase(base, 10000, 9500);
    // The loader takes its start from this global and writes the fitted one back: 8000 + 6000 runs
    // past 9500 entries, so all four files are read from 3000.
    g_nPrintStart = 8000;
    PrintTask task;
    ASSERT_TRUE(LoadStoredCaseIntoTask(base, 6000, false, &task));
    EXPECT_EQ(g_nPrintStart, 3000) << "fitted to the shorter lead-off file";
    EXPECT_EQ(task.nDots, 6000);
    // The last sample checked is 3000 + 5999 = 8999, still inside the shortest file.
    for (int i : {0, 1, 2999, 5999}) {
        EXPECT_EQ(task.frames[i].lead[0], 3000 + i);
        EXPECT_EQ(task.leadOff[i], 3000 + i);
        EXPECT_EQ(task.overload[i], 3000 + i);
        EXPECT_EQ(task.pace[i], (3000 + i) % 251);
    }
    ClearPrintTask();
    // The caller owns the loaded buffers and releases them with free. Clearing the pointers
    // afterwards gives the null check after the failed load its meaning.
    std::free(task.frames);
    std::free(task.pace);
    std::free(task.leadOff);
    std::free(task.overload);
    task.frames = nullptr;
    task.pace = nullptr;
    task.leadOff = nullptr;
    task.overload = nullptr;
    g_nPrintStart = 0;
    // Passing true makes the load depend on a .recg file, which WriteNumberedCase does not write.
    EXPECT_FALSE(LoadStoredCaseIntoTask(base, 6000, true, &task)) << "no .recg";
    EXPECT_EQ(task.frames, nullptr);
}

TEST(StoredCaseThread, NoUsbPrinterEndsTheJob)
{
    TempFolder folder;
    const DeviceSettings saved = g_Settings;
    // lp0 is named but not created, which is what makes the printer absent.
    SetCartPath(CartPathId::UsbPrinter, folder.File("lp0"));
    SetCartPath(CartPathId::RuntimeDir, folder.File("run"));
    g_Settings.printdevice = 1;
    std::vector<int> states;
    SetPrinterStateSink([&](int state) { states.push_back(state); });
    PrintTask task;
    task.kind = kPrintStoredCase;
    std::strcpy(task.szID, "20260101000000");
    PrintFileThread(&task);
    // The sink refers to the local vector, so it must be removed before the vector goes out of
    // scope.
    SetPrinterStateSink(nullptr);
    g_Settings = saved;
    ResetCartPaths();
    EXPECT_EQ(states, (std::vector<int> {kPrinterPrinting, kPrinterReady, kPrinterNoUsbPrinter}));
    EXPECT_EQ(printerfree.load(), 1);
}

// The program folder with its archive, and a PCL5 USB printer that keeps
// its job in lp0, all in folder.
void UseUsbPrinterIn(const TempFolder& folder)
{
    std::filesystem::create_directories(folder.File("archive"));
    SetCartPath(CartPathId::ProgramDir, folder.Path() + "/");
    SetCartPath(CartPathId::RuntimeDir, folder.File("run"));
    SetCartPath(CartPathId::UsbPrinter, folder.File("lp0"));
    SetCartPath(CartPathId::UsbPrinterDeviceId, folder.File("ieee1284_id"));
    // An ordinary empty file makes the printer present and keeps the bytes sent to it, so its size
    // shows whether a page came.
    std::ofstream(folder.File("lp0")).flush();
    std::ofstream(folder.File("ieee1284_id")) << "MFG:HP;CMD:PJL,PCL;MDL:HP LaserJet Professional M203d;CLS:PRINTER;\n";
}

TEST(LiveRecordingOnUsbPrinter, TheSavedCaseGoesToTheUsbPage)
{
    TempFolder folder;
    const DeviceSettings saved = g_Settings;
    UseUsbPrinterIn(folder);
    g_Settings.printdevice = 1;
    g_Settings.storagedevice = 0;
    std::vector<int> states;
    std::mutex lock;
    SetPrinterStateSink([&](int state) {
        std::lock_guard<std::mutex> guard(lock);
        states.push_back(state);
    });
    PrintTask task;
    task.kind = kPrintAuto;
    task.nStyle = 1;
    task.speed = 4;
    task.gain = 2;
    task.nSubDots = 3000;
    task.nDots = 3000;
    std::strcpy(task.szID, "20260101120000");
    // The thread is started here directly, so the test marks the printer busy itself; the flag
    // must be back at 1 when the job has ended.
    printerfree = 0;
    std::thread job([&task] { PrintAutoThread(&task); });
    // The sampling thread's part: the recording arrives, buffering ends.
    for (int wait = 0; wait < 400 && !task.buffering; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
        std::lock_guard<std::mutex> guard(g_FrameLock);
        ASSERT_NE(task.frames, nullptr);
        // A pulse 40 frames wide starts at frames 0, 800, 1600 and 2400.
        for (int i = 0; i < 3000; ++i)
            for (int lead = 0; lead < 12; ++lead)
                task.frames[i].lead[lead] = static_cast<int16_t>((i % 800 < 40) ? 400 : 0);
        // The count and the end of buffering are set after the samples and under the same lock, so
        // a job taking that lock finds the frames complete.
        task.nBufDots = 3000;
        task.buffering = 0;
    }
    job.join();
    SetPrinterStateSink(nullptr);
    g_Settings = saved;
    ResetCartPaths();
    EXPECT_EQ(std::filesystem::file_size(folder.File("archive/20260101120000.ecg")), 3000u * 24u);
    EXPECT_GT(std::filesystem::file_size(folder.File("lp0")), 1000u) << "the page reached the printer";
    std::string seen;
    for (int state : states)
        seen += std::to_string(state) + " ";
    // The second search starts at the case-kept state, so a page sent before the case was saved
    // would not be found.
    const auto kept = std::find(states.begin(), states.end(), kPrinterCaseKept);
    ASSERT_NE(kept, states.end()) << seen;
    EXPECT_NE(std::find(kept, states.end(), kPrinterUsbPageSent), states.end()) << seen;
    EXPECT_EQ(states.back(), kPrinterReady) << seen;
    EXPECT_EQ(printerfree.load(), 1);
}

// A print on the USB printer saves its case before it prints, by its job's
// own save mode: the user's Print-Save setting stays as chosen, so once the
// print device is the recorder again the next print comes out on paper (it
// had been turned into "save, no print" for good, with no word).
TEST(LiveRecordingOnUsbPrinter, TheUsersSaveSettingOutlivesTheUsbPrint)
{
    TempFolder folder;
    const DeviceSettings saved = g_Settings;
    UseUsbPrinterIn(folder);
    g_Settings.storagedevice = 0;
    g_Settings.saveprint = 0;
    g_Settings.printqrs = 6;
    g_BkSettings.noanaly = 1;
    std::vector<uint8_t> paper;
    SetPaperCapture(&paper);
    printerfree = 1;
    SetPrinterStateSink([](int) {});

    // One recording printed as the recording screen prints it: the sampling
    // thread's frames go to the job until it has them all, then the job ends.
    const auto record = [](const char* id) {
        PrintTask task;
        task.kind = kPrintAuto;
        task.nStyle = 1;
        task.speed = 4;
        task.gain = 2;
        task.nSubDots = 3000;
        task.nDots = 3000;
        std::strcpy(task.szID, id);
        if (PrintBegin(&task) != 1)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int16_t frame[12] = {};
        // The index moves on only when the job accepts the frame; a refused one is offered again a
        // millisecond later, so no sample is lost.
        for (int i = 0; i < 3000 && std::chrono::steady_clock::now() < deadline;) {
            for (int16_t& v : frame)
                v = static_cast<int16_t>(i % 800 < 40 ? 400 : 0);
            if (AppendPrintFrame(frame, 0, 0, 0))
                ++i;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        while (printerfree == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return printerfree == 1;
    };
    g_Settings.printdevice = 1;
    const bool usbPrinted = record("20260101120000");
    const size_t usbJob = std::filesystem::file_size(folder.File("lp0"));
    // Read before the recorder job and before g_Settings is restored, either of which could hide a
    // change made by the USB job.
    const int settingAfterUsb = g_Settings.saveprint;
    g_Settings.printdevice = 0;
    const bool recorderPrinted = record("20260101120100");
    JoinPrintThreads();
    // A printed line is 104 bytes. The threshold of 324 + 2 x 2400 = 5124 lines therefore needs
    // more than 532896 captured bytes.
    const size_t lines = CapturedPaperBytes() / 104;
    SetPaperCapture(nullptr);
    SetPrinterStateSink(nullptr);
    g_bForceStop = 0;
    printabort = 0;
    g_Settings = saved;
    g_BkSettings = BkSettings();
    ResetCartPaths();
    // The assertions come after the clean-up because a failing ASSERT leaves the test at once and
    // would otherwise leave the globals changed for the next one.
    ASSERT_TRUE(usbPrinted && recorderPrinted) << "both jobs ended";
    EXPECT_GT(usbJob, 1000u) << "the first recording went to the USB printer";
    EXPECT_EQ(settingAfterUsb, 0) << "Print-Save is still the user's";
    // Lead-in and two columns of 3000 frames at 800 samples a second.
    EXPECT_GT(lines, 324u + 2u * 2400u) << "the second recording came out of the recorder";
    EXPECT_TRUE(std::filesystem::exists(folder.File("archive/20260101120100.ecg")));
}

} // namespace
