/*
 * Serves a Unix-domain socket on which one permitted user can have known commands run. Start
 * prepares the folder, the socket and a wake pipe, and must succeed before Run, which polls the
 * listener and the pipe and gives each client to a detached thread running Serve. Stop sets a flag
 * and writes to the pipe to end the poll. The threads use the object's members, so m_activeWorkers
 * counts them under m_workersLock, and both Run and the destructor wait until it is zero.
 */
#include "cart/shell/CommandHelperServer.h"

#include "cart/base/CartLog.h"
#include "cart/shell/CommandHelper.h"
#include "cart/shell/CommandRules.h"
#include "cart/shell/ShellCommand.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kRequestTimeoutMs = 5000;

// The folder holding the socket: made 0700 when missing; refused when it is
// a link, another user's, or open to others.
bool PrepareSocketFolder(const std::string& socketPath)
{
    const size_t slash = socketPath.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    const std::string folder = socketPath.substr(0, slash);
    // Only the last folder is created, so its parent must exist. A folder already there is
    // accepted at this point because the checks below still judge it.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    // lstat does not follow a link, so a link fails S_ISDIR. The mask 077 picks the group and
    // other bits: mode 0750 leaves 050 and is refused, 0700 leaves 0.
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

// Reads the request up to its NUL. Results: true with the command line.
bool ReadRequest(int fd, std::string& line)
{
    char buffer[kHelperRequestMax];
    size_t have = 0;
    while (have < sizeof buffer) {
        pollfd p {fd, POLLIN, 0};
        // The limit applies to each wait for more bytes, not to the request as a whole.
        if (poll(&p, 1, kRequestTimeoutMs) <= 0)
            return false;
        const ssize_t got = recv(fd, buffer + have, sizeof buffer - have, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        // Only the new bytes are searched, as the earlier ones held no NUL. Bytes after the NUL
        // are ignored, and a full buffer without one is a failure.
        const void* end = std::memchr(buffer + have, '\0', static_cast<size_t>(got));
        have += static_cast<size_t>(got);
        if (end != nullptr) {
            line.assign(buffer, static_cast<size_t>(static_cast<const char*>(end) - buffer));
            return true;
        }
    }
    return false;
}

} // namespace

CCommandHelperServer::~CCommandHelperServer()
{
    Stop();
    WaitForWorkers();
    CloseListener();
    for (int& fd : m_wakeFds) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

int CCommandHelperServer::Start(const std::string& socketPath, uid_t allowedUid)
{
    m_allowedUid = allowedUid;
    m_socketPath = socketPath;
    sockaddr_un address {};
    if (socketPath.size() >= sizeof address.sun_path || !PrepareSocketFolder(socketPath)) {
        CART_LOG("unsafe or bad socket folder for %s\n", socketPath.c_str());
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    unlink(socketPath.c_str());
    // The mask denies group and others from the moment bind creates the socket file. It applies to
    // the whole process, so the old one is put back at once.
    const mode_t oldMask = umask(077);
    const int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    umask(oldMask);
    if (bound != 0 || listen(fd, 8) != 0 || pipe2(m_wakeFds, O_CLOEXEC) != 0) {
        CART_LOG("cannot listen on %s: %s\n", socketPath.c_str(), std::strerror(errno));
        close(fd);
        return -1;
    }
    m_listenFd = fd;
    m_stopping = false;
    return 0;
}

void CCommandHelperServer::Run()
{
    while (!m_stopping) {
        // There is no timeout, so without the pipe a Stop would go unnoticed until the next client
        // connected.
        pollfd p[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (m_stopping || (p[1].revents & POLLIN))
            break;
        if (!(p[0].revents & POLLIN))
            continue;
        const int client = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        {
            // Counted before the thread starts; otherwise WaitForWorkers could see zero while an
            // accepted client is still unserved.
            std::lock_guard<std::mutex> lock(m_workersLock);
            ++m_activeWorkers;
        }
        std::thread([this, client] {
            Serve(client);
            // Holding the lock through notify_all keeps a waiter from returning, and the object
            // from being destroyed, before the call is done.
            std::lock_guard<std::mutex> lock(m_workersLock);
            --m_activeWorkers;
            m_workersDone.notify_all();
        }).detach();
    }
    WaitForWorkers();
    CloseListener();
}

void CCommandHelperServer::Stop()
{
    m_stopping = true;
    if (m_wakeFds[1] >= 0) {
        const char byte = 1;
        (void)!write(m_wakeFds[1], &byte, 1);
    }
}

void CCommandHelperServer::WaitForWorkers()
{
    std::unique_lock<std::mutex> lock(m_workersLock);
    m_workersDone.wait(lock, [this] { return m_activeWorkers == 0; });
}

void CCommandHelperServer::CloseListener()
{
    if (m_listenFd >= 0) {
        close(m_listenFd);
        unlink(m_socketPath.c_str());
        // Makes a second call harmless: the destructor calls this again after Run has done so.
        m_listenFd = -1;
    }
}

void CCommandHelperServer::Serve(int fd)
{
    ucred peer {};
    socklen_t peerLength = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0 || peer.uid != m_allowedUid) {
        CART_LOG("refused peer uid %d\n", static_cast<int>(peer.uid));
        close(fd);
        return;
    }
    std::string line;
    // Stays in place when the command is not allowed, so the client gets -1 as its answer. An
    // unreadable request gets no answer at all, only the close.
    int32_t result = kHelperRefused;
    if (ReadRequest(fd, line)) {
        std::vector<std::string> argv;
        if (ParseAllowedCommand(line.c_str(), argv)) {
            result = RunCommandArgv(argv);
            CART_LOG("cmd:%s res:%d\n", line.c_str(), result);
        } else {
            CART_LOG("refused command: %s\n", line.c_str());
        }
        unsigned char reply[4];
        EncodeHelperReply(result, reply);
        (void)!send(fd, reply, sizeof reply, MSG_NOSIGNAL);
    }
    close(fd);
}
