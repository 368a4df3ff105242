#pragma once
// The library's state and its workers behind the nine exports.
//
// Rules of the workers:
// 1. At most one download worker (all cases or a list) and one information
//    worker run; one notify thread serves whichever started last.
// 2. Workers look at their stop flag between steps, between the attempts
//    of every serial read and between the aECG writer's steps, so a stop
//    takes effect within a fraction of a second; a case cut off by a stop
//    before it is stored is neither kept nor deleted on the cart. (The
//    confirmation of a delete, which the cart acts on, runs on after a stop
//    for up to 0.8 s, so its outcome is known.)
// 3. Every ending path closes the port; failures reach the host only as
//    callback codes and log lines.
// 4. A case whose data transfer, processing or aECG fails (the host is
//    told 7), or that a stop cuts off, leaves none of its files; a case's
//    files take their final names together once all are whole
//    (CCaseOutput).
// 5. Download-all gives a case up for the rest of its run after three failed
//    tries in a row, logs it by its number and goes on with the next case;
//    codes 6 and 7 carry the number on the cart of the case that failed.
// 6. A stored case's outcome reaches the host whatever follows: 0 when it
//    was deleted on the cart or no delete was asked, 8 when it stays on the
//    cart (a stop cut its delete short, or the cart refused it). A run that
//    a stop ends ends with 10, whichever exchange the stop cut.
// 7. A case whose base name is taken (a second case of one cart number in
//    the same second) gets a name of its own (FreeCaseBase).
// 8. The host may call every export from its callback (Notifier.h, rule 4).
//    A worker tells the codes that end its run last, once the port is
//    closed and the log written (EndRun): a start asked in the callback of
//    such a code finds the worker done and the port free, and runs. A stop
//    asked in a callback returns once the worker has ended; what the worker
//    told as it ended is delivered after the call returns.
// 9. The library's end (the program ending on any thread, the callback's
//    included) makes every later export refuse, joins the workers under the
//    exports' lock and ends the delivery; it waits for no thread that waits
//    for it.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "casefetch/CaseFetch.h"
#include "casefetch/CaseRecord.h"
#include "casefetch/Notifier.h"

namespace casefetch {

struct WorkerParams {
    int port = 1;
    int intervalMs = 1000;
    std::string path; // output folder, or the case list file
    int option = 0;   // 0 aECG only, 1 raw files only, 2 both
};

class CWorker {
public:
    std::thread thread;
    std::atomic<bool> stop {false};
    // The work is done and the port closed: what is left (telling the run's
    // end) waits for nothing, so the worker is joined at once.
    std::atomic<bool> finished {true};
    // Results: true when no worker runs or it ended within the time.
    bool EndedWithin(int ms);
    // Sets the stop flag and joins.
    void StopAndJoin();
    // Joins a worker that has ended by itself.
    void Reap();
};

class CCaseFetchLibrary {
public:
    static CCaseFetchLibrary& Instance();
    ~CCaseFetchLibrary();

    int StartDownloadAll(int port, int intervalMs, const char* folder, DownloadNotifyProc callback);
    int StartSpecified(int port, int intervalMs, const char* folder, const SpecifiedCaseInfo* cases, int count,
                       DownloadNotifyProc callback, int option);
    int StartInformation(int port, const char* infoPath, DownloadNotifyProc callback, const CaseDateTime* from,
                         const CaseDateTime* to);
    void StopDownload();
    void StopInformation();

private:
    void DownloadAllProc(WorkerParams params, uint64_t hold);
    void DownloadSpecifiedProc(WorkerParams params, std::vector<SpecifiedCaseInfo> cases, uint64_t hold);
    void InformationProc(WorkerParams params, std::optional<CaseDateTime> from, std::optional<CaseDateTime> to,
                         uint64_t hold);
    // A worker's last step: marks it finished, posts the codes that end its
    // run, in order, and gives up its `hold` on the notify thread when
    // given.
    void EndRun(CWorker& worker, const std::vector<int>& told, std::optional<uint64_t> hold);
    // A stop export: the worker, then the shared delivery.
    void StopWorker(CWorker& worker);

    std::mutex m_lifecycle; // start and stop exports, the library's end
    // Set first by the library's end; an export that finds it once it holds
    // m_lifecycle refuses. Trivially destructible, as the mutex is, so an
    // export a host thread asks after the end still finds both.
    std::atomic<bool> m_ending {false};
    CNotifier m_notifier;
    CWorker m_download;
    CWorker m_information;
};

// Results: the output base of a case: folder + [prefix "_"] + device "_"
// + field 0 "_" + stamp, the folder ending in "/". Parts too long for the
// base's own name to fit kMostCaseBaseBytes are cut at a character's end
// (the stamp never), each keeping at least an equal share; `cut`, when
// given, gets the names of the parts cut, for the log.
std::string CaseBaseName(const std::string& folder, const std::string& prefix, const std::string& device,
                         const std::string& field0, const std::string& stamp, std::vector<std::string>* cut = nullptr);
// Results: the local time as "%04d%02d%02d%02d%02d%02d".
std::string CaseStamp();

} // namespace casefetch
