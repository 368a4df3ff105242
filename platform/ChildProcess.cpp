/*
 * Starts one outside program per object and follows it by its process id until it is reaped. Start
 * stores the id, and IsRunning, Stop and Wait all go through Reap, which collects the exit status
 * without blocking. An id of -1 means that no program is held, and Start can then be used again.
 */
#include "platform/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
        // A signal interrupted the call, which says nothing about the child.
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
        // Tested after Reap, so even a wait of 0 ms looks at the child once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

bool CChildProcess::Start(const std::vector<std::string>& argv, std::string* error, const ChildOutputFiles& files)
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
    // posix_spawn finds the end of the arguments by this null pointer. The others point into
    // argv's strings, which outlive the call.
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    const int flags = O_WRONLY | O_CREAT | O_TRUNC;
    if (!files.output.empty())
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, files.output.c_str(), flags, 0600);
    if (!files.error.empty())
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, files.error.c_str(), flags, 0600);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv.front().c_str(), &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself instead of setting errno.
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
    // Reaping uses up the exit status, so a Wait after this returns false.
    if (Reap(m_pid, status)) {
        m_pid = -1;
        return false;
    }
    return true;
}

bool CChildProcess::Stop(int wait_ms)
{
    // An ended child is reaped here first; until then its id cannot pass to another process, so
    // the signals reach the right one.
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
    // On a timeout the id is kept, so Wait can be called again.
    if (!WaitFor(m_pid, wait_ms, status))
        return false;
    m_pid = -1;
    if (exitCode)
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}
