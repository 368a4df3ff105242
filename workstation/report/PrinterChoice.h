#pragma once

// The printer a report goes to, chosen by the program from Printers.ini and
// the default printer, and PostScript-to-PDF conversion with Ghostscript.
//
// Rules:
// 1. A printer's stored defaults are never changed: paper and orientation
//    are options of each job (CPrinterDC::SetPaper).
// 2. Ghostscript runs from an argument vector (never a shell), with
//    -dSAFER and a time limit; only its exit code 0 and a complete output
//    file count as success. Its output is written beside the target and
//    renamed over it, and any older PDF of that name is removed first, so a
//    failed run never leaves a PDF that looks made.
// 3. A PDF made by the report printer (UsePrinterPDF) is what the printer's
//    own driver makes of the report: the queue's filter chain runs into
//    tmp.ps of the case folder and no job goes to the queue, so nothing is
//    printed on paper, whatever the queue's device. What the driver wrote
//    is judged by its content: whole PostScript is converted (rule 2), a
//    whole PDF is taken as it is; a queue without a driver of its own (raw)
//    or whose driver gives neither fails with the caller's log line. The
//    PDF appears under its name only once complete.

#include <functional>
#include <memory>
#include <string>

class CPrinterDC;

// Win32 device-mode codes the callers pass.
constexpr short kOrientationPortrait = 1;
constexpr short kOrientationLandscape = 2;
constexpr short kPaperA4 = 9;
constexpr short kPaperB5 = 13;

// Results: true when at least one printer is installed.
bool HasInstalledPrinter();
// Results: true when an installed printer has this name (letter case
// ignored); false for an empty name.
bool PrinterExists(const std::string& name);
// Sets the paper and orientation of the printer device's jobs (rule 1).
// Results: false for codes it does not know (the job keeps A4 portrait).
bool SetPrinterPaper(CPrinterDC& printer, short orientation, short paperSize);
// The report printer: the installed candidates of Printers.ini in the
// program folder (section SPECIFYPRINTERS, Printer00 to Printer09, when
// UseSpecifyPrinter is on), then the default printer (when
// UseDefaultPrinter is on); the first installed one, with its job paper
// set. Without Printers.ini the default printer is the one candidate.
// Results: the device, or null when no candidate is installed.
std::unique_ptr<CPrinterDC> CreateReportPrinterDC(const std::string& programDir, short orientation, short paperSize);

// Results: the path of tmp.ps in the case folder, any old file of that
// name deleted.
std::string GetTempPsPath(const std::string& archiveDir, const std::string& caseId);

// UsePrinterPDF: a PDF report made by the report printer (rule 3).
struct ReportPrinterPdf {
    bool enabled = false;     // off: the PDF device draws the PDF
    std::string programDir;   // the folder of Printers.ini
    std::string caseFolder;   // the driver writes its tmp.ps; empty: beside the PDF, removed after
    std::string noPrinterLog; // the log line when no report printer is installed or it has no usable driver
    int timeoutMs = 120000;   // for the driver, and again for the conversion
};

enum class PrinterPdfResult {
    Made,
    NoPrinter, // no configured printer is installed (the log line is written)
    Failed,    // error says why
};

// Draws the document on the report printer (paperType as CPrinterDC::SetPaper)
// through `print`, which starts, draws and ends it, and makes the PDF at
// pdfPath from what the printer's driver writes (rule 3).
PrinterPdfResult MakePdfThroughReportPrinter(const ReportPrinterPdf& road, int paperType,
                                             const std::function<bool(CPrinterDC& printer, std::string& error)>& print,
                                             const std::string& pdfPath, std::string& error);

// Converts the PostScript file into a PDF file (rule 2). Results: true
// when gs ended with 0 within timeoutMs and the PDF is in place.
bool ConvertPsToPdf(const std::string& psPath, const std::string& pdfPath, int timeoutMs = 120000,
                    const std::string& program = "/usr/bin/gs");
