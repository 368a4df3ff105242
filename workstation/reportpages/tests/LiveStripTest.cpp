// Printing the current strip of a live recording: the tail of the files
// the recorder is writing, the page, and the job on the print queue.

#include "pdfsift/PdfSift.h"
#include "platform/AtomicFile.h"
#include "workstation/report/tests/CupsTestQueue.h"
#include "workstation/report/tests/ReportTestTools.h"
#include "workstation/reportpages/LiveStripPrint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Frames of `leads` samples: lead k of frame f is 2048 + (f % 1000) / 10 + k.
void WriteRecording(const std::string& path, int leads, int frames, int extraBytes = 0)
{
    std::vector<int16_t> s(static_cast<size_t>(frames) * leads);
    for (int f = 0; f < frames; ++f)
        for (int k = 0; k < leads; ++k)
            s[static_cast<size_t>(f) * leads + k] = static_cast<int16_t>(2048 + (f % 1000) / 10 + k);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size() * 2));
    out << std::string(static_cast<size_t>(extraBytes), '\x7f');
}

struct Outcome {
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    LiveStripResult result = LiveStripResult::Failed;
    std::string detail;
    CLiveStripPrinter::Done Callback()
    {
        return [this](LiveStripResult r, const std::string& d) {
            std::lock_guard<std::mutex> lock(mutex);
            ++calls;
            result = r;
            detail = d;
            changed.notify_all();
        };
    }
    bool WaitDone(int ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return calls > 0; });
    }
};

} // namespace

TEST(LiveStrip, SecondsBySpeed)
{
    EXPECT_EQ(LiveStripSeconds(0), 16);
    EXPECT_EQ(LiveStripSeconds(1), 8);
    EXPECT_EQ(LiveStripSeconds(2), 4);
}

TEST(LiveStrip, TailReadsOnlyWhatExists)
{
    TempFolder folder("livestrip");
    const std::string ecg = folder.File("tmpecg.kdx"), pms = folder.File("pmsW.kdx");
    // 3 s of 12 leads and half a frame the recorder is still writing; a
    // strip of 4 s (50 mm/s) gets the 3 s there are.
    WriteRecording(ecg, 12, 3000, 7);
    std::string paceBytes(3000 + 1109, '\0');
    paceBytes[2999] = 1; // the last sample of the window is marked
    ASSERT_TRUE(WriteFileAtomically(pms, paceBytes));
    EcgPageData data;
    std::vector<uint8_t> pace;
    std::string error;
    ASSERT_TRUE(ReadLiveStripTail(ecg, pms, 12, 4, data, pace, error)) << error;
    EXPECT_EQ(data.frames, 3000);
    EXPECT_EQ(data.Sample(2999, 5), 2048 + 99 + 5);
    ASSERT_EQ(pace.size(), 3000u);
    EXPECT_EQ(pace[2999], 1);
    EXPECT_EQ(pace[0], 0);

    // 20 s recorded, 8 s wanted: the last 8 s.
    WriteRecording(ecg, 15, 20000);
    ASSERT_TRUE(ReadLiveStripTail(ecg, folder.File("nopace.kdx"), 15, 8, data, pace, error)) << error;
    EXPECT_EQ(data.frames, 8000);
    EXPECT_EQ(data.Sample(0, 0), 2048 + 0); // frame 12000
    EXPECT_EQ(data.Sample(7999, 14), 2048 + 99 + 14);
    EXPECT_EQ(pace, std::vector<uint8_t>(8000, 0));

    EXPECT_FALSE(ReadLiveStripTail(folder.File("none.kdx"), pms, 12, 8, data, pace, error));
    EXPECT_FALSE(error.empty());
}

TEST(LiveStrip, PageGoesToThePrintQueueOnceAndReadsBack)
{
    TempFolder folder("livestripjob");
    TempFolder cups("livestripcups");
    CCupsTestQueue queue;
    std::string whyNot;
    if (!queue.Start(cups.Path(), whyNot))
        GTEST_SKIP() << whyNot;
    const std::string ecg = folder.File("tmpecg.kdx");
    WriteRecording(ecg, 12, 9000);
    LiveStripJob job;
    std::vector<uint8_t> pace;
    std::string error;
    ASSERT_TRUE(ReadLiveStripTail(ecg, folder.File("pmsW.kdx"), 12, LiveStripSeconds(1), job.data, job.pace, error));
    job.data.patient.CaseID = "0000009";
    job.title = "0000009 Current Print";
    job.pdfCopy = folder.File("strip.pdf");
    CLiveStripPrinter printer;
    Outcome outcome;
    ASSERT_TRUE(printer.Start(job, outcome.Callback()));
    // A second strip is refused while the first one prints.
    EXPECT_FALSE(printer.Start(job, {}) && printer.Busy());
    ASSERT_TRUE(outcome.WaitDone(60000));
    printer.Wait();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.result, LiveStripResult::Printed) << outcome.detail;
    EXPECT_FALSE(printer.Busy());
    EXPECT_EQ(queue.PrintedPages(), 1);

    // The page holds the twelve strips of 8 s at 25 mm/s, each from 7.5 mm
    // (0.3 s) in.
    std::vector<PdfTrace> curves;
    ASSERT_EQ(ExportEcgDataFormPDF(job.pdfCopy, folder.Path(), curves), 0u);
    ASSERT_EQ(curves.size(), 12u);
    for (const PdfTrace& trace : curves)
        EXPECT_EQ(trace.size(), 8000u - 300u);
    if (ToolAvailable("pdftoppm")) {
        std::filesystem::create_directories(ARTIFACT_DIR);
        RunTool({"pdftoppm", "-png", "-r", "80", "-singlefile", job.pdfCopy,
                 std::string(ARTIFACT_DIR) + "/report-livestrip"});
    }
}

TEST(LiveStrip, CaptionNamesTheFiltersOfTheAcquisition)
{
    if (!ToolAvailable("pdftotext"))
        GTEST_SKIP() << "no pdftotext";
    TempFolder folder("livestripfilters");
    LiveStripJob job;
    job.data.channels = 12;
    job.data.frames = 4000;
    job.data.samples.assign(12 * 4000, 2048);
    const struct {
        bool power, base, emg;
        const char* shown;
    } cases[] = {{true, true, true, "AC+DFT+EMG"}, {false, true, false, "DFT"}, {true, false, true, "AC+EMG"}};
    for (const auto& c : cases) {
        job.powerFilter = c.power;
        job.baseFilter = c.base;
        job.emgFilter = c.emg;
        const std::string pdf = folder.File("strip.pdf"), text = folder.File("strip.txt");
        std::string error;
        ASSERT_TRUE(WriteLiveStripPdf(job, pdf, error)) << error;
        ASSERT_EQ(RunTool({"pdftotext", "-raw", pdf, text}), 0);
        std::ifstream in(text);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = content.find("25mm/s");
        ASSERT_NE(at, std::string::npos) << content;
        // The filter text stands just before the speed.
        const size_t from = content.rfind("00:", at);
        ASSERT_NE(from, std::string::npos) << content;
        std::string words = content.substr(from + 5, at - from - 5);
        words.erase(std::remove_if(words.begin(), words.end(), [](char ch) { return std::isspace(ch) != 0; }),
                    words.end());
        EXPECT_EQ(words, c.shown) << content;
    }
}

TEST(LiveStrip, NoPrinterIsReportedOnce)
{
    // A print system that answers nowhere: no default printer (the worker
    // thread takes its server from the environment).
    setenv("CUPS_SERVER", "127.0.0.1:1", 1);
    LiveStripJob job;
    job.data.channels = 12;
    job.data.frames = 100;
    job.data.samples.assign(1200, 2048);
    Outcome outcome;
    {
        CLiveStripPrinter printer;
        ASSERT_TRUE(printer.Start(job, outcome.Callback()));
    } // the printer waits for its job when it goes
    unsetenv("CUPS_SERVER");
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.result, LiveStripResult::NoPrinter);
}
