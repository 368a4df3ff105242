// The command helper process's side of the link (CommandHelper.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/types.h>

class CCommandHelperServer {
public:
    CCommandHelperServer() = default;
    ~CCommandHelperServer();
    CCommandHelperServer(const CCommandHelperServer&) = delete;
    CCommandHelperServer& operator=(const CCommandHelperServer&) = delete;

    // Listens on socketPath. Its folder is created with mode 0700 when
    // missing and must be a real folder of this user that nobody else can
    // enter; the socket gets mode 0600. Only peers running as allowedUid are
    // served. Results: 0; -1 (logged).
    int Start(const std::string& socketPath, uid_t allowedUid);

    // Accepts and serves connections until Stop; each runs on its own
    // thread, so a long command does not hold up the next. Before it
    // returns it waits for the running commands and closes the socket.
    void Run();

    // Asks Run to end (from any thread or a signal handler's helper).
    void Stop();

    // Runs one request on a connected socket and answers it.
    void Serve(int fd);

private:
    void WaitForWorkers();
    void CloseListener();

    int m_listenFd = -1;
    int m_wakeFds[2] = {-1, -1};
    uid_t m_allowedUid = 0;
    std::string m_socketPath;
    std::atomic<bool> m_stopping {false};
    std::mutex m_workersLock;
    std::condition_variable m_workersDone;
    int m_activeWorkers = 0;
};
