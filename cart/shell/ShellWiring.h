// What the shell hands down to the screens and services below it at
// start-up: its dialogs (password, notices, lead-off pop-up, on-screen
// keyboard), the sync service's cart services and the runner of the Wi-Fi
// programs.
#pragma once

#include <string>
#include <vector>

void InstallShellHooks();
void InstallSyncHooks();

// Runs one of the fixed Wi-Fi programs (IsAllowedWifiCommand) from the
// program folder, never through a shell; output, when given, receives the
// program's standard output. A program still running after timeoutMs is
// killed. Results: the exit status; -1 when refused, not started or killed.
int RunWifiCommand(const std::vector<std::string>& argv, std::string* output, int timeoutMs = 30000);
