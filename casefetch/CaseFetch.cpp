#include "casefetch/CaseFetch.h"

#include <cstring>

// The transfer engine is not in this build yet: every start refuses (0),
// the stops do nothing, and a read yields no records with the buffer zeroed,
// which is what a host must already handle for a cart that does not answer.

extern "C" {

__attribute__((visibility("default"))) int StartDownloadCase(int, int, const char*, DownloadNotifyProc)
{
    return 0;
}

__attribute__((visibility("default"))) void StopDownloadCase(void) {}

__attribute__((visibility("default"))) int CheckPort(int)
{
    return 0;
}

__attribute__((visibility("default"))) int DownloadCaseInformation(int, const char*, DownloadNotifyProc,
                                                                   const CaseDateTime*, const CaseDateTime*)
{
    return 0;
}

__attribute__((visibility("default"))) void StopDownloadInformation(void) {}

__attribute__((visibility("default"))) int StartDownloadSpecifiedCases(int, int, const char*, const SpecifiedCaseInfo*,
                                                                       int, DownloadNotifyProc)
{
    return 0;
}

__attribute__((visibility("default"))) int ReadCaseInformation(const char* path, CaseInformation* buffer)
{
    if (buffer)
        std::memset(buffer, 0, sizeof(CaseInformation) * 100);
    (void)path;
    return 0;
}

__attribute__((visibility("default"))) int CheckPortEx(int, int)
{
    return 0;
}

__attribute__((visibility("default"))) int
StartDownloadSpecifiedCasesEx(int, int, const char*, const SpecifiedCaseInfo*, int, DownloadNotifyProc, int)
{
    return 0;
}
}
