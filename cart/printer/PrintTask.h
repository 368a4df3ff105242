// The print task: the one record that describes the running print job,
// shared by the screen that asks for a print, the print thread and the
// acquisition's sampling thread; and the job control around it.
//
// Rules:
// 1. The screen fills a task of its own and hands it to PrintBegin, which
//    copies it into g_task; from then on each field has one writer: the
//    print thread (printing, the buffers), the sampling thread (nBufDots,
//    buffering), nobody else.
// 2. The four frame buffers belong to the job: the print thread allocates
//    them at its start and frees them at its end under g_FrameLock, the
//    lock the sampling thread holds while it appends a frame.
// 3. One job at a time: PrintBegin refuses while printerfree is 0 or the
//    head device is missing.
// 4. Stops are flags (g_bForceStop, printabort) seen by the thread at its
//    next check; nothing is killed.
// 5. A job's thread owns what it prints with (speed constants, pulse
//    counter, drawing position) from its start to its end; it is joined
//    before the next job starts and when the printer closes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

inline constexpr int kPrintLeads = 12;
// Speed indexes 0 .. 6 (5, 6.25, 10, 12.5, 25, 50, 100 mm/s) and gain
// indexes 0 .. 6 (2.5, 5, 10, 20, 40 mm/mV, 10/5 and 20/10 mm/mV for limb
// and chest leads).
inline constexpr int kPrintSpeeds = 7;
inline constexpr int kPrintGains = 7;

struct PrintFrame {
    int16_t lead[kPrintLeads];
};

enum PrintKind { kPrintAuto = 0, kPrintManual = 1, kPrintRhythm = 2, kPrintStoredCase = 3 };

struct PrintTask {
    int32_t reserved = 0;
    int32_t kind = 0;
    int32_t nStyle = 0;
    int32_t filterCode = 0; // live jobs: bit 0 mains, bit 1 muscle, bit 2 drift
    int32_t speed = 4;
    int32_t gain = 2;
    int32_t rhythmLead = 1;
    std::atomic<uint8_t> printing {0};
    std::atomic<uint8_t> buffering {0};
    char szID[26] = "";
    uint8_t endMark = 0;
    int32_t nDots = 0;
    int32_t nSubDots = 0;
    std::atomic<int32_t> nBufDots {0};
    PrintFrame* frames = nullptr;
    uint8_t* pace = nullptr;
    uint16_t* leadOff = nullptr;
    uint16_t* overload = nullptr;
    int32_t paceSwitch = 0;
    int32_t storedFilterCode = 0;
    // The recording holds the additional chest leads (V3R .. V9).
    uint8_t additionalLeads = 0;

    PrintTask() = default;
    PrintTask(const PrintTask& other) { *this = other; }
    // Copies every field (the buffer pointers too), as the record is copied.
    PrintTask& operator=(const PrintTask& other);
};

// A job's four frame buffers, one entry a sample each.
struct PrintBuffers {
    PrintFrame* frames = nullptr;
    uint8_t* pace = nullptr;
    uint16_t* leadOff = nullptr;
    uint16_t* overload = nullptr;

    bool Complete() const { return frames && pace && leadOff && overload; }
    void Free();
};

// Zeroed buffers of count entries; any that memory could not hold is null.
PrintBuffers AllocatePrintBuffers(size_t count);
// Hands the buffers to the task and frees those it held; the caller holds
// g_FrameLock.
void ReplacePrintBuffers(PrintTask& task, const PrintBuffers& buffers);

extern PrintTask g_task;
// Held by the sampling thread while it appends a frame and by the print
// threads while they read one or free the buffers.
extern std::mutex g_FrameLock;
// Set to 1 when a print ends; the sampling thread and the screens read it.
// 1 while the acquisition runs with the wide band (0.01 to 300 Hz): the
// print labels then name that band. Set by the acquisition.
extern std::atomic<int> g_bWideBand;
extern std::atomic<int> g_bPrintEnd;
// Set to 1 when a print thread stores a new patient row.
extern std::atomic<int> g_bCaseListChanged;

PrintTask* GetPrintTask();

// Frees the job's buffers under the frame lock and zeroes the task.
void ClearPrintTask();

// Copies the task into g_task and starts the thread of its kind. Results:
// 1 started; 0 refused (a job runs or no head device).
int PrintBegin(const PrintTask* task);
// Stops the running job and test page and waits for their threads (the
// printer is closing).
void JoinPrintThreads();

void StopGatherPrint();
void ReleasePrintKey();
void ReleasePrintKeyReview();
void SetPrintBusy();

// The recorder test page.
void StartPrintTest(void* window);
void StopPrintTest();
void PrintTest();

// The stored-case print thread (kind 3), registered by its owner; without
// one, a stored case prints through the live layouts from its files.
using PrintThreadBody = void (*)(PrintTask* task);
void SetStoredCasePrintThread(PrintThreadBody body);

// The save mode of the running job: saveprint as PrintBegin took it, 2
// (save first) for a job on the USB printer.
int PrintSaveMode();

// The manual strip's record file (28 bytes a frame): opened by the manual
// thread, appended to under g_FrameLock, closed and emptied at its end.
bool OpenManualRecords();
void CloseManualRecords();
// Reads record n (the file wraps after record 640000). Results: bytes read.
int ReadManualRecord(int n, uint8_t* record);
bool AppendManualRecord(const int16_t* lead, uint8_t pace, uint16_t leadOff, uint16_t overload);

// The sampling thread's side: appends one frame to a running job.
// Results: true while the job still wants frames.
bool AppendPrintFrame(const int16_t* lead, uint8_t pace, uint16_t leadOff, uint16_t overload);
