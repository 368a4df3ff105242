// Running the cart's commands in a child process, with an argument vector
// and the program looked up on PATH; never through a shell.
#pragma once

#include <string>
#include <vector>

// Runs argv and waits for it. Results: the exit status (0..255) when the
// child ended normally; -1 when it could not be started or was killed.
int RunCommandArgv(const std::vector<std::string>& argv);

// Runs one of the known command lines (CommandRules.h) in this process.
// SIGINT and SIGQUIT are ignored while the command runs. Results: 0 when it
// exited with status 0; -1 otherwise, also for a line that is not a known
// command; 1 for a null line.
int RunShellCommand(const char* commandLine);
