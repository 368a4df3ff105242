#pragma once
// The workstation's binding of the case-download library: loaded at run time
// from a path, its nine functions looked up by name from a table kept in
// their ordinal order (1 StartDownloadCase ... 9 StartDownloadSpecifiedCasesEx),
// and called only through wrappers that do nothing when a function is not
// bound.

#include <string>
#include <vector>

#include "casefetch/CaseFetch.h"

// Results: true when the library is loaded and slots 1 to 7 are bound; on
// false nothing stays loaded.
bool LoadCaseFetch(const std::string& path);
// Results: true when a loaded library was released.
bool FreeCaseFetch();
// Stops the information worker, then the download worker.
void StopCaseFetch();
// Results: true when slot k (1..9) is bound.
bool CaseFetchSlotBound(int ordinal);

int FetchStartDownloadCase(int port, int intervalMs, const char* folder, DownloadNotifyProc callback);
void FetchStopDownloadCase();
int FetchCheckPort(int port);
int FetchDownloadCaseInformation(int port, const char* infoPath, DownloadNotifyProc callback, const CaseDateTime* from,
                                 const CaseDateTime* to);
void FetchStopDownloadInformation();
int FetchStartDownloadSpecifiedCases(int port, int intervalMs, const char* folder, const SpecifiedCaseInfo* cases,
                                     int count, DownloadNotifyProc callback);
// Results: the records filled; -1 when the library is not bound.
int FetchReadCaseInformation(const char* path, CaseInformation* buffer);
int FetchCheckPortEx(int port, int timeout);
int FetchStartDownloadSpecifiedCasesEx(int port, int intervalMs, const char* folder, const SpecifiedCaseInfo* cases,
                                       int count, DownloadNotifyProc callback, int option);

// The port numbers the library understands (1 .. the number of serial
// ports), the preferred one first when it is among them.
std::vector<int> ListSerialPortNumbers(int preferred);
// Results: the first port number on which a cart answers the library's
// check (5 attempts), 0 when none.
int FindCaseFetchPort(int preferred);
