#pragma once

// The printer queues of the print system (CUPS): the list of printers, the
// default printer and print jobs. Paper and orientation travel as options
// of each job; a printer's stored defaults are never changed.
//
// The print client library is opened on first use, not at program start:
// most programs that link the report devices never print, and the library
// brings some thirty others with it. Its file name is the one the build
// linked against. Without it every printer list is empty, there is no
// default printer and every job is refused ("no print system").

#include <string>
#include <vector>

// Results: the names of the installed printers (queues and classes).
std::vector<std::string> ListPrinters();
// Results: true with the default printer's name; false when there is none.
bool DefaultPrinterName(std::string& name);

struct PrintJobOptions {
    std::string title;
    int paperType = 0; // 0 A4 portrait, 1 A4 landscape, 2 B5 portrait, 3 B5 landscape
    int copies = 1;
};

// Hands the PDF file to the printer's queue. Results: the job id (> 0);
// 0 when the job was refused (error says why).
int SubmitPrintFile(const std::string& printer, const std::string& pdfPath, const PrintJobOptions& options,
                    std::string* error = nullptr);

enum class PrintJobEnd {
    Completed, // the queue's device took the whole job
    Failed,    // stopped, cancelled or aborted by the queue
    TimedOut,  // still pending or printing when the time ran out
};

// Waits until the queue is done with the job. Results: how it ended;
// error says why when it did not complete.
PrintJobEnd WaitForPrintJob(const std::string& printer, int jobId, int timeoutMs, std::string* error = nullptr);

enum class PrinterDriverRun {
    Written,  // the driver ended well and its output is in place
    NoDriver, // the queue has no driver of its own (a raw queue) or is not there
    Failed,   // error says why
};

// Runs the printer's own driver (the queue's filter chain, from its PPD) over
// the PDF document into outputPath, as the print system would for a job on
// that queue, but hands nothing to the queue: no job is made and nothing is
// printed, whatever the queue's device. Paper and orientation travel as for
// a job. outputPath is replaced, whole, only when the driver ended with 0
// within timeoutMs; otherwise it is left as it was.
PrinterDriverRun RunPrinterDriver(const std::string& printer, const std::string& pdfPath,
                                  const PrintJobOptions& options, const std::string& outputPath, int timeoutMs,
                                  std::string* error = nullptr);
