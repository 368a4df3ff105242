/*
 * Exposes the case-download library as C functions. Starts and stops go to one shared
 * CCaseFetchLibrary, whose worker threads report through the callback, so a start's 1 means only
 * that a worker was launched. The port check and the list reading bypass that instance and answer
 * directly.
 */
#include "casefetch/CaseFetch.h"

#include <cctype>
#include <string>

#include "casefetch/CartCommands.h"
#include "casefetch/CartPort.h"
#include "casefetch/CaseFetchLibrary.h"
#include "casefetch/CaseList.h"

using casefetch::CCaseFetchLibrary;

#define CASEFETCH_EXPORT __attribute__((visibility("default")))

extern "C" {

CASEFETCH_EXPORT int StartDownloadCase(int port, int intervalMs, const char* folder, DownloadNotifyProc callback)
{
    return CCaseFetchLibrary::Instance().StartDownloadAll(port, intervalMs, folder, callback);
}

// Blocks until the download worker has ended, except on that worker's own thread.
CASEFETCH_EXPORT void StopDownloadCase(void)
{
    CCaseFetchLibrary::Instance().StopDownload();
}

CASEFETCH_EXPORT int CheckPort(int port)
{
    return CheckPortEx(port, 20);
}

// Refused with 0 while a download runs; an earlier listing is stopped and joined first. Null
// bounds are passed on as absent.
CASEFETCH_EXPORT int DownloadCaseInformation(int port, const char* infoPath, DownloadNotifyProc callback,
                                             const CaseDateTime* from, const CaseDateTime* to)
{
    return CCaseFetchLibrary::Instance().StartInformation(port, infoPath, callback, from, to);
}

CASEFETCH_EXPORT void StopDownloadInformation(void)
{
    CCaseFetchLibrary::Instance().StopInformation();
}

CASEFETCH_EXPORT int StartDownloadSpecifiedCases(int port, int intervalMs, const char* folder,
                                                 const SpecifiedCaseInfo* cases, int count, DownloadNotifyProc callback)
{
    return StartDownloadSpecifiedCasesEx(port, intervalMs, folder, cases, count, callback, 0);
}

CASEFETCH_EXPORT int ReadCaseInformation(const char* path, CaseInformation* buffer)
{
    return casefetch::ReadCaseListFile(path, buffer, kCaseInformationCapacity);
}

CASEFETCH_EXPORT int CheckPortEx(int port, int timeout)
{
    // Zero or less selects 500, so 0 and -5 both become 500 while 1 stays 1.
    int attempts = timeout < 1 ? 500 : timeout;
    casefetch::CCartPort cart;
    if (!cart.Open(port))
        return 0;
    std::string text;
    bool ok = casefetch::CmdVersion(cart, attempts, text);
    cart.Close();
    if (!ok)
        return 0;
    // The cast matters: tolower is undefined for negative char values other than EOF.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.find("version") != std::string::npos ? 1 : 0;
}

// The array is copied before the return, so the caller may then free it. A count outside 1 to 3000
// or an option outside 0 to 2 gives 0.
CASEFETCH_EXPORT int StartDownloadSpecifiedCasesEx(int port, int intervalMs, const char* folder,
                                                   const SpecifiedCaseInfo* cases, int count,
                                                   DownloadNotifyProc callback, int option)
{
    return CCaseFetchLibrary::Instance().StartSpecified(port, intervalMs, folder, cases, count, callback, option);
}
}
