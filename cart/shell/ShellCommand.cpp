/*
 * Starts programs straight from an argument vector and condenses their wait status into a small
 * result. Both entry points ask NoteInsteadOfRunning first and report 0 without starting a child
 * when it answers true. RunShellCommand also parses its line into an allowed vector and changes
 * the signal state of the process around the child, so from that point each path has to pass the
 * restoring calls at its end.
 */
#include "cart/shell/ShellCommand.h"

#include "cart/base/CartLog.h"
#include "cart/shell/CommandRules.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// Starts argv with the given signals reset to their defaults and mask set.
// Results: the child's wait status; -1 when it could not be started.
int SpawnAndWait(const std::vector<std::string>& argv, const sigset_t* mask)
{
    if (argv.empty())
        return -1;
    std::vector<char*> args;
    // The pointers refer to the strings inside argv, which must therefore stay unchanged until the
    // spawn call has returned.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A signal ignored by the parent stays ignored across exec. Without this reset, a child of
    // RunShellCommand could not be interrupted.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    short flags = POSIX_SPAWN_SETSIGDEF;
    posix_spawnattr_setsigdefault(&attr, &defaults);
    if (mask != nullptr) {
        posix_spawnattr_setsigmask(&attr, mask);
        flags |= POSIX_SPAWN_SETSIGMASK;
    }
    posix_spawnattr_setflags(&attr, flags);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns the error number itself; errno is not used here.
    if (spawned != 0) {
        CART_LOG("cannot run %s: %d\n", args[0], spawned);
        return -1;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

} // namespace

int RunCommandArgv(const std::vector<std::string>& argv)
{
    if (NoteInsteadOfRunning(argv))
        return 0;
    const int status = SpawnAndWait(argv, nullptr);
    if (status < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

int RunShellCommand(const char* commandLine)
{
    if (commandLine == nullptr)
        return 1;
    std::vector<std::string> argv;
    if (!ParseAllowedCommand(commandLine, argv)) {
        CART_LOG("refused command: %s\n", commandLine);
        return -1;
    }
    if (NoteInsteadOfRunning(argv))
        return 0;
    struct sigaction ignore {
    }, oldInt {}, oldQuit {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    sigset_t childMask, oldMask;
    sigemptyset(&childMask);
    sigaddset(&childMask, SIGCHLD);
    // With SIGCHLD blocked, a handler in this thread cannot collect the child before waitpid does.
    // The child gets oldMask, so it does not inherit the block.
    pthread_sigmask(SIG_BLOCK, &childMask, &oldMask);

    const int status = SpawnAndWait(argv, &oldMask);
    int result = (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) ? 0 : -1;

    bool restored = sigaction(SIGINT, &oldInt, nullptr) == 0;
    // The call stands left of && so that it is made even when the previous restore failed.
    restored = sigaction(SIGQUIT, &oldQuit, nullptr) == 0 && restored;
    restored = pthread_sigmask(SIG_SETMASK, &oldMask, nullptr) == 0 && restored;
    return restored ? result : -1;
}
