#pragma once

// The developer tools (report_case, module_case) run as a user runs them,
// for the catalog's tests.

#include <cstdio>
#include <string>
#include <vector>

#include <sys/wait.h>

struct ToolRun {
    int status = -1; // the exit status; -1 when the program did not end by itself
    std::string out; // standard output (and standard error when asked for)
};

// Runs `program` with `args`, each quoted for the shell; standard error is
// dropped unless withErrors joins it to the output.
inline ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, bool withErrors = false)
{
    std::string command = "'" + program + "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += withErrors ? " 2>&1" : " 2>/dev/null";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        run.out += buffer;
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
