/*
 * Starts, feeds and stops print jobs and the recorder's test page. PrintBegin joins the last job,
 * copies the caller's task into g_task and starts the thread body chosen by kind; AppendPrintFrame
 * then adds samples while the job is buffering. Stopping works through shared flags, which
 * PrintTest checks before each stroke it draws. g_FrameLock guards the sample buffers of g_task,
 * and the owner's lock guards the thread objects.
 */
#include "cart/printer/PrintTask.h"

#include "cart/base/CartLog.h"
#include "cart/base/Settings.h"
#include "cart/gui/Gui.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintResampler.h"
#include "cart/printer/PrintThreads.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/StripLeadIn.h"
#include "cart/printer/WaveColumns.h"

#include <cstdlib>
#include <cstring>
#include <thread>

PrintTask g_task;
std::mutex g_FrameLock;
std::atomic<int> g_bWideBand {0};
std::atomic<int> g_bPrintEnd {0};
std::atomic<int> g_bCaseListChanged {0};

namespace {

std::atomic<PrintThreadBody> g_storedCaseThread {nullptr};
std::atomic<int> g_saveMode {0};
std::atomic<HWND> g_testWindow {HWND_NULL};

constexpr unsigned kTestEndedMessage = 0x3807;

// The owner of the print threads: the job and the test page each run on a
// thread that is joined before the next one starts and when the printer
// closes (at the latest when the program ends), never left detached.
struct PrintThreadOwner {
    std::mutex lock;
    std::thread job;
    std::thread test;
    ~PrintThreadOwner() { JoinAll(); }
    void JoinAll()
    {
        // The flags go up before the joins, so that a running thread is asked to end; joining
        // first would wait out the whole job.
        printabort = 1;
        g_bForceStop = 1;
        teststop = 1;
        std::lock_guard<std::mutex> guard(lock);
        Join(job);
        Join(test);
    }
    // A thread that has said it is done has at most a few steps left.
    static void Join(std::thread& thread)
    {
        // A thread never started or already joined is passed over, and so is the calling thread,
        // since a thread cannot join itself.
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
            thread.join();
    }
};

PrintThreadOwner& ThreadOwner()
{
    static PrintThreadOwner owner;
    return owner;
}

} // namespace

void PrintBuffers::Free()
{
    std::free(frames);
    std::free(pace);
    std::free(leadOff);
    std::free(overload);
    *this = PrintBuffers();
}

// The caller owns the result. Each array is zeroed, and one that could not be allocated is null
// while the others may be set.
PrintBuffers AllocatePrintBuffers(size_t count)
{
    PrintBuffers buffers;
    buffers.frames = static_cast<PrintFrame*>(std::calloc(count, sizeof(PrintFrame)));
    buffers.pace = static_cast<uint8_t*>(std::calloc(count, 1));
    buffers.leadOff = static_cast<uint16_t*>(std::calloc(count, 2));
    buffers.overload = static_cast<uint16_t*>(std::calloc(count, 2));
    return buffers;
}

// The task takes over the new arrays, so the caller must not free them; empty buffers just release
// the old ones. Passing the arrays the task already holds would leave it with freed pointers.
void ReplacePrintBuffers(PrintTask& task, const PrintBuffers& buffers)
{
    std::free(task.frames);
    std::free(task.pace);
    std::free(task.leadOff);
    std::free(task.overload);
    task.frames = buffers.frames;
    task.pace = buffers.pace;
    task.leadOff = buffers.leadOff;
    task.overload = buffers.overload;
}

// Written out because atomics cannot be copied. Only the buffer pointers are copied, so both tasks
// then share the arrays, and the arrays this task held before are not freed.
PrintTask& PrintTask::operator=(const PrintTask& other)
{
    if (this == &other)
        return *this;
    reserved = other.reserved;
    kind = other.kind;
    nStyle = other.nStyle;
    filterCode = other.filterCode;
    speed = other.speed;
    gain = other.gain;
    rhythmLead = other.rhythmLead;
    printing = other.printing.load();
    buffering = other.buffering.load();
    std::memcpy(szID, other.szID, sizeof szID);
    szID[sizeof szID - 1] = '\0';
    endMark = other.endMark;
    nDots = other.nDots;
    nSubDots = other.nSubDots;
    nBufDots = other.nBufDots.load();
    frames = other.frames;
    pace = other.pace;
    leadOff = other.leadOff;
    overload = other.overload;
    paceSwitch = other.paceSwitch;
    storedFilterCode = other.storedFilterCode;
    additionalLeads = other.additionalLeads;
    return *this;
}

PrintTask* GetPrintTask()
{
    return &g_task;
}

void ClearPrintTask()
{
    std::lock_guard<std::mutex> lock(g_FrameLock);
    // The arrays are freed before the assignment, which would overwrite their pointers and leak
    // them.
    ReplacePrintBuffers(g_task, PrintBuffers());
    g_task = PrintTask();
}

int PrintSaveMode()
{
    return g_saveMode;
}

void SetStoredCasePrintThread(PrintThreadBody body)
{
    g_storedCaseThread = body;
}

int PrintBegin(const PrintTask* task)
{
    ResetPulseCounter();
    // The USB printer prints from the saved case: its job saves first. The
    // rule is the job's; the user's setting stays as it was chosen.
    const int saveMode = g_Settings.printdevice == 1 ? 2 : g_Settings.saveprint;
    CART_LOG("Auto Print ecg %d\n", saveMode);
    // Refuses while a job has the printer, and without an open head unless paper capture stands in
    // for it.
    if (!task || printerfree == 0 || (headfd <= 0 && !PaperCaptureActive()))
        return 0;
    PrintThreadOwner& owner = ThreadOwner();
    std::lock_guard<std::mutex> guard(owner.lock);
    // The last job said it was done; what it drew with is free once it has
    // ended.
    PrintThreadOwner::Join(owner.job);
    g_saveMode = saveMode;
    g_nX = 0;

    CancelNoPaperThread();
    ClearPreviousPoints();
    ClearSinglePreviousPoint();
    ResetPrintResampler();
    printabort = 0;
    g_bForceStop = 0;
    // Marked busy before the thread exists, so a later PrintBegin is turned away while this stays
    // 0.
    printerfree = 0;
    {
        std::lock_guard<std::mutex> lock(g_FrameLock);
        ReplacePrintBuffers(g_task, PrintBuffers());
        g_task = *task;
        // The caller keeps its own arrays; left in place, these pointers would be freed a second
        // time by the next ReplacePrintBuffers.
        g_task.frames = nullptr;
        g_task.pace = nullptr;
        g_task.leadOff = nullptr;
        g_task.overload = nullptr;
    }
    CART_LOG("g_task.nDots:%d \n", g_task.nDots);
    CART_LOG("g_task.nBufDots:%d \n", g_task.nBufDots.load());
    g_dot = setpenbyspeed(g_task.speed);

    PrintThreadBody body = nullptr;
    switch (g_task.kind) {
    case kPrintManual:
        body = PrintManualThread;
        break;
    case kPrintRhythm:
        body = PrintRhythmThread;
        break;
    case kPrintStoredCase:
        // A body registered through SetStoredCasePrintThread goes before the built-in one.
        body = g_storedCaseThread.load() ? g_storedCaseThread.load() : PrintStoredCaseThread;
        break;
    default:
        body = PrintAutoThread;
        break;
    }
    // Assigning to a std::thread that is still joinable ends the program, so the Join above must
    // come first, and the job thread must not call PrintBegin itself.
    owner.job = std::thread(body, &g_task);
    return 1;
}

void JoinPrintThreads()
{
    ThreadOwner().JoinAll();
}

// The stops only raise flags: the running job owns its speed constants and
// pulse counter and resets them itself when it ends.
void StopGatherPrint()
{
    // Only a running job with no fixed length, nDots 0, is stopped here; others are left to
    // finish.
    if (g_task.printing != 1 || g_task.nDots != 0)
        return;
    PostPrinterState(kPrinterStopped);
    g_task.buffering = 0;
    g_bForceStop = 1;
}

void ReleasePrintKey()
{
    if (g_task.printing != 1)
        return;
    PostPrinterState(kPrinterStopped);
    g_bForceStop = 1;
}

void ReleasePrintKeyReview()
{
    if (g_task.printing != 1)
        return;
    PostPrinterState(kPrinterStopped);
    g_bForceStop = 1;
}

void SetPrintBusy()
{
    if (g_bForceStop == 0) {
        g_bForceStop = 1;
        testidle = 1;
    }
    printabort = 1;
}

bool AppendPrintFrame(const int16_t* lead, uint8_t pace, uint16_t leadOff, uint16_t overload)
{
    std::lock_guard<std::mutex> lock(g_FrameLock);
    // Manual jobs keep their samples elsewhere. AppendManualRecord runs with g_FrameLock held and
    // must not take it again.
    if (g_task.kind == kPrintManual)
        return g_task.printing && g_task.buffering && AppendManualRecord(lead, pace, leadOff, overload);
    if (!g_task.printing || !g_task.buffering || !g_task.frames)
        return false;
    const int32_t index = g_task.nBufDots;
    // With nDots 1000, index 999 is the last frame stored and already ends the buffering; a
    // further call returns false.
    if (index >= g_task.nDots) {
        g_task.buffering = 0;
        return false;
    }
    std::memcpy(g_task.frames[index].lead, lead, sizeof g_task.frames[index].lead);
    g_task.pace[index] = pace;
    g_task.leadOff[index] = leadOff;
    g_task.overload[index] = overload;
    // The count moves on only after all four arrays are written, so a reader going by nBufDots
    // never meets a half-filled frame.
    g_task.nBufDots = index + 1;
    if (index + 1 >= g_task.nDots)
        g_task.buffering = 0;
    return true;
}

void StartPrintTest(void* window)
{
    PrintThreadOwner& owner = ThreadOwner();
    std::lock_guard<std::mutex> guard(owner.lock);
    // Stored before the checks, so a window that opens during a running test still gets its end
    // message.
    g_testWindow = reinterpret_cast<HWND>(window);
    if (testidle != 1 || comfd < 0 || headfd <= 0)
        return;
    // The old thread's last act is to set testidle to 1, so it must have ended before testidle is
    // cleared below.
    PrintThreadOwner::Join(owner.test);
    CancelNoPaperThread();
    printabort = 0;
    g_bForceStop = 0;
    teststop = 0;
    testidle = 0;
    owner.test = std::thread([] {
        PrintTest();
        // The window learns of the end by a message; it relabels its own
        // button.
        const HWND window = g_testWindow;
        // A test that was stopped posts nothing; only one that ran to its end, or failed, reports
        // to the window.
        if (window != HWND_NULL && teststop == 0)
            PostMessage(window, kTestEndedMessage, 0, 0);
        StartNoPaperThread();
        testidle = 1;
    });
}

void StopPrintTest()
{
    if (g_bForceStop != 0)
        return;
    teststop = 1;
    testidle = 1;
    g_bForceStop = 1;
}

void PrintTest()
{
    uint8_t block[kBlockBytes] = {};
    g_nX = 0;
    if (!initdraw(kThermalLines, kThermalDots, 1))
        return;
    int state = 0;
    bool ok = true;
    if (ChangeSpeed(g_Settings.ecgspeed, state) != 0) {
        CART_LOG("\n*******Change Speed Error*******\n");
        ok = false;
    }
    if (ok) {
        SendPrinterByte('K');
        // 'H' goes out only after 'k' came back; a recovered wait carries on without sending it
        // here.
        if (WaitPrinterReply('k', &state) != 0 && !RecoverAfterFailedWait(state))
            ok = false;
        else
            SendPrinterByte('H');
    }
    moveto(0, 0);
    int x = 0;
    // Draws a zigzag one stroke ahead of the paper: each pass adds 360 lines, ending at 800 or 0
    // in turn, and sends them as ten blocks of 36. g_nX runs from 0 to 4320, which makes 13 passes
    // and 4680 lines.
    while (ok && g_nX <= 4320 && !printabort && !g_bForceStop && !teststop) {
        x += 360;
        lineto(x, x % 720 == 0 ? 0 : 800);
        for (int b = 0; ok && b < 10; ++b) {
            std::memcpy(block, g_drawbmp.bits + static_cast<size_t>(g_nX) * kLineBytes, kBlockBytes);
            ok = SendBlock(block) == 0;
            g_nX += kBlockLines;
        }
    }
    if (ok)
        PrintKong(block, 2, g_Settings.ecgspeed);
    ResetPulseCounter();
    // Still 0 means nobody stopped the test, so its own end sets the flags that a stop would have
    // set.
    if (g_bForceStop == 0) {
        g_bForceStop = 1;
        testidle = 1;
    }
    printabort = 1;
    // Released last, as the loop above copies its blocks straight from the bitmap.
    closedraw();
}
