#pragma once

// A run beside a clean-up: a process of its own that makes work (a stage, a
// staging file) and goes on holding it, live until the test kills it as a
// crash or a kill would, leaving its work behind. Header-only so that every
// library's clean-up tests can use it.

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class CWorkHolderProcess {
public:
    CWorkHolderProcess() = default;
    ~CWorkHolderProcess() { Kill(); }
    CWorkHolderProcess(const CWorkHolderProcess&) = delete;
    CWorkHolderProcess& operator=(const CWorkHolderProcess&) = delete;

    // Runs `make` in a new process, which then waits until it is killed (or
    // this process ends); what `make` holds must outlive it there (made with
    // new). Results: true once `make` returned true in that process.
    bool Start(const std::function<bool()>& make)
    {
        int ready[2], alive[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(alive, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return false;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(alive[1]);
            const char made = make() ? 1 : 0;
            if (::write(ready[1], &made, 1) != 1)
                ::_exit(1);
            char byte = 0;
            while (::read(alive[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0); // no destructor runs: what it held stays as a kill leaves it
        }
        ::close(ready[1]);
        ::close(alive[0]);
        m_alive = alive[1];
        char made = 0;
        // The event: the child says it holds its work (or failed to make it).
        pollfd wait {ready[0], POLLIN, 0};
        const bool told = m_pid > 0 && ::poll(&wait, 1, kReadyBound_ms) == 1 && ::read(ready[0], &made, 1) == 1;
        ::close(ready[0]);
        return told && made == 1;
    }

    // The process is killed and reaped: its locks are gone, its files stay.
    void Kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        if (m_alive >= 0)
            ::close(m_alive);
        m_pid = -1;
        m_alive = -1;
    }

    pid_t Pid() const { return m_pid; }

private:
    // Generous: a loaded machine may take long to fork and make the work.
    static constexpr int kReadyBound_ms = 120000;
    pid_t m_pid = -1;
    int m_alive = -1;
};
