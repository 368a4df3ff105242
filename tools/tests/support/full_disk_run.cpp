// full_disk_run: runs a program on a copy of a case folder that lies on a
// file system of its own with only `free` bytes left, so that the program's
// writes meet a full disk (ENOSPC) where the room runs out. The file system
// is a tmpfs in a mount namespace of this process alone, filled up to the
// `free` bytes by a ballast file beside the case; when the program has ended,
// everything else on it (the case folder and whatever the program left
// beside it) is copied into `out`.
//
//   full_disk_run <free bytes> <case folder> <out folder> <program> [argument ...]
//
// An argument "@CASE@", or one that starts with it, stands for the copy's
// path (a file in the copy, for an output that meets the full disk). Exit status: the
// program's (128 + the signal when one ended it); 77 when the system gives
// this process no file system of its own (the caller skips); 78 when the
// arguments are wrong or a copy fails.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kNoFileSystem = 77;
constexpr int kFailed = 78;

bool WriteProcFile(const char* path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out.flush());
}

// A mount namespace of this process alone, as root or, failing that, in a
// user namespace of its own.
bool PrivateMounts()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !WriteProcFile("/proc/self/setgroups", "deny") ||
            !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Results: the exit status of the program (128 + signal), -1 when it could not start.
int Run(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
        return kFailed;
    char* end = nullptr;
    const long long freeBytes = std::strtoll(argv[1], &end, 10);
    if (*end != '\0' || freeBytes < 0)
        return kFailed;
    const fs::path source = fs::path(argv[2]).lexically_normal();
    const fs::path out = argv[3];
    fs::path disk = out;
    disk += ".disk";
    std::error_code error;
    fs::create_directories(disk, error);
    if (error || !PrivateMounts())
        return kNoFileSystem;
    // Room for the case, the free bytes and some over, which the ballast takes.
    uintmax_t caseBytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(source, error))
        if (entry.is_regular_file())
            caseBytes += (entry.file_size() + 4095) / 4096 * 4096;
    const uintmax_t wanted = static_cast<uintmax_t>(freeBytes);
    const std::string options = "size=" + std::to_string(caseBytes + wanted + (1u << 20)) + ",mode=0755";
    if (error || ::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return kNoFileSystem;

    int status = kFailed;
    const fs::path copy = disk / source.filename();
    const fs::path ballast = disk / ".ballast";
    fs::copy(source, copy, fs::copy_options::recursive, error);
    struct statvfs room {};
    if (!error && ::statvfs(disk.c_str(), &room) == 0) {
        const uintmax_t left = static_cast<uintmax_t>(room.f_bavail) * room.f_frsize;
        const std::string zeros(left > wanted ? left - wanted : 0, '\0');
        std::ofstream fill(ballast, std::ios::binary);
        if (fill.write(zeros.data(), static_cast<std::streamsize>(zeros.size())).flush()) {
            fill.close();
            std::vector<std::string> args(argv + 4, argv + argc);
            for (std::string& a : args)
                if (a.rfind("@CASE@", 0) == 0)
                    a = copy.string() + a.substr(6);
            status = Run(args);
            if (status < 0)
                status = kFailed;
            fs::remove(ballast, error);
            fs::create_directories(out, error);
            if (!error)
                fs::copy(disk, out, fs::copy_options::recursive, error);
            if (error)
                status = kFailed;
        }
    }
    ::umount2(disk.c_str(), MNT_DETACH);
    fs::remove(disk, error);
    return status;
}
