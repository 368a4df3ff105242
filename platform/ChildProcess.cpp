#include "platform/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

// Results: true when the child has ended (and was reaped); status set.
bool Reap(pid_t pid, int& status)
{
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return true;
        if (r == 0)
            return false;
        if (errno == EINTR)
            continue;
        // ECHILD: someone else reaped it; it is gone all the same.
        status = 0;
        return true;
    }
}

bool WaitFor(pid_t pid, int wait_ms, int& status)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        if (Reap(pid, status))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

bool CChildProcess::Start(const std::vector<std::string>& argv, std::string* error)
{
    if (argv.empty() || argv.front().empty()) {
        if (error)
            *error = "no program given";
        return false;
    }
    if (IsRunning()) {
        if (error)
            *error = "the program already runs";
        return false;
    }
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv.front().c_str(), nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        if (error)
            *error = argv.front() + ": " + std::strerror(rc);
        return false;
    }
    m_pid = pid;
    return true;
}

bool CChildProcess::IsRunning()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    if (Reap(m_pid, status)) {
        m_pid = -1;
        return false;
    }
    return true;
}

bool CChildProcess::Stop(int wait_ms)
{
    if (!IsRunning())
        return false;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    if (!WaitFor(m_pid, wait_ms, status)) {
        ::kill(m_pid, SIGKILL);
        WaitFor(m_pid, 5000, status);
    }
    m_pid = -1;
    return true;
}

bool CChildProcess::Wait(int wait_ms, int* exitCode)
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    if (!WaitFor(m_pid, wait_ms, status))
        return false;
    m_pid = -1;
    if (exitCode)
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}
