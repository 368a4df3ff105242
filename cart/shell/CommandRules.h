// The command lines the cart hands to the command helper or runs itself.
// A line is split at blanks and must match one of the known commands word
// for word; nothing goes through a shell, so a line can never carry a
// second command, a redirection or a substitution. The device patterns of
// the mount commands ("/dev/sd[a-z][1-4]") are expanded here as a shell
// would: every existing match in order, or the pattern itself when nothing
// matches.
#pragma once

#include <string>
#include <vector>

// The USB disk mount commands, in the order they are tried.
extern const char* const kMountCommands[7];

// Turns an allowed command line into its argument vector. Results: true with
// argv filled; false when the line is not a known command.
bool ParseAllowedCommand(const char* commandLine, std::vector<std::string>& argv);

// Folder that device patterns are expanded under (tests put fake device
// files there); empty for the real root.
void SetCommandDeviceRoot(const std::string& root);

// A desktop run names a log file here: from then on no command of the cart
// reaches this machine; each is only noted in the log, one line of its
// words. Empty: commands run.
void SetCommandLog(const std::string& file);
// Results: true when argv was noted in the command log instead of being
// run (the caller then takes it as run successfully).
bool NoteInsteadOfRunning(const std::vector<std::string>& argv);

// The Wi-Fi programs the sync code runs, as argument vectors: only these
// fixed shapes, and for the default route and a static interface address
// only dotted IPv4 addresses.
bool IsAllowedWifiCommand(const std::vector<std::string>& argv);
