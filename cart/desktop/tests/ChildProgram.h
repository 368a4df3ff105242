// A program a test starts, with its standard output read line by line:
// killed when the test ends, and by the kernel when the test process itself
// is killed (CTest's limit).
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

class ChildProgram {
public:
    using Clock = std::chrono::steady_clock;

    // args[0] is found on PATH; its standard output comes through a pipe.
    // display: the X display it uses; empty: the test's own.
    explicit ChildProgram(const std::vector<std::string>& args, const std::string& display = "")
    {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            dup2(out[1], STDOUT_FILENO);
            if (!display.empty())
                setenv("DISPLAY", display.c_str(), 1);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        m_output = out[0];
    }
    ~ChildProgram()
    {
        if (m_pid > 0) {
            // Asked first, so an X server removes its lock files.
            kill(m_pid, SIGTERM);
            const auto end = Clock::now() + std::chrono::seconds(2);
            while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
                if (Clock::now() > end) {
                    kill(m_pid, SIGKILL);
                    waitpid(m_pid, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        if (m_output >= 0)
            close(m_output);
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // Results: true with the next line of its output when one came before
    // end.
    bool NextLine(std::string& line, Clock::time_point end)
    {
        for (;;) {
            const size_t eol = m_pending.find('\n');
            if (eol != std::string::npos) {
                line = m_pending.substr(0, eol);
                m_pending.erase(0, eol + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd p {m_output, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
                return false;
            char buffer[4096];
            const ssize_t got = read(m_output, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            m_pending.append(buffer, static_cast<size_t>(got));
        }
    }

    // Results: true when a line reading exactly text came within limit.
    bool WaitForLine(const std::string& text, std::chrono::seconds limit)
    {
        const auto end = Clock::now() + limit;
        std::string line;
        while (NextLine(line, end)) {
            if (line == text)
                return true;
        }
        return false;
    }

    // Results: the exit code; -1 when it was still running after limit
    // (it is killed at the end of the test) or ended by a signal.
    int Wait(std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (m_pid > 0) {
            // Its output is drained, so it never blocks on a full pipe.
            char buffer[4096];
            pollfd p {m_output, POLLIN, 0};
            if (poll(&p, 1, 50) > 0 && read(m_output, buffer, sizeof buffer) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() > end)
                return -1;
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_pending;
};
