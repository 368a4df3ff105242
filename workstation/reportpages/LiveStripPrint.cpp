/*
 * Turns the tail of a running recording into one page and prints it in the background.
 * ReadLiveStripTail gets the samples and pace marks for a LiveStripJob; CLiveStripPrinter::Start
 * moves the job to a worker thread, which finds the printer, writes the PDF copy if one is asked
 * for, prints, and reports through done. The PDF and the printed sheet share DrawPage, so they
 * show the same strip. The mutex guards the thread object, while m_busy tells whether a job is
 * running.
 */
#include "workstation/reportpages/LiveStripPrint.h"

#include "workstation/report/CPdfDC.h"
#include "workstation/report/CPrinterDC.h"
#include "workstation/report/PrinterQueue.h"
#include "workstation/reportpages/CPrintPages.h"
#include "workstation/reportpages/EcgReportOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

// The recorder holds the files open for writing; an open that fails then
// is tried again, but not for ever.
constexpr int kOpenTries = 50;
constexpr auto kOpenPause = std::chrono::milliseconds(20);

// A missing file fails at once; other errors are retried up to 50 times, 20 ms apart, so the
// caller can be held for about a second. The caller closes the descriptor.
int OpenForReading(const std::string& path)
{
    for (int i = 0; i < kOpenTries; ++i) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            return fd;
        if (errno == ENOENT)
            return -1;
        std::this_thread::sleep_for(kOpenPause);
    }
    return -1;
}

// Reads `length` bytes at `offset`; results: the bytes read.
size_t ReadAt(int fd, int64_t offset, void* buffer, size_t length)
{
    // pread may deliver less than asked, so the loop goes on from where it stopped. End of file or
    // an error ends it, and the count tells the caller.
    size_t done = 0;
    while (done < length) {
        const ssize_t n = pread(fd, static_cast<char*>(buffer) + done, length - done,
                                static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

ReportRect PageOf(const CPdfDC& dc)
{
    // One unit of 1/600 inch is 0.12 pt, so an A4 width of 595 pt becomes 4958 units.
    return {0, 0, static_cast<int>(dc.PageWidth() / 0.12f), static_cast<int>(dc.PageHeight() / 0.12f)};
}

// The current strip: the live-strip page with the strip's own pace marks,
// a landscape page turned onto the sheet.
void DrawPage(CPdfDC& dc, const LiveStripJob& job)
{
    // Copied because the job is const and its pace marks have to go into the page data.
    EcgPageData data = job.data;
    data.pace = job.pace;
    EcgPageOptions options;
    options.pageMode = 3;
    options.speedIndex = job.speedIndex;
    options.gain = job.gain;
    options.waveStyle.ROW = data.channels;
    // Whole seconds, rounded down: 7999 frames give 7.
    options.summaryValue = data.frames / 1000;
    options.landscape = true;
    options.context.currentCase = data.patient;
    options.context.settings.b5 = job.paper == 1;
    options.context.realTimePrint = true;
    options.context.acqFilter50Hz = job.powerFilter;
    options.context.acqFilterBase = job.baseFilter;
    options.context.acqFilterEmg = job.emgFilter;
    DrawEcgReportPage(dc, PageOf(dc), data, options);
}

} // namespace

int LiveStripSeconds(int speedIndex)
{
    // Each duration fills 200 mm of paper: 16 s at 12.5 mm/s, 8 s at 25 and 4 s at 50. An unknown
    // index counts as 25 mm/s.
    switch (speedIndex) {
    case 0:
        return 16;
    case 2:
        return 4;
    default:
        return 8;
    }
}

bool ReadLiveStripTail(const std::string& samplesPath, const std::string& pacePath, int leads, int seconds,
                       EcgPageData& data, std::vector<uint8_t>& pace, std::string& error)
{
    if (leads <= 0 || leads > 18 || seconds <= 0 || seconds > 60) {
        error = "no such strip";
        return false;
    }
    const int fd = OpenForReading(samplesPath);
    if (fd < 0) {
        error = "cannot open " + samplesPath;
        return false;
    }
    struct stat info {};
    const int64_t size = fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
    const int64_t frameBytes = 2 * static_cast<int64_t>(leads);
    // Whole frames only: the recorder may be half-way through one.
    const int64_t available = size / frameBytes;
    // With 12 leads a frame takes 24 bytes, so a file of 240010 bytes holds 10000 whole frames.
    // Eight seconds then take the last 8000, starting at byte 48000.
    const int64_t frames = std::min<int64_t>(available, static_cast<int64_t>(seconds) * 1000);
    data.channels = leads;
    data.frames = static_cast<int>(frames);
    data.samples.assign(static_cast<size_t>(frames * leads), 2048);
    const int64_t start = (available - frames) * frameBytes;
    const size_t want = static_cast<size_t>(frames * frameBytes);
    const size_t got = ReadAt(fd, start, data.samples.data(), want);
    close(fd);
    // Happens when the file shrinks after fstat or a read fails. data has already been resized by
    // then, so it must not be drawn after false.
    if (got < want) {
        error = "cannot read " + samplesPath;
        return false;
    }
    // Pace marks: one byte a sample, the window ending 1109 bytes before
    // the file's end; a short file gives what it holds, aligned at the end.
    pace.assign(static_cast<size_t>(frames), 0);
    const int pfd = OpenForReading(pacePath);
    if (pfd >= 0) {
        struct stat paceInfo {};
        const int64_t paceSize = fstat(pfd, &paceInfo) == 0 ? static_cast<int64_t>(paceInfo.st_size) : 0;
        const int64_t end = paceSize - 1109;
        // For 8000 frames and a pace file of 5109 bytes, end is 4000 and first is 0. The 4000
        // marks go to pace[4000] onwards and the earlier ones stay 0.
        const int64_t first = std::max<int64_t>(0, end - frames);
        if (end > first) {
            const size_t count = static_cast<size_t>(end - first);
            ReadAt(pfd, first, pace.data() + (static_cast<size_t>(frames) - count), count);
        }
        close(pfd);
    }
    return true;
}

bool WriteLiveStripPdf(const LiveStripJob& job, const std::string& path, std::string& error)
{
    CPdfDC dc;
    if (!dc.OpenFile(path)) {
        error = "cannot write " + path;
        return false;
    }
    // The paper is set before the page begins, because DrawPage takes its sheet size from the
    // device.
    dc.SetPaperSize(job.paper == 1 ? 2 : 0);
    dc.BeginPage();
    DrawPage(dc, job);
    dc.EndPage();
    std::string why;
    if (!dc.CloseFile(&why)) {
        error = "cannot write " + path + ": " + why;
        return false;
    }
    return true;
}

CLiveStripPrinter::~CLiveStripPrinter()
{
    // The worker uses this object's m_busy, so the object has to outlive it; destroying a joinable
    // std::thread would also end the program.
    Wait();
}

// Must not be called from done: the worker would be joining itself.
void CLiveStripPrinter::Wait()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable())
        m_thread.join();
}

bool CLiveStripPrinter::Start(LiveStripJob job, Done done)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_busy.load())
        return false;
    // A finished worker stays joinable until it is joined, and assigning over a joinable
    // std::thread terminates the program.
    if (m_thread.joinable())
        m_thread.join();
    // Set before the thread exists; set afterwards, it could overwrite the false of a worker that
    // has already finished.
    m_busy = true;
    m_thread = std::thread([this, job = std::move(job), done = std::move(done)] {
        LiveStripResult result = LiveStripResult::Printed;
        std::string detail;
        std::string printer = job.printer;
        // Without any printer the job ends here, and the PDF copy is not written either.
        if (printer.empty() && !DefaultPrinterName(printer)) {
            result = LiveStripResult::NoPrinter;
        } else {
            // A failed copy also stops the printing: the checks below need the result to be
            // Printed still.
            if (!job.pdfCopy.empty() && !WriteLiveStripPdf(job, job.pdfCopy, detail))
                result = LiveStripResult::Failed;
            CPrinterDC dc(printer);
            dc.SetPaper(job.paper == 1 ? 2 : 0);
            if (result == LiveStripResult::Printed && dc.StartDoc(job.title)) {
                dc.StartPage();
                DrawPage(dc, job);
                dc.EndPage();
                if (!dc.EndDoc()) {
                    result = LiveStripResult::Failed;
                    detail = dc.LastError();
                } else {
                    // On success the detail carries the print job's number instead of a reason.
                    detail = std::to_string(dc.JobId());
                }
            } else if (result == LiveStripResult::Printed) {
                result = LiveStripResult::Failed;
                detail = "the print file cannot be made";
            }
        }
        if (done)
            done(result, detail);
        m_busy = false;
    });
    return true;
}
