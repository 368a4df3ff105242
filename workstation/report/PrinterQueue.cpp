#include "workstation/report/PrinterQueue.h"

#include <chrono>
#include <cups/cups.h>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <thread>

#ifndef CORVELLA_CUPS_LIBRARY
#error "CORVELLA_CUPS_LIBRARY names the print client library the build found"
#endif

namespace {

// The print client's functions, taken from the library the build linked
// against, once, on the first call that needs one.
struct CupsClient {
    decltype(&cupsGetDests2) getDests = nullptr;
    decltype(&cupsFreeDests) freeDests = nullptr;
    decltype(&cupsGetDest) getDest = nullptr;
    decltype(&cupsAddOption) addOption = nullptr;
    decltype(&cupsFreeOptions) freeOptions = nullptr;
    decltype(&cupsPrintFile2) printFile = nullptr;
    decltype(&cupsLastErrorString) lastErrorString = nullptr;
    decltype(&cupsGetJobs2) getJobs = nullptr;
    decltype(&cupsFreeJobs) freeJobs = nullptr;
    decltype(&cupsDoRequest) doRequest = nullptr;
    decltype(&ippNewRequest) newRequest = nullptr;
    decltype(&ippAddString) addString = nullptr;
    decltype(&ippFindAttribute) findAttribute = nullptr;
    decltype(&ippGetString) getString = nullptr;
    decltype(&ippDelete) deleteIpp = nullptr;
    decltype(&httpAssembleURI) assembleUri = nullptr;
    bool loaded = false;
};

template <class F>
bool Take(void* library, const char* name, F& function)
{
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

CupsClient Load()
{
    CupsClient client;
    // The library stays for the life of the process: its threads and
    // connections outlive any one call.
    void* library = ::dlopen(CORVELLA_CUPS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return client;
    client.loaded =
        Take(library, "cupsGetDests2", client.getDests) && Take(library, "cupsFreeDests", client.freeDests) &&
        Take(library, "cupsGetDest", client.getDest) && Take(library, "cupsAddOption", client.addOption) &&
        Take(library, "cupsFreeOptions", client.freeOptions) && Take(library, "cupsPrintFile2", client.printFile) &&
        Take(library, "cupsLastErrorString", client.lastErrorString) && Take(library, "cupsGetJobs2", client.getJobs) &&
        Take(library, "cupsFreeJobs", client.freeJobs) && Take(library, "cupsDoRequest", client.doRequest) &&
        Take(library, "ippNewRequest", client.newRequest) && Take(library, "ippAddString", client.addString) &&
        Take(library, "ippFindAttribute", client.findAttribute) && Take(library, "ippGetString", client.getString) &&
        Take(library, "ippDelete", client.deleteIpp) && Take(library, "httpAssembleURI", client.assembleUri);
    return client;
}

// Results: the client, or null when the library or one of its functions
// is missing.
const CupsClient* Client()
{
    static const CupsClient client = Load();
    return client.loaded ? &client : nullptr;
}

// "%20" and the like of a URI path; a '%' not followed by two hex digits
// makes no path.
std::string DecodeUriPath(const std::string& text)
{
    const auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::string path;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            path += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? hex(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hex(text[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::string();
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
}

constexpr const char* kNoPrintSystem = "no print system (" CORVELLA_CUPS_LIBRARY " cannot be loaded)";

} // namespace

std::vector<std::string> ListPrinters()
{
    std::vector<std::string> names;
    const CupsClient* cups = Client();
    if (cups == nullptr)
        return names;
    cups_dest_t* dests = nullptr;
    const int count = cups->getDests(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
        if (!dests[i].instance) {
            names.emplace_back(dests[i].name);
        }
    }
    cups->freeDests(count, dests);
    return names;
}

bool DefaultPrinterName(std::string& name)
{
    const CupsClient* cups = Client();
    if (cups == nullptr)
        return false;
    cups_dest_t* dests = nullptr;
    const int count = cups->getDests(CUPS_HTTP_DEFAULT, &dests);
    const cups_dest_t* chosen = cups->getDest(nullptr, nullptr, count, dests);
    const bool found = chosen != nullptr;
    if (found) {
        name = chosen->name;
    }
    cups->freeDests(count, dests);
    return found;
}

int SubmitPrintFile(const std::string& printer, const std::string& pdfPath, const PrintJobOptions& options,
                    std::string* error)
{
    const CupsClient* cups = Client();
    if (cups == nullptr) {
        if (error)
            *error = kNoPrintSystem;
        return 0;
    }
    cups_option_t* cupsOptions = nullptr;
    int optionCount = 0;
    const bool b5 = options.paperType == 2 || options.paperType == 3;
    const bool landscape = options.paperType == 1 || options.paperType == 3;
    optionCount = cups->addOption("media", b5 ? "jis_b5_182x257mm" : "iso_a4_210x297mm", optionCount, &cupsOptions);
    optionCount = cups->addOption("orientation-requested", landscape ? "4" : "3", optionCount, &cupsOptions);
    optionCount = cups->addOption("document-format", "application/pdf", optionCount, &cupsOptions);
    if (options.copies > 1) {
        optionCount = cups->addOption("copies", std::to_string(options.copies).c_str(), optionCount, &cupsOptions);
    }
    const int job = cups->printFile(CUPS_HTTP_DEFAULT, printer.c_str(), pdfPath.c_str(),
                                    options.title.empty() ? "Report" : options.title.c_str(), optionCount, cupsOptions);
    cups->freeOptions(optionCount, cupsOptions);
    if (job <= 0 && error) {
        const char* text = cups->lastErrorString();
        *error = text ? text : "print job refused";
    }
    return job > 0 ? job : 0;
}

PrintJobEnd WaitForPrintJob(const std::string& printer, int jobId, int timeoutMs, std::string* error)
{
    const CupsClient* cups = Client();
    if (cups == nullptr) {
        if (error)
            *error = kNoPrintSystem;
        return PrintJobEnd::Failed;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        cups_job_t* jobs = nullptr;
        const int count = cups->getJobs(CUPS_HTTP_DEFAULT, &jobs, printer.c_str(), 0, CUPS_WHICHJOBS_ALL);
        int state = -1;
        for (int i = 0; i < count; ++i) {
            if (jobs[i].id == jobId)
                state = jobs[i].state;
        }
        cups->freeJobs(count, jobs);
        if (state == IPP_JSTATE_COMPLETED)
            return PrintJobEnd::Completed;
        if (state == IPP_JSTATE_STOPPED || state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED) {
            if (error)
                *error = "the queue " + printer + " stopped job " + std::to_string(jobId);
            return PrintJobEnd::Failed;
        }
        if (state < 0 && count < 0) {
            if (error) {
                const char* text = cups->lastErrorString();
                *error = text ? text : "the queue cannot be asked";
            }
            return PrintJobEnd::Failed;
        }
        if (std::chrono::steady_clock::now() >= end) {
            if (error)
                *error = "job " + std::to_string(jobId) + " of " + printer + " did not end in time";
            return PrintJobEnd::TimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool PrinterOutputFile(const std::string& printer, std::string& path)
{
    const CupsClient* cups = Client();
    if (cups == nullptr || printer.empty())
        return false;
    char uri[1024];
    if (cups->assembleUri(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                          ("/printers/" + printer).c_str()) != HTTP_URI_STATUS_OK)
        return false;
    ipp_t* request = cups->newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    cups->addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    cups->addString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "device-uri");
    ipp_t* response = cups->doRequest(CUPS_HTTP_DEFAULT, request, "/");
    std::string device;
    if (response != nullptr) {
        ipp_attribute_t* attribute = cups->findAttribute(response, "device-uri", IPP_TAG_URI);
        const char* text = attribute != nullptr ? cups->getString(attribute, 0, nullptr) : nullptr;
        device = text != nullptr ? text : "";
        cups->deleteIpp(response);
    }
    // "scheme:/path" or "scheme:///path": the device writes into that file.
    const size_t colon = device.find(':');
    if (colon == std::string::npos)
        return false;
    std::string rest = device.substr(colon + 1);
    if (rest.rfind("///", 0) == 0)
        rest.erase(0, 2);
    if (rest.empty() || rest[0] != '/' || rest.rfind("//", 0) == 0 || rest.find('?') != std::string::npos)
        return false;
    path = DecodeUriPath(rest);
    return !path.empty();
}
