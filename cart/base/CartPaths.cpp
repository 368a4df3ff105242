/*
 * Holds one table of paths, filled with the built-in values on first use and then read and changed
 * through CartPath and its setters. The program and runtime file helpers join names onto table
 * entries at each call, so a changed entry takes effect at once. Opening a runtime file goes
 * through three steps in order: the name is checked, the folder is created or verified, and only
 * then is the file opened. The table has no lock, so changes belong before other threads start
 * reading.
 */
#include "cart/base/CartPaths.h"

#include <array>
#include <cstdlib>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ExecutableFolder()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return ".";
    // readlink adds no terminator, so the string is built from the returned length.
    std::string path(buffer, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    // A program directly under the root, such as /app, gives "/" instead of an empty string;
    // /a/b/app gives /a/b.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string BuiltInPath(CartPathId id)
{
    switch (id) {
    case CartPathId::ProgramDir:
        return ExecutableFolder();
    case CartPathId::RuntimeDir:
        return "/run/tavroa";
    case CartPathId::HelperSocket:
        return "/run/tavroa-helper/temp.unix";
    case CartPathId::AcquisitionBoard:
        return "/dev/tvdev/ecgfd";
    case CartPathId::PowerBoard:
        return "/dev/tvdev/powfd";
    case CartPathId::KeyBoard:
        return "/dev/tvdev/skbfd";
    case CartPathId::PrinterBoard:
        return "/dev/tvdev/prtfd";
    case CartPathId::ThermalHead:
        return "/dev/tvdev/spifd";
    case CartPathId::BacklightDevice:
        return "/dev/tvdev/pwmfd";
    case CartPathId::BacklightBrightness:
        return "/sys/devices/platform/backlight/backlight/backlight/brightness";
    case CartPathId::SyncPort:
        return "/dev/tvdev/syncfd";
    case CartPathId::SyncPortBridge:
        return "/dev/ttyCp2102";
    case CartPathId::InputEventPrefix:
        return "/dev/input/event";
    case CartPathId::CpuInfo:
        return "/proc/cpuinfo";
    case CartPathId::SerialNumber:
        return "/proc/serialno";
    case CartPathId::ScsiDevices:
        return "/proc/scsi/scsi";
    case CartPathId::Mounts:
        return "/proc/mounts";
    case CartPathId::InputDevices:
        return "/proc/bus/input/devices";
    case CartPathId::UsbMountPoint:
        return "/mnt";
    case CartPathId::InternalStorage:
        return "/opt";
    case CartPathId::UsbArchiveDir:
        return "/mnt/tavroa_archive/";
    case CartPathId::UsbPrinter:
        return "/dev/lp0";
    case CartPathId::UsbPrinterDeviceId:
        return "/sys/class/usbmisc/lp0/device/ieee1284_id";
    case CartPathId::TouchControllerBus:
        return "/dev/i2c-1";
    case CartPathId::KernelVersion:
        return "/proc/version";
    case CartPathId::SystemVersion:
        return "/etc/version";
    case CartPathId::TouchCalibration: {
        // tslib's own variable names the file where a system sets one.
        const char* file = std::getenv("TSLIB_CALIBFILE");
        // Only an absolute path is accepted; a relative or empty value falls back to
        // /etc/pointercal.
        return file != nullptr && *file == '/' ? std::string(file) : std::string("/etc/pointercal");
    }
    case CartPathId::Count:
        break;
    }
    return {};
}

constexpr size_t kPathCount = static_cast<size_t>(CartPathId::Count);

// The table is built inside a function, so it is ready even for a caller that runs during static
// initialisation, and C++ lets only one thread build it.
std::array<std::string, kPathCount>& Table()
{
    static std::array<std::string, kPathCount> table = [] {
        std::array<std::string, kPathCount> t;
        for (size_t i = 0; i < kPathCount; ++i)
            t[i] = BuiltInPath(static_cast<CartPathId>(i));
        return t;
    }();
    return table;
}

} // namespace

const std::string& CartPath(CartPathId id)
{
    // The reference points into the table, so a caller that keeps it sees later changes. Passing
    // Count makes at() throw std::out_of_range.
    return Table().at(static_cast<size_t>(id));
}

void SetCartPath(CartPathId id, const std::string& path)
{
    Table().at(static_cast<size_t>(id)) = path;
}

void ResetCartPaths()
{
    for (size_t i = 0; i < kPathCount; ++i)
        Table()[i] = BuiltInPath(static_cast<CartPathId>(i));
}

void SetCartDeviceRoot(const std::string& root)
{
    for (size_t i = 0; i < kPathCount; ++i) {
        const auto id = static_cast<CartPathId>(i);
        // Starts from the built-in value, not the current one, so a second call replaces the first
        // root and does not stack on it. Entries set earlier with SetCartPath are overwritten as
        // well, apart from ProgramDir, which keeps its current value.
        if (id != CartPathId::ProgramDir)
            Table()[i] = root + BuiltInPath(id);
    }
}

std::string CartProgramFile(const std::string& relative)
{
    return CartPath(CartPathId::ProgramDir) + "/" + relative;
}

std::string CartRuntimeFile(const std::string& name)
{
    return CartPath(CartPathId::RuntimeDir) + "/" + name;
}

int EnsureRuntimeDir()
{
    const std::string& dir = CartPath(CartPathId::RuntimeDir);
    // Only the last folder of the path is made; a missing parent is a failure. An existing entry
    // passes here and is judged by the checks below.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    struct stat info {};
    // lstat looks at the entry itself, so a link to a folder fails the S_ISDIR test. A folder of
    // mode 0755 is refused too, because 0755 & 077 leaves 055.
    if (lstat(dir.c_str(), &info) != 0)
        return -1;
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        errno = EPERM;
        return -1;
    }
    return 0;
}

int OpenRuntimeFile(const std::string& name, int flags)
{
    if (!IsBareName(name.c_str())) {
        errno = EINVAL;
        return -1;
    }
    if (EnsureRuntimeDir() != 0)
        return -1;
    const std::string path = CartRuntimeFile(name);
    if (flags & O_CREAT) {
        // The result is not needed: usually there is no old file, and if one could not be removed,
        // O_EXCL makes the open fail.
        unlink(path.c_str());
        flags |= O_EXCL;
    }
    return open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool IsBareName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    if (std::strstr(name, "..") != nullptr)
        return false;
    for (const char* p = name; *p; ++p) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
        // control characters, so UTF-8 names would be refused.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '/' || c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}
