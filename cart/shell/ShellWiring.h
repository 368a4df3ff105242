// What the shell hands down to the screens and services below it at
// start-up: its dialogs (password, notices, lead-off pop-up, on-screen
// keyboard), the sync service's cart services and the runner of the Wi-Fi
// programs.
#pragma once

#include "cartproto/ByteStream.h"

#include <cstdint>
#include <string>
#include <vector>

void InstallShellHooks();
void InstallSyncHooks();

// The sync link's program update with its screen: the package is taken on
// the calling (link) thread into packagePath and installed into
// installRoot; the main screen is asked to show the update screen, which
// follows the progress. Results: true when installed.
bool RunProgramUpdate(cartproto::IByteStream& link, uint32_t size, const std::string& version,
                      const std::string& packagePath, const std::string& installRoot);

// Runs one of the fixed Wi-Fi programs (IsAllowedWifiCommand) from the
// program folder, never through a shell; output, when given, receives the
// program's standard output. A program still running after timeoutMs is
// killed. Results: the exit status; -1 when refused, not started or killed.
int RunWifiCommand(const std::vector<std::string>& argv, std::string* output, int timeoutMs = 30000);
