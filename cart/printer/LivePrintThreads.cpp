/*
 * Carries a print job from start to finish, for a recording still being made and for a stored
 * case. A live job lets the task's buffers fill while the layout prints, saves them as four files
 * and then prints the result pages; a stored case is first loaded into the same buffers. Layouts
 * and analysis pages answer 0 to go on, 1 for a failure and 2 for a stop, and that answer picks
 * the way out. Buffers are swapped under g_FrameLock, and the printer is marked free only at the
 * very end.
 */
#include "cart/printer/PrintThreads.h"

#include "cart/analysis/AppFile.h"
#include "cart/analysis/CaseAnalysis.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/LeadGroups.h"
#include "cart/printer/OutsideReport.h"
#include "cart/printer/PrintCaseHooks.h"
#include "cart/printer/PrintResampler.h"
#include "cart/printer/RecentFrames.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/ReportPages.h"
#include "cart/printer/StoredCaseBuffers.h"
#include "cart/printer/UsbPrintPage.h"
#include "cart/printer/StripLeadIn.h"
#include "cart/printer/ThermalLayouts.h"
#include "cart/printer/WaveColumns.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

ResultPagePrinters& Pages()
{
    // The report and RR pages print unless a test or tool installs others.
    static ResultPagePrinters pages = DefaultResultPagePrinters();
    return pages;
}

enum class JobEnd { Failed, Stopped, Done };

// Sizes the buffers from task->nDots, which the caller must have set. New buffers enter the task
// only when the set is complete; otherwise the ones obtained are freed and the task keeps what it
// had.
bool AllocateBuffers(PrintTask* task)
{
    // A count of 0 or less still asks for one frame, so an empty allocation is not taken for a
    // failed one.
    const size_t frames = static_cast<size_t>(std::max(task->nDots, 0));
    PrintBuffers buffers = AllocatePrintBuffers(frames ? frames : 1);
    if (!buffers.Complete()) {
        if (!buffers.frames)
            CART_LOG("\nopen print buffer error!\n");
        if (!buffers.pace)
            CART_LOG("\nopen print ppacemaker error!\n");
        if (!buffers.leadOff)
            CART_LOG("malloc pleadlost error!\n");
        if (!buffers.overload)
            CART_LOG("malloc poverflow error!\n");
        buffers.Free();
        return false;
    }
    // The swap and the reset of the frame count share one lock, so a holder of g_FrameLock never
    // pairs the old count with the new buffers.
    std::lock_guard<std::mutex> lock(g_FrameLock);
    ReplacePrintBuffers(*task, buffers);
    task->nBufDots = 0;
    return true;
}

// Releases what a job holds and ends it; each way out of RunLiveJob passes through here once.
// printerfree and printing change last, when the buffers have been taken away and the bitmap is
// closed.
void GeneralEnd(PrintTask* task)
{
    ResetPulseCounter();
    g_bPrintEnd = 1;
    {
        std::lock_guard<std::mutex> lock(g_FrameLock);
        task->buffering = 0;
        ReplacePrintBuffers(*task, PrintBuffers());
    }
    closedraw();
    StartNoPaperThread();
    printerfree = 1;
    task->printing = 0;
}

// The end of a stored-case job: the settings in memory are the file's
// again before the printer is free for the next job.
void EndStoredCaseJob(PrintTask* task)
{
    ReadSettings(g_Settings);
    GeneralEnd(task);
}

// Ends the paper side of a live job, after a stop as well as after a full print. Save mode 2 never
// started the recorder, so PrintKong is skipped for it. Nothing is released here: GeneralEnd has
// to follow.
void StopPath(PrintTask* task, int saveMode, uint8_t* block)
{
    g_bPrintEnd = 1;
    ResetPulseCounter();
    if (saveMode != 2)
        PrintKong(block, 3, task->speed);
    PostPrinterState(kPrinterReady);
}

std::string CaseBase(const PrintTask* task)
{
    return PrintCaseDirectory() + task->szID;
}

// Writes all of data. Results: true when every byte reached the file.
bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    // write may take only part of the data, so the loop goes on from done. An interrupted call is
    // repeated; a result of 0 counts as a failure, which keeps the loop from spinning.
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void RemoveCaseFiles(const std::string& base, const std::string& recording)
{
    for (const std::string& name : {recording, base + ".pace", base + ".lost", base + ".over"})
        unlink(name.c_str());
}

// Saves the buffered frames as the case's four files. Results: 0 saved; 1
// a file failed (nothing is left behind); 2 stopped (files removed).
int SaveCaseFiles(PrintTask* task, bool syncWrites)
{
    // The ID becomes part of names that are truncated on open and unlinked on failure, so one that
    // is not a bare name is refused before a file is touched.
    if (!IsBareName(task->szID)) {
        CART_LOG("case ID %s is not a file name\n", task->szID);
        return 1;
    }
    const std::string base = CaseBase(task);
    const std::string recording = base + (task->additionalLeads ? ".recg" : ".ecg");
    // Read once, so that all four files are written for the same number of frames even if more
    // arrive during the save.
    const int frames = task->nBufDots;
    const int sync = syncWrites ? O_SYNC : 0;
    const int ecg = open(recording.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | sync, 0600);
    const int pace = open((base + ".pace").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | sync, 0600);
    const int lost = open((base + ".lost").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int over = open((base + ".over").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = ecg >= 0 && pace >= 0 && lost >= 0 && over >= 0;
    if (!ok)
        CART_LOG("\nopen %s error when printing!\n", recording.c_str());
    ok = ok && WriteAll(pace, task->pace, static_cast<size_t>(frames)) &&
         WriteAll(lost, reinterpret_cast<const uint8_t*>(task->leadOff), static_cast<size_t>(frames) * 2) &&
         WriteAll(over, reinterpret_cast<const uint8_t*>(task->overload), static_cast<size_t>(frames) * 2);
    const auto started = std::chrono::steady_clock::now();
    constexpr int kChunk = 256;
    bool stopped = false;
    // The recording goes out in chunks of 256 frames (6144 bytes) so that a stop is noticed
    // between them: 1000 frames make three full chunks and one of 232.
    for (int at = 0; ok && at < frames; at += kChunk) {
        if (g_bForceStop) {
            stopped = true;
            break;
        }
        const int count = std::min(kChunk, frames - at);
        ok = WriteAll(ecg, reinterpret_cast<const uint8_t*>(task->frames + at), static_cast<size_t>(count) * 24);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // EINVAL is the answer for a file that cannot be synced, and does not fail the save.
    if (ok && ecg >= 0)
        ok = fsync(ecg) == 0 || errno == EINVAL;
    // Open descriptors are closed after a failure or a stop too, and a late write error reported
    // by close still fails the save.
    for (int fd : {ecg, pace, lost, over})
        if (fd >= 0 && close(fd) != 0)
            ok = false;
    const long long us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    CART_LOG("write file(%s) GetFileLength %d done cost %lldus\n", recording.c_str(), frames * 24, us);
    // Tested before ok, so a stopped save reports 2 even if a close failed too.
    if (stopped) {
        CART_LOG("remove %s %s\n", recording.c_str(), base.c_str());
        RemoveCaseFiles(base, recording);
        return 2;
    }
    if (!ok) {
        RemoveCaseFiles(base, recording);
        return 1;
    }
    return 0;
}

int AveragePage(PrintTask* task, uint8_t* bitmap)
{
    // Values 0 to 5 pair a number from 2 to 4 with a flag that is 1 for even values: 3 gives 3 and
    // 0. Other values print nothing and return 0.
    switch (g_Settings.printqrs) {
    case 0:
        return PrintAverageQrs(task, 2, 1, bitmap);
    case 1:
        return PrintAverageQrs(task, 2, 0, bitmap);
    case 2:
        return PrintAverageQrs(task, 3, 1, bitmap);
    case 3:
        return PrintAverageQrs(task, 3, 0, bitmap);
    case 4:
        return PrintAverageQrs(task, 4, 1, bitmap);
    case 5:
        return PrintAverageQrs(task, 4, 0, bitmap);
    default:
        return 0;
    }
}

// Switches the recorder to the speed of the result pages. Results: true.
bool PrepareResultPages(PrintTask* task)
{
    // Speeds up to 4 become 4, higher ones 5. The task is changed too, so that the feeds and pages
    // after this use the new speed.
    task->speed = task->speed <= 4 ? 4 : 5;
    int state = 0;
    if (WaitPrinterReply('O', &state) != 0 && !RecoverAfterFailedWait(state))
        return false;
    if (ChangeSpeed(task->speed, state) != 0) {
        CART_LOG("\n*******Change Speed Error*******\n");
        return false;
    }
    g_dot = setpenbyspeed(task->speed);
    SetSpeedConstants(task->speed);
    SendPrinterByte('H');
    g_nX = 0;
    resetdraw_split(0);
    ClearPreviousPoints();
    return true;
}

// The average-beat page and the ST map of an analysed case. Results as the
// layouts.
int AnalysisPages(PrintTask* task, const EcgLeadMeasure* leads, uint8_t* bitmap, uint8_t* block)
{
    const int average = AveragePage(task, bitmap);
    if (average != 0)
        return average;
    // AveragePage printed nothing for such a value, so PrintKong is called in its place.
    if (g_Settings.printqrs < 0 || g_Settings.printqrs > 5)
        PrintKong(block, 1, task->speed);
    if (g_Settings.printstvector && !task->additionalLeads) {
        // The map is printed at speed 4 even if the page before used 5; the task keeps 4 for the
        // report and the final feed.
        task->speed = 4;
        if (ChangeSpeed(4, 0) != 0)
            return 1;
        SendPrinterByte('H');
        g_dot = setpenbyspeed(4);
        SetSpeedConstants(4);
        g_nX = 0;
        resetdraw_split(0);
        return PrintST_Map(bitmap, leads);
    }
    return 0;
}

// Keeps the case row once the job printed: saves made while recording end
// here. Save mode 1 keeps the case too (see RunLiveJob).
void FinishCaseRow(const PrintTask* task)
{
    if (task->endMark == 0) {
        if (PrintHooks().updateCase)
            PrintHooks().updateCase(0);
        PostPrinterState(kPrinterCaseKept);
    } else {
        PostPrinterState(kPrinterCaseNotKept);
    }
}

// The acquisition hands out no frames for its first seconds, while its
// filters settle: a print asked for then waits for them rather than print
// its page of none. Results: 0 frames come (or printabort); 1 none came
// (printer state 3 posted); 2 stopped.
int WaitForFirstFrame(PrintTask* task)
{
    constexpr auto kLimit = std::chrono::seconds(10);
    const auto until = std::chrono::steady_clock::now() + kLimit;
    // Buffering that ends with no frame also leaves the loop, and the result is then 0; RunLiveJob
    // treats an empty case as a failed save later.
    while (task->nBufDots == 0 && task->buffering) {
        if (g_bForceStop)
            return 2;
        if (printabort)
            return 0;
        if (std::chrono::steady_clock::now() >= until) {
            CART_LOG("no frame to print\n");
            PostPrinterState(kPrinterNoAnswer);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

// Prints, saves and adds the result pages in that order, for an automatic job (rhythm false) or a
// rhythm job. The case is saved before the first result page because AnalyzeCase works from its
// base path, not from the buffers. A failure goes straight to GeneralEnd; a stop after the
// recorder has started goes through StopPath first.
void RunLiveJob(PrintTask* task, bool rhythm)
{
    uint8_t block[kBlockBytes] = {};
    task->printing = 1;
    g_nX = 0;
    signalsent = 0;
    PostPrinterState(kPrinterPrinting);
    if (!rhythm)
        CART_LOG("ptask.nDots:%d \n", task->nDots);
    const bool usbPrinter = g_Settings.printdevice == 1;
    if (usbPrinter && access(CartPath(CartPathId::UsbPrinter).c_str(), F_OK) != 0) {
        PostPrinterState(kPrinterReady);
        PostPrinterState(kPrinterNoUsbPrinter);
        GeneralEnd(task);
        return;
    }
    if (!AllocateBuffers(task)) {
        PostPrinterState(kPrinterFileError);
        GeneralEnd(task);
        return;
    }
    task->printing = 1;
    // Set only once the buffers are in place and nBufDots is 0, because from here on frames may
    // come in.
    task->buffering = 1;
    if (!initdraw(PageBitmapLines(task, false), kThermalDots, 1)) {
        PostPrinterState(kPrinterFileError);
        GeneralEnd(task);
        return;
    }
    // The USB page prints from the saved case: save only, whatever was set.
    const int saveMode = usbPrinter ? 2 : PrintSaveMode();
    if (saveMode != 2) {
        // A stop before the recorder started feeds no paper.
        const int waited = WaitForFirstFrame(task);
        if (waited == 2)
            PostPrinterState(kPrinterReady);
        if (waited != 0 || !RunStartSequence(task->speed)) {
            GeneralEnd(task);
            return;
        }
        int result = 0;
        if (rhythm) {
            const PrintStyleLayout page = LayoutOfPrintStyle(task->nStyle);
            result = PrintRhythm(task, page.rhythm ? page.lines : 6, block);
        } else {
            const PrintStyleLayout page = LayoutOfPrintStyle(task->nStyle <= 8 ? task->nStyle : 0);
            result =
                page.strip ? PrintAuto_Additional(task, page.columns, block) : PrintAuto(task, page.columns, block);
        }
        ResetPulseCounter();
        if (result == 1) {
            GeneralEnd(task);
            return;
        }
        if (result == 2) {
            StopPath(task, saveMode, block);
            GeneralEnd(task);
            return;
        }
    }
    // Whatever the layout left to record arrives before the case is saved.
    while (task->buffering && !g_bForceStop && task->nBufDots < task->nDots)
        std::this_thread::sleep_for(std::chrono::microseconds(222));
    if (g_bForceStop) {
        StopPath(task, saveMode, block);
        GeneralEnd(task);
        return;
    }

    // With no frames the save counts as failed, which leaves neither empty files nor a new case
    // row. Only automatic jobs ask for synchronous writes.
    const int saved = task->nBufDots > 0 ? SaveCaseFiles(task, !rhythm) : 1;
    if (saved == 2) {
        StopPath(task, saveMode, block);
        GeneralEnd(task);
        return;
    }
    if (saved == 1) {
        PostPrinterState(kPrinterFileError);
        GeneralEnd(task);
        return;
    }
    CART_LOG("save to db(%s)\n", task->szID);
    if (PrintHooks().saveNewCase)
        PrintHooks().saveNewCase();
    g_bCaseListChanged = 1;
    if (saveMode == 2)
        FinishCaseRow(task);
    if (usbPrinter) {
        if (g_bForceStop) {
            StopPath(task, saveMode, block);
            GeneralEnd(task);
            return;
        }
        // The page printer draws into its own bitmap of the page's size.
        closedraw();
        HPrintUsbBegin(task, UsbPageOptionsOf(task, true));
        if (PrintHooks().updateCase)
            PrintHooks().updateCase(0);
        PostPrinterState(kPrinterReady);
        GeneralEnd(task);
        return;
    }
    if (saveMode == 2) {
        g_bPrintEnd = 1;
        PostPrinterState(kPrinterReady);
        GeneralEnd(task);
        return;
    }
    // A stop from here on keeps the saved files and the row: only the pages are left out.
    if (g_bForceStop) {
        PrintKong(block, 1, task->speed);
        StopPath(task, saveMode, block);
        GeneralEnd(task);
        return;
    }
    if (!PrepareResultPages(task)) {
        GeneralEnd(task);
        return;
    }
    const std::string base = CaseBase(task);
    CART_LOG("ptask->szID:%s g_Patient.szID:%s \n", task->szID, PrintPatient().szID.c_str());
    EcgLeadMeasure leads[kLeadCount] {};
    EcgGlobalMeasure global {};
    // Stays 1 for rhythm jobs, for paced patients and for fewer than 8000 frames; the report is
    // then handed zeroed measures.
    int status = 1;
    if (!rhythm) {
        if (!PrintPatient().paced && task->nBufDots >= 8000)
            status = AnalyzeCase(base.c_str(), 1, leads, &global, task->rhythmLead, 12);
        // noanaly drops only these pages: the analysis has already had its turn, and an automatic
        // job's report still gets its results.
        if (status != 0 || g_BkSettings.noanaly) {
            PrintKong(block, 1, task->speed);
        } else {
            const int pages = AnalysisPages(task, leads, block, block);
            if (pages == 1) {
                GeneralEnd(task);
                return;
            }
            if (pages == 2) {
                StopPath(task, saveMode, block);
                GeneralEnd(task);
                return;
            }
        }
    } else if (!g_BkSettings.noanaly && Pages().rr) {
        Pages().rr(task);
    }
    if (Pages().report && !(rhythm && g_BkSettings.noanaly)) {
        if (Pages().report(task, status, leads, &global, rhythm ? 1 : 0) != 0) {
            GeneralEnd(task);
            return;
        }
    }
    FinishCaseRow(task);
    StopPath(task, saveMode, block);
    GeneralEnd(task);

    if (!rhythm) {
        // An interrupted recording leaves a short file: the case goes.
        struct stat info {};
        const std::string recording = base + (task->additionalLeads ? ".recg" : ".ecg");
        // Whole 24-byte frames are compared with the number asked for: with nDots 10000, a file of
        // 239999 bytes counts as 9999 and the delete hook is called. Rhythm jobs skip this test,
        // so a shorter one is kept.
        if (stat(recording.c_str(), &info) == 0 && info.st_size / 24 != task->nDots) {
            CART_LOG("dwFileLen:%d chFile:%s \n", static_cast<int>(info.st_size), recording.c_str());
            if (PrintHooks().deleteCase)
                PrintHooks().deleteCase(task->szID);
        }
        CART_LOG("---------FINAL----------\n");
    }
}

} // namespace

ResultPagePrinters DefaultResultPagePrinters()
{
    ResultPagePrinters defaults;
    defaults.report = [](PrintTask* task, int status, const EcgLeadMeasure* leads, const EcgGlobalMeasure* global,
                         int rhythm) { return PrintReport(task, status, leads, global, rhythm); };
    defaults.rr = [](PrintTask* task) { return PrintRR(nullptr, task); };
    return defaults;
}

// Replaces both printers at once. A member left empty skips its page, as the jobs test it before
// the call. Jobs look the pair up at each page, so change it between jobs.
void SetResultPagePrinters(ResultPagePrinters printers)
{
    Pages() = std::move(printers);
}

void PrintAutoThread(PrintTask* task)
{
    RunLiveJob(task, false);
}

void PrintRhythmThread(PrintTask* task)
{
    RunLiveJob(task, true);
}

// Loads up to the given number of frames from index first on, or all up to the end when frames is
// 0 or less. A .ecg file is preferred to a .recg one. False means no recording, nothing in the
// range, no memory or an unreadable recording.
bool LoadCaseIntoTask(const std::string& basePath, int first, int frames, PrintTask* task)
{
    std::string recording = basePath + ".ecg";
    struct stat info {};
    if (stat(recording.c_str(), &info) != 0) {
        recording = basePath + ".recg";
        if (stat(recording.c_str(), &info) != 0)
            return false;
    }
    const int total = static_cast<int>(info.st_size / 24);
    // A start beyond the end leaves a count of 0 and thus returns false. With 5000 frames in the
    // file, first 4000 and frames 2000, 1000 are loaded.
    first = std::clamp(first, 0, std::max(total, 0));
    int count = total - first;
    if (frames > 0)
        count = std::min(count, frames);
    if (count <= 0)
        return false;
    // AllocateBuffers takes its size from nDots, so this comes first.
    task->nDots = count;
    if (!AllocateBuffers(task))
        return false;
    auto readInto = [&](const std::string& path, void* target, size_t entry) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        // Entries have a fixed size, so the same first frame lies at entry * first bytes in each
        // file: frame 100 is at 2400 in the recording and at 200 in the two word files.
        const ssize_t want = static_cast<ssize_t>(entry) * count;
        const ssize_t got = pread(fd, target, static_cast<size_t>(want), static_cast<off_t>(entry) * first);
        close(fd);
        return got >= 0;
    };
    if (!readInto(recording, task->frames, 24)) {
        std::lock_guard<std::mutex> lock(g_FrameLock);
        std::free(task->frames);
        task->frames = nullptr;
        return false;
    }
    // These three are optional: a failed read does not fail the load.
    readInto(basePath + ".pace", task->pace, 1);
    readInto(basePath + ".lost", task->leadOff, 2);
    readInto(basePath + ".over", task->overload, 2);
    task->nBufDots = count;
    task->buffering = 0;
    return true;
}

void PrintStoredCaseThread(PrintTask* task)
{
    PrintFileThread(task);
}

// Prints a stored case: loads the frames the page needs, prints the layout, then adds the analysis
// and the report unless noanaly is set. On the recorder path each exit goes through
// EndStoredCaseJob, which also rereads the settings.
void PrintFileThread(PrintTask* task)
{
    uint8_t block[kBlockBytes] = {};
    task->printing = 1;
    g_nX = 0;
    signalsent = 0;
    PostPrinterState(kPrinterPrinting);
    if (g_Settings.printdevice == 1) {
        // The USB page reads the case itself; the recorder stays untouched.
        if (access(CartPath(CartPathId::UsbPrinter).c_str(), F_OK) == 0) {
            HPrintUsbBegin(task, UsbPageOptionsOf(task, false));
            if (PrintHooks().updateCase)
                PrintHooks().updateCase(0);
            // Neither buffers nor a page bitmap were set up in this function, so the printer is
            // freed without GeneralEnd.
            printerfree = 1;
            task->printing = 0;
            PostPrinterState(kPrinterReady);
            StartNoPaperThread();
            return;
        }
        PostPrinterState(kPrinterReady);
        PostPrinterState(kPrinterNoUsbPrinter);
        EndStoredCaseJob(task);
        return;
    }
    // Styles 9 to 14 are rhythm pages: 9 asks for 7 times subDots frames, 14 for twice subDots.
    // Higher styles are refused below.
    const bool rhythm = task->nStyle >= 9;
    const int subDots = task->nSubDots > 0 ? task->nSubDots : StripLimit();
    const PrintStyleLayout page = LayoutOfPrintStyle(std::clamp(task->nStyle, 0, 8));
    task->nSubDots = subDots;
    // The whole page from the print start: the start moves back when the
    // case ends before the page does.
    const int wanted = rhythm ? subDots * (16 - std::min(task->nStyle, 14))
                              : PlanLeadGroups(page.columns, page.strip, g_Settings.printsyncmode, subDots, -1,
                                               StripGapFrames(task->speed))
                                    .frames;
    const std::string base = PrintCaseDirectory() + task->szID;
    // The name test comes first, so a refused ID never reaches the loader.
    if (!IsBareName(task->szID) || task->nStyle > 14 ||
        !LoadStoredCaseIntoTask(base, wanted, task->additionalLeads != 0, task)) {
        PostPrinterState(kPrinterFileError);
        EndStoredCaseJob(task);
        return;
    }
    if (!initdraw(PageBitmapLines(task, true), kThermalDots, 1) || !RunStartSequence(task->speed)) {
        EndStoredCaseJob(task);
        return;
    }
    int result = 0;
    if (rhythm)
        result = PrintFileRhythm(task, block);
    else
        result =
            page.strip ? PrintFileAuto_Additional(task, page.columns, block) : PrintFileAuto(task, page.columns, block);
    CART_LOG("nRes:%d\n", result);
    ResetPulseCounter();
    // Used after a stop and after a full print; end, below, skips the feed and the ready state and
    // serves the failures.
    auto finish = [&] {
        ResetPulseCounter();
        PrintKong(block, 3, task->speed);
        PostPrinterState(kPrinterReady);
        EndStoredCaseJob(task);
    };
    auto end = [&] { EndStoredCaseJob(task); };
    if (result == 1)
        return end();
    if (result == 2)
        return finish();
    if (g_bForceStop) {
        PrintKong(block, 1, task->speed);
        return finish();
    }
    if (!PrepareResultPages(task))
        return end();
    // Unlike an automatic live job, a stored case with noanaly gets no report at all.
    if (g_BkSettings.noanaly)
        return finish();

    // The length of the whole file decides on the analysis, not the part loaded for the page. A
    // case with neither file counts 0 frames.
    struct stat info {};
    std::string recording = base + ".ecg";
    if (stat(recording.c_str(), &info) != 0) {
        recording = base + ".recg";
        if (stat(recording.c_str(), &info) != 0)
            info.st_size = 0;
    }
    const long frames = static_cast<long>(info.st_size / 24);
    CART_LOG("%s\n", recording.c_str());
    EcgLeadMeasure leads[12] {};
    EcgGlobalMeasure global {};
    int status = 1;
    // Results come from one of three sources: the outside report when g_nGrianlys is 1, else a
    // readable .app file, else a fresh analysis. Paced or short cases use none and keep status 1.
    if (frames >= 8000 && !PrintPatient().paced && g_nGrianlys == 1) {
        const OutsideReport report = RunOutsideReport(task->szID, 1);
        status = report.status;
        std::copy(std::begin(report.leads), std::end(report.leads), leads);
        global = report.global;
    } else if (frames >= 8000 && !PrintPatient().paced) {
        auto app = std::make_unique<AppFileContents>();
        struct stat appInfo {};
        std::string refused;
        if (stat((base + ".app").c_str(), &appInfo) == 0 && appInfo.st_size > 0 &&
            ReadAppFile(base + ".app", *app, &refused)) {
            CART_LOG(".app exist\n");
            std::copy(std::begin(app->lead), std::end(app->lead), leads);
            global = app->global;
            status = 0;
        } else {
            if (!refused.empty())
                CART_LOG("%s; analysed afresh\n", refused.c_str());
            status = AnalyzeCase(base.c_str(), 1, leads, &global, task->rhythmLead, 12);
        }
    }
    CART_LOG("%ld, %d\n", frames, status);
    if (!rhythm) {
        if (status != 0) {
            PrintKong(block, 1, task->speed);
        } else {
            const int pages = AnalysisPages(task, leads, block, block);
            if (pages == 1)
                return end();
            if (pages == 2)
                return finish();
        }
    } else if (Pages().rr) {
        Pages().rr(task);
    }
    if (Pages().report && Pages().report(task, status, leads, &global, rhythm ? 1 : 0) != 0)
        return end();
    finish();
}
