#pragma once

// Whether a reader keeps its hold of a case folder while it reads the
// folder's files, told at each file it opens: while the probe runs, every
// open of a file of the folder made by this program (open, openat, fopen and
// their 64-bit forms) first looks whether the folder is held (a shared lock
// on it, as CCaseFolderRead takes it). The opening thread is inside the
// open while it looks, so the answer is the reader's state at that read. A
// reader that lets its hold go before it reads (Paths() taken, Close(),
// then the reads) opens a file of an unheld folder, and the probe names it.
//
// The program's own calls are watched (the reader runs in the test's
// process). Include this header in one source file of a test program: it
// defines the program's open functions, which pass every call on.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct HoldKeptProbe {
    std::vector<std::string> opened; // files of the folder the reader opened, in order
    std::vector<std::string> unheld; // of those, the ones opened with the folder unheld
    bool Ok() const { return !opened.empty() && unheld.empty(); }
};

namespace hold_probe {

// Results: whether some process holds `folder` (a lock that an exclusive
// one cannot be taken beside).
inline bool FolderIsHeld(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// The probe that runs; null when none does.
struct Watch {
    std::string prefix; // the folder and '/'
    std::string folder;
    std::mutex lock;
    HoldKeptProbe seen;
};
inline std::atomic<Watch*>& Current()
{
    static std::atomic<Watch*> current {nullptr};
    return current;
}

inline void Seen(const char* path)
{
    Watch* watch = Current().load();
    if (watch == nullptr || path == nullptr)
        return;
    const std::string p = path;
    if (p.compare(0, watch->prefix.size(), watch->prefix) != 0 || p.size() == watch->prefix.size())
        return;
    const bool held = FolderIsHeld(watch->folder);
    const std::lock_guard<std::mutex> guard(watch->lock);
    const std::string name = p.substr(watch->prefix.size());
    watch->seen.opened.push_back(name);
    if (!held)
        watch->seen.unheld.push_back(name);
}

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

inline mode_t ModeOf(int flags, va_list args)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

} // namespace hold_probe

// Runs `read` on this thread with every open of a file of `folder` watched.
inline HoldKeptProbe ProbeHoldWhileReading(const std::string& folder, const std::function<void()>& read)
{
    hold_probe::Watch watch;
    watch.folder = folder;
    watch.prefix = folder + "/";
    hold_probe::Current().store(&watch);
    read();
    hold_probe::Current().store(nullptr);
    const std::lock_guard<std::mutex> guard(watch.lock);
    return watch.seen;
}

// The program's open functions under their own names: the system headers
// may name `open` as `open64`, so each is defined by the symbol it takes.
extern "C" {
int HoldProbeOpen(const char* path, int flags, ...) __asm__("open");
int HoldProbeOpen64(const char* path, int flags, ...) __asm__("open64");
int HoldProbeOpenAt(int dir, const char* path, int flags, ...) __asm__("openat");
int HoldProbeOpenAt64(int dir, const char* path, int flags, ...) __asm__("openat64");
FILE* HoldProbeFopen(const char* path, const char* mode) __asm__("fopen");
FILE* HoldProbeFopen64(const char* path, const char* mode) __asm__("fopen64");

int HoldProbeOpen(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = hold_probe::ModeOf(flags, args);
    va_end(args);
    hold_probe::Seen(path);
    static const auto next = hold_probe::Next<int (*)(const char*, int, ...)>("open");
    return next(path, flags, mode);
}

int HoldProbeOpen64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = hold_probe::ModeOf(flags, args);
    va_end(args);
    hold_probe::Seen(path);
    static const auto next = hold_probe::Next<int (*)(const char*, int, ...)>("open64");
    return next(path, flags, mode);
}

// A member opened relative to the held folder's descriptor is read under
// the hold by construction; a path from the root is watched.
int HoldProbeOpenAt(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = hold_probe::ModeOf(flags, args);
    va_end(args);
    if (path != nullptr && path[0] == '/')
        hold_probe::Seen(path);
    static const auto next = hold_probe::Next<int (*)(int, const char*, int, ...)>("openat");
    return next(dir, path, flags, mode);
}

int HoldProbeOpenAt64(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = hold_probe::ModeOf(flags, args);
    va_end(args);
    if (path != nullptr && path[0] == '/')
        hold_probe::Seen(path);
    static const auto next = hold_probe::Next<int (*)(int, const char*, int, ...)>("openat64");
    return next(dir, path, flags, mode);
}

FILE* HoldProbeFopen(const char* path, const char* mode)
{
    hold_probe::Seen(path);
    static const auto next = hold_probe::Next<FILE* (*)(const char*, const char*)>("fopen");
    return next(path, mode);
}

FILE* HoldProbeFopen64(const char* path, const char* mode)
{
    hold_probe::Seen(path);
    static const auto next = hold_probe::Next<FILE* (*)(const char*, const char*)>("fopen64");
    return next(path, mode);
}
} // extern "C"
