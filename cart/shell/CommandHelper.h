// The link to the command helper process, which runs mount, umount, clock
// and reboot commands for the cart program.
//
// Protocol (Unix-domain stream socket, one command per connection):
// 1. The client connects to the helper's socket, which lives in a folder
//    only the helper's user can enter (mode 0700).
// 2. The client sends the command line with its terminating NUL in one
//    write; at most kHelperRequestMax bytes.
// 3. The helper checks the peer's user id (SO_PEERCRED) and runs the line
//    only when it is a known command (CommandRules.h), with an argument
//    vector, never through a shell.
// 4. The helper answers with 4 bytes, the result as a little-endian 32-bit
//    integer: 0 success, anything else failure; then it closes.
// 5. A connection that cannot be made, a short send or a short or missing
//    answer is a failure, never a success.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr int kHelperRequestMax = 4096;
inline constexpr int32_t kHelperRefused = -1;

// Socket of the connection opened by IpcConnect; -1 when none.
extern std::atomic<int> g_ipcfd;

// Opens a connection to the helper into g_ipcfd (closing one left open),
// bound to the client address in the runtime folder. Results: the socket;
// -1 when no socket can be made; -2 when binding fails; -4 when connecting
// fails (errno kept).
int IpcConnect();

// Closes g_ipcfd unless it is -1 or -2. Results: the close result, or the
// old value when nothing was open.
int IpcClose();

// Has the helper run one command line. Each call uses its own connection,
// so threads may call it at once. Results: 0 when the helper answered 0;
// -1 otherwise.
int mysystem(const char* commandLine);

// Encodes and decodes the 4-byte answer.
void EncodeHelperReply(int32_t result, unsigned char bytes[4]);
int32_t DecodeHelperReply(const unsigned char bytes[4]);
