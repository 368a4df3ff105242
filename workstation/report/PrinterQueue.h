#pragma once

// The printer queues of the print system (CUPS): the list of printers, the
// default printer and print jobs. Paper and orientation travel as options
// of each job; a printer's stored defaults are never changed.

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
