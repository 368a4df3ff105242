#pragma once

// Outside programs started with an argument vector, never through a shell,
// so no character of a path or argument can change what runs.
//
// Rules:
// 1. The program is started with posix_spawn; argv[0] is the program's path.
// 2. A started program is reaped (waitpid) when it is seen to have ended
//    and when it is stopped, so no zombie stays behind.
// 3. Stop asks with SIGTERM first and ends the program with SIGKILL only
//    when it has not gone within the time given.

#include <string>
#include <sys/types.h>
#include <vector>

// Where a program's standard output and standard error go: each into a file
// of its own, created or emptied (mode 0600); empty: the caller's own.
struct ChildOutputFiles {
    std::string output;
    std::string error;
};

class CChildProcess {
public:
    CChildProcess() = default;
    // Leaves a running program running (callers Stop it when they mean to).
    ~CChildProcess() = default;
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Starts argv[0] with the arguments argv[1..]. Results: true when the
    // program was started; false for an empty vector, a program already
    // running under this object, or a failed start, a file of `files` that
    // cannot be made included (error says why).
    bool Start(const std::vector<std::string>& argv, std::string* error = nullptr, const ChildOutputFiles& files = {});

    // Results: true while the started program runs.
    bool IsRunning();

    // Stops the program (rule 3) and reaps it. Results: true when a running
    // program was stopped; false when none ran.
    bool Stop(int wait_ms = 1000);

    // Waits for the program to end by itself. Results: true when it ended
    // (exitCode, when given, receives its exit status or -1 for a signal);
    // false when it still runs after wait_ms or none was started.
    bool Wait(int wait_ms, int* exitCode = nullptr);

    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};
