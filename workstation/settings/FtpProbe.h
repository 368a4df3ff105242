#pragma once

// The import page's FTP test: logs in to the configured server and opens
// the configured folder, within a time limit, without touching a window.
// Rules:
// 1. The server address is a dotted IPv4 address and the port a number in
//    1..65535 (empty: 21); anything else is refused before any connection.
// 2. The whole exchange, connecting included, ends within the limit.
// 3. Folder names are escaped into the address, so no typed text becomes
//    part of a command.

#include <string>

struct FtpProbeSettings {
    std::string ip;
    std::string port;
    std::string login;
    std::string password;
    std::string path;
    bool passive = false;
    bool anonymous = false;
};

enum class FtpProbeResult {
    Ok,
    BadAddress,    // rule 1
    CannotConnect, // nothing answers at the address and port
    LoginRefused,
    FolderMissing,
    TimedOut,
    Failed, // any other failure; detail says what
};

// Results: how the test went; detail (when given) holds the library's words.
FtpProbeResult ProbeFtpServer(const FtpProbeSettings& settings, int limit_ms = 5000, std::string* detail = nullptr);
