/*
 * Talks to the recorder over two descriptors: one-byte commands and answers on comfd, dot lines on
 * headfd. OpenSpiPort opens both, asks for the version and starts the watcher thread, which polls
 * for paper between jobs. A job runs RunStartSequence and then passes its drawing to SendBlock,
 * which waits for the recorder's 'O' before it writes. WaitPrinterReply sorts the answers on the
 * way and reports paper and answer states to the screens. The descriptors, speed constants and
 * stop flags are globals shared by these threads, so ClosePrinter joins the threads before it
 * closes anything.
 */
#include "cart/printer/RecorderLink.h"

#include "cart/base/CartHelpers.h"
#include "cart/base/CartLog.h"
#include "cart/base/InputCodes.h"
#include "cart/base/Settings.h"
#include "cart/gui/Gui.h"
#include "cart/printer/PrintTask.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

int comfd = -1;
int headfd = -1;
int PRT_POINT = 1;
int SIGNAL_LEN = 324;
// Remembers that a wait ended without an answer, so that the next good answer can post the
// printing state again; 0xFF means nothing is pending.
uint8_t laststate = 0xFF;
std::atomic<int> testidle {1};
int g_dot = 2;
std::atomic<int> printerfree {1};
int g_nX = 0;
int g_nPerSend = 36;
int packetbytes = kBlockBytes;
int packetmode = 0;
int signalsent = 0;
std::atomic<int> g_bForceStop {0};
std::atomic<int> printabort {0};
std::atomic<int> teststop {0};
char printerversion[9] = "";

namespace {

// Only empty polls count: 150 of 4 ms give a silent recorder about 600 ms, while the watcher's 70
// give it about 280 ms.
constexpr int kWaitPolls = 150;
constexpr int kWatcherPolls = 70;
// A poll waits this long for a byte. The board's own pauses (1 us on the
// SmartARM3250) would give up within a millisecond on a host, where the
// recorder is a simulator on a pseudo-terminal.
constexpr int kPollMs = 4;
constexpr int kHeadBlockStart = 10;
constexpr int kHeadBlockEnd = 31;

std::mutex g_sinkLock;
std::function<void(int)> g_stateSink;
std::function<void(int)> g_statusSink;
std::vector<uint8_t>* g_paper = nullptr;
// The print thread appends to the capture while its owner may look at it.
std::mutex g_paperLock;
// Set from the capture's thread while a print thread may write lines.
std::atomic<void (*)(const uint8_t*, int)> g_lineHook {nullptr};

// Guards the thread object through start, cancel and query; the separate sleep lock below belongs
// to the wake-up condition.
std::mutex g_watcherLock;
std::thread g_watcher;
std::atomic<bool> g_watcherStop {false};
std::condition_variable g_watcherWake;
std::mutex g_watcherSleepLock;

void PostStatusByte(int status)
{
    std::function<void(int)> sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkLock);
        // The sink is copied and called after the lock is released, so a sink may install another
        // one without deadlocking.
        sink = g_statusSink;
    }
    if (sink)
        sink(status);
}

// A status byte: 0xA0..0xAA and 0x00..0x13. Results: the status or -1.
int StatusOf(uint8_t byte)
{
    if (byte >= 0xA0 && byte <= 0xAA)
        return byte - 0xA0;
    if (byte <= 0x13)
        return byte;
    // Both ranges lead to the same numbers: 0xA3 and 0x03 are both status 3. Letters such as 'n'
    // (0x6E) lie outside both, so an unexpected letter yields -1 and the callers drop it.
    return -1;
}

// One byte from the command line, waiting at most one poll. Results: 1
// with the byte; 0 none.
int ReadPrinterByte(uint8_t* byte, int waitMs)
{
    // Without a port this returns at once instead of waiting, so the callers' poll counts run out
    // without delay.
    if (comfd < 0)
        return 0;
    pollfd p {comfd, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0 || !(p.revents & POLLIN))
        return 0;
    return read(comfd, byte, 1) == 1 ? 1 : 0;
}

void HeadRequest(unsigned long request)
{
    if (headfd >= 0)
        ioctl(headfd, request, 0); // the head driver's own requests; a tty stand-in refuses them
}

// Paper out while a job waited for 'O': poll with 'y' once a second until
// the paper is back. Results: 0 'O' came; 1 the paper is back; 4 aborted.
int WaitForPaper()
{
    while (!printabort && !g_bForceStop) {
        SendPrinterByte('y');
        for (int polls = 0; polls < 250 && !printabort && !g_bForceStop; ++polls) {
            uint8_t byte = 0;
            if (!ReadPrinterByte(&byte, kPollMs))
                continue;
            // The recorder may ask for the next block directly; that 'O' is consumed here, so the
            // caller must treat its own wait as answered.
            if (byte == 'O') {
                PostPrinterState(kPrinterPrinting);
                return 0;
            }
            if (byte == 'y') {
                PostPrinterState(kPrinterPrinting);
                // Only the paper has been confirmed, so the caller still has to wait for its 'O'.
                return 1;
            }
            if (byte == 'n')
                break;
            const int status = StatusOf(byte);
            if (status >= 0)
                PostStatusByte(status);
        }
    }
    return 4;
}

void WatcherLoop()
{
    while (!g_watcherStop && comfd >= 0) {
        SendPrinterByte('y');
        int left = kWatcherPolls;
        // One round lasts until 'y', 'n' or 70 empty polls. Status bytes are passed on without
        // ending the round or using up a poll.
        while (!g_watcherStop) {
            uint8_t byte = 0;
            if (!ReadPrinterByte(&byte, kPollMs)) {
                if (--left <= 0) {
                    const uint8_t c2 = 0xC2;
                    const ssize_t wrote = comfd >= 0 ? write(comfd, &c2, 1) : -1;
                    CART_LOG("----write:%d byte value:%x----------\n", static_cast<int>(wrote), 0xc2);
                    PostPrinterState(kPrinterNoAnswer);
                    break;
                }
                continue;
            }
            if (byte == 'y') {
                PostPrinterState(kPrinterReady);
                break;
            }
            if (byte == 'n') {
                PostPrinterState(kPrinterPaperOut);
                break;
            }
            const int status = StatusOf(byte);
            if (status >= 0)
                PostStatusByte(status);
        }
        std::unique_lock<std::mutex> lock(g_watcherSleepLock);
        // The pause between rounds; a cancel wakes it at once. The state is posted after each
        // answered or silent round, even when it has not changed, so sinks must accept repeats.
        g_watcherWake.wait_for(lock, std::chrono::seconds(1), [] { return g_watcherStop.load(); });
    }
}

void ConfigureHead()
{
    CART_LOG("PlatformNum:%d\n", g_platform);
    if (g_platform == kPlatformRk3308) {
        CART_LOG("3308 print spi settings\n");
        uint8_t bits = 8;
        uint32_t speed = 4000000;
        uint8_t mode = SPI_MODE_2;
        // A refused setting is only printed as an error; opening goes on with whatever the driver
        // has.
        if (ioctl(headfd, SPI_IOC_WR_BITS_PER_WORD, &bits) < 0)
            perror("SPI_IOC_WR_BITS_PER_WORD");
        if (ioctl(headfd, SPI_IOC_WR_MAX_SPEED_HZ, &speed) < 0)
            perror("SPI_IOC_WR_MAX_SPEED_HZ");
        if (ioctl(headfd, SPI_IOC_WR_MODE, &mode) < 0)
            perror("SPI_IOC_WR_MODE");
        CART_LOG("mode = 0X%x\n", mode);
    } else if (g_platform == kPlatformSmartArm3250) {
        // On this platform the baudrate setting is itself the number of the driver request, sent
        // with argument 0.
        ioctl(headfd, static_cast<unsigned long>(g_BkSettings.baudrate), 0);
    }
}

// Builds the version text from an answer of up to eight bytes: 'v' becomes "V", 0x01 becomes "0",
// and later bytes up to 9 become digits, so 'v', 1, 2, 5 reads "V025". Eight characters and the
// terminator fill printerversion exactly. It reads the command line directly, so it must run
// before the watcher starts.
void QueryVersion()
{
    SendPrinterByte('V');
    std::snprintf(printerversion, sizeof printerversion, "%s", "");
    int got = 0;
    int empty = 0;
    bool bad = false;
    // The 20 empty polls are counted over the whole answer, about 80 ms in total; text gathered
    // before they run out is kept.
    while (got < 8 && empty < 20) {
        uint8_t byte = 0;
        if (!ReadPrinterByte(&byte, kPollMs)) {
            ++empty;
            continue;
        }
        if (got == 0 && byte != 'v') {
            bad = true;
            break;
        }
        if (got == 1 && byte != 0x01) {
            bad = true;
            break;
        }
        const size_t length = std::strlen(printerversion);
        if (got == 0)
            std::snprintf(printerversion, sizeof printerversion, "V");
        else if (got == 1)
            std::snprintf(printerversion + length, sizeof printerversion - length, "0");
        else if (byte <= 9)
            std::snprintf(printerversion + length, sizeof printerversion - length, "%d", byte);
        // A later byte above 9 adds no character but still counts as one of the eight.
        ++got;
    }
    if (bad || empty >= 20)
        CART_LOG("\n OK_PRINT_VISION error \n");
}

} // namespace

void SetPrinterStateSink(std::function<void(int)> sink)
{
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_stateSink = std::move(sink);
}

void SetPrinterStatusSink(std::function<void(int)> sink)
{
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_statusSink = std::move(sink);
}

// Runs the sink on the calling thread, which may be the watcher. A sink must therefore not cancel
// the watcher, because the cancel would wait for the very thread it runs on.
void PostPrinterState(int state)
{
    std::function<void(int)> sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkLock);
        sink = g_stateSink;
    }
    if (sink)
        sink(state);
    else
        PostMessage(HWND_DESKTOP, MSG_KEYUP, kPrinterStateKey, static_cast<LPARAM>(state));
}

void SetPaperCapture(std::vector<uint8_t>* paper)
{
    g_paper = paper;
}

size_t CapturedPaperBytes()
{
    // The same lock as in WriteLines, since an insert may move the vector's storage while its size
    // is being read.
    std::lock_guard<std::mutex> lock(g_paperLock);
    return g_paper != nullptr ? g_paper->size() : 0;
}

bool PaperCaptureActive()
{
    return g_paper != nullptr;
}

void SetHeadLineHook(void (*hook)(const uint8_t*, int))
{
    g_lineHook = hook;
}

int OpenSpiPort(const char* headDevice, int, const char* serialDevice, int baud)
{
    // Closing first makes a second open possible, but it leaves printabort at 1 and printerfree at
    // 0. Both are reset below, or every wait would end at once and new jobs would be refused.
    ClosePrinter();
    printabort = 0;
    printerfree = 1;
    comfd = serialDevice ? open(serialDevice, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (comfd < 0) {
        CART_LOG("Cann't open printer:%s\n", serialDevice ? serialDevice : "");
    } else {
        termios options {};
        if (tcgetattr(comfd, &options) == 0) {
            options.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
            options.c_cflag |= CS8 | CREAD | CLOCAL;
            // Input must arrive byte for byte because low values are status codes: with ICRNL a
            // 0x0D (status 13) would arrive as 0x0A (status 10), and with IXON a 0x13 would be
            // taken as a stop character and never be read.
            options.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP);
            options.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            // Turns off line buffering, which would hold back single-byte answers, echo, which
            // would send answers back to the recorder, and signal characters.
            options.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHONL | ECHOCTL | ISIG | IEXTEN);
            options.c_cc[VMIN] = 1;
            options.c_cc[VTIME] = 0;
            cfsetispeed(&options, BaudToSpeed(baud));
            cfsetospeed(&options, BaudToSpeed(baud));
            tcsetattr(comfd, TCSANOW, &options);
        }
    }
    headfd = headDevice ? open(headDevice, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (headfd < 0) {
        CART_LOG("\nCann't open SPI : %s\n", headDevice ? headDevice : "");
        ClearPrintTask();
        return -1;
    }
    ConfigureHead();
    ClearPrintTask();
    if (comfd <= 0 || headfd <= 0)
        return -1;
    // The version query comes before the watcher starts, since both read the same line and would
    // take each other's answers.
    QueryVersion();
    g_nPerSend = 36;
    packetbytes = PRT_POINT * kBlockBytes;
    packetmode = 1;
    StartNoPaperThread();
    return comfd;
}

void ClosePrinter()
{
    // New jobs are refused first, then printabort ends the waits of running ones, so that the join
    // below does not have to sit out a paper-out pause.
    printerfree = 0;
    printabort = 1;
    // A job restarts the watcher as it ends: the jobs go first.
    JoinPrintThreads();
    CancelNoPaperThread();
    GetPrintTask()->printing = 0;
    // Both threads' users of the descriptors have been joined by now, so no read or write can hit
    // a closed or reused descriptor.
    if (headfd >= 0)
        close(headfd);
    if (comfd >= 0)
        close(comfd);
    headfd = comfd = -1;
}

void SendPrinterByte(uint8_t byte)
{
    if (g_paper || comfd < 0)
        return;
    // A failed write is only logged; a caller that expects an answer notices it when its wait runs
    // out.
    if (write(comfd, &byte, 1) != 1)
        CART_LOG("write 0x%x: %s\n", byte, std::strerror(errno));
}

// Reads bytes until the expected answer, a paper-out, an abort or 150 empty polls. Status bytes
// met on the way go to the status sink and other bytes are skipped, neither using up a poll. With
// a paper capture it succeeds at once.
int WaitPrinterReply(uint8_t expected, int* state)
{
    int result = 0;
    if (g_paper) {
        if (state)
            *state = 0;
        return 0;
    }
    int left = kWaitPolls;
    while (!printabort) {
        uint8_t byte = 0;
        if (!ReadPrinterByte(&byte, kPollMs)) {
            if (--left <= 0)
                break;
            continue;
        }
        if (byte == expected) {
            // The screen was last told that the recorder gave no answer, so the first good answer
            // corrects that.
            if (laststate == kPrinterNoAnswer) {
                PostPrinterState(kPrinterPrinting);
                laststate = 0xFF;
            }
            if (state)
                *state = 0;
            return 0;
        }
        if (byte == 'n') {
            PostPrinterState(kPrinterPaperOut);
            // Only a wait for 'O', between blocks, is held until paper returns; during other
            // handshakes paper-out is returned to the caller as a failure.
            if (expected == 'O') {
                const int paper = WaitForPaper();
                if (paper == 0) {
                    if (state)
                        *state = 0;
                    return 0;
                }
                if (paper == 1) {
                    // The paper is back but the 'O' is still owed, so the wait starts over with
                    // its full number of polls.
                    left = kWaitPolls;
                    continue;
                }
                break;
            }
            if (state)
                *state = kPrinterPaperOut;
            return kPrinterPaperOut;
        }
        const int status = StatusOf(byte);
        if (status >= 0)
            PostStatusByte(status);
    }
    // A wait that ran out while a forced stop is set counts as stopped, so the user's own stop is
    // not reported as a missing answer.
    if (printabort || g_bForceStop) {
        result = kPrinterStopped;
    } else {
        PostPrinterState(kPrinterNoAnswer);
        laststate = kPrinterNoAnswer;
        result = kPrinterNoAnswer;
    }
    if (state)
        *state = result;
    return result;
}

uint8_t SpeedLetter(int speedIndex)
{
    switch (speedIndex) {
    case 0:
        return 'T';
    case 1:
        return 'R';
    case 2:
        return 'X';
    case 3:
        return 'Z';
    case 5:
    // Indexes 5 and 6 send the same letter; they differ in the constants of SpeedConstantsOf.
    // Index 4 and any value out of range get 'S'.
    case 6:
        return 'F';
    default:
        return 'S';
    }
}

bool RecoverAfterFailedWait(int failedState)
{
    CART_LOG("OK_PRINT_NEXT error\n");
    if (g_paper)
        return true;
    // Paper-out is not retried, as a new 'B' cannot bring paper back. Other failures get one B/b
    // exchange; with printabort set its wait ends at once and the recovery fails.
    if (failedState != kPrinterPaperOut) {
        SendPrinterByte('B');
        int state = 0;
        if (WaitPrinterReply('b', &state) == 0)
            return true;
    }
    CART_LOG("OK_PRINT_BEGIN Manul error\n");
    return false;
}

int ChangeSpeed(int speedIndex, int)
{
    const uint8_t letter = SpeedLetter(speedIndex);
    SendPrinterByte(letter);
    int state = 0;
    // The echo is the same letter in lower case: index 4 sends 'S' and waits for 's'.
    if (WaitPrinterReply(static_cast<uint8_t>(letter + ('a' - 'A')), &state) != 0 && !RecoverAfterFailedWait(state))
        return 1;
    return 0;
}

SpeedConstants SpeedConstantsOf(int speedIndex)
{
    // In both sets point times perSend is 36, the lines of one block: 1 x 36 or 2 x 18. Likewise
    // signalLen doubles with point, from 324 to 648.
    return speedIndex == 6 ? SpeedConstants {2, 18, 648} : SpeedConstants {1, 36, 324};
}

void SetSpeedConstants(int speedIndex)
{
    const SpeedConstants constants = SpeedConstantsOf(speedIndex);
    PRT_POINT = constants.point;
    g_nPerSend = constants.perSend;
    SIGNAL_LEN = constants.signalLen;
}

bool RunStartSequence(int speedIndex)
{
    int state = 0;
    SendPrinterByte('B');
    // This first exchange has no recovery, because the recovery is itself a B/b exchange.
    if (WaitPrinterReply('b', &state) != 0) {
        CART_LOG("OK_PRINT_NEXT error\n");
        return false;
    }
    SendPrinterByte('K');
    if (WaitPrinterReply('k', &state) != 0 && !RecoverAfterFailedWait(state))
        return false;
    if (ChangeSpeed(speedIndex, state) != 0) {
        CART_LOG("\n*******Change Speed Error*******\n");
        return false;
    }
    // The constants change only after the recorder has accepted the speed, so a failed start
    // leaves the previous ones in place.
    SetSpeedConstants(speedIndex);
    SendPrinterByte('H');
    return true;
}

void WriteLines(int fd, const uint8_t* lines, int count)
{
    if (g_paper) {
        std::lock_guard<std::mutex> lock(g_paperLock);
        // Only whole lines are kept: 250 bytes give two lines, 208 bytes, and the rest is dropped.
        // The loop below applies the same rule to the head.
        g_paper->insert(g_paper->end(), lines, lines + count / kLineBytes * kLineBytes);
        return;
    }
    for (int offset = 0; offset + kLineBytes <= count; offset += kLineBytes) {
        // The hook sees a line before it is written, even when fd is negative and nothing goes
        // out.
        if (auto* hook = g_lineHook.load())
            hook(lines + offset, kLineBytes);
        size_t done = 0;
        // Continues after short writes so that a line is completed; on a real error the rest of
        // this line is given up and the next one is tried.
        while (fd >= 0 && done < static_cast<size_t>(kLineBytes)) {
            const ssize_t n = write(fd, lines + offset + done, kLineBytes - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
    }
}

int SendBlock(uint8_t* block)
{
    int state = 0;
    if (WaitPrinterReply('O', &state) != 0 && !RecoverAfterFailedWait(state))
        return 1;
    WriteHeadBlock(block);
    // Clears the block for the next drawing, so it must hold at least packetbytes bytes. After a
    // failed wait the block is left as it was.
    std::memset(block, 0, static_cast<size_t>(packetbytes));
    return 0;
}

void WriteHeadBlock(const uint8_t* block)
{
    HeadRequest(kHeadBlockStart);
    WriteLines(headfd, block, packetbytes);
    HeadRequest(kHeadBlockEnd);
}

int PrintKong(uint8_t* block, int n, int speedIndex)
{
    // Slower speeds feed more blocks a unit. At index 4, two units are 2 x 4 = 8 blocks, or 288
    // lines at 36 lines a block.
    const int perUnit = speedIndex <= 1 ? 16 : speedIndex <= 3 ? 8 : speedIndex == 4 ? 4 : 2;
    for (int i = 0; i < n * perUnit; ++i) {
        // Whatever the caller had drawn in the block is discarded, not printed.
        std::memset(block, 0, static_cast<size_t>(packetbytes));
        if (SendBlock(block) != 0)
            return 0;
    }
    return 1;
}

void StartNoPaperThread()
{
    std::lock_guard<std::mutex> lock(g_watcherLock);
    // Without this check a second call would assign over a joinable thread, which terminates the
    // program.
    if (g_watcher.joinable() || comfd < 0 || g_paper)
        return;
    // The flag is still 1 after an earlier cancel and must be cleared before the thread starts, or
    // its loop would end at once.
    g_watcherStop = false;
    g_watcher = std::thread(WatcherLoop);
}

void CancelNoPaperThread()
{
    std::lock_guard<std::mutex> lock(g_watcherLock);
    if (!g_watcher.joinable())
        return;
    {
        // Setting the flag under the sleep lock keeps the wake-up from falling between the
        // watcher's check of the flag and its sleep, which would delay the join by up to a second.
        std::lock_guard<std::mutex> sleepLock(g_watcherSleepLock);
        g_watcherStop = true;
    }
    g_watcherWake.notify_all();
    // Once this returns, the command line belongs to the caller alone. A round in progress sees
    // the flag after its current poll.
    g_watcher.join();
}

bool NoPaperThreadRunning()
{
    std::lock_guard<std::mutex> lock(g_watcherLock);
    return g_watcher.joinable();
}
