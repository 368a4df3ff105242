/*
 * Sends command lines to the helper process over a Unix-domain socket and reduces its answer to 0
 * or -1. mysystem performs a whole exchange on a private connection: ConnectHelper binds and
 * connects, SendAll writes the line, and ReceiveAll collects the bytes that DecodeHelperReply
 * turns into a number. IpcConnect and IpcClose instead manage one shared connection in g_ipcfd,
 * which mysystem does not touch.
 */
#include "cart/shell/CommandHelper.h"

#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

std::atomic<int> g_ipcfd {-1};

namespace {

bool FillAddress(const std::string& path, sockaddr_un& address, socklen_t& length)
{
    // An equal size is refused too, which leaves room for a NUL after the path; the length
    // returned does not count that NUL.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    return true;
}

// Connects a new socket bound to clientName in the runtime folder. Results:
// the socket; -1, -2 or -4 as IpcConnect.
int ConnectHelper(const std::string& clientName)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address {};
    socklen_t length = 0;
    const std::string clientPath = CartRuntimeFile(clientName);
    if (EnsureRuntimeDir() != 0 || !FillAddress(clientPath, address, length)) {
        close(fd);
        return -2;
    }
    // bind fails when the name already exists, so a socket file left by an earlier run has to go
    // first.
    unlink(clientPath.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        // close and unlink may overwrite errno, which mysystem logs after the return.
        const int error = errno;
        close(fd);
        errno = error;
        return -2;
    }
    const std::string& serverPath = CartPath(CartPathId::HelperSocket);
    if (!FillAddress(serverPath, address, length) || connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        const int error = errno;
        close(fd);
        unlink(clientPath.c_str());
        errno = error;
        return -4;
    }
    return fd;
}

bool SendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // With MSG_NOSIGNAL a helper that has closed its end causes an error here instead of a
        // SIGPIPE that could end the process.
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

bool ReceiveAll(int fd, unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t got = recv(fd, data, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

} // namespace

void EncodeHelperReply(int32_t result, unsigned char bytes[4])
{
    // Shifting an unsigned value keeps negative results well defined: 258 becomes the bytes 2, 1,
    // 0, 0, and -1 becomes four bytes of 255.
    const uint32_t value = static_cast<uint32_t>(result);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

int32_t DecodeHelperReply(const unsigned char bytes[4])
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return static_cast<int32_t>(value);
}

int IpcConnect()
{
    IpcClose();
    const int fd = ConnectHelper("ipc_client.socket");
    // Failure codes are stored as well, so g_ipcfd can hold -2 or -4.
    g_ipcfd = fd;
    return fd;
}

int IpcClose()
{
    const int fd = g_ipcfd;
    if (fd == -1 || fd == -2)
        return fd;
    // A stored -4 also gets here: it is reset to -1 and returned without a close.
    g_ipcfd = -1;
    return fd >= 0 ? close(fd) : fd;
}

int mysystem(const char* commandLine)
{
    if (commandLine == nullptr)
        return -1;
    // Counts the NUL, so the longest command has 4095 characters.
    const size_t length = std::strlen(commandLine) + 1;
    if (length > static_cast<size_t>(kHelperRequestMax)) {
        CART_LOG("command too long\n");
        return -1;
    }
    // A thread holds one connection at a time, so its id makes the name
    // unique among the process's connections.
    const std::string clientName =
        "ipc_client." + std::to_string(getpid()) + "." + std::to_string(gettid()) + ".socket";
    const int fd = ConnectHelper(clientName);
    CART_LOG("cmd:%s\n", commandLine);
    if (fd < 0) {
        CART_LOG("command helper unreachable (%d): %s\n", fd, std::strerror(errno));
        return -1;
    }
    unsigned char reply[4] = {};
    const bool answered = SendAll(fd, commandLine, length) && ReceiveAll(fd, reply, sizeof reply);
    close(fd);
    // The bound name stays on disk after close, so it is removed whether or not an answer came.
    unlink(CartRuntimeFile(clientName).c_str());
    if (!answered) {
        CART_LOG("command helper gave no answer\n");
        return -1;
    }
    const int32_t result = DecodeHelperReply(reply);
    CART_LOG("res:%d\n", result);
    return result == 0 ? 0 : -1;
}
