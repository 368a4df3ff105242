#include "cart/shell/ProgramUpgrade.h"

#include "cart/base/CartHelpers.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "platform/AtomicFile.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::mutex g_hookLock;
ProgramPackageInstaller g_installer;
BoardFirmwareSender g_sender;

bool ReadWhole(const fs::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteAll(int fd, const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

void SetProgramPackageInstaller(ProgramPackageInstaller installer)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_installer = std::move(installer);
}

UpgradeResult InstallProgramPackage(const std::string& diskRoot)
{
    ProgramPackageInstaller installer;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        installer = g_installer;
    }
    if (!installer)
        return {false, "U disk file does not exist."};
    return installer(diskRoot);
}

UpgradeResult CopyOemFiles(const std::string& diskRoot)
{
    const fs::path from = fs::path(diskRoot) / "arm-tva" / "tavroa" / "oem";
    std::error_code ec;
    if (!fs::is_directory(from, ec))
        return {false, "U disk file does not exist."};
    const fs::path to = CartProgramFile("oem");
    fs::create_directories(to, ec);
    bool all = true;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
        const std::string name = entry.path().filename().string();
        // Plain files with bare names only: no links, no folders.
        if (!entry.is_regular_file(ec) || entry.is_symlink(ec) || !IsBareName(name.c_str()))
            continue;
        std::string bytes;
        if (!ReadWhole(entry.path(), bytes) || !WriteFileAtomically((to / name).string(), bytes)) {
            CART_LOG("cannot copy %s\n", name.c_str());
            all = false;
        }
    }
    if (ec || !all)
        return {false, "U disk file does not exist."};
    return {true, "Upgrade Finished."};
}

void SetBoardFirmwareSender(BoardFirmwareSender sender)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_sender = std::move(sender);
}

UpgradeResult UpgradeBoardFirmware(const std::string& diskRoot, int waitMs)
{
    const fs::path file = fs::path(diskRoot) / "upgrade.tvx";
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return {false, "Upgrade file does not exist."};
    const std::string& port = CartPath(CartPathId::AcquisitionBoard);
    CART_LOG("\nOpen ECG COM: %s ---- ", port.c_str());
    const int fd = open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        CART_LOG("Cann't open ECG:%s", port.c_str());
        return {false, "Open port filed"};
    }
    termios tio {};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, BaudToSpeed(230400));
        cfsetospeed(&tio, BaudToSpeed(230400));
        tcsetattr(fd, TCSANOW, &tio);
    }
    tcflush(fd, TCIOFLUSH);
    CART_LOG(" [ OK ]");

    uint8_t enter[10] = {0xC0};
    bool inUpdateMode = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    if (WriteAll(fd, enter, sizeof enter)) {
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p {fd, POLLIN, 0};
            if (poll(&p, 1, 400) > 0) {
                uint8_t reply[10] = {};
                const ssize_t n = read(fd, reply, sizeof reply);
                if (n > 0) {
                    CART_LOG("wait for 0xD0, get 0x%x\n", reply[0]);
                    if (reply[0] == 0xD0 || reply[0] == 0x43) {
                        inUpdateMode = true;
                        break;
                    }
                }
            } else {
                CART_LOG("wait for 0xD0, get Nothing\n");
            }
        }
    }
    if (!inUpdateMode) {
        close(fd);
        return {false, "Open port filed"};
    }
    CART_LOG("into update mode succeed\n");
    BoardFirmwareSender sender;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        sender = g_sender;
    }
    const int result = sender ? sender(fd, file.string()) : -1;
    close(fd);
    if (result != 0)
        return {false, "Error code:" + std::to_string(result)};
    return {true, "Upgrade succeed."};
}
