/*
 * Plays the cart's end of the line with a child process joined by two pipes. Launch makes the
 * pipes and spawns the program; OnReceive writes the line's bytes to its standard input, and
 * OnTick sends on what its standard output holds. Both call Launch first, so a test need not.
 * ExitStatus and the destructor share m_pid and m_status to tell whether the child still has to be
 * waited for.
 */
#include "workstation/cartlink/tests/sim/ExternalProgramSide.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cartsim {

CExternalProgramSide::CExternalProgramSide(std::vector<std::string> argv, std::string workFolder)
    : m_argv(std::move(argv)), m_folder(std::move(workFolder))
{}

CExternalProgramSide::~CExternalProgramSide()
{
    if (m_toProgram >= 0)
        ::close(m_toProgram);
    if (m_fromProgram >= 0)
        ::close(m_fromProgram);
    // Once ExitStatus has collected the child, its process number may belong to another process,
    // so it is not signalled again.
    if (m_pid > 0 && m_status < 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool CExternalProgramSide::Launch()
{
    // m_pid stays set after the program ends, so a later tick starts no second one.
    if (m_pid > 0)
        return true;
    if (m_argv.empty())
        return false;
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made as 0 and 1 lose close-on-exec, while the original ends close in the child.
    // If it kept in[1], it would see no end of input.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, m_folder.c_str());
    std::vector<char*> args;
    for (std::string& a : m_argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    const int rc = ::posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        m_pid = -1;
        ::close(in[1]);
        ::close(out[0]);
        return false;
    }
    m_toProgram = in[1];
    m_fromProgram = out[0];
    ::fcntl(m_fromProgram, F_SETFL, ::fcntl(m_fromProgram, F_GETFL) | O_NONBLOCK);
    ::signal(SIGPIPE, SIG_IGN); // a program that has ended must not end the test
    return true;
}

int CExternalProgramSide::ExitStatus()
{
    if (m_pid > 0 && m_status < 0) {
        int status = 0;
        // A program ended by a signal counts as 128; a stored result is never negative, so no
        // second wait follows.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    return m_status;
}

void CExternalProgramSide::OnReceive(const uint8_t* bytes, size_t count, int, CLineOut&)
{
    if (!Launch())
        return;
    size_t sent = 0;
    while (sent < count) {
        const ssize_t n = ::write(m_toProgram, bytes + sent, count - sent);
        if (n <= 0)
            return; // the program has gone
        sent += static_cast<size_t>(n);
    }
}

void CExternalProgramSide::OnTick(Clock::time_point, CLineOut& out)
{
    // Ticks come once the line is handed over: the program starts then, so
    // that its first request is not lost.
    if (!Launch())
        return;
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_fromProgram, buffer, sizeof buffer);
        // The pipe is non-blocking: an empty one gives -1, a closed one 0.
        if (n <= 0)
            break;
        out.Send(Bytes(buffer, buffer + n));
    }
}

} // namespace cartsim
