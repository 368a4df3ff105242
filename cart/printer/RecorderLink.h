// The thermal recorder: its serial command line (one-byte commands and
// answers) and its head device (dot lines in blocks of 36 lines of 104
// bytes), the paper-out watcher and the handshakes every print routine
// uses.
//
// Rules:
// 1. The watcher and a print job never use the command line at once: a
//    job cancels the watcher (and waits for it to end) before its first
//    command and restarts it when it ends.
// 2. Every wait is bounded (150 empty polls) and ends at once on
//    printabort; stop flags are plain atomics polled by the jobs.
// 3. A block is written whole to the head between the head driver's
//    control requests 10 and 31, and only after the recorder's 'O'.
// 4. Paper out while a job waits for 'O' pauses the job: the line is
//    polled with 'y' until the paper is back and the same block goes out
//    then, so no line is lost or printed twice.
// 5. With a paper capture set (offline rendering: tools, tests,
//    benchmarks) nothing is sent; every wait succeeds and each block is
//    appended to the capture, exactly as the head would receive it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

extern int comfd;
extern int headfd;
extern int PRT_POINT;
extern int SIGNAL_LEN;
extern uint8_t laststate;
extern std::atomic<int> testidle;
extern int g_dot;
extern std::atomic<int> printerfree;
extern int g_nX;
extern int g_nPerSend;
extern int packetbytes;
extern int packetmode;
extern int signalsent;
extern std::atomic<int> g_bForceStop;
extern std::atomic<int> printabort;
extern std::atomic<int> teststop;
extern char printerversion[9];

inline constexpr int kBlockLines = 36;
inline constexpr int kLineBytes = 104;
inline constexpr int kBlockBytes = kBlockLines * kLineBytes; // 3744

// Printer states posted to the screens (key code 11).
enum PrinterState {
    kPrinterReady = 0,
    kPrinterPrinting = 1,
    kPrinterPaperOut = 2,
    kPrinterNoAnswer = 3,
    kPrinterStopped = 4,
    kPrinterCaseKept = 6,
    kPrinterCaseNotKept = 7,
    kPrinterFileError = 8,
    kPrinterNoUsbPrinter = 11,
};

// Key code of the printer-state key-up message.
inline constexpr int kPrinterStateKey = 11;

// Posts a printer state: a key-up of code 11 with the state to the desktop
// window, unless a state sink is set (tests and tools record them).
void PostPrinterState(int state);
void SetPrinterStateSink(std::function<void(int)> sink);
// Where recorder status bytes go (the shell's PostPrinterStatus).
void SetPrinterStatusSink(std::function<void(int)> sink);

// Opens the command line (raw, 8N1, baud) and the head device; queries the
// version and starts the watcher. Results: comfd; -1 when either is missing.
int OpenSpiPort(const char* headDevice, int unused, const char* serialDevice, int baud);
// Stops the watcher, ends every wait, closes both connections.
void ClosePrinter();

// Waits for one answer. Results (also stored in *state): 0 got it, 2 paper
// out, 3 no answer, 4 aborted.
int WaitPrinterReply(uint8_t expected, int* state);
// Sends the speed letter and waits for its echo. Results: 0; 1 failed.
int ChangeSpeed(int speedIndex, int state);
// Blank feed of n units (16, 8, 4 or 2 blocks by speed). Results: 1; 0
// when the recorder failed.
int PrintKong(uint8_t* block, int n, int speedIndex);
// Writes count / 104 lines of 104 bytes to the head.
void WriteLines(int fd, const uint8_t* lines, int count);

// One command byte to the recorder.
void SendPrinterByte(uint8_t byte);
// The recovery after a failed wait (state of that wait). Results: true when
// the job may go on as if the answer had come.
bool RecoverAfterFailedWait(int failedState);
// Waits for 'O' (with the recovery), writes the block between the control
// requests and clears it. Results: 0 sent; 1 the recovery gave up.
int SendBlock(uint8_t* block);
// Writes a block to the head between the control requests (no wait).
void WriteHeadBlock(const uint8_t* block);
// The start sequence B/b, K/k, speed, H. Results: true when the job may draw.
bool RunStartSequence(int speedIndex);
// PRT_POINT, g_nPerSend and SIGNAL_LEN of a speed index.
struct SpeedConstants {
    int point;
    int perSend;
    int signalLen;
};
SpeedConstants SpeedConstantsOf(int speedIndex);
// Sets PRT_POINT, g_nPerSend and SIGNAL_LEN for a speed index.
void SetSpeedConstants(int speedIndex);
// The speed letter of an index.
uint8_t SpeedLetter(int speedIndex);

// The paper-out watcher (NoPaperThread): started detached-like, cancelled
// by joining; both are no-ops when already in that state.
void StartNoPaperThread();
void CancelNoPaperThread();
bool NoPaperThreadRunning();

// Offline rendering: non-null makes every block go to *paper (104 bytes a
// line) instead of the recorder.
void SetPaperCapture(std::vector<uint8_t>* paper);
bool PaperCaptureActive();
// The bytes captured so far, safe to ask while a job prints.
size_t CapturedPaperBytes();
// Called with every line written to the head (a debugging capture).
void SetHeadLineHook(void (*hook)(const uint8_t* line, int bytes));
