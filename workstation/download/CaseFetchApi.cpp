/*
 * Binds a shared library at run time and forwards calls to it through typed wrappers. One global
 * table holds the module handle and its function pointers; loading fills it, freeing empties it,
 * and each wrapper reads its slot at call time. A wrapper whose slot is empty returns a fixed
 * failure value or does nothing, so callers need no check of their own. The port search at the end
 * builds on the same wrappers.
 */
#include "workstation/download/CaseFetchApi.h"

#include <dlfcn.h>

#include "platform/SerialPortList.h"

namespace {

// The order is binding: the name at index k - 1 fills slot k, and the wrappers below use those
// slot numbers.
constexpr const char* kExportNames[9] = {"StartDownloadCase",
                                         "StopDownloadCase",
                                         "CheckPort",
                                         "DownloadCaseInformation",
                                         "StopDownloadInformation",
                                         "StartDownloadSpecifiedCases",
                                         "ReadCaseInformation",
                                         "CheckPortEx",
                                         "StartDownloadSpecifiedCasesEx"};

// The program's one binding, as the library's table of exports.
struct CaseFetchApi {
    void* module = nullptr;
    // Slot 0 stays null so that ordinals 1 to 9 index the array directly.
    void* slots[10] = {};
};
CaseFetchApi g_caseFetch;

// F must match the exported function's real signature, as the cast checks nothing. An unbound slot
// yields a null pointer, which the wrappers test.
template <class F>
F Slot(int ordinal)
{
    return reinterpret_cast<F>(g_caseFetch.slots[ordinal]);
}

} // namespace

bool LoadCaseFetch(const std::string& path)
{
    // The new library is opened before the old one is released, so a path that cannot be opened
    // leaves an earlier binding in place. RTLD_NOW makes unresolved functions fail here and not at
    // a later call.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return false;
    FreeCaseFetch();
    g_caseFetch.module = module;
    for (int ordinal = 1; ordinal <= 9; ++ordinal)
        g_caseFetch.slots[ordinal] = ::dlsym(module, kExportNames[ordinal - 1]);
    // Slots 8 and 9 may stay empty: a library without the two Ex functions still loads, and their
    // wrappers then return 0.
    for (int ordinal = 1; ordinal <= 7; ++ordinal) {
        if (!g_caseFetch.slots[ordinal]) {
            FreeCaseFetch();
            return false;
        }
    }
    return true;
}

bool FreeCaseFetch()
{
    if (!g_caseFetch.module)
        return false;
    bool released = ::dlclose(g_caseFetch.module) == 0;
    // The table is cleared even when dlclose reports an error, so no wrapper can call through a
    // stale pointer.
    g_caseFetch = CaseFetchApi();
    return released;
}

// Call this before FreeCaseFetch; afterwards both slots are empty and the stops do nothing.
void StopCaseFetch()
{
    FetchStopDownloadInformation();
    FetchStopDownloadCase();
}

bool CaseFetchSlotBound(int ordinal)
{
    return ordinal >= 1 && ordinal <= 9 && g_caseFetch.slots[ordinal] != nullptr;
}

int FetchStartDownloadCase(int port, int intervalMs, const char* folder, DownloadNotifyProc callback)
{
    auto f = Slot<int (*)(int, int, const char*, DownloadNotifyProc)>(1);
    return f ? f(port, intervalMs, folder, callback) : 0;
}

void FetchStopDownloadCase()
{
    if (auto f = Slot<void (*)()>(2))
        f();
}

int FetchCheckPort(int port)
{
    auto f = Slot<int (*)(int)>(3);
    return f ? f(port) : 0;
}

int FetchDownloadCaseInformation(int port, const char* infoPath, DownloadNotifyProc callback, const CaseDateTime* from,
                                 const CaseDateTime* to)
{
    auto f = Slot<int (*)(int, const char*, DownloadNotifyProc, const CaseDateTime*, const CaseDateTime*)>(4);
    return f ? f(port, infoPath, callback, from, to) : 0;
}

void FetchStopDownloadInformation()
{
    if (auto f = Slot<void (*)()>(5))
        f();
}

int FetchStartDownloadSpecifiedCases(int port, int intervalMs, const char* folder, const SpecifiedCaseInfo* cases,
                                     int count, DownloadNotifyProc callback)
{
    auto f = Slot<int (*)(int, int, const char*, const SpecifiedCaseInfo*, int, DownloadNotifyProc)>(6);
    return f ? f(port, intervalMs, folder, cases, count, callback) : 0;
}

int FetchReadCaseInformation(const char* path, CaseInformation* buffer)
{
    auto f = Slot<int (*)(const char*, CaseInformation*)>(7);
    // The unbound result is -1 because 0 can be a genuine count of records.
    return f ? f(path, buffer) : -1;
}

int FetchCheckPortEx(int port, int timeout)
{
    auto f = Slot<int (*)(int, int)>(8);
    return f ? f(port, timeout) : 0;
}

int FetchStartDownloadSpecifiedCasesEx(int port, int intervalMs, const char* folder, const SpecifiedCaseInfo* cases,
                                       int count, DownloadNotifyProc callback, int option)
{
    auto f = Slot<int (*)(int, int, const char*, const SpecifiedCaseInfo*, int, DownloadNotifyProc, int)>(9);
    return f ? f(port, intervalMs, folder, cases, count, callback, option) : 0;
}

// With three ports, preferred 2 gives 2, 1, 3; preferred 5 gives 5, 1, 2, 3; preferred 0 gives 1,
// 2, 3.
std::vector<int> ListSerialPortNumbers(int preferred)
{
    // Port n is the library's n-th serial port (or its CASEFETCH_COM<n>).
    std::vector<int> numbers;
    const size_t count = ListSerialPorts({}).size();
    for (size_t n = 1; n <= count; ++n) {
        if (static_cast<int>(n) == preferred)
            numbers.insert(numbers.begin(), static_cast<int>(n));
        else
            numbers.push_back(static_cast<int>(n));
    }
    if (preferred > 0 && (numbers.empty() || numbers.front() != preferred))
        numbers.insert(numbers.begin(), preferred); // a port named for the library alone
    return numbers;
}

int FindCaseFetchPort(int preferred)
{
    for (int n : ListSerialPortNumbers(preferred)) {
        // Without slot 8 this check yields 0 for each port, so the search then ends with 0 too.
        if (FetchCheckPortEx(n, 5))
            return n;
    }
    return 0;
}
