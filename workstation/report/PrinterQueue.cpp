#include "workstation/report/PrinterQueue.h"

#include <cups/cups.h>

#include <string>

std::vector<std::string> ListPrinters()
{
    std::vector<std::string> names;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
        if (!dests[i].instance) {
            names.emplace_back(dests[i].name);
        }
    }
    cupsFreeDests(count, dests);
    return names;
}

bool DefaultPrinterName(std::string& name)
{
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    const cups_dest_t* chosen = cupsGetDest(nullptr, nullptr, count, dests);
    const bool found = chosen != nullptr;
    if (found) {
        name = chosen->name;
    }
    cupsFreeDests(count, dests);
    return found;
}

int SubmitPrintFile(const std::string& printer, const std::string& pdfPath, const PrintJobOptions& options,
                    std::string* error)
{
    cups_option_t* cupsOptions = nullptr;
    int optionCount = 0;
    const bool b5 = options.paperType == 2 || options.paperType == 3;
    const bool landscape = options.paperType == 1 || options.paperType == 3;
    optionCount = cupsAddOption("media", b5 ? "jis_b5_182x257mm" : "iso_a4_210x297mm", optionCount, &cupsOptions);
    optionCount = cupsAddOption("orientation-requested", landscape ? "4" : "3", optionCount, &cupsOptions);
    optionCount = cupsAddOption("document-format", "application/pdf", optionCount, &cupsOptions);
    if (options.copies > 1) {
        optionCount = cupsAddOption("copies", std::to_string(options.copies).c_str(), optionCount, &cupsOptions);
    }
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, printer.c_str(), pdfPath.c_str(),
                                   options.title.empty() ? "Report" : options.title.c_str(), optionCount, cupsOptions);
    cupsFreeOptions(optionCount, cupsOptions);
    if (job <= 0 && error) {
        const char* text = cupsLastErrorString();
        *error = text ? text : "print job refused";
    }
    return job > 0 ? job : 0;
}
