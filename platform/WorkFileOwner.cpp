#include "platform/WorkFileOwner.h"

#include "platform/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr std::string_view kUnknown = "00000000";
constexpr size_t kIdDigits = 8;
// The decimal digits of the largest process id (INT_MAX).
constexpr size_t kMostPidDigits = 10;

bool IsLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The first 8 hex digits of an id file (boot_id), lower case; "" when the
// file holds fewer.
std::string IdFromFile(const char* path)
{
    std::string text;
    if (ReadWholeFile(path, text, nullptr, 4096) != FileReadResult::Ok)
        return {};
    std::string id;
    for (char c : text) {
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
        if (c == '-')
            continue;
        if (!IsLowerHex(c))
            break;
        id += c;
        if (id.size() == kIdDigits)
            return id;
    }
    return {};
}

std::string MachineId()
{
    // The machine's id together with its host name: machines cloned from one
    // image share the id, rarely the name.
    std::string identity;
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        if (ReadWholeFile(path, identity, nullptr, 4096) == FileReadResult::Ok && !identity.empty())
            break;
        identity.clear();
    }
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0)
        identity += std::string("\n") + host;
    if (identity.empty() || identity == "\n")
        return std::string(kUnknown);
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (const char c : identity)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash));
    return std::string_view(text) == kUnknown ? std::string("00000001") : std::string(text);
}

std::string BootId()
{
    const std::string id = IdFromFile("/proc/sys/kernel/random/boot_id");
    return id.empty() ? std::string(kUnknown) : id;
}

bool IsId(std::string_view text)
{
    if (text.size() != kIdDigits)
        return false;
    for (char c : text)
        if (!IsLowerHex(c))
            return false;
    return true;
}

} // namespace

WorkFileOwner ThisWorkFileOwner()
{
    // Neither changes while the program runs; the process id does in a
    // child made by fork, so it is asked each time.
    static const std::string machine = MachineId();
    static const std::string boot = BootId();
    WorkFileOwner owner;
    owner.machine = machine;
    owner.boot = boot;
    owner.pid = static_cast<long>(::getpid());
    return owner;
}

std::string FormatWorkFileOwner(const WorkFileOwner& owner)
{
    return owner.machine + "." + owner.boot + "." + std::to_string(owner.pid);
}

bool ParseWorkFileOwner(std::string_view tag, WorkFileOwner& owner)
{
    if (tag.size() < 2 * kIdDigits + 3 || tag[kIdDigits] != '.' || tag[2 * kIdDigits + 1] != '.')
        return false;
    const std::string_view machine = tag.substr(0, kIdDigits);
    const std::string_view boot = tag.substr(kIdDigits + 1, kIdDigits);
    const std::string_view digits = tag.substr(2 * kIdDigits + 2);
    if (!IsId(machine) || !IsId(boot) || digits.empty() || digits.size() > kMostPidDigits || digits[0] == '0')
        return false;
    long long pid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        pid = pid * 10 + (c - '0');
    }
    if (pid > INT_MAX)
        return false;
    owner.machine = std::string(machine);
    owner.boot = std::string(boot);
    owner.pid = static_cast<long>(pid);
    return true;
}

bool IsWorkFileOwnerGone(const WorkFileOwner& owner)
{
    const WorkFileOwner self = ThisWorkFileOwner();
    if (owner.machine == kUnknown || owner.machine != self.machine)
        return false;
    if (owner.boot != kUnknown && self.boot != kUnknown && owner.boot != self.boot)
        return true; // every process of an earlier boot has ended
    if (owner.pid <= 0 || owner.pid > INT_MAX)
        return false;
    // A process that lives, also one of another user (EPERM), keeps its files.
    return ::kill(static_cast<pid_t>(owner.pid), 0) != 0 && errno == ESRCH;
}
