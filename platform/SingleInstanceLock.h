#pragma once

// One running copy of a program per user (or per folder, whoever runs it):
// a lock file held with flock for the life of the process. The lock goes with the process, so a crashed
// program never leaves a stale lock behind.

#include <string>

class CSingleInstanceLock {
public:
    enum class Result {
        Acquired,      // this process holds the lock
        HeldElsewhere, // another process (or another lock object) holds it
        Unavailable,   // the lock file cannot be made; nothing is known
    };

    CSingleInstanceLock() = default;
    ~CSingleInstanceLock();
    CSingleInstanceLock(const CSingleInstanceLock&) = delete;
    CSingleInstanceLock& operator=(const CSingleInstanceLock&) = delete;

    // Takes the lock file `name` in `folder`, making the folder when missing.
    Result Acquire(const std::string& folder, const std::string& name);
    // Takes the lock file `name` in the existing `folder`, shared by the
    // accounts that use the folder: a new file is made readable by all, and
    // a file this account cannot write is taken read-only (a lock needs no
    // write).
    Result AcquireShared(const std::string& folder, const std::string& name);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    Result Take(int fd);

    int m_fd = -1;
};
