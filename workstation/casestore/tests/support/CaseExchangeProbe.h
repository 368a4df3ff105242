#pragma once

// Reads and writes of a case folder driven into each other at the moment
// the test chooses rather than one a race happens to find.
// - ReadDuringExchange: the folder is held as an exchange holds it, the
//   read is started, and the new state takes the folder's place once the
//   read asks for the folder. A read that holds the folder waits for the
//   exchange and takes every file from the new state; one that does not
//   reads at once, and the probe says so.
// - WriteWaitsForReaders: the folder is held as a reader holds it while a
//   write runs. A write that puts its files in place through an exchange
//   waits for the reader, who sees the files as they were; one that writes
//   into the folder itself does not wait.

#include "platform/AtomicFile.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/StagedCaseFolder.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

struct CaseExchangeProbe {
    bool staged = false;    // the new state was made in a copy of the folder
    bool waited = false;    // the read asked for the folder while the exchange held it
    bool exchanged = false; // the new state took the folder's place
    bool Ok() const { return staged && waited && exchanged; }
};

// Results: whether a lock request on the folder of inode `inode` waits (a
// "-> FLOCK" line of /proc/locks), once it does or `done` is set; a minute
// at most.
inline bool WaitForBlockedFolderLock(uint64_t inode, const std::atomic<bool>& done)
{
    const std::string id = ":" + std::to_string(inode) + " ";
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done && std::chrono::steady_clock::now() < end) {
        std::string locks;
        if (ReadWholeFile("/proc/locks", locks) != FileReadResult::Ok)
            return false;
        for (size_t at = locks.find("-> FLOCK"); at != std::string::npos; at = locks.find("-> FLOCK", at + 1))
            if (locks.substr(at, locks.find('\n', at) - at).find(id) != std::string::npos)
                return true;
        std::this_thread::yield();
    }
    return false;
}

// `change` makes the next state in a copy of `folder` (given the copy's
// path); `read` is the reader under test, run on another thread (it may run
// a program and wait for it).
inline CaseExchangeProbe ReadDuringExchange(const std::string& folder,
                                            const std::function<void(const std::string& work)>& change,
                                            const std::function<void()>& read)
{
    CaseExchangeProbe probe;
    CStagedCaseFolder stage;
    if (!stage.Begin(folder, kAnalysisStageKind))
        return probe;
    change(stage.Work());
    probe.staged = true;
    // What an exchange holds while it puts a folder in place.
    const int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (held < 0 || ::fstat(held, &st) != 0 || ::flock(held, LOCK_EX) != 0) {
        if (held >= 0)
            ::close(held);
        return probe;
    }
    std::atomic<bool> done {false};
    std::thread reader([&] {
        read();
        done = true;
    });
    probe.waited = WaitForBlockedFolderLock(static_cast<uint64_t>(st.st_ino), done);
    probe.exchanged = SwapInCaseFolder(stage.Work(), folder, stage.Work() + "-old");
    ::close(held);
    reader.join();
    return probe;
}

// Runs `write` on this thread while another holds `folder` as a reader;
// once the write asks for the folder, `whileWaiting` runs on the reader's
// thread (it may read the folder's files) and the reader lets go. Results:
// whether the write waited for the reader.
inline bool WriteWaitsForReaders(const std::string& folder, const std::function<void()>& write,
                                 const std::function<void()>& whileWaiting)
{
    CCaseFolderRead read;
    uint64_t device = 0, inode = 0;
    if (!read.Open(folder) || !read.Identity(device, inode))
        return false;
    std::atomic<bool> done {false};
    bool waited = false;
    std::thread reader([&] {
        waited = WaitForBlockedFolderLock(inode, done);
        if (waited)
            whileWaiting();
        read.Close();
    });
    write();
    done = true;
    reader.join();
    return waited;
}
