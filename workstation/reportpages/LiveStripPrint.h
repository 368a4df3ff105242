#pragma once

// Printing the current strip of a live recording: the last seconds of the
// part's analysis copy drawn as one page (every lead a strip down the page)
// on a worker thread, into the print queue's document, which is handed to
// the print system. The live window only starts a job and takes the one
// result each job reports.

#include "workstation/casestore/CaseInfo.h"
#include "workstation/reportpages/EcgPageData.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Seconds a current strip covers at a speed index (12.5, 25, 50 mm/s).
int LiveStripSeconds(int speedIndex);

// Reads the tail of the analysis copy (frames of `leads` 16-bit samples) and
// of the pace-mark file (one byte a sample, ending `paceTailGap` bytes
// before the file's end): at most `seconds` x 1000 frames, fewer when the
// files hold fewer: only what exists is read. An open that fails while the
// recorder writes is tried again a bounded number of times with a pause.
// Results: false when the analysis copy cannot be read at all (error says
// why); pace marks that cannot be read leave `pace` zero.
bool ReadLiveStripTail(const std::string& samplesPath, const std::string& pacePath, int leads, int seconds,
                       EcgPageData& data, std::vector<uint8_t>& pace, std::string& error);

struct LiveStripJob {
    EcgPageData data;          // samples of the strip (frames x channels), patient, heart rate
    std::vector<uint8_t> pace; // one byte a frame; may be empty
    int speedIndex = 1;
    int gain = 10;       // mm/mV
    int paper = 0;       // 0 A4, 1 B5
    std::string printer; // empty: the default printer
    std::string title;   // document name
    std::string pdfCopy; // when set, the page is also kept here (tests, archives)
    // The acquisition's filter switches at print time, named in the caption.
    bool powerFilter = false;
    bool baseFilter = false;
    bool emgFilter = false;
};

enum class LiveStripResult { Printed, NoPrinter, Failed };

// One strip print at a time. The job's data are the printer's own copy, so
// the window that started it may close meanwhile; the destructor waits for
// a running job.
class CLiveStripPrinter {
public:
    using Done = std::function<void(LiveStripResult result, const std::string& detail)>;
    CLiveStripPrinter() = default;
    ~CLiveStripPrinter();
    CLiveStripPrinter(const CLiveStripPrinter&) = delete;
    CLiveStripPrinter& operator=(const CLiveStripPrinter&) = delete;

    // Starts the job on a worker thread; `done` is called once, on that
    // thread, when it ends (a window hands it to its own thread; the job
    // still counts as running inside it). Results: false when a job is still
    // running (nothing is started).
    bool Start(LiveStripJob job, Done done);
    bool Busy() const { return m_busy.load(); }
    // Waits for the running job, if any.
    void Wait();

private:
    std::atomic<bool> m_busy {false};
    std::mutex m_mutex;
    std::thread m_thread;
};

// Draws the strip page straight into a PDF file (what the job prints).
bool WriteLiveStripPdf(const LiveStripJob& job, const std::string& path, std::string& error);
