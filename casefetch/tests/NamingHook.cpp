/*
 * Each wrapper runs the C library's own function first, then passes its result through one
 * countdown shared by all wrappers and threads. Arming sets that countdown, and the call that
 * takes it from 1 to 0 kills the process before its caller sees the result.
 */
#include "casefetch/tests/NamingHook.h"

#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace {

// Calls left before the child dies; 0 while the hook is not armed.
std::atomic<int> g_callsLeft {0};

// Failed calls spend a count too, since the result is never looked at.
int Counted(int result)
{
    int left = g_callsLeft.load();
    // A failed exchange reloads left, so two threads cannot spend the same count. With n = 2, the
    // first call takes 2 to 1, the second takes 1 to 0 and dies.
    while (left > 0 && !g_callsLeft.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1)
        ::kill(::getpid(), SIGKILL);
    return result;
}

// The C library's own function of that name.
template <class Function>
Function Real(const char* name)
{
    // RTLD_NEXT searches past this object; a plain lookup could find the wrapper itself and
    // recurse.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

void DieAfterNamingCalls(int n)
{
    // Arming again replaces whatever count was left.
    g_callsLeft.store(n);
}

extern "C" {

int rename(const char* from, const char* to) noexcept
{
    // Looked up once, on the first call.
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    return Counted(real(from, to));
}

int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept
{
    static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    return Counted(real(fromDir, from, toDir, to));
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept
{
    static const auto real = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return Counted(real(fromDir, from, toDir, to, flags));
}

int link(const char* from, const char* to) noexcept
{
    static const auto real = Real<int (*)(const char*, const char*)>("link");
    return Counted(real(from, to));
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept
{
    static const auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return Counted(real(fromDir, from, toDir, to, flags));
}

int unlink(const char* path) noexcept
{
    static const auto real = Real<int (*)(const char*)>("unlink");
    return Counted(real(path));
}

int unlinkat(int dir, const char* path, int flags) noexcept
{
    static const auto real = Real<int (*)(int, const char*, int)>("unlinkat");
    // With AT_REMOVEDIR in flags this removes a folder, and counts the same.
    return Counted(real(dir, path, flags));
}

int mkdir(const char* path, mode_t mode) noexcept
{
    static const auto real = Real<int (*)(const char*, mode_t)>("mkdir");
    // A mkdir that fails because the folder exists still counts.
    return Counted(real(path, mode));
}

int mkdirat(int dir, const char* path, mode_t mode) noexcept
{
    static const auto real = Real<int (*)(int, const char*, mode_t)>("mkdirat");
    return Counted(real(dir, path, mode));
}

int rmdir(const char* path) noexcept
{
    static const auto real = Real<int (*)(const char*)>("rmdir");
    return Counted(real(path));
}

int remove(const char* path) noexcept
{
    static const auto real = Real<int (*)(const char*)>("remove");
    return Counted(real(path));
}

} // extern "C"
